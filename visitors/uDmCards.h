#pragma once
// The cards data module. Stand-in until the visitors and cards work area is built: created at start-up
// in its place, holding no tables yet. It already answers the main window's questions about the card
// payments and card lines of the current order; without card tables every answer is "no" (nothing to
// charge, validate or redeem).
#include "core/uDmBase.h"

#include <QString>

class TdmCards : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmCards(QObject* owner = nullptr);
    ~TdmCards() override;

    // Closes the module's tables; with all also the table of available card types.
    void CloseAllTables(bool all);
    int CloseAllTablesCount() const { return fCloseAllTablesCount; }

    // Questions of the commit about the current order.
    bool MemberHasExternalToChargeOrToRegister();
    bool MemberHasInterSolveCardsToRedeem();
    bool MemberHasMuseaCardsToRedeem();
    bool MemberHasBGLCardsToRedeem();
    bool MemberHasCinevilleAndNeedsToCharge();
    bool MemberHasWalletAndNeedsToValidateUnitCards();
    bool MemberHasWalletAndNeedsToChargeUnitCards();
    bool MemberHasDutchCinemaCardAndNeedsToChargeCard();
    bool MemberHasWalletAndNeedsToChargeWallet();
    // True when the tickets of a rebook may be rebooked as far as their cards go; reason says why not.
    bool ValidateRebookTicketsOnExternals(QString& reason);

private:
    int fCloseAllTablesCount = 0;
};

extern TdmCards* dmCards;
