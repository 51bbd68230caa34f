/*
 * Manages one cash book record. Counts per denomination give the begin and end cash, and their
 * difference becomes the counted revenue of payment type 1. The per-type sums go back into the
 * book, and RecalculateKasbook runs these steps in order. SetSaveCashBook copies the record into
 * the save request's parameters. DeclareSave registers a look-up that decides whether a lost save
 * arrived. An edit is read back and compared field by field; a new book is sought among books
 * listed around its period, excluding those listed before it was sent.
 */
#include "orders/cashbook/uDmCashBook.h"

#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MemTable.h"
#include "core/uDmMain.h"
#include "core/uRestTables.h"

#include <QJsonArray>

#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using K = TFieldKind;

// Converts a UTF-8 literal to QString.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The cash book's money fields: stored and sent with four decimals.
const char* const kMoneyFields[] = {
    "kasBegin", "kasEind", "kasBedrag", "kasVerschilBegin", "kasVerschilEind", "kasVerschilSaldo", "kasOmzet",
    "theoretischeOmzet", "pin", "invoice", "invoiceCalculated", "authorization", "authorizationCalculated",
    "cultureCard", "cultureCardCalculated", "pinCalculated", "couponCalculated",
};

// The count fields of all fourteen denominations (0,02 and 0,01 are carried, never counted).
const char* const kAllCountSuffixes[] = {"200", "100", "50",  "20",  "10",  "5",   "2",
                                         "1",   "050", "020", "010", "005", "002", "001"};


} // namespace

// What a new-book save sent, in the form CarriedFromJson reads back.
QJsonObject TCashBookSent::ToJson() const
{
    return QJsonObject{{QStringLiteral("till"), Till},
                       {QStringLiteral("from"), From.toString(Qt::ISODate)},
                       {QStringLiteral("to"), To.toString(Qt::ISODate)},
                       {QStringLiteral("begin"), Helpers::CurrencyToRestString(Begin)},
                       {QStringLiteral("end"), Helpers::CurrencyToRestString(End)},
                       {QStringLiteral("params"), Carried}};
}

QJsonObject TCashBookSent::BeforeJson() const
{
    return TDoubtBook::BeforeIds(QStringLiteral("books"), Before);
}

// Needs all five strings and the params object, ISO dates and amounts with a '.' separator. Any
// failure gives nullopt, so a damaged record never yields a partly filled TCashBookSent.
std::optional<TCashBookSent> TCashBookSent::CarriedFromJson(const QJsonObject& carried)
{
    const auto text = [&carried](const char* name) -> std::optional<QString> {
        const QJsonValue v = carried.value(QLatin1String(name));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    const auto till = text("till"), from = text("from"), to = text("to"), begin = text("begin"), end = text("end");
    if (!till || !from || !to || !begin || !end || !carried.value(QStringLiteral("params")).isObject())
        return std::nullopt;
    TCashBookSent sent;
    sent.Till = *till;
    sent.From = QDateTime::fromString(*from, Qt::ISODate);
    sent.To = QDateTime::fromString(*to, Qt::ISODate);
    const std::optional<Currency> b = Currency::Parse(*begin, u'.'), e = Currency::Parse(*end, u'.');
    if (!sent.From.isValid() || !sent.To.isValid() || !b || !e)
        return std::nullopt;
    sent.Begin = *b;
    sent.End = *e;
    sent.Carried = carried.value(QStringLiteral("params")).toObject();
    return sent;
}

// Succeeds only when both the carried part and the list of books before it can be read.
std::optional<TCashBookSent> TCashBookSent::FromJson(const QJsonObject& carried, const QJsonObject& before)
{
    std::optional<TCashBookSent> sent = CarriedFromJson(carried);
    const std::optional<QSet<int>> books = TDoubtBook::BeforeIds(before, QStringLiteral("books"));
    if (!sent || !books)
        return std::nullopt;
    sent->Before = *books;
    return sent;
}

// The local clock reading is written with a literal Z appended and no shift to UTC.
QString TdmCashBook::IsoZ(const QDateTime& dt)
{
    // The back end reads the local time; the "Z" is part of the format it expects, not a conversion.
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

// The tables are closed after being built, so none holds rows until it is loaded.
TdmCashBook::TdmCashBook(TRESTClient* client, QObject* parent) : QObject(parent)
{
    DeclareSave(TDoubtBook::Main());
    BuildTables(client);
    for (MemTable* t : {static_cast<MemTable*>(TableCashbook), TableAccount, TableTillora, TablecashBookOrderPaymentTypes,
                        static_cast<MemTable*>(TableAccounts), static_cast<MemTable*>(TablePaymentTypesDone),
                        TablePaymentTypes, static_cast<MemTable*>(tableReqSaveCashbook)})
        t->Close();
}

// Twelve entries, from 200 down to 0,05; an entry's index is the denomination number that
// CountLine takes. The 002 and 001 count fields exist in the table but are never counted or sent.
const QList<TCashDenomination>& TdmCashBook::Denominations()
{
    static const QList<TCashDenomination> list = {
        {Currency::FromUnits(200), "200", "200"}, {Currency::FromUnits(100), "100", "100"},
        {Currency::FromUnits(50), "50", "50"},    {Currency::FromUnits(20), "20", "20"},
        {Currency::FromUnits(10), "10", "10"},    {Currency::FromUnits(5), "5", "5"},
        {Currency::FromUnits(2), "2", "2"},       {Currency::FromUnits(1), "1", "1"},
        {Currency::FromCents(50), "050", "0,50"}, {Currency::FromCents(20), "020", "0,20"},
        {Currency::FromCents(10), "010", "0,10"}, {Currency::FromCents(5), "005", "0,05"},
    };
    return list;
}

// ---------------------------------------------------------------------------------------- tables

void TdmCashBook::BuildTables(TRESTClient* client)
{
    auto restTable = [this, client](const char* name, const char* resource, TRESTRequestMethod method,
                                    const char* root) {
        return NewRestTable(this, client, S(name), S(resource), method, S(root));
    };
    // Fills dataset from the member named root of the answer that source receives.
    auto adapter = [this](MemTable* dataset, TZKRestFDMemTable* source, const char* root) {
        NewAdapter(this, QString(), source, dataset, S(root), true);
    };

    TableCashbook = restTable("TableCashbook", "GetCashbook", TRESTRequestMethod::rmGET, "cashBook");
    // The id header is filled by LoadCashBook before each request.
    TableCashbook->RestRequestParams().AddHeader(QStringLiteral("id"));
    TableCashbook->AddField(QStringLiteral("id"), K::Integer);
    TableCashbook->AddField(QStringLiteral("cashBookOrderPaymentTypes"), K::Memo);
    TableCashbook->AddField(QStringLiteral("datumVan"), K::DateTime);
    TableCashbook->AddField(QStringLiteral("datumTot"), K::DateTime);
    TableCashbook->AddField(QStringLiteral("bedrijfsleider"), K::Memo);
    for (const char* f : kMoneyFields)
        TableCashbook->AddField(S(f), K::Currency);
    // 28 count fields, aantalBegin200 through aantalEind001.
    for (const char* prefix : {"aantalBegin", "aantalEind"})
        for (const char* suffix : kAllCountSuffixes)
            TableCashbook->AddField(S(prefix) + S(suffix), K::Integer);
    for (int i = 1; i <= 10; ++i) {
        TableCashbook->AddField(QStringLiteral("aantalBon%1").arg(i), K::Integer);
        TableCashbook->AddField(QStringLiteral("waardeBon%1").arg(i), K::Currency);
    }
    TableCashbook->AddField(QStringLiteral("closedForEdit"), K::Boolean);
    TableCashbook->AddField(QStringLiteral("tilloraName"), K::String, 250);
    TableCashbook->AddField(QStringLiteral("afdracht"), K::Boolean);
    TableCashbook->AddField(QStringLiteral("notities"), K::Memo);
    TableCashbook->SetIndexFieldNames(QStringLiteral("datumVan:D"));

    TableAccount = new MemTable(this);
    TableAccount->setObjectName(QStringLiteral("TableAccount"));
    TableAccount->AddField(QStringLiteral("id"), K::Integer);
    TableAccount->AddField(QStringLiteral("name"), K::String, 250);
    adapter(TableAccount, TableCashbook, "bedrijfsleider");

    TableTillora = new MemTable(this);
    TableTillora->setObjectName(QStringLiteral("TableTillora"));
    TableTillora->AddField(QStringLiteral("id"), K::Integer);
    TableTillora->AddField(QStringLiteral("name"), K::String, 250);
    adapter(TableTillora, TableCashbook, "tillora");

    TablecashBookOrderPaymentTypes = new MemTable(this);
    TablecashBookOrderPaymentTypes->setObjectName(QStringLiteral("TablecashBookOrderPaymentTypes"));
    TablecashBookOrderPaymentTypes->AddField(QStringLiteral("paymentTypeId"), K::Integer);
    TablecashBookOrderPaymentTypes->AddField(QStringLiteral("amount"), K::Currency);
    TablecashBookOrderPaymentTypes->AddField(QStringLiteral("theoreticalAmount"), K::Currency);
    adapter(TablecashBookOrderPaymentTypes, TableCashbook, "cashBookOrderPaymentTypes");

    TableAccounts = restTable("TableAccounts", "GetAccounts", TRESTRequestMethod::rmGET, "accountEnts");
    TableAccounts->AddField(QStringLiteral("id"), K::Integer);
    TableAccounts->AddField(QStringLiteral("name"), K::String, 250);
    TableAccounts->SetIndexFieldNames(QStringLiteral("name"));

    TablePaymentTypesDone = restTable("TablePaymentTypesDone", "OrderedPaymentTypes", TRESTRequestMethod::rmGET,
                                      "orderPayments");
    TablePaymentTypesDone->RestRequestParams().AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime);
    TablePaymentTypesDone->RestRequestParams().AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    TablePaymentTypesDone->RestRequestParams().AddHeader(QStringLiteral("tilloraIdPayments"));
    TablePaymentTypesDone->AddField(QStringLiteral("paymentTypeId"), K::Integer);
    TablePaymentTypesDone->AddField(QStringLiteral("amount"), K::Currency);
    TablePaymentTypesDone->AddField(QStringLiteral("extraInfo"), K::String, 250);
    TablePaymentTypesDone->AddField(QStringLiteral("externalTypeId"), K::Integer);
    TablePaymentTypesDone->AddField(QStringLiteral("externalRef1"), K::String, 250);
    TablePaymentTypesDone->AddField(QStringLiteral("externalRef2"), K::String, 250);
    TablePaymentTypesDone->SetIndexFieldNames(QStringLiteral("paymentTypeId"));

    TablePaymentTypes = new MemTable(this);
    TablePaymentTypes->setObjectName(QStringLiteral("TablePaymentTypes"));
    TablePaymentTypes->AddField(QStringLiteral("id"), K::Integer).Visible = false;
    TablePaymentTypes->AddField(QStringLiteral("name"), K::String, 125).DisplayLabel = QStringLiteral("Betaalwijze");
    {
        // TheoOmzet is the amount of the TablePaymentTypesDone row whose paymentTypeId equals this
        // row's id; there is none when no such row exists.
        TFieldDef& theo = TablePaymentTypes->AddField(QStringLiteral("TheoOmzet"), K::Currency);
        theo.DisplayLabel = QStringLiteral("Omzet ZK");
        theo.Source = TFieldSource::Lookup;
        theo.LookupDataSet = TablePaymentTypesDone;
        theo.KeyFields = QStringLiteral("id");
        theo.LookupKeyFields = QStringLiteral("paymentTypeId");
        theo.LookupResultField = QStringLiteral("amount");
    }
    {
        TFieldDef& kas = TablePaymentTypes->AddField(QStringLiteral("OmzetKas"), K::Currency);
        kas.DisplayLabel = QStringLiteral("Omzet KAS");
        kas.DisplayFormat = Helpers::DefaultCurrencyFormat(Helpers::ProgramFormatSettings());
    }
    {
        TFieldDef& diff = TablePaymentTypes->AddField(QStringLiteral("Verschil"), K::Currency);
        diff.DisplayLabel = QStringLiteral("Verschil");
        diff.Source = TFieldSource::Calculated;
        // Example: counted 105,00 against theoretical 100,00 gives 5,00.
        diff.Calc = [](const TRecordView& row) {
            return QVariant::fromValue(row.AsCurrency(QStringLiteral("OmzetKas")) - row.AsCurrency(QStringLiteral("TheoOmzet")));
        };
    }
    TablePaymentTypes->AddField(QStringLiteral("isInCurrentKassa"), K::Boolean).Visible = false;
    TablePaymentTypes->AddField(QStringLiteral("sortOrder"), K::Integer).Visible = false;
    TablePaymentTypes->SetIndexFieldNames(QStringLiteral("isInCurrentKassa:D;sortOrder"));
    // Every posted row recalculates, except the posts the fill and the recalculation make themselves.
    TablePaymentTypes->AfterPost = [this](MemTable&) {
        if (!fLoadingPaymentTypes && OnPaymentTypePosted)
            OnPaymentTypePosted();
    };

    tableReqSaveCashbook = restTable("tableReqSaveCashbook", "SaveCashbook", TRESTRequestMethod::rmPOST, "");
    // The save's answer is not loaded into rows; SaveWords judges it.
    tableReqSaveCashbook->RestResponseDataSetAdapter()->Active = false;
    tableReqSaveCashbook->SetExchangeWords(SaveWords());
    tableLookUpCashbooks = restTable("tableLookUpCashbooks", "GetCashbooks", TRESTRequestMethod::rmGET, "");
    tableLookUpCashbooks->RestResponseDataSetAdapter()->Active = false;
    tableLookUpCashbooks->RestRequestParams().AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime);
    tableLookUpCashbooks->RestRequestParams().AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    // The parameters keep the order they are added in here, which is the order CarriedOfSave walks
    // them.
    auto& p = tableReqSaveCashbook->RestRequestParams();
    p.AddHeader(QStringLiteral("id"));
    p.AddHeader(QStringLiteral("accountId"));
    p.AddHeader(QStringLiteral("tilloraId"));
    p.AddRawHeader(QStringLiteral("datumVan"), TRestRawFormat::rfIsoDateTime);
    p.AddRawHeader(QStringLiteral("datumTot"), TRestRawFormat::rfIsoDateTime);
    // 24 count headers, capitalised "Aantal…"; StoredBookHolds compares them with the book's
    // lower-case "aantal…" fields.
    for (const char* prefix : {"AantalBegin", "AantalEind"})
        for (const TCashDenomination& d : Denominations())
            p.AddHeader(S(prefix) + S(d.FieldSuffix));
    for (const char* f : {"kasBegin", "kasEind", "kasVerschilBegin", "kasVerschilEind", "kasVerschilSaldo", "kasOmzet",
                          "theoretischeOmzet", "kasBedrag"})
        p.AddRawHeader(S(f), TRestRawFormat::rfText);
    p.AddHeader(QStringLiteral("notities"));
    p.AddHeader(QStringLiteral("closed"));
    // Declared as a JSON parameter by the back end's interface but never given a value: it goes as an
    // empty header; the list itself travels in the form field "payments".
    p.AddRawHeader(QStringLiteral("cashBookOrderPaymentTypes"), TRestRawFormat::rfText).ContentType =
        QStringLiteral("application/json");
    // Filled by SetSaveCashBook with the JSON array from GetCashBookOrderPaymentTypes.
    p.Add(QStringLiteral("payments"), QString(), TRESTRequestParameterKind::pkGETorPOST);
}

// ---------------------------------------------------------------------------------------- record

void TdmCashBook::EditCashbook()
{
    if (!TableCashbook->Active())
        return;
    // Enters edit mode only from browse mode; a record already being edited or inserted is left as
    // it is.
    if (TableCashbook->State() == TDataSetState::dsBrowse)
        TableCashbook->Edit();
}

void TdmCashBook::PostCashbook()
{
    if (TableCashbook->Active() && TableCashbook->State() != TDataSetState::dsBrowse)
        TableCashbook->Post();
}

Currency TdmCashBook::FieldMoney(const char* field) const
{
    // Gives a zero Currency when there is no row to read.
    return HasRow(TableCashbook) ? TableCashbook->Current().AsCurrency(S(field)) : Currency();
}

QString TdmCashBook::FieldText(const QString& field) const
{
    return HasRow(TableCashbook) ? TableCashbook->Current().AsString(field) : QString();
}

void TdmCashBook::NewRecord()
{
    // An existing row is kept; otherwise the table is reopened empty and one blank row is posted.
    if (HasRow(TableCashbook))
        return;
    TableCashbook->Close();
    TableCashbook->Open();
    TableCashbook->Append();
    TableCashbook->Post();   // a row from the start, so every calculation has one to write
}

// ------------------------------------------------------------------------------------ arithmetic

Currency TdmCashBook::CountLine(const char* prefix, int denomination) const
{
    // An index outside Denominations gives zero.
    if (!HasRow(TableCashbook) || denomination < 0 || denomination >= Denominations().size())
        return {};
    const TCashDenomination& d = Denominations()[denomination];
    // Example: denomination 8 (0,50) with aantalBegin050 = 7 gives 3,50.
    return d.Value * TableCashbook->Current().AsInteger(S(prefix) + S(d.FieldSuffix));
}

Currency TdmCashBook::CountTotal(const char* prefix) const
{
    Currency total;
    for (int i = 0; i < Denominations().size(); ++i)
        total += CountLine(prefix, i);
    return total;
}

void TdmCashBook::StoreCountTotal(const char* prefix, const char* field)
{
    if (!HasRow(TableCashbook))
        return;
    const Currency total = CountTotal(prefix);
    // The record stays in edit mode after this write until a later Post, such as the one in
    // CalculateTotals.
    EditCashbook();
    TableCashbook->FieldByName(S(field)).SetAsCurrency(total);
}

void TdmCashBook::CalculateBeginNumbers()
{
    StoreCountTotal("aantalBegin", "kasBegin");
}

void TdmCashBook::CalculateEndNumbers()
{
    StoreCountTotal("aantalEind", "kasEind");
}

void TdmCashBook::CalculateKasTotalNumbers()
{
    if (!HasRow(TableCashbook))
        return;
    EditCashbook();
    // Example: begin 150,00 and end 1.230,50 give a saldo of 1.080,50.
    TableCashbook->FieldByName(QStringLiteral("kasVerschilSaldo"))
        .SetAsCurrency(FieldMoney("kasEind") - FieldMoney("kasBegin"));
}

void TdmCashBook::CalculateTotals()
{
    if (!HasRow(TableCashbook))
        return;
    // Remembers the payment row the user is on, so the loop's repositioning can be undone.
    const int current = TablePaymentTypes->Active() ? TablePaymentTypes->RecNo() : -1;
    // Posting first stores any pending edit of the book before new values are written.
    PostCashbook();
    EditCashbook();
    auto set = [this](const char* field, Currency value) {
        TableCashbook->FieldByName(S(field)).SetAsCurrency(value);
    };
    set("kasVerschilBegin", FieldMoney("kasBegin") - FieldMoney("kasBedrag"));
    Currency kasOmzet, theoretisch, verschil;
    const Currency cash = FieldMoney("kasVerschilSaldo");

    if (TablePaymentTypes->Active()) {
        // An unposted edit of a payment row is discarded, so the loop can move between rows.
        if (TablePaymentTypes->State() != TDataSetState::dsBrowse)
            TablePaymentTypes->Cancel();
        // Suppresses OnPaymentTypePosted for the post below, so the recalculation does not start
        // itself again.
        fLoadingPaymentTypes = true;
        TablePaymentTypes->DisableControls();
        for (int i = 0; i < TablePaymentTypes->RecordCount(); ++i) {
            // Only payment type 1 has its counted revenue set from the cash saldo; every other row
            // keeps the amount the user entered.
            if (TablePaymentTypes->Record(i).AsInteger(QStringLiteral("id")) == 1) {
                // The cash type's counted revenue is what the drawer counts give.
                TablePaymentTypes->SetRecNo(i);
                TablePaymentTypes->Edit();
                TablePaymentTypes->FieldByName(QStringLiteral("OmzetKas")).SetAsCurrency(cash);
                TablePaymentTypes->Post();
            }
            // Read after the post, so the sums include the new OmzetKas and the Verschil
            // recalculated from it.
            const TRecordView row = TablePaymentTypes->Record(i);
            kasOmzet += row.AsCurrency(QStringLiteral("OmzetKas"));
            theoretisch += row.AsCurrency(QStringLiteral("TheoOmzet"));
            verschil += row.AsCurrency(QStringLiteral("Verschil"));
        }
        // Restores the position only if that row still exists.
        if (current >= 0 && current < TablePaymentTypes->RecordCount())
            TablePaymentTypes->SetRecNo(current);
        TablePaymentTypes->EnableControls();
        fLoadingPaymentTypes = false;
    }
    set("kasOmzet", kasOmzet);
    set("theoretischeOmzet", theoretisch);
    set("kasVerschilEind", verschil);
    PostCashbook();
}

// Order matters: the saldo reads the kasBegin and kasEind just stored, and the totals read that
// saldo.
void TdmCashBook::RecalculateKasbook()
{
    CalculateBeginNumbers();
    CalculateEndNumbers();
    CalculateKasTotalNumbers();
    CalculateTotals();
}

// -------------------------------------------------------------------------------------- requests

void TdmCashBook::LoadCashBook(int id, std::function<void(const TServerResult&)> done)
{
    TableCashbook->RestRequestParams().ParameterByName(QStringLiteral("id")).Value = QString::number(id);
    TableCashbook->RestRequestExecuteAsync(std::move(done));
}

void TdmCashBook::LoadAccounts(std::function<void(const TServerResult&)> done)
{
    TableAccounts->RestRequestExecuteAsync(std::move(done));
}

void TdmCashBook::LoadOrderPaymentTypesDone(const QDateTime& from, const QDateTime& to, const QString& tilloraId,
                                            std::function<void(const TServerResult&)> done)
{
    auto& p = TablePaymentTypesDone->RestRequestParams();
    p.ParameterByName(QStringLiteral("fromDateTime")).Value = IsoZ(from);
    p.ParameterByName(QStringLiteral("toDateTime")).Value = IsoZ(to);
    p.ParameterByName(QStringLiteral("tilloraIdPayments")).Value = tilloraId;
    TablePaymentTypesDone->RestRequestExecuteAsync(std::move(done));
}

void TdmCashBook::FillPaymentTypes(MemTable* venueTypes, bool all, bool stored)
{
    MemTable* rows = TablePaymentTypes;
    rows->DisableControls();
    rows->Close();
    rows->Open();
    if (venueTypes && venueTypes->Active()) {
        // A cloned cursor, so the venue table's own position and filter stay as they are; all ==
        // false turns the clone's filter on.
        std::unique_ptr<MemTable> types = venueTypes->CloneCursor();
        types->SetFiltered(!all);
        // Stored amounts are used only when the loaded book's per-type table is open.
        stored = stored && TablecashBookOrderPaymentTypes->Active();
        for (int i = 0; i < types->RecordCount(); ++i) {
            const TRecordView type = types->Record(i);
            const int id = type.AsInteger(QStringLiteral("id"));
            // Id 0 and future payment types get no row.
            if (id == 0 || TdmMain::PaymentIsInFutureType(id))
                continue;
            QVariantMap values{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), type.AsString(QStringLiteral("name"))},
                               {QStringLiteral("isInCurrentKassa"), type.AsBoolean(QStringLiteral("isInCurrentKassa"))},
                               {QStringLiteral("sortOrder"), type.AsInteger(QStringLiteral("sortOrder"))}};
            if (stored) {
                const QVariant amount =
                    TablecashBookOrderPaymentTypes->Lookup(QStringLiteral("paymentTypeId"), {id}, QStringLiteral("amount"));
                // Without a stored amount for the type, OmzetKas stays empty.
                if (amount.isValid())
                    values.insert(QStringLiteral("OmzetKas"), amount);
            }
            // Set around the append so AfterPost does not start a recalculation.
            fLoadingPaymentTypes = true;
            rows->AppendRecord(values);
            fLoadingPaymentTypes = false;
        }
    }
    rows->EnableControls();
}

QString TdmCashBook::GetCashBookOrderPaymentTypes() const
{
    // ASCII-only JSON with one object per payment row; an empty array when the table is closed.
    // StoredBookHolds parses this text back from "payments".
    TJsonWriter w(TJsonNonAscii::AsciiOnly);
    w.BeginArray();
    if (TablePaymentTypes->Active()) {
        for (int i = 0; i < TablePaymentTypes->RecordCount(); ++i) {
            const TRecordView row = TablePaymentTypes->Record(i);
            w.BeginObject()
                .Member(u"PaymentTypeId", row.AsInteger(QStringLiteral("id")))
                .Member(u"Amount", row.AsCurrency(QStringLiteral("OmzetKas")))
                .Member(u"TheoreticalAmount", row.AsCurrency(QStringLiteral("TheoOmzet")))
                .EndObject();
        }
    }
    w.EndArray();
    return w.ToString();
}

TExchangeWords TdmCashBook::SaveWords()
{
    TExchangeWords words;
    // The save counts as confirmed when the answer has a whole-number id or notification.
    words.Confirms = [](const QJsonObject& answer) {
        return IsWholeNumber(JsonMember(answer, u"id")) || IsWholeNumber(JsonMember(answer, u"notification"));
    };
    return words;
}

// Returns 0 when no listed book matches (nothing saved), the id of a matching book, or nullopt
// when the list or a candidate's period, amounts or id cannot be read. A candidate has the same
// till name, is not in Before, and has an equal period and equal amounts to the cent. When several
// match, the last one listed wins.
std::optional<int> TdmCashBook::SavedCashBookId(const TRESTResponse& Answer, const TCashBookSent& Sent)
{
    const std::optional<QJsonObject> answer = LookupAnswer(Answer);
    const std::optional<QJsonArray> books = answer ? StrictArray(*answer, u"cashBooks") : std::nullopt;
    if (!books)
        return std::nullopt;
    int id = 0;
    for (const QJsonValue& v : *books) {
        const QJsonObject book = v.toObject();
        if (JsonString(book, u"tilloraName") != Sent.Till)
            continue;
        const std::optional<qint64> found = StrictWholeNumber(book, u"id");
        if (found && *found > 0 && Sent.Before.contains(int(*found)))
            continue;   // there before the save went out
        // The period read as the list reads it; a book of this till whose period cannot be read may be
        // the one the save made: not known, never "not there".
        const QDateTime from = AnswerDateTime(JsonMember(book, u"datumVan"));
        const QDateTime to = AnswerDateTime(JsonMember(book, u"datumTot"));
        if (!from.isValid() || !to.isValid())
            return std::nullopt;
        if (from != Sent.From || to != Sent.To)
            continue;
        const std::optional<Currency> begin = StrictAmount(book, u"kasBegin");
        const std::optional<Currency> end = StrictAmount(book, u"kasEind");
        if (!begin || !end)
            return std::nullopt;
        // Rounded to cents, as SentOfSave rounded the amounts it sent.
        if (begin->RoundToCents() != Sent.Begin || end->RoundToCents() != Sent.End)
            continue;   // another count of that till and period
        if (!found || *found <= 0)
            return std::nullopt;
        id = int(*found);
    }
    return id;
}

std::optional<QSet<int>> TdmCashBook::ListedCashBookIds(const TRESTResponse& Answer)
{
    const std::optional<QJsonObject> answer = LookupAnswer(Answer);
    const std::optional<QJsonArray> books = answer ? StrictArray(*answer, u"cashBooks") : std::nullopt;
    if (!books)
        return std::nullopt;
    QSet<int> ids;
    // A book without a readable id is left out: a look-up never takes such a book for a save either.
    for (const QJsonValue& v : *books)
        if (const std::optional<qint64> id = StrictWholeNumber(v.toObject(), u"id"); id && *id > 0)
            ids.insert(int(*id));
    return ids;
}

TCashBookSent TdmCashBook::SentOfSave(const QString& till, const TCashBookSave& save) const
{
    // As the save carries them: to cents.
    const auto sent = [this](const char* field) { return FieldMoney(field).RoundToCents(); };
    // Before starts empty and is filled from ReadBooksBefore; the amounts are rounded as the save
    // carries them.
    return TCashBookSent{till, save.From, save.To, sent("kasBegin"), sent("kasEind"), {}, CarriedOfSave()};
}

QJsonObject TdmCashBook::CarriedOfSave() const
{
    QJsonObject carried;
    for (const TRESTRequestParameter& p : tableReqSaveCashbook->RestRequestParams())
        if (p.Name != QStringLiteral("id"))
            carried.insert(p.Name, p.Value);
    return carried;
}

void TdmCashBook::ReadBooksBefore(const TCashBookSent& sent, std::function<void(std::optional<QSet<int>> ids)> done)
{
    auto& p = tableLookUpCashbooks->RestRequestParams();
    // The window is widened by one day on each side, the same as the look-up at 1577, so both
    // lists cover the same books.
    p.ParameterByName(QStringLiteral("fromDateTime")).Value = IsoZ(sent.From.addDays(-1));
    p.ParameterByName(QStringLiteral("toDateTime")).Value = IsoZ(sent.To.addDays(1));
    TZKRestFDMemTable* table = tableLookUpCashbooks;
    table->RestRequestLookUpAsync([table, done = std::move(done)](const TServerResult&) {
        // Passes nullopt when the list cannot be read; done may be empty.
        if (done)
            done(ListedCashBookIds(table->RestResponse()));
    });
}

TDoubtSubject TdmCashBook::NewBookSubject()
{
    // Every new book of this desk: after a lost save the next new book is looked up first, whatever
    // till or period it is for by then (the period corrected, another till chosen).
    return TDoubtSubject::Of(QJsonObject{{QStringLiteral("cashbook"), QStringLiteral("nieuw")}});
}

TDoubtSubject TdmCashBook::StoredBookSubject(int Id)
{
    // The look-up at 1557 reads this key as a whole number; the "nieuw" string of NewBookSubject
    // fails that and takes the new-book path.
    return TDoubtSubject::Of(QJsonObject{{QStringLiteral("cashbook"), Id}});
}

// Returns true when the read book matches every value sent, false when any differs, and nullopt
// when the answer, its id or any compared field cannot be read. Unreadable takes precedence over a
// difference found.
std::optional<bool> TdmCashBook::StoredBookHolds(const TRESTResponse& Answer, int Id, const QJsonObject& Sent)
{
    const std::optional<QJsonObject> answer = LookupAnswer(Answer);
    const QJsonValue bookValue = answer ? JsonMember(*answer, u"cashBook") : QJsonValue();
    if (!bookValue.isObject())
        return std::nullopt;
    const QJsonObject book = bookValue.toObject();
    // An absent id is accepted; a present one must equal Id.
    if (JsonHasMember(book, u"id") && StrictWholeNumber(book, u"id") != std::optional<qint64>(Id))
        return std::nullopt;   // another book, or an id that cannot be read

    bool unreadable = false;
    const auto given = [](const QJsonObject& o, QStringView name) {
        // Undefined and null both count as not given, which reads as 0, zero money or an empty
        // value.
        const QJsonValue v = JsonMember(o, name);
        return !v.isUndefined() && !v.isNull();
    };
    const auto whole = [&](const QJsonObject& o, QStringView name) -> qint64 {
        if (!given(o, name))
            return 0;
        const std::optional<qint64> v = StrictWholeNumber(o, name);
        unreadable = unreadable || !v;
        return v.value_or(0);
    };
    const auto amount = [&](const QJsonObject& o, QStringView name) -> Currency {
        if (!given(o, name))
            return {};
        const std::optional<Currency> v = StrictAmount(o, name);
        unreadable = unreadable || !v;
        return v.value_or(Currency()).RoundToCents();
    };
    const auto object = [&](const QJsonObject& o, QStringView name) -> QJsonObject {
        const QJsonValue v = JsonMember(o, name);
        unreadable = unreadable || (given(o, name) && !v.isObject());
        return v.toObject();
    };
    const auto sent = [&Sent](const QString& name) { return Sent.value(name).toString().trimmed(); };
    // An empty count and a count of 0 are the same drawer.
    const auto sentWhole = [&](const QString& name) { return sent(name).toLongLong(); };

    bool holds = true;
    for (const char* part : {"Begin", "Eind"})
        for (const TCashDenomination& d : Denominations()) {
            const QString suffix = QString::fromLatin1(part) + QString::fromLatin1(d.FieldSuffix);
            // Example: the book's aantalBegin050 is compared with the sent AantalBegin050; an
            // empty sent value reads as 0.
            holds &= whole(book, QString(QStringLiteral("aantal") + suffix)) == sentWhole(QStringLiteral("Aantal") + suffix);
        }
    holds &= amount(book, u"kasBedrag") == Currency::Parse(sent(QStringLiteral("kasBedrag")), u'.').value_or(Currency());
    const QJsonValue notes = JsonMember(book, u"notities");
    unreadable = unreadable || (given(book, u"notities") && !notes.isString());
    holds &= notes.toString() == Sent.value(QStringLiteral("notities")).toString();
    // An absent closedForEdit counts as false; sent only matches true when it is exactly "True".
    const std::optional<bool> closed = given(book, u"closedForEdit") ? StrictFlag(book, u"closedForEdit") : false;
    unreadable = unreadable || !closed;
    holds &= closed.value_or(false) == (sent(QStringLiteral("closed")) == QStringLiteral("True"));
    // The till and the account are read from the answer's top level, not from inside the book.
    holds &= whole(object(*answer, u"tillora"), u"id") == sentWhole(QStringLiteral("tilloraId"));
    holds &= whole(object(*answer, u"bedrijfsleider"), u"id") == sentWhole(QStringLiteral("accountId"));

    // The revenue counted per payment type sent; a type the book lists no amount for holds none.
    QHash<qint64, Currency> stored;
    const QJsonValue rows = JsonMember(*answer, u"cashBookOrderPaymentTypes");
    unreadable = unreadable || (given(*answer, u"cashBookOrderPaymentTypes") && !rows.isArray());
    for (const QJsonValue& v : rows.toArray()) {
        const std::optional<qint64> type = v.isObject() ? StrictWholeNumber(v.toObject(), u"paymentTypeId") : std::nullopt;
        unreadable = unreadable || !type;
        if (type)
            stored.insert(*type, amount(v.toObject(), u"amount"));
    }
    const QJsonDocument payments = QJsonDocument::fromJson(Sent.value(QStringLiteral("payments")).toString().toUtf8());
    // A payments text that does not parse as an array makes the result unknown.
    if (!payments.isArray())
        return std::nullopt;
    for (const QJsonValue& v : payments.array()) {
        const std::optional<qint64> type = StrictWholeNumber(v.toObject(), u"PaymentTypeId");
        const std::optional<Currency> counted = StrictAmount(v.toObject(), u"Amount");
        if (!type || !counted)
            return std::nullopt;
        // A type the book does not list reads as zero, so a counted 0 matches it.
        holds &= stored.value(*type) == counted->RoundToCents();
    }
    if (unreadable)
        return std::nullopt;
    return holds;
}

bool TdmCashBook::CorrectsFound(const QJsonObject& Found, const TCashBookSent& Now)
{
    const QDateTime from = QDateTime::fromString(Found.value(QStringLiteral("from")).toString(), Qt::ISODate);
    const QDateTime to = QDateTime::fromString(Found.value(QStringLiteral("to")).toString(), Qt::ISODate);
    if (!from.isValid() || !to.isValid())
        return true;   // a find that names no period: taken as before, as the book this save corrects
    // The periods have to overlap strictly. Example: found 08:00 to 16:00 against now 15:00 to
    // 23:00 gives true; against now starting at 16:00 it gives false.
    return Found.value(QStringLiteral("till")).toString() == Now.Till && from < Now.To && Now.From < to;
}

QString TdmCashBook::NamedBook(int id, const TCashBookSent& book)
{
    const QString format = QStringLiteral("dd-MM-yyyy HH:mm");
    const QString period = book.From.toString(format) + QStringLiteral(" t/m ") + book.To.toString(format);
    return QStringLiteral("kasboek %1 van %2, %3").arg(id).arg(book.Till.isEmpty() ? QStringLiteral("deze kassa") : book.Till, period);
}

QString TdmCashBook::NamedNewBook(const TCashBookSent& book)
{
    const QString format = QStringLiteral("dd-MM-yyyy HH:mm");
    const QString period = book.From.toString(format) + QStringLiteral(" t/m ") + book.To.toString(format);
    return QStringLiteral("het nieuwe kasboek van %1, %2").arg(book.Till.isEmpty() ? QStringLiteral("deze kassa") : book.Till, period);
}

namespace {

// Runs a look-up of a lost save on a GET table of its own, made for it: the dialog that sent the save may
// be long gone. `params` sets the request's headers; `read` makes the find from the answer.
void LookUpOnOwnTable(const QString& resource, const std::function<void(TRESTRequestParameterList&)>& params,
                      std::function<TLookUpFind(const TRESTResponse&)> read, std::function<void(const TLookUpFind&)> found)
{
    // Without dmMain the answer is NotKnown, given before this function returns.
    if (!dmMain) {
        found(TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}});
        return;
    }
    // The table has no parent; it is deleted after its answer has been read.
    auto* table = NewRestTable(nullptr, dmMain->RESTClientMain, QStringLiteral("tableLookUp") + resource, resource,
                               TRESTRequestMethod::rmGET, QString());
    table->RestResponseDataSetAdapter()->Active = false;
    params(table->RestRequestParams());
    table->RestRequestLookUpAsync([table, read = std::move(read), found = std::move(found)](const TServerResult&) {
        const TLookUpFind find = read(table->RestResponse());
        table->deleteLater();
        found(find);
    });
}

TLookUpFind NotKnown()
{
    return TLookUpFind{TLookUpFound::NotKnown, {}, {}, {}};
}

} // namespace

void TdmCashBook::LookUpOverwrite(int Id, const TDoubt& Doubt, std::function<void(const TLookUpFind&)> Found)
{
    // Carried values that cannot be read make the overwrite unknowable.
    const std::optional<TCashBookSent> sent = TCashBookSent::CarriedFromJson(Doubt.Carried);
    if (!sent) {
        Found(NotKnown());
        return;
    }
    LookUpOnOwnTable(
        QStringLiteral("GetCashbook"),
        [Id](TRESTRequestParameterList& p) { p.AddHeader(QStringLiteral("id")).Value = QString::number(Id); },
        [Id, sent = *sent](const TRESTResponse& answer) {
            const std::optional<bool> holds = StoredBookHolds(answer, Id, sent.Carried);
            if (!holds)
                return NotKnown();
            // Not holding what was sent: not stored, or changed since by someone else; either way what the
            // cashier saves now goes out, as the edit of that book it is.
            if (!*holds)
                return TLookUpFind{TLookUpFound::NotDone, {}, QStringLiteral("de wijziging van kasboek %1").arg(Id), {}};
            // A Done find carries the id of the book that was overwritten.
            return TLookUpFind{TLookUpFound::Done, QJsonObject{{QStringLiteral("id"), Id}}, NamedBook(Id, sent), {}};
        },
        std::move(Found));
}

void TdmCashBook::DeclareSave(TDoubtBook& book)
{
    TRequestDeclaration d;
    d.Request = QStringLiteral("SaveCashbook");
    d.Judgement = QStringLiteral("the book's id or the back end's own notice");
    d.LookUp = [](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
        // An overwrite of a stored book: that book read again, and compared with what the save sent.
        const std::optional<qint64> stored = StrictWholeNumber(doubt.Subject.Keys, u"cashbook");
        // Range-checked before the cast to int; anything else is treated as a new book.
        if (stored && *stored > 0 && *stored <= std::numeric_limits<int>::max()) {
            LookUpOverwrite(int(*stored), doubt, std::move(found));
            return;
        }
        // A new book: the books around the period it sent, none of those listed before it went out.
        const std::optional<TCashBookSent> sent = TCashBookSent::FromJson(doubt.Carried, doubt.Before);
        if (!sent) {
            // What the lost save sent, or the books listed before it, cannot be read back: it never can
            // be looked up, and the cashier ends it after checking.
            TLookUpFind unreadable = NotKnown();
            unreadable.Message = QStringLiteral("Het eerdere nieuwe kasboek van deze kassa is niet aangekomen, en wat het "
                                                "verstuurde kan niet meer worden gelezen: het kan niet worden nagevraagd. ")
                                 + TDoubtBook::CheckAndEndText();
            found(unreadable);
            return;
        }
        LookUpOnOwnTable(
            QStringLiteral("GetCashbooks"),
            [from = sent->From, to = sent->To](TRESTRequestParameterList& p) {
                p.AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime).Value = IsoZ(from.addDays(-1));
                p.AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime).Value = IsoZ(to.addDays(1));
            },
            [sent = *sent](const TRESTResponse& answer) {
                const std::optional<int> id = SavedCashBookId(answer, sent);
                if (!id)
                    return NotKnown();
                if (*id <= 0)
                    return TLookUpFind{TLookUpFound::NotDone, {}, NamedNewBook(sent), {}};
                // A Done find carries the id, till and period, the members CorrectsFound reads.
                return TLookUpFind{TLookUpFound::Done,
                                   QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("till"), sent.Till},
                                               {QStringLiteral("from"), sent.From.toString(Qt::ISODate)},
                                               {QStringLiteral("to"), sent.To.toString(Qt::ISODate)}},
                                   NamedBook(*id, sent), {}};
            },
            std::move(found));
    };
    d.Same = [](const QJsonObject& lost, const QJsonObject& now) {
        // A lost save and the current one count as the same when their carried parameters are
        // equal member for member.
        return lost.value(QStringLiteral("params")) == now.value(QStringLiteral("params"));
    };
    book.Declare(std::move(d));
}

void TdmCashBook::SetSaveCashBook(const TCashBookSave& save)
{
    auto& p = tableReqSaveCashbook->RestRequestParams();
    auto set = [&p](const QString& name, const QString& value) { p.ParameterByName(name).Value = value; };
    set(QStringLiteral("id"), QString::number(save.Id < 1 ? -1 : save.Id));
    set(QStringLiteral("accountId"), save.AccountId);
    set(QStringLiteral("tilloraId"), save.TilloraId);
    set(QStringLiteral("datumVan"), IsoZ(save.From));
    set(QStringLiteral("datumTot"), IsoZ(save.To));
    for (const TCashDenomination& d : Denominations()) {
        const QString suffix = QString::fromLatin1(d.FieldSuffix);
        set(QStringLiteral("AantalBegin") + suffix, FieldText(QStringLiteral("aantalBegin") + suffix));
        set(QStringLiteral("AantalEind") + suffix, FieldText(QStringLiteral("aantalEind") + suffix));
    }
    for (const char* f : {"kasBegin", "kasEind", "kasVerschilBegin", "kasVerschilEind", "kasVerschilSaldo", "kasOmzet",
                          "theoretischeOmzet", "kasBedrag"})
        set(QString::fromLatin1(f), Helpers::CurrencyToRestString(FieldMoney(f)));
    set(QStringLiteral("notities"), FieldText(QStringLiteral("notities")));
    set(QStringLiteral("closed"), save.Closed ? QStringLiteral("True") : QStringLiteral("False"));
    set(QStringLiteral("payments"), GetCashBookOrderPaymentTypes());
}
