#pragma once
// TdmScanUnitCards: the balance look-up of one wallet card into a card table of its own, so that the
// visitor's panels can fetch balances without touching the card module's card table. The card's type
// (from the card module's card types, when loaded) gives the units left of a strip card.
#include "core/ZelkoraRest.h"
#include "core/uDmBase.h"

#include <QPointer>
#include <QString>

class TdmCards;

class TdmScanUnitCards : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmScanUnitCards(QObject* owner = nullptr);
    // A look-up still under way goes with TableCardInfo: the card types it quietened are given back.
    ~TdmScanUnitCards() override;

    // One wallet card (strip cards too) into TableCardInfo; the callback gets the outcome.
    void GetGiftCardInfo(const QString& Code, TRestCallback OnGetGiftCardInfoFinished);

    TZKRestFDMemTable* TableCardInfo;

private:
    // The card module's card types, with the number of look-ups under way that disabled their controls.
    QPointer<TdmCards> fCards;
    int fCardTypesDisabled = 0;
};
