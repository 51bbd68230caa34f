#pragma once
// TdmCards: the client's gateway to the back end's card services (gift vouchers, the venue's own
// wallet and strip cards, Cineville passes, InterSolve cards). Created once at start-up after dmShows
// and before the main window; main thread only. For now it holds the card types of the wallet
// product, which the products panel reads to decide its card buttons, and answers the main window's
// questions about the card payments and card lines of the current order: without card tables every
// answer is "no" (nothing to charge, validate or redeem).
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmBase.h"

#include <QString>
#include <functional>

class TdmCards : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmCards(QObject* owner = nullptr);
    ~TdmCards() override;

    // The card types of the wallet product, in order of sortOrder. amountPerUnit: cents per unit
    // (0 for a money wallet, above 0 for a strip card); maxRevalueAmount and maxDevalueAmount in cents.
    TZKRestFDMemTable* TableAvailableCardTypes = nullptr;

    // The one card last looked up (GetGiftCardInfo). currentBalance in euros; TotalUnitsLeft,
    // AmountPerUnit and isRechargable are filled in from the card's type after a look-up.
    TZKRestFDMemTable* TableCardInfo = nullptr;
    // The vouchers on the card last looked up, filled from the look-up's answer.
    MemTable* TableInterSolveVouchers = nullptr;
    TZKRESTResponseDataSetAdapter* dsaInterSolveVouchers = nullptr;
    // The holder of the card last looked up with its holder.
    TZKRestFDMemTable* TableVisitor = nullptr;

    // Looks one card up into TableCardInfo; with LoadLocalVisitor its holder is loaded into
    // TableVisitor before the callback runs. A code holding a control character is refused locally.
    void GetGiftCardInfo(TGiftCardKind GiftcardKind, const QString& Code, bool LoadLocalVisitor,
                         TRestCallback OnGetGiftCardInfoFinished);
    // Loads the holder of the card in TableCardInfo; OnFinished runs at once without one.
    void LoadVisitor(std::function<void()> OnFinished);
    static QString GiftCardKindName(TGiftCardKind kind);

    // Asks the card types of a kind (header cardType: the kind's ordinal in decimal).
    void GetGiftCardTypes(TGiftCardKind GiftcardKind, TRestCallback Result = {});
    // Closes the card tables; the card types only on a hard reset (the till is reset).
    void CloseAllTables(bool HardReset);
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
    TZKRestFDMemTable* NewRestTable(const QString& name, const QString& resource, const QString& rootElement);
    // The main client, also when this module was made before the main data module had one.
    void UseMainClient(TZKRestFDMemTable* table);
};

extern TdmCards* dmCards;
