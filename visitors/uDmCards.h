#pragma once
// TdmCards: the client's gateway to the back end's card services (gift vouchers, the venue's own
// wallet and strip cards, Cineville passes, InterSolve coupons, museum and BGL cards). Created once at
// start-up after dmShows and before the main window; main thread only. It holds the card tables,
// sends every card request, derives the values the back end does not send, makes codes for new
// wallet cards, and answers the commit's questions about the cards of the current order
// (uDmCardsChecks.cpp). No widget: everything here is tested without a window.
#include "core/MemTable.h"
#include "core/ZKClasses.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmBase.h"
#include "visitors/CardAnswers.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The order lines of one card kind: the predicate that decides, and the filter text that says the
// same in words (for the log and for a reader who knows the back end's filters).
struct TCardLineFilter
{
    QString Text;
    std::function<bool(const TRecordView&)> Predicate;

    // This filter and one more condition: " and " + text.
    TCardLineFilter And(const QString& text, std::function<bool(const TRecordView&)> more) const;
};

// A question the cashier answers before a card is charged; Checked runs on "Ja".
struct TCheckBeforeCharging
{
    QString Question;
    std::function<void()> Checked;
};

class QJsonArray;

class TdmCards : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmCards(QObject* owner = nullptr);
    ~TdmCards() override;

    // ---- tables
    // The card types of the wallet product, in order of sortOrder. amountPerUnit: cents per unit
    // (0 for a money wallet, above 0 for a strip card); maxRevalueAmount and maxDevalueAmount in cents.
    TZKRestFDMemTable* TableAvailableCardTypes = nullptr;
    // The one card last looked up, saved or created. The money fields are Currency in euros;
    // TotalUnitsLeft, AmountPerUnit and isRechargable are filled in from the card's type after a look-up.
    TZKRestFDMemTable* TableCardInfo = nullptr;
    // The vouchers on the card last looked up, filled from the look-up's answer.
    MemTable* TableInterSolveVouchers = nullptr;
    TZKRESTResponseDataSetAdapter* dsaInterSolveVouchers = nullptr;
    // The reply of a save or a create; dsaCardSave refills TableCardInfo from its "giftCard".
    TZKRestFDMemTable* TableSaveCard = nullptr;
    TZKRESTResponseDataSetAdapter* dsaCardSave = nullptr;
    // The products sellable on a wallet type (header walletTypeId), in order of sortOrder.
    TZKRestFDMemTable* TableProductsOnWalletType = nullptr;
    // The holder of the card last looked up with its holder.
    TZKRestFDMemTable* TableVisitor = nullptr;
    TZKRestFDMemTable* TableRegisterVisit = nullptr;
    TZKRestFDMemTable* TableCancelVisit = nullptr;
    TZKRestFDMemTable* TableValidateVisit = nullptr;
    TZKRestFDMemTable* TableCancelCharge = nullptr;

    // ---- requests (each returns at once and reports through its callback on the main thread)
    // A code holding anything but printable ASCII is refused before sending, with an error result.
    static constexpr const char* InvalidCodeMessage = "De barcode bevat ongeldige tekens.";
    static bool CodeIsPrintableAscii(const QString& code);

    // Asks the card types of a kind (header cardType: the kind's ordinal in decimal).
    void GetGiftCardTypes(TGiftCardKind GiftcardKind, TRestCallback Result = {});
    // Looks one card up into TableCardInfo; with LoadLocalVisitor its holder is loaded into
    // TableVisitor before the callback runs.
    void GetGiftCardInfo(TGiftCardKind GiftcardKind, const QString& Code, bool LoadLocalVisitor,
                         TRestCallback OnGetGiftCardInfoFinished);
    // Loads the holder of the card in TableCardInfo; OnFinished runs at once without one.
    void LoadVisitor(std::function<void()> OnFinished);
    // Stores the card in TableCardInfo (after the caller's edits) under the card number Code. Without a
    // card row nothing is sent: the callback gets "No card." as a Critical result.
    void SaveCard(TGiftCardKind GiftcardKind, const QString& Code, TRestCallback Result = {});
    // Creates a new wallet card of type TypeId valid until defaultValidUntil; the reply refills TableCardInfo.
    void CreateCard(TGiftCardKind GiftcardKind, const QString& Code, int TypeId, const QDateTime& defaultValidUntil,
                    TRestCallback Result = {});
    // The products sellable on a wallet type into TableProductsOnWalletType.
    void GetProductsOnWalletType(int walletTypeId, TRestCallback Result = {});
    // Registers a visit with a card for a show; the callback gets the result and the visit id.
    void RegisterVisit(TGiftCardKind GiftcardKind, const QString& barcode, int showId,
                       std::function<void(const TServerResult&, const QString& visitId)> Result);
    void CancelVisit(TGiftCardKind GiftcardKind, const QString& barcode, int showId, const QString& visitId,
                     TRestCallback Result = {});
    // A visit whose answer settled nothing (lost, a gateway's page, a redirect, no visit id): it may have
    // been registered. Kept by card and show until the cashier has checked; the next registration of
    // the same card for the same show asks first.
    bool VisitOutcomeUnknown(const QString& barcode, int showId) const;
    void ForgetUnsettledVisit(const QString& barcode, int showId);
    static QString VisitUnknownText(const QString& code);
    // What confirms a visit: its id. A save, creation or look-up of a card: the card itself.
    static TExchangeWords VisitWords();
    static TExchangeWords CardWords();
    // What confirms the undo of a visit or a redemption: the back end's own notification of a kind that
    // is no error, or its error flag cleared. `{}` or an empty body confirms nothing.
    static TExchangeWords UndoWords();
    // The result of an undo as the road acts on it: the rule's result, or when the answer settled
    // nothing, an error result with Unknown as its text.
    TServerResult UndoAnswer(const TZKRestFDMemTable& Table, const TServerResult& Result, const QString& Unknown) const;
    // A save or creation of this card whose answer settled nothing: the next one looks the card up first.
    bool CardSaveOutcomeUnknown(const QString& Code) const;
    // Validates (for InterSolve cards: redeems) a card for the current order. A refusal of the back end
    // in its own words (an error notification, or a status code other than 0 or 200 except for museum
    // cards) becomes an Error result with its text. An answer that went out and settles nothing (lost,
    // a gateway's status, a body without the status) goes to OutcomeUnknown (lost: no whole answer
    // came back; why: what the cashier reads), or, without it, to Result as an Error result.
    using TOutcomeUnknown = std::function<void(bool lost, const QString& why)>;
    void ValidateVisit(TGiftCardKind GiftcardKind, const QString& barcode, const QString& voucherId, qint64 refpos,
                       const Currency& chargeAmount, bool NeedsActivation, TRestCallback Result = {},
                       TOutcomeUnknown OutcomeUnknown = {});
    // Cancels a charge or redemption; refPos (the reference it was made under) travels as orderId.
    // Only a confirmed undo is a result without error; a refused one or one whose answer settled nothing
    // is an error result saying so, and the line stays as it was (CancelVisit likewise).
    void CancelCharge(TGiftCardKind GiftcardKind, const QString& barcode, const QString& refPos,
                      TRestCallback Result = {});

    // ---- local work
    // A new code for a wallet card of the current card type: the type id padded to four digits and a
    // random GUID without hyphens, braces kept. Empty without card types.
    QString GenerateCode() const;
    // The body SaveCard and CreateCard send (exposed for the log and the tests).
    QByteArray SaveCardBody(const QString& Code) const;
    static QByteArray CreateCardBody(const QString& Code, int TypeId, const QDateTime& defaultValidUntil,
                                     const QDateTime& now);
    // The order-line filter of a kind, as text and as the predicate the checks use. Defined for the
    // kinds with lines of their own (Cineville, strip card, coupon, museum, BGL); other kinds match no line.
    QString GetFilter(TGiftCardKind GiftCardKind) const { return LineFilter(GiftCardKind).Text; }
    TCardLineFilter LineFilter(TGiftCardKind GiftCardKind) const;
    // The strip lines accepted on a card and not yet charged: what the strip-card charge takes.
    TCardLineFilter StripLinesToCharge() const;
    // The three museum ticket-type ids joined by ",".
    QString GetMuseaCardTicketTypeIds() const;
    // Closes the card tables; the card types only on a hard reset.
    void CloseAllTables(bool HardReset);
    int CloseAllTablesCount() const { return fCloseAllTablesCount; }
    static QString GiftCardKindName(TGiftCardKind kind);
    // A card code as the log and the screen show it: its last four characters; no code shows as none.
    // The code is noted in play (NoteCardCodeInPlay): the log masks it wherever else it stands.
    static QString MaskedCode(const QString& code);
    // The card of a kept charge as the cashier sees it: its last four behind "***" (only "***" where they
    // are not known). Nothing is noted in play: no code is at hand.
    static QString KeptCardText(const TUnsettledCardCharge& c);
    // What tells a kept charge apart where another kept one shows the same last four: its payment (type,
    // and line among the open order's payments) and its time to the second. Empty when none other does.
    static QString KeptChargeApart(const TUnsettledCardCharge& c);
    // KeptCardText followed by that, in brackets, when there is any.
    static QString KeptCardTextApart(const TUnsettledCardCharge& c);

    // ---- charges and redemptions whose outcome is not known yet (uDmCardsUnsettled.cpp). They
    // outlive the dialog that sent them, the row they were made for and the program's run: the next
    // attempt with the same card, on this order or another, looks the card up first. They are kept in
    // the settings folder with the card's last four characters (for showing) and a salted, slow check of
    // the whole code (for telling the card), never the code itself.
    // The card in TableCardInfo with its vouchers; none without a card row.
    std::optional<TCardSnapshot> CardSnapshot() const;
    // The same for settling a card charge: none unless the look-up's answer names the balance as a
    // number (or a number's text).
    std::optional<TCardSnapshot> ChargeSnapshot() const;
    // The one record of every exchange that moves card money (a charge, a redemption), kept per order
    // and row (a newer one replaces the older) and stored at once: written before the request goes out
    // (sent), then confirmed with what was charged and the balance after, or left unknown when no answer
    // settled it. Each state replaces the one before in a single write of the file, so no moment has
    // neither on disk. Each record has an id of its own, given at its first write and kept by every
    // state after it (a record passed with its id replaces that one; one without replaces the record of
    // the same card on its row; a record of another card there is never replaced). `replacesRow` names
    // an earlier record of the same money (its id, or the row it is on: a charge found done after its
    // row went), which goes in that same write.
    // False when the record could not be written: nothing is kept of it, and the charge must not go out
    // (ChargeNotWrittenText says what could not be written where).
    [[nodiscard]] bool NoteChargeSent(const TUnsettledCardCharge& charge);
    QString ChargeNotWrittenText() const { return fNotWritten; }
    void NoteUnsettledCharge(const TUnsettledCardCharge& charge);
    void NoteChargeConfirmed(const TUnsettledCardCharge& charge, const Currency& charged,
                             const std::optional<Currency>& after, const QString& replacesRow = {});
    // The confirmed ones of an order (0: of every order): money that moved, fixed payments of it.
    std::vector<TUnsettledCardCharge> ChargedOfOrder(int orderId) const;
    // The one rule that tells whether `code` is the card this record was made with: the whole code
    // against the record's check. Every road that settles, drops, restores, carries, holds or asks about a
    // record asks it; the last four decide nothing. A record without a check is no card's.
    static bool CodeMatchesCharge(const TUnsettledCardCharge& charge, const QString& code);
    // Brings the confirmed charges of the loaded order back; called for every order load, whatever road
    // loaded it. On an order the back end has not committed they come back as fixed payments at the
    // amount charged (a payment row that still carries one is left as it is) and their lines as
    // charged; such a payment carries only the card's last four until the card is scanned again
    // (TakeScannedCardCode), and the order's next commit looks its state up first. On an order already
    // committed each is settled against the order's committed payments: found there, it goes; not
    // found, it stays and the cashier is told. Returns how many came back.
    int RestoreChargedPayments();
    // Appends a charged payment of this charge to the open order: its amount is what was charged, its
    // card what the record holds (`code`, or the last four alone). Returns the new row's Id.
    int AppendChargedPayment(const TUnsettledCardCharge& charge, const QString& code, const Currency& balanceNow);
    // The charge already made with this card for this order's row: a confirmed record of the row, or of
    // a payment of the order that no charged payment row carries any more. The charge road restores it
    // instead of charging the card a second time.
    std::optional<TUnsettledCardCharge> ChargeAlreadyMade(int orderId, const QString& row, const QString& code) const;
    // That charge goes on `toRow` (a payment restored for it that still waits for its card's scan goes).
    void TakeChargeOntoRow(const TUnsettledCardCharge& made, const QString& toRow);
    // A scanned code for a restored payment row (one showing only the last four): taken onto the row
    // when it is the card of the row's record, else refused with `why`.
    bool TakeScannedCardCode(int paymentRowId, const QString& code, QString& why);
    // The restored payment rows of the open order still waiting for their card's scan: (row id, "***0011").
    QList<QPair<int, QString>> PaymentsAwaitingScan() const;
    // The one of them whose record is this very card's; 0 when none.
    int PaymentAwaitingScanOf(const QString& code) const;
    // The records of those payments, in the order of their rows.
    std::vector<TUnsettledCardCharge> RecordsAwaitingScan() const;
    // What the scan asks for them: each card with its amount, and what tells two apart that show the
    // same last four; empty when none waits.
    QString PaymentsAwaitingScanText() const;
    // A scanned code taken onto whichever of them its record is this card's, in any order of rows or
    // scans. Returns the row taken, or 0 with `why` naming the cards that wait.
    int TakeScannedCard(const QString& code, QString& why);
    // The record (by its id, or the row it is on) follows its payment to the row it is restored on. A
    // record still naming `toRow` (its row wiped and the number taken again) is not erased: it no longer
    // names the row.
    void MoveChargeToRow(int orderId, const QString& row, const QString& toRow);
    // The commit that carries them is confirmed (or found done): the confirmed ones of the order go.
    void OrderCommitConfirmed(int orderId);
    // Every record, whatever its state.
    const std::vector<TUnsettledCardCharge>& KeptCharges() const { return fUnsettled; }
    // The one kept for this order and card code: the one made on this row, else one made on a row of the
    // same kind (payment or line) that no longer carries this card (wiped, or gone with a restart). It
    // comes back with `code` as its Code.
    std::optional<TUnsettledCardCharge> UnsettledCharge(int orderId, const QString& row, const QString& code) const;
    // Every one kept, and those of one order: an order is not committed while it has one.
    std::vector<TUnsettledCardCharge> UnsettledCharges() const;
    std::vector<TUnsettledCardCharge> UnsettledChargesOfOrder(int orderId) const;
    // Those of one order that no payment or line (of their kind) carries the card of any more (wiped, or
    // gone with a restart): the charge at the commit cannot settle them, the cashier does.
    std::vector<TUnsettledCardCharge> UnsettledChargesToSettle(int orderId) const;
    // Those kept on other orders for this very card (with `code` as their Code).
    std::vector<TUnsettledCardCharge> UnsettledChargesElsewhere(int orderId, const QString& code) const;
    // Settled, whichever way: it goes from memory and from the file. `row` is the record's own id, or
    // the row of that order it is on. One of an order committed without it does not go this way.
    void ForgetUnsettledCharge(int orderId, const QString& row);
    // Those charged whose order the back end committed without their payment (every order): shown for
    // what they are until the cashier, with the money settled in Zelkora, closes them.
    std::vector<TUnsettledCardCharge> CommittedWithoutPayment() const;
    // The question before closing one. Closing one (by its id) logs it; false when there is none.
    static QString CloseCommittedWithoutQuestion(const TUnsettledCardCharge& charge);
    bool CloseCommittedWithoutPayment(const QString& id);
    // Those charged for an order whose state the back end gave in a form this program cannot read (every
    // order of the session). The question before closing one; closing one (by its id) logs it. It is
    // not closed while its order is open on the desk (`why` says so); false then, or when there is none.
    std::vector<TUnsettledCardCharge> ChargedOfUnreadableOrders() const;
    static QString CloseUnreadableOrderQuestion(const TUnsettledCardCharge& charge);
    bool CloseChargeOfUnreadableOrder(const QString& id, QString& why);
    // What the cashier must confirm before this card is charged or redeemed for `orderId`, with the card
    // as just looked up (`now`; none when the look-up failed): a charge of it kept on another order
    // that the balance does not show as not made (one that was not made is forgotten here), or any card
    // while a file of them could not be read. None: charge.
    std::optional<TCheckBeforeCharging> CheckBeforeCharging(int orderId, const QString& code,
                                                            const std::optional<TCardSnapshot>& now);
    // One as the screen lists it: "bestelling 5001: kaart ***7890, € 15,00, ma 14-12-2026 16:02", and
    // where another kept one shows the same last four, what tells them apart (KeptChargeApart).
    static QString UnsettledChargeText(const TUnsettledCardCharge& charge);
    // The question the cashier answers after checking in Zelkora: "Ja" means nothing was charged or it
    // was returned.
    static QString CheckInZelkoraQuestion(const TUnsettledCardCharge& charge);
    // Reads them from the settings folder (at creation). A file that cannot be read is set aside and
    // every card counts as unsettled until the cashier has checked (below). A record written before
    // records named their member belongs to the member of the session that reads it, else to the member
    // the settings name (the one this desk last logged in with, in whose session the earlier version
    // ran), else to the first member that logs in afterwards (TakeChargesWithoutMember); it is written
    // with that member at once and is never another member's.
    void LoadUnsettledCharges();
    // The session's member takes the records that still name no member (see above).
    void TakeChargesWithoutMember();
    // The member of the session (TdmMain::MemberLoggedIn), and whether a record is that member's: order
    // numbers are each member's own, so a record is an order's only for its own member.
    static QString SessionMember();
    static bool IsOfSession(const TUnsettledCardCharge& c);
    static bool IsOfOrder(const TUnsettledCardCharge& c, int orderId) { return c.OrderId == orderId && IsOfSession(c); }
    // Why the kept file could not be read and where it was set aside, for the screen; empty when it
    // was read (or the cashier has checked since).
    QString UnreadableUnsettledText() const;
    bool UnsettledFileUnreadable() const { return !fUnreadableWhy.isEmpty(); }
    // The cashier has checked in Zelkora: the set-aside files are marked checked (renamed, kept).
    void UnreadableUnsettledChecked();
    // While a file could not be read: whether this card still needs the cashier's confirmation before a
    // charge, and noting that it has had it.
    bool CardNeedsCheckAfterUnreadableFile(const QString& code) const;
    void CardCheckedAfterUnreadableFile(const QString& code);
    // The file in the settings folder that keeps them; the key file of the previous version (removed
    // once its file has been read); the files set aside as unreadable.
    static QString UnsettledChargesFileName();
    static QString CardCodeKeyFileName();
    static QStringList SetAsideUnsettledFiles();

    // ---- the commit's questions about the current order (uDmCardsChecks.cpp). They count with
    // predicates and leave the order tables' filters and cursors as they were.
    bool MemberHasExternalToChargeOrToRegister() const;
    bool MemberHasInterSolveCardsToRedeem() const;
    bool MemberHasMuseaCardsToRedeem() const;
    bool MemberHasBGLCardsToRedeem() const;
    bool MemberHasCinevilleAndNeedsToCharge() const;
    bool MemberHasWalletAndNeedsToValidateUnitCards() const;
    bool MemberHasWalletAndNeedsToChargeUnitCards() const;
    bool MemberHasDutchCinemaCardAndNeedsToChargeCard() const;
    bool MemberHasWalletAndNeedsToChargeWallet() const;
    // A payment of this external type whose card was accepted, not yet charged, with an amount above 0.
    bool MemberHasExternalToCharge(TExternalType externalType) const;
    // True when the tickets of a rebook may be rebooked as far as their cards go; otherwise
    // errorMessage says why. Marks the lines that keep the cards of the lines they replace.
    bool ValidateRebookTicketsOnExternals(QString& errorMessage);

    // The switch and the numbers of the venue's member record that the card kinds read.
    static bool MemberSwitch(const char* field);
    static int MemberNumber(const char* field);

private:
    int fCloseAllTablesCount = 0;
    int fOrderLoadedSubscription = -1;
    QSet<QPair<QString, int>> fUnsettledVisits;   // card code, show id
    QSet<QString> fUnsettledCardSaves;            // card codes
    std::vector<TUnsettledCardCharge> fUnsettled;
    QString fUnreadableWhy;        // why the kept file could not be read; empty once read or checked
    int fUnreadableEntries = 0;    // only these entries of it could not be read (0: the whole file)
    QString fSetAsideAs;           // where the unreadable file now is
    bool fSetAsideEarlier = false; // the file read; what could not be read was set aside at an earlier start
    bool fStoreBlocked = false;    // it could not be set aside: it is never written over
    QSet<QString> fCheckedCodes;   // cards the cashier confirmed while the file was unreadable (memory only)
    mutable QString fNotWritten;   // the last write of the file failed: what and where, for the cashier
    // Writes the records whole; false (fNotWritten set) when the file could not be written.
    bool StoreUnsettledCharges() const;
    bool KeepCharge(const TUnsettledCardCharge& charge, const QString& replaces = {});
    // Whether `key` is this record's id, or names the row of that order it is on.
    static bool IsKeyOf(const TUnsettledCardCharge& c, int orderId, const QString& key);
    // Records of the order naming `row`, but the one with `exceptId`, no longer name it.
    void FreeRow(int orderId, const QString& row, const QString& exceptId);
    void SetAsideUnreadable(const QString& name, const QString& why);
    void SetAsideUnreadableEntries(const QJsonArray& entries, const QString& why);
    // Whether the payment or order line `row` of the open order still carries this card code, and
    // the code it carries.
    static bool RowCarries(const QString& row, const QString& code);
    static std::optional<QString> RowCode(const QString& row);
    // Whether a payment (or line, by the kind of its row) of the open order carries this record's card.
    static bool SomeRowCarriesCard(const TUnsettledCardCharge& charge);
    TZKRestFDMemTable* NewRestTable(const QString& name, const QString& resource, const QString& rootElement);
    // The main client, also when this module was made before the main data module had one.
    void UseMainClient(TZKRestFDMemTable* table);
    // Sets a header parameter of a table.
    static void SetParam(TZKRestFDMemTable* table, const char* name, const QString& value);
    // False (and the callback told) for a code the back end may not receive as a raw header value.
    bool CodeAllowed(const QString& code, const TRestCallback& refused) const;
    // Sends a save or creation; after one whose answer settled nothing the card is looked up first.
    void PostCardBody(TGiftCardKind GiftcardKind, const QString& Code, const QByteArray& body, bool create,
                      TRestCallback Result);
    // The line test of the checks: an order, no reservation, and a line matching the filter.
    bool HasLinesToRedeem(const TCardLineFilter& filter) const;
    bool OrderStatusAsksForCards() const;
    bool RebookCountCheck(TGiftCardKind kind, QString& errorMessage);
};

extern TdmCards* dmCards;
