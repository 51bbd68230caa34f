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

void TdmCards::CloseAllTables(bool all)
{
    Q_UNUSED(all);
    ++fCloseAllTablesCount;
}

bool TdmCards::MemberHasExternalToChargeOrToRegister() { return false; }
bool TdmCards::MemberHasInterSolveCardsToRedeem() { return false; }
bool TdmCards::MemberHasMuseaCardsToRedeem() { return false; }
bool TdmCards::MemberHasBGLCardsToRedeem() { return false; }
bool TdmCards::MemberHasCinevilleAndNeedsToCharge() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToValidateUnitCards() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToChargeUnitCards() { return false; }
bool TdmCards::MemberHasDutchCinemaCardAndNeedsToChargeCard() { return false; }
bool TdmCards::MemberHasWalletAndNeedsToChargeWallet() { return false; }

bool TdmCards::ValidateRebookTicketsOnExternals(QString& reason)
{
    reason.clear();
    return true;
}
