/*
 * A data module with a REST-backed memory table of its own that looks up one gift card. The
 * constructor sets the request (resource, GET, root element, headers) and the fields. It also adds
 * a calculated IsActivated and an AmountPerUnit field that the answer does not supply.
 * GetGiftCardInfo fills the headers and quietens the card module's card-type table while the
 * request runs. Its callback derives the strip units from the card's type and then calls the
 * caller's callback. fCardTypesDisabled counts the quietenings not yet given back, and the
 * destructor gives those back.
 */
#include "visitors/udmScanUnitcards.h"

#include "core/Logging.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "visitors/uDmCards.h"

#include <QPointer>

#include <algorithm>
#include <climits>

TdmScanUnitCards::TdmScanUnitCards(QObject* owner) : TdmBase(owner)
{
    setObjectName(QStringLiteral("dmScanUnitCards"));
    TableCardInfo = new TZKRestFDMemTable(this);
    TableCardInfo->setObjectName(QStringLiteral("TableCardInfo"));
    TableCardInfo->RestRequest()->Resource = QStringLiteral("GetGiftCardInfo");
    TableCardInfo->RestRequest()->Method = TRESTRequestMethod::rmGET;
    TableCardInfo->RestResponseDataSetAdapter()->RootElement = QStringLiteral("giftCard");
    auto& params = TableCardInfo->RestRequestParams();
    params.AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
    params.AddRawHeader(QStringLiteral("cardType"), TRestRawFormat::rfText);
    params.AddHeader(QStringLiteral("paramStrings"));

    using K = TFieldKind;
    // Every name and kind pair becomes one field of the card table, in this order.
    const std::pair<const char*, K> fields[] = {
        {"Id", K::String},          {"typeId", K::Integer},          {"zkProductId", K::Integer},
        {"voucherId", K::String},   {"zkVisitorId", K::Integer},     {"refPos", K::Int64},
        {"currentBalance", K::Float}, {"minActivationValue", K::Float}, {"maxActivationValue", K::Float},
        {"minReloadValue", K::Float}, {"maxReloadValue", K::Float},   {"maxDevalueAmount", K::Float},
        {"cardStatusDescription", K::String}, {"message", K::String}, {"cardIsUsable", K::Boolean},
        {"isRechargable", K::Boolean}, {"needsActivation", K::Boolean}, {"name", K::String},
        {"photoThumb", K::String},  {"birthDay", K::DateTime},       {"code", K::String},
        {"validUntil", K::DateTime}, {"tagDecimal", K::Float},       {"hasVouchers", K::Boolean},
        {"giftCardVouchers", K::String}, {"TotalUnitsLeft", K::Integer}};
    for (const auto& [name, kind] : fields)
        TableCardInfo->AddField(QString::fromLatin1(name), kind);
    TFieldDef activated;
    activated.Name = QStringLiteral("IsActivated");
    activated.Kind = TFieldKind::Boolean;
    activated.Source = TFieldSource::Calculated;
    // IsActivated is never read from the answer. It is always the inverse of needsActivation.
    activated.Calc = [](const TRecordView& row) { return QVariant(!row.AsBoolean(QStringLiteral("needsActivation"))); };
    TableCardInfo->AddField(activated);
    // AmountPerUnit is filled in only by the look-up's callback.
    TableCardInfo->AddField(QStringLiteral("AmountPerUnit"), TFieldKind::Integer);
    RedactCardFields(*TableCardInfo);
    Loaded();
}

// The destructor calls EnableControls once per look-up still counted, so the card-type table's
// disable and enable calls stay balanced. This happens only if the card module still exists.
TdmScanUnitCards::~TdmScanUnitCards()
{
    if (fCards)
        for (; fCardTypesDisabled > 0; --fCardTypesDisabled)
            fCards->TableAvailableCardTypes->EnableControls();
}

void TdmScanUnitCards::GetGiftCardInfo(const QString& Code, TRestCallback OnGetGiftCardInfoFinished)
{
    // The client is switched only when it differs from the main REST client.
    if (dmMain && TableCardInfo->RestRequest()->Client() != dmMain->RESTClientMain)
        TableCardInfo->RestRequest()->SetClient(dmMain->RESTClientMain);
    auto& params = TableCardInfo->RestRequestParams();
    params.ParameterByName(QStringLiteral("cardIdentifier")).Value = Code.trimmed();
    // The ordinal of ZelkopayAsWallet, for strip cards too.
    params.ParameterByName(QStringLiteral("cardType")).Value = QString::number(int(TGiftCardKind::ZelkopayAsWallet));
    // paramStrings is cleared, so a value from an earlier call is not sent again.
    params.ParameterByName(QStringLiteral("paramStrings")).Value.clear();

    // Without a card module, nothing is disabled and no units are derived.
    QPointer<TdmCards> cards(dmCards);
    if (cards) {
        // Given back when the answer is in, or by the destructor when this module goes first.
        fCards = cards;
        ++fCardTypesDisabled;
        cards->TableAvailableCardTypes->DisableControls();
    }
    QPointer<TdmScanUnitCards> self(this);
    TableCardInfo->RestRequestExecuteAsync(
        [self, cards, done = std::move(OnGetGiftCardInfoFinished)](const TServerResult& result) {
            // If the module is gone, the caller's callback is never called either.
            if (!self)
                return;
            // Units are derived only when all of these hold: no error, the card module exists, the
            // member row has the flag, both tables have rows, and Locate finds the card's typeId.
            // Locate also moves the card-type table's current row.
            if (!result.HasError() && cards && dmMain && HasRow(dmMain->TableMember)
                && dmMain->TableMember->Current().AsBoolean(QStringLiteral("HasZelkopay"))
                && HasRow(cards->TableAvailableCardTypes) && HasRow(self->TableCardInfo)
                && cards->TableAvailableCardTypes->Locate(
                    QStringLiteral("Id"), self->TableCardInfo->Current().AsInteger(QStringLiteral("typeId")))) {
                const TRecordView type = cards->TableAvailableCardTypes->Current();
                const int perUnit = type.AsInteger(QStringLiteral("amountPerUnit"));
                MemTable* card = self->TableCardInfo;
                const double balance = card->Current().AsFloat(QStringLiteral("currentBalance"));
                card->Edit();
                card->FieldByName(QStringLiteral("TotalUnitsLeft"))
                    .SetAsInteger(perUnit < 1 ? 0 : int(std::clamp<qint64>(qRound64(balance * 100) / perUnit, INT_MIN, INT_MAX)));
                card->FieldByName(QStringLiteral("isRechargable"))
                    .SetAsBoolean(type.AsBoolean(QStringLiteral("additionalPaymentAllowed")));
                card->FieldByName(QStringLiteral("AmountPerUnit")).SetAsInteger(perUnit);
                card->Post();
            }
            // The counter guard lets the callback and the destructor between them give back each
            // disable only once.
            if (cards && self->fCardTypesDisabled > 0) {
                --self->fCardTypesDisabled;
                cards->TableAvailableCardTypes->EnableControls();
            }
            // The caller is called last, so it reads the amended row.
            if (done)
                done(result);
        },
        true);
}
