#include "visitors/uDmCards.h"

TdmCards* dmCards = nullptr;

TdmCards::TdmCards(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmCards"));
    if (!dmCards)
        dmCards = this;
    Loaded();
}

TdmCards::~TdmCards()
{
    if (dmCards == this)
        dmCards = nullptr;
}
