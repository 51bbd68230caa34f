#pragma once
// The cards data module. Stand-in until the visitors and cards work area is built: created at start-up
// in its place, holding no tables yet.
#include "core/uDmBase.h"

class TdmCards : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmCards(QObject* owner = nullptr);
    ~TdmCards() override;
};

extern TdmCards* dmCards;
