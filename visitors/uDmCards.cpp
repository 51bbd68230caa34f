/*
 * Keeps the card data for the counter: card types, a card look-up with its holder, saving or
 * creating a card, the products of a wallet type, and registering, validating and undoing visits
 * and charges, each through its own REST-backed table. Every request method follows the same path:
 * the card code is checked, the table is pointed at the main client, its parameters are set, the
 * request runs asynchronously, and the exchange outcome is turned into a TServerResult for the
 * caller's callback. Two sets remember sends whose answer confirmed nothing, card saves by code
 * and visits by code and show; the next save of such a card looks the card up before sending
 * again. The card-type table should be loaded before a look-up or GenerateCode, since both read
 * its rows.
 */
#include "visitors/uDmCards.h"

#include "core/Clock.h"
#include "core/ExchangeOutcome.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/JsonWriter.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"

#include <QRandomGenerator>
#include <algorithm>
#include <climits>
#include <QUuid>

// The module-wide instance. Only the first TdmCards built takes this slot while it is empty, and
// the destructor clears it only if it still points at that object, so a second instance never
// replaces or clears the first.
TdmCards* dmCards = nullptr;

namespace {

// One request result made here, without the back end: a refusal before sending, "No card.".
TServerResult LocalResult(const QString& message, TNotificationType type)
{
    // Only the message and notification type are set, so a refusal reaches the caller through the
    // same callback shape as a server answer, without any request being made.
    TServerResult result;
    result.Message = message;
    result.SetNotificationType(type);
    return result;
}

} // namespace

// The tables are all built first. Registering as dmCards, loading the kept charges, subscribing to
// order loads and calling Loaded() come after, so none of these can reach a table that does not
// exist yet.
TdmCards::TdmCards(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmCards"));

    // The card kind goes in the cardType header as its integer value (see GetGiftCardTypes). The
    // rows are read from cardTypes and kept ordered by sortOrder.
    TableAvailableCardTypes =
        NewRestTable(QStringLiteral("TableAvailableCardTypes"), QStringLiteral("GetAvailableCardTypes"),
                     QStringLiteral("cardTypes"));
    TableAvailableCardTypes->RestRequestParams().AddHeader(QStringLiteral("cardType"));
    TableAvailableCardTypes->AddField(QStringLiteral("Id"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("Name"), TFieldKind::String, 250);
    TableAvailableCardTypes->AddField(QStringLiteral("additionalPaymentAllowed"), TFieldKind::Boolean);
    TableAvailableCardTypes->AddField(QStringLiteral("individualUseOnly"), TFieldKind::Boolean);
    TableAvailableCardTypes->AddField(QStringLiteral("defaultValidity"), TFieldKind::DateTime);
    TableAvailableCardTypes->AddField(QStringLiteral("amountPerUnit"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("maxRevalueAmount"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("maxDevalueAmount"), TFieldKind::Integer);
    TableAvailableCardTypes->AddField(QStringLiteral("sortOrder"), TFieldKind::Integer);
    TableAvailableCardTypes->SetIndexFieldNames(QStringLiteral("sortOrder"));

    // Unlike the visit and charge tables, this table's cardType carries the kind's name from
    // GiftCardKindName, not its number, and both it and cardIdentifier are raw text headers.
    TableCardInfo = NewRestTable(QStringLiteral("TableCardInfo"), QStringLiteral("GetGiftCardInfo"),
                                 QStringLiteral("giftCard"));
    // The card code travels as typed; GetGiftCardInfo refuses control characters before it is sent.
    TableCardInfo->RestRequestParams().AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
    TableCardInfo->RestRequestParams().AddRawHeader(QStringLiteral("cardType"), TRestRawFormat::rfText);
    TableCardInfo->RestRequestParams().AddHeader(QStringLiteral("paramStrings"));
    {
        auto* t = TableCardInfo;
        t->AddField(QStringLiteral("Id"), TFieldKind::String, 250);
        t->AddField(QStringLiteral("typeId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("zkProductId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("voucherId"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("zkVisitorId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("refPos"), TFieldKind::Int64);
        // The six money fields are Currency values shown with a thousands separator and two
        // decimals, e.g. 1234.5 as 1,234.50.
        for (const char* f : {"currentBalance", "minActivationValue", "maxActivationValue", "minReloadValue",
                              "maxReloadValue", "maxDevalueAmount"})
            t->AddField(QString::fromLatin1(f), TFieldKind::Currency).DisplayFormat = QStringLiteral("#,##0.00");
        t->AddField(QStringLiteral("cardStatusDescription"), TFieldKind::String);
        t->AddField(QStringLiteral("message"), TFieldKind::String);
        t->AddField(QStringLiteral("cardIsUsable"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("isRechargable"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("needsActivation"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("name"), TFieldKind::String, 250);
        t->AddField(QStringLiteral("photoThumb"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("birthDay"), TFieldKind::DateTime);
        t->AddField(QStringLiteral("code"), TFieldKind::String);
        t->AddField(QStringLiteral("validUntil"), TFieldKind::DateTime);
        t->AddField(QStringLiteral("tagDecimal"), TFieldKind::Float);
        t->AddField(QStringLiteral("hasVouchers"), TFieldKind::Boolean);
        t->AddField(QStringLiteral("giftCardVouchers"), TFieldKind::String, 255);
        t->AddField(QStringLiteral("TotalUnitsLeft"), TFieldKind::Integer);
        // IsActivated is calculated, not read: it is the negation of needsActivation for each row,
        // so a card that needs activation shows as not activated.
        TFieldDef activated;
        activated.Name = QStringLiteral("IsActivated");
        activated.Kind = TFieldKind::Boolean;
        activated.Source = TFieldSource::Calculated;
        activated.Calc = [](const TRecordView& row) { return QVariant(!row.AsBoolean(QStringLiteral("needsActivation"))); };
        t->AddField(activated);
        // AmountPerUnit, like TotalUnitsLeft, is written by GetGiftCardInfo's answer handler when
        // the unit computation there applies.
        t->AddField(QStringLiteral("AmountPerUnit"), TFieldKind::Integer);
        RedactCardFields(*t);
    }

    // The vouchers table makes no request of its own: the adapter copies the
    // giftCard.giftCardVouchers array from TableCardInfo's answer into it, and AutoUpdate refills
    // it whenever that table loads.
    TableInterSolveVouchers = new MemTable(this);
    TableInterSolveVouchers->setObjectName(QStringLiteral("TableInterSolveVouchers"));
    TableInterSolveVouchers->AddField(QStringLiteral("isValid"), TFieldKind::Boolean);
    TableInterSolveVouchers->AddField(QStringLiteral("title"), TFieldKind::String, 250);
    TableInterSolveVouchers->AddField(QStringLiteral("valueIsPercentage"), TFieldKind::Boolean);
    TableInterSolveVouchers->AddField(QStringLiteral("voucherId"), TFieldKind::String, 50);
    TableInterSolveVouchers->AddField(QStringLiteral("voucherValue"), TFieldKind::Integer);
    dsaInterSolveVouchers = new TZKRESTResponseDataSetAdapter(this);
    dsaInterSolveVouchers->setObjectName(QStringLiteral("dsaInterSolveVouchers"));
    dsaInterSolveVouchers->RootElement = QStringLiteral("giftCard.giftCardVouchers");
    dsaInterSolveVouchers->SetDataset(TableInterSolveVouchers);
    dsaInterSolveVouchers->AutoUpdate = true;
    dsaInterSolveVouchers->SetZKRestFDMemTable(TableCardInfo);

    // GET GetVisitor with the card's zkVisitorId, asking for a JSON answer; LoadVisitor is its
    // only caller here.
    TableVisitor = NewRestTable(QStringLiteral("TableVisitor"), QStringLiteral("GetVisitor"), QStringLiteral("visitor"));
    TableVisitor->RestRequestParams().AddHeader(QStringLiteral("visitorId"));
    TableVisitor->RestRequest()->Accept = QStringLiteral("application/json");
    {
        auto* t = TableVisitor;
        t->AddField(QStringLiteral("Firstname"), TFieldKind::String, 250).DisplayLabel = QStringLiteral("Voornaam");
        // The back end sends the infix as lastNamePrefix.
        t->AddField(QStringLiteral("lastNamePrefix"), TFieldKind::String, 25).Visible = false;
        // Infix is a calculated copy of lastNamePrefix, which is hidden, so the prefix is
        // displayed under its own label without showing the raw field.
        TFieldDef infix;
        infix.Name = QStringLiteral("Infix");
        infix.Size = 25;
        infix.Source = TFieldSource::Calculated;
        infix.DisplayLabel = QStringLiteral("Tussenvoegsel");
        infix.Calc = [](const TRecordView& row) { return QVariant(row.AsString(QStringLiteral("lastNamePrefix"))); };
        t->AddField(infix);
        t->AddField(QStringLiteral("Lastname"), TFieldKind::String, 250).DisplayLabel = QStringLiteral("Achternaam");
        // Filled from dateOfBirth (names are matched without regard to case).
        t->AddField(QStringLiteral("DateOfBirth"), TFieldKind::DateTime).DisplayLabel = QStringLiteral("Geboortedatum");
        TFieldDef full;
        full.Name = QStringLiteral("FullName");
        full.Kind = TFieldKind::String;
        full.Size = 250;
        full.Source = TFieldSource::Calculated;
        // The infix is trimmed and placed after the last name, not between the names: first name
        // "Anna", last name "Berg", prefix " van " gives "Anna Berg van". First and last names are
        // not trimmed, so an empty first name leaves a leading space.
        full.Calc = [](const TRecordView& row) {
            QString name = row.AsString(QStringLiteral("Firstname")) + u' ' + row.AsString(QStringLiteral("Lastname"));
            const QString infix = row.AsString(QStringLiteral("lastNamePrefix")).trimmed();
            if (!infix.isEmpty())
                name += u' ' + infix;
            return QVariant(name);
        };
        t->AddField(full);
        RedactVisitorFields(*t);
    }

    // A POST whose JSON body goes in giftCardInfo. Its answer fields are plain strings, and
    // CardWords judges the outcome, so only an answer carrying a giftCard object counts as stored.
    TableSaveCard = NewRestTable(QStringLiteral("TableSaveCard"), QStringLiteral("SaveCard"), QString());
    TableSaveCard->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    TableSaveCard->SetExchangeWords(CardWords());
    TableSaveCard->RestRequestParams().AddRawHeader(QStringLiteral("cardType"), TRestRawFormat::rfText);
    TableSaveCard->RestRequestParams().AddBody(QStringLiteral("giftCardInfo"));
    for (const char* f : {"giftCard", "result", "hasMessage", "confirmationMessage", "hasError", "notification", "message"})
        TableSaveCard->AddField(QString::fromLatin1(f), TFieldKind::String, 255);
    // The card in a save answer is copied into TableCardInfo, so after a save the look-up table
    // shows the card as the back end stored it.
    dsaCardSave = new TZKRESTResponseDataSetAdapter(this);
    dsaCardSave->setObjectName(QStringLiteral("dsaCardSave"));
    dsaCardSave->RootElement = QStringLiteral("giftCard");
    dsaCardSave->SetDataset(TableCardInfo);
    dsaCardSave->AutoUpdate = true;
    dsaCardSave->SetZKRestFDMemTable(TableSaveCard);

    // The products sold on one wallet type, read from productOnCardTypes and kept ordered by
    // sortOrder.
    TableProductsOnWalletType = NewRestTable(QStringLiteral("TableProductsOnWalletType"),
                                             QStringLiteral("GetProductsOnWalletType"),
                                             QStringLiteral("productOnCardTypes"));
    TableProductsOnWalletType->RestRequestParams().AddHeader(QStringLiteral("walletTypeId"));
    {
        auto* t = TableProductsOnWalletType;
        t->AddField(QStringLiteral("showId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("name"), TFieldKind::String, 250).DisplayWidth = 15;
        t->AddField(QStringLiteral("salesAmount"), TFieldKind::Currency);
        t->AddField(QStringLiteral("bookingAmount"), TFieldKind::Currency);
        t->AddField(QStringLiteral("sortOrder"), TFieldKind::Integer);
        t->AddField(QStringLiteral("productId"), TFieldKind::Integer);
        t->AddField(QStringLiteral("variablePriceAsBookPrice"), TFieldKind::Boolean);
        t->SetIndexFieldNames(QStringLiteral("sortOrder"));
    }

    // The visit and charge requests: the card code travels raw (checked before sending).
    const auto cardParams = [](TZKRestFDMemTable* t) {
        // For these four tables cardType is a plain header, set later to the kind's integer value,
        // while cardIdentifier is raw text.
        t->RestRequestParams().AddHeader(QStringLiteral("cardType"));
        t->RestRequestParams().AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
    };
    // Its exchange words (VisitWords) count an answer as confirmed only when it holds a VisitId,
    // which CancelVisit needs later.
    TableRegisterVisit =
        NewRestTable(QStringLiteral("TableRegisterVisit"), QStringLiteral("RegisterCardVisit"), QString());
    cardParams(TableRegisterVisit);
    TableRegisterVisit->RestRequestParams().AddHeader(QStringLiteral("showId"));
    TableRegisterVisit->AddField(QStringLiteral("VisitId"), TFieldKind::String, 250);
    TableRegisterVisit->SetExchangeWords(VisitWords());

    TableCancelVisit = NewRestTable(QStringLiteral("TableCancelVisit"), QStringLiteral("CancelVisitCard"), QString());
    cardParams(TableCancelVisit);
    TableCancelVisit->RestRequestParams().AddHeader(QStringLiteral("showId"));
    TableCancelVisit->RestRequestParams().AddHeader(QStringLiteral("visitId"));
    TableCancelVisit->SetExchangeWords(UndoWords());

    // The exchange words are not set here: ValidateVisit sets them on each call, because the words
    // depend on the card kind.
    TableValidateVisit =
        NewRestTable(QStringLiteral("TableValidateVisit"), QStringLiteral("ValidateGiftCard"), QStringLiteral("status"));
    cardParams(TableValidateVisit);
    for (const char* p : {"voucherId", "chargeAmount", "refPos", "orderId"})
        TableValidateVisit->RestRequestParams().AddHeader(QString::fromLatin1(p));
    TableValidateVisit->RestRequestParams().AddRawHeader(QStringLiteral("paramStrings"), TRestRawFormat::rfText);
    TableValidateVisit->AddField(QStringLiteral("Code"), TFieldKind::Integer);
    TableValidateVisit->AddField(QStringLiteral("Description"), TFieldKind::String, 150);

    // Its orderId header is filled from the refPos string that CancelCharge receives.
    TableCancelCharge =
        NewRestTable(QStringLiteral("TableCancelCharge"), QStringLiteral("CancelGiftCardPurchase"), QString());
    cardParams(TableCancelCharge);
    TableCancelCharge->RestRequestParams().AddHeader(QStringLiteral("orderId"));
    TableCancelCharge->SetExchangeWords(UndoWords());

    if (!dmCards)
        dmCards = this;
    // Runs before the order-load subscription, so the kept charges are in place before any order
    // load can ask for them to be restored.
    LoadUnsettledCharges();
    // Whatever road loads an order, its kept charges come back with it.
    fOrderLoadedSubscription = TMsg::Subscribe<TOrderIsLoaded>([this](const TOrderIsLoaded&) {
        if (dmCards == this && dmMain && dmMain->OrderLoadFound())
            RestoreChargedPayments();
    });
    Loaded();
}

// Unsubscribing comes first, so an order load arriving during destruction can no longer call
// RestoreChargedPayments on this object.
TdmCards::~TdmCards()
{
    TMsg::UnSubscribe<TOrderIsLoaded>(fOrderLoadedSubscription);
    // A look-up still under way goes with its table (the exchange queue forgets it).
    if (dmCards == this)
        dmCards = nullptr;
}

// Every table starts as a GET on the main client; SaveCard switches to POST afterwards. An empty
// root element leaves the answer to the adapters or the exchange words rather than to the table's
// own rows.
TZKRestFDMemTable* TdmCards::NewRestTable(const QString& name, const QString& resource, const QString& rootElement)
{
    auto* table = new TZKRestFDMemTable(this);
    table->setObjectName(name);
    table->RestRequest()->Resource = resource;
    table->RestRequest()->Method = TRESTRequestMethod::rmGET;
    table->RestResponseDataSetAdapter()->RootElement = rootElement;
    UseMainClient(table);
    return table;
}

// Called again before each request, so a table uses dmMain's client even when that client was set
// or replaced after the table was built. Without dmMain the table keeps whatever client it has.
void TdmCards::UseMainClient(TZKRestFDMemTable* table)
{
    if (dmMain && table->RestRequest()->Client() != dmMain->RESTClientMain)
        table->RestRequest()->SetClient(dmMain->RESTClientMain);
}

// The kind goes out as its integer value; the result is handed to the callback unchanged.
void TdmCards::GetGiftCardTypes(TGiftCardKind GiftcardKind, TRestCallback Result)
{
    UseMainClient(TableAvailableCardTypes);
    TableAvailableCardTypes->RestRequestParams().ParameterByName(QStringLiteral("cardType")).Value =
        QString::number(static_cast<int>(GiftcardKind));
    TableAvailableCardTypes->RestRequestExecuteAsync(std::move(Result), false);
}

// The name must be one of the parameters added to this table in the constructor.
void TdmCards::SetParam(TZKRestFDMemTable* table, const char* name, const QString& value)
{
    table->RestRequestParams().ParameterByName(QString::fromLatin1(name)).Value = value;
}

// The code is trimmed first. Four characters or fewer become "***" alone; longer codes keep their
// last four, e.g. "AB123456" becomes "***3456". Each non-empty code is also noted as in play, so
// logging a masked code registers it for masking elsewhere.
QString TdmCards::MaskedCode(const QString& code)
{
    const QString trimmed = code.trimmed();
    // No code, nothing to mask: a payment without a card shows none.
    if (trimmed.isEmpty())
        return QString();
    // A code shown masked is one the program sent or read: the log masks it wherever else it stands,
    // the back end's words quoting it included.
    NoteCardCodeInPlay(trimmed);
    return trimmed.size() <= 4 ? QStringLiteral("***") : QStringLiteral("***") + trimmed.right(4);
}

bool TdmCards::CodeIsPrintableAscii(const QString& code)
{
    // Accepts only space (0x20) through tilde (0x7E). An empty code passes, because all_of over no
    // characters is true.
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7E; });
}

// On refusal the warning is logged and the refused callback runs before this returns false, so
// callers simply return and nothing is sent.
bool TdmCards::CodeAllowed(const QString& code, const TRestCallback& refused) const
{
    // The code goes out as a raw header value: printable ASCII only.
    if (CodeIsPrintableAscii(code))
        return true;
    WriteLog(QStringLiteral("Kaartcode geweigerd (ongeldige tekens): %1").arg(MaskedCode(code)), TLogType::Warning);
    if (refused)
        refused(LocalResult(QString::fromLatin1(InvalidCodeMessage), TNotificationType::Error));
    return false;
}

// The counter goes up on every call. The card-type table is closed only on a hard reset, so after
// a soft reset the unit computation and GenerateCode still find its rows.
void TdmCards::CloseAllTables(bool HardReset)
{
    ++fCloseAllTablesCount;
    for (MemTable* t : {TableInterSolveVouchers, static_cast<MemTable*>(TableVisitor),
                        static_cast<MemTable*>(TableCardInfo), static_cast<MemTable*>(TableRegisterVisit),
                        static_cast<MemTable*>(TableProductsOnWalletType), static_cast<MemTable*>(TableSaveCard),
                        static_cast<MemTable*>(TableValidateVisit), static_cast<MemTable*>(TableCancelCharge),
                        static_cast<MemTable*>(TableCancelVisit)})
        t->Close();
    if (HardReset)
        TableAvailableCardTypes->Close();
}

// Gives the text sent as cardType to the look-up and save tables. A value outside the listed cases
// gives an empty string.
QString TdmCards::GiftCardKindName(TGiftCardKind kind)
{
    switch (kind) {
    case TGiftCardKind::BioscoopBon: return QStringLiteral("BioscoopBon");
    case TGiftCardKind::Cineville: return QStringLiteral("Cineville");
    case TGiftCardKind::ZelkopayAsUnit: return QStringLiteral("ZelkopayAsUnit");
    case TGiftCardKind::ZelkopayAsWallet: return QStringLiteral("ZelkopayAsWallet");
    case TGiftCardKind::InterSolveCoupon: return QStringLiteral("InterSolveCoupon");
    case TGiftCardKind::InterSolveGiftCardMusea: return QStringLiteral("InterSolveGiftCardMusea");
    case TGiftCardKind::None: return QStringLiteral("None");
    case TGiftCardKind::InterSolveBGL: return QStringLiteral("InterSolveBGL");
    }
    return {};
}

// ---------------------------------------------------------------- look-up and holder

void TdmCards::GetGiftCardInfo(TGiftCardKind GiftcardKind, const QString& Code, bool LoadLocalVisitor,
                               TRestCallback OnGetGiftCardInfoFinished)
{
    // Trimming happens before the check, so surrounding spaces or tabs never cause a refusal and
    // the trimmed code is what is sent and masked.
    const QString code = Code.trimmed();
    if (!CodeAllowed(code, OnGetGiftCardInfoFinished))
        return;
    UseMainClient(TableCardInfo);
    SetParam(TableCardInfo, "cardIdentifier", code);
    SetParam(TableCardInfo, "cardType", GiftCardKindName(GiftcardKind));
    SetParam(TableCardInfo, "paramStrings", QString());
    WriteLog(QStringLiteral("Kaart opvragen: %1 (%2)").arg(MaskedCode(code), GiftCardKindName(GiftcardKind)),
             TLogType::Info);
    // These four tables stop updating their controls during the look-up, and every path of the
    // answer handler re-enables them, error included. The vouchers table is closed so the previous
    // card's vouchers do not remain shown.
    const std::initializer_list<MemTable*> quiet = {TableAvailableCardTypes, TableProductsOnWalletType, TableSaveCard,
                                                    TableInterSolveVouchers};
    for (MemTable* t : quiet)
        t->DisableControls();
    TableInterSolveVouchers->Close();
    const auto enable = [this] {
        for (MemTable* t : {static_cast<MemTable*>(TableAvailableCardTypes), static_cast<MemTable*>(TableProductsOnWalletType),
                            static_cast<MemTable*>(TableSaveCard), TableInterSolveVouchers})
            t->EnableControls();
    };
    TableCardInfo->RestRequestExecuteAsync(
        [this, enable, LoadLocalVisitor, done = std::move(OnGetGiftCardInfoFinished)](const TServerResult& result) {
            if (result.HasError()) {
                enable();
                if (done)
                    done(result);
                return;
            }
            // Units are computed only when the member has the flag, both tables have a row and
            // Locate finds the card's typeId among the types. Locate also moves the type table's
            // current row to that type, which GenerateCode later reads.
            if (MemberFlag(QStringLiteral("HasZelkopay")) && HasRow(TableAvailableCardTypes) && HasRow(TableCardInfo)
                && TableAvailableCardTypes->Locate(QStringLiteral("Id"),
                                                   TableCardInfo->Current().AsInteger(QStringLiteral("typeId")))) {
                const auto type = TableAvailableCardTypes->Current();
                const int perUnit = type.AsInteger(QStringLiteral("amountPerUnit"));
                const Currency balance = TableCardInfo->Current().AsCurrency(QStringLiteral("currentBalance"));
                // The rounded balance's raw value is divided by 100 and then divided by
                // amountPerUnit with truncation: 1250 with 500 per unit gives 2 units. A perUnit
                // below 1 gives 0 without dividing, and the result is clamped to the int range.
                const qint64 cents = balance.RoundToCents().Raw() / 100;
                TableCardInfo->Edit();
                TableCardInfo->FieldByName(QStringLiteral("TotalUnitsLeft"))
                    .SetAsInteger(perUnit < 1 ? 0 : int(std::clamp<qint64>(cents / perUnit, INT_MIN, INT_MAX)));
                TableCardInfo->FieldByName(QStringLiteral("isRechargable"))
                    .SetAsBoolean(type.AsBoolean(QStringLiteral("additionalPaymentAllowed")));
                TableCardInfo->FieldByName(QStringLiteral("AmountPerUnit")).SetAsInteger(perUnit);
                TableCardInfo->Post();
            }
            enable();
            // Only the message, confirmation message, notification type and notification are
            // copied into the result the caller receives; nothing else from the server result is
            // set on it.
            TServerResult copy;
            copy.Message = result.Message;
            copy.ConfirmationMessage = result.ConfirmationMessage;
            copy.SetNotificationType(result.NotificationType());
            copy.SetNotification(result.Notification());
            // With LoadLocalVisitor, the caller's callback waits until the visitor request
            // finishes, whatever its outcome; otherwise it runs at once.
            if (LoadLocalVisitor)
                LoadVisitor([done, copy] {
                    if (done)
                        done(copy);
                });
            else if (done)
                done(copy);
        },
        true);
}

void TdmCards::LoadVisitor(std::function<void()> OnFinished)
{
    // No card row, or a visitor id below 1, means no request: the callback runs synchronously
    // before this returns.
    if (!HasRow(TableCardInfo) || TableCardInfo->Current().AsInteger(QStringLiteral("zkVisitorId")) < 1) {
        if (OnFinished)
            OnFinished();
        return;
    }
    UseMainClient(TableVisitor);
    SetParam(TableVisitor, "visitorId", QString::number(TableCardInfo->Current().AsInteger(QStringLiteral("zkVisitorId"))));
    // The visitor request's result is ignored; OnFinished only signals that it is over.
    TableVisitor->RestRequestExecuteAsync([OnFinished = std::move(OnFinished)](const TServerResult&) {
        if (OnFinished)
            OnFinished();
    });
}

// ---------------------------------------------------------------- save, create, wallet products

QByteArray TdmCards::SaveCardBody(const QString& Code) const
{
    // The body comes from the current look-up row, except code, which is the trimmed argument. The
    // row's name field goes out under the key Name. AsciiOnly keeps non-ASCII text from going out
    // unescaped.
    const TRecordView card = TableCardInfo->Current();
    TJsonWriter w(TJsonNonAscii::AsciiOnly);
    w.BeginObject()
        .Member(u"Id", card.AsString(QStringLiteral("Id")))
        .Member(u"typeId", card.AsInteger(QStringLiteral("typeId")))
        .Member(u"zkProductId", card.AsInteger(QStringLiteral("zkProductId")))
        .Member(u"voucherId", card.AsString(QStringLiteral("voucherId")))
        .Member(u"zkVisitorId", card.AsInteger(QStringLiteral("zkVisitorId")))
        .Member(u"refPos", card.AsLargeInt(QStringLiteral("refPos")));
    for (const char* money : {"minActivationValue", "maxActivationValue", "minReloadValue", "maxReloadValue",
                              "maxDevalueAmount"})
        w.Member(QString::fromLatin1(money), card.AsCurrency(QString::fromLatin1(money)));
    w.Member(u"cardStatusDescription", card.AsString(QStringLiteral("cardStatusDescription")))
        .Member(u"message", card.AsString(QStringLiteral("message")))
        .Member(u"isRechargable", card.AsBoolean(QStringLiteral("isRechargable")))
        .Member(u"needsActivation", card.AsBoolean(QStringLiteral("needsActivation")))
        .Member(u"Name", card.AsString(QStringLiteral("name")))
        .Member(u"code", Code.trimmed())
        .Member(u"tagDecimal", card.AsFloat(QStringLiteral("tagDecimal")))
        .Member(u"hasVouchers", card.AsBoolean(QStringLiteral("hasVouchers")))
        .Member(u"currentBalance", card.AsCurrency(QStringLiteral("currentBalance")))
        .DateTimeMember(u"birthDay", card.AsDateTime(QStringLiteral("birthDay")))
        .DateTimeMember(u"validUntil", card.AsDateTime(QStringLiteral("validUntil")))
        .EndObject();
    return w.ToUtf8();
}

QByteArray TdmCards::CreateCardBody(const QString& Code, int TypeId, const QDateTime& defaultValidUntil,
                                    const QDateTime& now)
{
    TJsonWriter w(TJsonNonAscii::AsciiOnly);
    // A new card is sent with zero amounts and ids, voucherId "0", needsActivation true, birthDay
    // set to now and validUntil set to the given default. CreateCard passes TClock::Now() as now.
    w.BeginObject()
        .Member(u"Id", "")
        .Member(u"typeId", TypeId)
        .Member(u"zkProductId", 0)
        .Member(u"voucherId", "0")
        .Member(u"zkVisitorId", 0)
        .Member(u"refPos", qint64(0));
    for (const char* money : {"minActivationValue", "maxActivationValue", "minReloadValue", "maxReloadValue",
                              "maxDevalueAmount"})
        w.Member(QString::fromLatin1(money), 0);
    w.Member(u"cardStatusDescription", "")
        .Member(u"message", "")
        .Member(u"isRechargable", false)
        .Member(u"needsActivation", true)
        .Member(u"Name", "")
        .Member(u"code", Code.trimmed())
        .Member(u"tagDecimal", 0)
        .Member(u"hasVouchers", false)
        .Member(u"currentBalance", 0)
        .DateTimeMember(u"birthDay", now)
        .DateTimeMember(u"validUntil", defaultValidUntil)
        .EndObject();
    return w.ToUtf8();
}

// Codes are compared trimmed. A code whose last save was unconfirmed is looked up first; otherwise
// the body is sent at once.
void TdmCards::PostCardBody(TGiftCardKind GiftcardKind, const QString& Code, const QByteArray& body, bool create,
                            TRestCallback Result)
{
    const QString code = Code.trimmed();
    if (fUnsettledCardSaves.contains(code)) {
        // The last save of this card may have been stored: the card as the back end has it decides.
        WriteLog(QStringLiteral("Kaart opslaan: het vorige opslaan van %1 is niet bevestigd; de kaart wordt eerst "
                                "opgevraagd.")
                     .arg(MaskedCode(code)),
                 TLogType::Warning);
        // The look-up does not load the visitor, and it refills TableCardInfo with the card the
        // back end holds.
        GetGiftCardInfo(GiftcardKind, code, false,
                        [this, GiftcardKind, code, body, create, Result = std::move(Result)](const TServerResult& found) {
            // The look-up's own outcome is judged with CardWords, so Confirmed means its answer
            // held a giftCard object.
            const TExchangeOutcome looked = JudgeExchange(TableCardInfo->RestResponse(), CardWords());
            // An unknown or unsent look-up, or a confirmed one that still reports an error,
            // settles nothing: the code stays in the set, the caller gets an error, and the next
            // attempt looks it up again.
            if (looked == TExchangeOutcome::Unknown || looked == TExchangeOutcome::NotSent
                || (looked == TExchangeOutcome::Confirmed && found.HasError())) {
                TServerResult unknown = found;
                unknown.SetNotificationType(TNotificationType::Error);
                unknown.Message = QStringLiteral("Het is nog niet bekend of kaart %1 is opgeslagen: de kaart kon niet "
                                                 "worden opgevraagd. Probeer het opnieuw.")
                                      .arg(MaskedCode(code));
                if (Result)
                    Result(unknown);
                return;
            }
            fUnsettledCardSaves.remove(code);
            // When creating, a card found by the look-up means the earlier send stored it, so
            // success (status 200, Information) is reported without sending. A refused look-up
            // falls through and the card is created again.
            if (create && looked == TExchangeOutcome::Confirmed) {
                // Created by the last attempt: the look-up holds it now; nothing is created twice.
                TServerResult done;
                done.StatusCode = 200;
                done.SetNotificationType(TNotificationType::Information);
                done.Message = QStringLiteral("Kaart %1 was al aangemaakt.").arg(MaskedCode(code));
                if (Result)
                    Result(done);
                return;
            }
            // A save stores the card's state; sending the same state again adds nothing.
            PostCardBody(GiftcardKind, code, body, create, Result);
        });
        return;
    }
    UseMainClient(TableSaveCard);
    SetParam(TableSaveCard, "cardType", GiftCardKindName(GiftcardKind));
    SetParam(TableSaveCard, "giftCardInfo", QString::fromUtf8(body));
    TableSaveCard->RestRequestExecuteAsync([this, code, Result = std::move(Result)](const TServerResult& result) {
        // Any outcome other than Unknown is passed on as the server gave it. Unknown puts the code
        // in the set, so the next save or create of that card starts with a look-up.
        if (TableSaveCard->ExchangeOutcome() != TExchangeOutcome::Unknown) {
            if (Result)
                Result(result);
            return;
        }
        fUnsettledCardSaves.insert(code);
        WriteLog(QStringLiteral("Kaart opslaan: het antwoord bevestigt niets voor %1.").arg(MaskedCode(code)),
                 TLogType::Warning);
        TServerResult unknown = result;
        unknown.SetNotificationType(TNotificationType::Error);
        unknown.Message = QStringLiteral("Het is niet bekend of kaart %1 is opgeslagen: de server heeft het niet "
                                         "bevestigd. Bij de volgende poging wordt de kaart eerst opgevraagd.")
                              .arg(MaskedCode(code));
        if (Result)
            Result(unknown);
    });
}

// Only Confirms is set; whatever else the exchange judgement uses comes from TExchangeWords'
// defaults.
TExchangeWords TdmCards::CardWords()
{
    TExchangeWords words;
    // A save is confirmed by the card as the back end stored it, a look-up by the card it found.
    words.Confirms = [](const QJsonObject& answer) { return JsonMember(answer, u"giftCard").isObject(); };
    return words;
}

bool TdmCards::CardSaveOutcomeUnknown(const QString& Code) const
{
    // The check trims the code, matching the trimmed keys PostCardBody stores.
    return fUnsettledCardSaves.contains(Code.trimmed());
}

void TdmCards::SaveCard(TGiftCardKind GiftcardKind, const QString& Code, TRestCallback Result)
{
    // Without a current card there is nothing to build a body from, so the caller gets a local
    // Critical result and no request is made.
    if (!HasRow(TableCardInfo)) {
        if (Result)
            Result(LocalResult(QStringLiteral("No card."), TNotificationType::Critical));
        return;
    }
    WriteLog(QStringLiteral("Kaart opslaan: %1").arg(MaskedCode(Code)), TLogType::Info);
    PostCardBody(GiftcardKind, Code, SaveCardBody(Code), false, std::move(Result));
}

void TdmCards::CreateCard(TGiftCardKind GiftcardKind, const QString& Code, int TypeId,
                          const QDateTime& defaultValidUntil, TRestCallback Result)
{
    // No character check here: the code travels inside the JSON body, not as a raw header.
    WriteLog(QStringLiteral("Kaart aanmaken: %1 (type %2)").arg(MaskedCode(Code)).arg(TypeId), TLogType::Info);
    PostCardBody(GiftcardKind, Code, CreateCardBody(Code, TypeId, defaultValidUntil, TClock::Now()), true,
                 std::move(Result));
}

// The wallet type id goes out as a number, and the result reaches the callback unchanged.
void TdmCards::GetProductsOnWalletType(int walletTypeId, TRestCallback Result)
{
    UseMainClient(TableProductsOnWalletType);
    SetParam(TableProductsOnWalletType, "walletTypeId", QString::number(walletTypeId));
    TableProductsOnWalletType->RestRequestExecuteAsync(std::move(Result));
}

// ---------------------------------------------------------------- visits and charges

void TdmCards::RegisterVisit(TGiftCardKind GiftcardKind, const QString& barcode, int showId,
                             std::function<void(const TServerResult&, const QString&)> Result)
{
    // The refusal adapter captures Result by reference; this is sound because CodeAllowed calls it
    // synchronously, before Result is moved into the request callback.
    if (!CodeAllowed(barcode, [&Result](const TServerResult& r) {
            if (Result)
                Result(r, QString());
        }))
        return;
    UseMainClient(TableRegisterVisit);
    // The barcode is sent as given while the trimmed code keys the unsettled set;
    // VisitOutcomeUnknown and ForgetUnsettledVisit trim too, so lookups match.
    SetParam(TableRegisterVisit, "cardType", QString::number(int(GiftcardKind)));
    SetParam(TableRegisterVisit, "cardIdentifier", barcode);
    SetParam(TableRegisterVisit, "showId", QString::number(showId));
    WriteLog(QStringLiteral("Bezoek aanmelden: %1, voorstelling %2").arg(MaskedCode(barcode)).arg(showId), TLogType::Info);
    TableRegisterVisit->Close();   // the previous visit's row goes: an answer without one leaves no id behind
    const QString code = barcode.trimmed();
    TableRegisterVisit->RestRequestExecuteAsync([this, code, showId, Result = std::move(Result)](const TServerResult& result) {
        // A visit is confirmed by its id, which its undo needs.
        switch (TableRegisterVisit->ExchangeOutcome()) {
        // A confirmed answer clears any earlier unknown for this card and show. The id is read
        // from the raw answer and trimmed, and is empty when the body is not a JSON object.
        case TExchangeOutcome::Confirmed: {
            fUnsettledVisits.remove({code, showId});
            const std::optional<QJsonObject> answer = JsonObjectOf(TableRegisterVisit->RestResponse().RawBytes);
            if (Result)
                Result(result, answer ? JsonString(*answer, u"VisitId").trimmed() : QString());
            return;
        }
        // Unsent or refused: no visit was registered by this send. The callback gets no id, and
        // any earlier unknown entry for the pair is left in place.
        case TExchangeOutcome::NotSent:
        case TExchangeOutcome::Refused:
            if (Result)
                Result(result, QString());
            return;
        case TExchangeOutcome::Unknown:
            break;
        }
        // Sent, and the answer settles nothing: the visit may have been registered.
        fUnsettledVisits.insert({code, showId});
        WriteLog(QStringLiteral("Bezoek aanmelden: het antwoord bevestigt niets voor %1, voorstelling %2.")
                     .arg(MaskedCode(code))
                     .arg(showId),
                 TLogType::Warning);
        TServerResult unknown = result;
        unknown.SetNotificationType(TNotificationType::Error);
        unknown.Message = VisitUnknownText(code);
        if (Result)
            Result(unknown, QString());
    });
}

TExchangeWords TdmCards::VisitWords()
{
    TExchangeWords words;
    // A VisitId of "  " does not confirm, while "V12" or the number 42 does; null or a missing
    // member leaves the outcome to the exchange judgement.
    words.Confirms = [](const QJsonObject& answer) {
        const QJsonValue id = JsonMember(answer, u"VisitId");
        return (id.isString() && !id.toString().trimmed().isEmpty()) || IsWholeNumber(id);
    };
    return words;
}

QString TdmCards::VisitUnknownText(const QString& code)
{
    return QStringLiteral("Het aanmelden van het bezoek met pas %1 is niet bevestigd; het bezoek kan toch zijn "
                          "aangemeld. Scan de pas opnieuw: eerst wordt gevraagd of het bezoek al in Zelkora staat.")
        .arg(MaskedCode(code));
}

bool TdmCards::VisitOutcomeUnknown(const QString& barcode, int showId) const
{
    return fUnsettledVisits.contains({barcode.trimmed(), showId});
}

void TdmCards::ForgetUnsettledVisit(const QString& barcode, int showId)
{
    fUnsettledVisits.remove({barcode.trimmed(), showId});
}

// The undo does not touch the unsettled visits; UndoAnswer turns an answer that confirms nothing
// into an error with the text below.
void TdmCards::CancelVisit(TGiftCardKind GiftcardKind, const QString& barcode, int showId, const QString& visitId,
                           TRestCallback Result)
{
    if (!CodeAllowed(barcode, Result))
        return;
    UseMainClient(TableCancelVisit);
    SetParam(TableCancelVisit, "cardType", QString::number(int(GiftcardKind)));
    SetParam(TableCancelVisit, "cardIdentifier", barcode);
    SetParam(TableCancelVisit, "showId", QString::number(showId));
    SetParam(TableCancelVisit, "visitId", visitId);
    WriteLog(QStringLiteral("Bezoek afmelden: %1, voorstelling %2").arg(MaskedCode(barcode)).arg(showId), TLogType::Info);
    TableCancelVisit->RestRequestExecuteAsync([this, barcode, Result = std::move(Result)](const TServerResult& result) {
        if (Result)
            Result(UndoAnswer(*TableCancelVisit, result,
                              QStringLiteral("Het is niet bekend of het bezoek met pas %1 is afgemeld: de server heeft "
                                             "het niet bevestigd. Het bezoek blijft staan; controleer het in Zelkora.")
                                  .arg(MaskedCode(barcode))));
    });
}

TExchangeWords TdmCards::UndoWords()
{
    TExchangeWords words;
    // An answer confirms an undo when notification is a whole number or hasError reads as false.
    // An answer with only hasError true and no numeric notification does not confirm by these
    // words.
    words.Confirms = [](const QJsonObject& answer) {
        return StrictWholeNumber(answer, u"notification").has_value() || StrictFlag(answer, u"hasError") == false;
    };
    return words;
}

TServerResult TdmCards::UndoAnswer(const TZKRestFDMemTable& Table, const TServerResult& Result, const QString& Unknown) const
{
    // Every outcome but Unknown passes through unchanged. Unknown is logged with the status code
    // and returned as an error carrying the given text.
    if (Table.ExchangeOutcome() != TExchangeOutcome::Unknown)
        return Result;
    WriteLog(QStringLiteral("Ongedaan maken: het antwoord bevestigt niets (%1).").arg(Table.RestResponse().StatusCode),
             TLogType::Warning);
    TServerResult unknown = Result;
    unknown.SetNotificationType(TNotificationType::Error);
    unknown.Message = Unknown;
    return unknown;
}

void TdmCards::ValidateVisit(TGiftCardKind GiftcardKind, const QString& barcode, const QString& voucherId,
                             qint64 refpos, const Currency& chargeAmount, bool NeedsActivation, TRestCallback Result,
                             TOutcomeUnknown OutcomeUnknown)
{
    if (!CodeAllowed(barcode, Result))
        return;
    UseMainClient(TableValidateVisit);
    SetParam(TableValidateVisit, "cardType", QString::number(int(GiftcardKind)));
    SetParam(TableValidateVisit, "cardIdentifier", barcode);
    // The order id is the main window's current order, or 0 when dmMain is absent; paramStrings
    // carries "NeedsActivation=True" or "NeedsActivation=False".
    SetParam(TableValidateVisit, "orderId", QString::number(dmMain ? dmMain->TableOrderId() : 0));
    SetParam(TableValidateVisit, "voucherId", voucherId);
    SetParam(TableValidateVisit, "refPos", QString::number(refpos));
    SetParam(TableValidateVisit, "chargeAmount", Helpers::CurrencyToRestString(chargeAmount));
    SetParam(TableValidateVisit, "paramStrings",
             QStringLiteral("NeedsActivation=") + (NeedsActivation ? QStringLiteral("True") : QStringLiteral("False")));
    WriteLog(QStringLiteral("Kaart valideren: %1, bedrag %2")
                 .arg(MaskedCode(barcode), Helpers::CurrencyToRestString(chargeAmount)),
             TLogType::Info);
    const bool museum = GiftcardKind == TGiftCardKind::InterSolveGiftCardMusea;
    // One table serves every card kind, so the exchange words are set again on each call, to the
    // museum-card words or the general ones.
    TableValidateVisit->SetExchangeWords(RedemptionWords(museum));
    TableValidateVisit->RestRequestExecuteAsync([this, museum, Result = std::move(Result),
                                                 OutcomeUnknown = std::move(OutcomeUnknown)](const TServerResult& result) {
        const TRESTResponse& response = TableValidateVisit->RestResponse();
        const TExchangeOutcome outcome = TableValidateVisit->ExchangeOutcome();
        // Not sent: the failure is the answer.
        if (outcome == TExchangeOutcome::NotSent) {
            if (Result)
                Result(result);
            return;
        }
        // The words of the answer, for the cashier; what is done follows the outcome alone.
        TRedemptionAnswer answer;
        // With a status code the message is read from the reply; a status of 0 means no whole
        // answer came back, so the server result's message is used.
        if (response.StatusCode > 0)
            answer = TRedemptionAnswer::FromReply(response.RawBytes, response.StatusCode, museum);
        else
            answer.Message = result.Message;   // sent, but no whole answer came back
        // Confirmed passes the server result unchanged. NotSent is listed only to cover every
        // case, since it returned earlier.
        switch (outcome) {
        case TExchangeOutcome::NotSent:
        case TExchangeOutcome::Confirmed:
            if (Result)
                Result(result);
            return;
        // A refusal reaches the caller as an error carrying the message read from the reply, not
        // the server result's message.
        case TExchangeOutcome::Refused: {
            TServerResult refused = result;
            refused.SetNotificationType(TNotificationType::Error);
            refused.Message = answer.Message;
            if (Result)
                Result(refused);
            return;
        }
        case TExchangeOutcome::Unknown: break;
        }
        WriteLog(QStringLiteral("Kaart valideren: het antwoord bevestigt niets (%1).").arg(answer.Message), TLogType::Warning);
        // When given, OutcomeUnknown replaces Result for this case: it receives whether no status
        // came back and the message, and Result is not called.
        if (OutcomeUnknown) {
            OutcomeUnknown(response.StatusCode == 0, answer.Message);
            return;
        }
        TServerResult unknown = result;
        unknown.SetNotificationType(TNotificationType::Error);
        unknown.Message = answer.Message;
        if (Result)
            Result(unknown);
    });
}

void TdmCards::CancelCharge(TGiftCardKind GiftcardKind, const QString& barcode, const QString& refPos,
                            TRestCallback Result)
{
    if (!CodeAllowed(barcode, Result))
        return;
    // The refPos string goes in the orderId header, and any outcome other than Unknown reaches the
    // caller unchanged.
    UseMainClient(TableCancelCharge);
    SetParam(TableCancelCharge, "cardType", QString::number(int(GiftcardKind)));
    SetParam(TableCancelCharge, "cardIdentifier", barcode);
    SetParam(TableCancelCharge, "orderId", refPos);
    WriteLog(QStringLiteral("Afwaardering annuleren: %1").arg(MaskedCode(barcode)), TLogType::Info);
    TableCancelCharge->RestRequestExecuteAsync([this, barcode, Result = std::move(Result)](const TServerResult& result) {
        if (Result)
            Result(UndoAnswer(*TableCancelCharge, result,
                              QStringLiteral("Het is niet bekend of het inwisselen van kaart %1 is teruggedraaid: de "
                                             "server heeft het niet bevestigd. De kaart blijft ingewisseld; controleer "
                                             "het in Zelkora.")
                                  .arg(MaskedCode(barcode))));
    });
}

// ---------------------------------------------------------------- codes for new wallet cards

QString TdmCards::GenerateCode() const
{
    // With no type rows the code is empty. Otherwise the current type row's Id is used, which is
    // wherever Locate or the cursor last left it, padded to four digits: 7 becomes "0007", while
    // 12345 stays as it is.
    if (!HasRow(TableAvailableCardTypes))
        return {};
    QString id = QString::number(TableAvailableCardTypes->Current().AsInteger(QStringLiteral("Id")));
    while (id.size() < 4)
        id.prepend(u'0');
    // A wallet code is a bearer credential: its random part comes from the system's secure source.
    QByteArray bytes(16, Qt::Uninitialized);
    // The 16 bytes are filled as four quint32 values, which fit exactly because 16 is a multiple
    // of 4.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);   // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);   // RFC 4122 variant
    // Braces are kept and the four hyphens removed, so the random part is 34 characters: "{", 32
    // upper-case hex digits and "}". With a four-digit id the whole code is 38 characters.
    const QString guid = QUuid::fromRfc4122(bytes).toString(QUuid::WithBraces).toUpper().remove(u'-');
    return id + guid;
}
