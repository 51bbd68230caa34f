// TdmMain: the visitor of the sale (by id or by pass), the visitor's photo and order history, and the
// action (promotional) codes applied to the sale.
#include "core/uDmMain.h"

#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/Logging.h"

#include <QPointer>
#include <QRegularExpression>

#include <memory>

// The client sends date-times as they stand, with a "Z" that the back end expects (no conversion).
QString TdmMain::HistoryDateTime(const QDateTime& when)
{
    // The format always writes three millisecond digits, so every value has the same shape
    // whatever the time.
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("Z");
}

namespace {

// The ticket types of a code as the back end gives them: "[12,13]" travels as the array [12,13];
// any other text travels as the string it is.
void WriteTicketTypeIds(TJsonWriter& w, const QString& ticketIds)
{
    // The bracket test runs on the trimmed text, but text that fails the test is written
    // untrimmed, exactly as stored.
    const QString text = ticketIds.trimmed();
    if (!text.startsWith(u'[') || !text.endsWith(u']')) {
        w.Value(ticketIds);
        return;
    }
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    w.BeginArray();
    // Example: "[12, x ,13;]" has the inner text "12, x ,13;". Splitting it on commas and
    // semicolons, and skipping empty parts, gives "12", " x " and "13". " x " is not a number, so
    // it is dropped and the array is [12,13]. "[]" gives an empty array.
    for (const QString& part : text.mid(1, text.size() - 2).split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            w.Value(id);
    }
    w.EndArray();
}

} // namespace

// ------------------------------------------------------------------------------ the visitor

void TdmMain::VisitorLoad(int visitorId, std::function<void(const TServerResult&)> OnFinished)
{
    // The parameters are cleared first, so a header from the other kind of look-up (visitorId or
    // pascode) does not travel with this one. Both entry points then share the same execution
    // path.
    auto& params = ReqVisitor->RestRequestParams();
    params.Clear();
    ReqVisitor->RestRequest()->Resource = QStringLiteral("GetVisitor");
    params.AddHeader(QStringLiteral("visitorId"), QString::number(visitorId));
    VisitorLoad(std::move(OnFinished));
}

void TdmMain::VisitorLoadByPassBarcode(const QString& barcode, std::function<void(const TServerResult&)> OnFinished)
{
    auto& params = ReqVisitor->RestRequestParams();
    params.Clear();
    ReqVisitor->RestRequest()->Resource = QStringLiteral("GetVisitorViaPasscode");
    params.AddHeader(QStringLiteral("pascode"), barcode.trimmed());
    VisitorLoad(std::move(OnFinished));
}

void TdmMain::VisitorLoad(std::function<void(const TServerResult&)> OnFinished)
{
    // The form content type holds only while this request is sent. The handler sets it back to
    // JSON on every answer, error or not.
    RESTClientMain->Accept = QStringLiteral("application/json");
    RESTClientMain->ContentType = QStringLiteral("application/x-www-form-urlencoded");
    // The three visitor tables stay disabled from here until the handler runs. Every path through
    // the handler enables them again.
    for (MemTable* t : {static_cast<MemTable*>(TableVisitor), TableVisitorWallets, TableVisitorPasses})
        t->DisableControls();
    ReqVisitor->RestRequestExecuteAsync(
        [this, OnFinished = std::move(OnFinished)](const TServerResult& result) {
            RESTClientMain->ContentType = QStringLiteral("application/json");
            // An error answer leaves the visitor that was loaded (if any) as it was.
            std::optional<TServerResult> unread;
            if (!result.HasError()) {
                // A current visitor row whose Id is 0 is emptied before the adapters fill the
                // tables.
                if (HasRow(TableVisitor) && TableVisitor->Current().AsInteger(QStringLiteral("Id")) == 0)
                    TableVisitor->EmptyDataSet();
                QStringList errors;
                // All three adapters are tried even after one fails, so the log lists every field
                // that could not be read. Each error starts with the adapter's object name, which
                // VisitorAnswerNotRead cuts on ": ".
                for (TZKRESTResponseDataSetAdapter* adapter : {daVisitor, daVisitorWallets, daPasses}) {
                    QString error;
                    if (!adapter->UpdateDataSet(&error))
                        errors << adapter->objectName() + QStringLiteral(": ") + error;
                }
                if (!errors.isEmpty())
                    unread = VisitorAnswerNotRead(errors);
            }
            for (MemTable* t : {static_cast<MemTable*>(TableVisitor), TableVisitorWallets, TableVisitorPasses})
                t->EnableControls();
            // Runs after every answer, also after an error, because the visitor tables may have
            // been refilled or closed.
            AutomaticallyDetermineTilloraMode();
            if (OnFinished)
                OnFinished(unread ? *unread : result);
        },
        true);
}

TServerResult TdmMain::VisitorAnswerNotRead(const QStringList& errors)
{
    // The load fails as a whole: no part of the answer stays, and the visitor loaded before leaves the
    // sale too (it was to be replaced), so nothing goes on in a name the cashier did not ask for. The
    // promotional codes of the sale stay. The log names the fields, never a visitor's personal values.
    for (MemTable* t : {static_cast<MemTable*>(TableVisitor), TableVisitorWallets, TableVisitorPasses})
        t->Close();
    QStringList fields;
    for (const QString& e : errors) {
        // "adapter: Tabel t, veld f, rij n: <value> past niet (why)" without the value itself.
        QString named = e.section(QStringLiteral(": "), 0, 1);
        // " past niet (" begins at why, so why + 10 is the space before "(". The example above
        // then gets " (te lang)" added back, without the value 42.
        if (const qsizetype why = e.lastIndexOf(QStringLiteral(" past niet (")); why > 0 && e.endsWith(u')'))
            named += e.mid(why + 10);
        fields << named;
    }
    TZKRestFDMemTable::SendLog(QStringLiteral("Antwoord niet gelezen: ") + ReqVisitor->RestRequest()->RequestText()
                                   + QStringLiteral(": ") + fields.join(QStringLiteral("; ")),
                               false, false, true);
    TServerResult r;
    // The status code of the HTTP answer is kept, so a caller sees an error result even when the
    // server's status was a success.
    r.StatusCode = ReqVisitor->RestResponse().StatusCode;
    r.SetNotificationType(TNotificationType::Error);
    r.Message = QStringLiteral("De gegevens van de bezoeker konden niet worden gelezen. Er is nu geen bezoeker aan de "
                               "verkoop gekoppeld; zoek de bezoeker opnieuw of ga verder zonder bezoeker.");
    // The message is both shown as a popup here and returned to the caller in the result.
    Helpers::PushStandardNotification(r.Message, TNotificationType::ErrorPopup);
    return r;
}

void TdmMain::VisitorLoadImage(std::function<void(bool)> OnFinished)
{
    // With no visitor loaded, OnFinished gets false at once, before any request is made.
    if (!VisitorIsLoaded()) {
        if (OnFinished)
            OnFinished(false);
        return;
    }
    ReqGetVisitorImage->Params().AddItem(QStringLiteral("visitorId"), QString::number(GetCurrentVisitorId()));
    // The handler checks the QPointer and returns without calling OnFinished if this TdmMain was
    // destroyed before the answer came.
    QPointer<TdmMain> self(this);
    ReqGetVisitorImage->ExecuteAsync(
        [self, OnFinished = std::move(OnFinished)](const TRESTResponse& response, const QString& error) {
            if (!self)
                return;
            self->RESTClientMain->Accept = QStringLiteral("application/json");
            if (OnFinished)
                OnFinished(error.isEmpty() && response.StatusCode == 200);
        });
}

void TdmMain::CloseVisitor()
{
    // Unlike VisitorAnswerNotRead, this also closes TablePromoCodes, so the applied codes leave
    // with the visitor.
    for (MemTable* t : {static_cast<MemTable*>(TableVisitor), TableVisitorWallets, TableVisitorPasses, TablePromoCodes})
        t->Close();
    AutomaticallyDetermineTilloraMode();
}

void TdmMain::VisitorHistoryLoad(const QDateTime& fromDateTime, const QDateTime& toDateTime,
                                 const QString& searchText, std::function<void()> OnFinished)
{
    auto& params = ReqVisitorHistory->RestRequestParams();
    // The four parameters must already exist on the request. Their values are overwritten on each
    // call rather than cleared.
    params.ParameterByName(QStringLiteral("fromDateTime")).Value = HistoryDateTime(fromDateTime);
    params.ParameterByName(QStringLiteral("toDateTime")).Value = HistoryDateTime(toDateTime);
    params.ParameterByName(QStringLiteral("visitorId")).Value =
        VisitorIsLoaded() ? QString::number(GetCurrentVisitorId()) : QString();
    params.ParameterByName(QStringLiteral("searchstring")).Value = searchText;
    ReqVisitorHistory->RestRequestExecuteAsync(
        [this, OnFinished = std::move(OnFinished)](const TServerResult&) {
            // The back end answers "no history" with one blank row.
            if (ReqVisitorHistory->RecordCount() == 1 && IsNothingFoundRow(ReqVisitorHistory, 0, QStringLiteral("Id")))
                ReqVisitorHistory->EmptyDataSet();
            if (OnFinished)
                OnFinished();
        },
        true);
}

QString TdmMain::GetNameComplete()
{
    if (!VisitorIsLoaded())
        return {};
    const TRecordView v = TableVisitor->Current();
    // Example: Firstname "F", Infix "I", Lastname "L" gives "F I L". With an empty infix, the
    // trims give "F L" with no double space, and with only a first name the result is just "F".
    const QString rest = (v.AsString(QStringLiteral("Infix")) + QStringLiteral(" ") + v.AsString(QStringLiteral("Lastname")))
                             .trimmed();
    return (v.AsString(QStringLiteral("Firstname")) + QStringLiteral(" ") + rest).trimmed();
}

int TdmMain::GetCurrentVisitorId() const
{
    // Returns 0 when no visitor is loaded.
    return VisitorIsLoaded() ? TableVisitor->Current().AsInteger(QStringLiteral("Id")) : 0;
}

// ------------------------------------------------------------------------------ action codes

bool TdmMain::ActionCodeApplied() const
{
    // Without a looked-up code, or without any applied code, nothing counts as applied.
    if (!HasRow(TableGetPromocode) || !HasRow(TablePromoCodes))
        return false;
    const TRecordView code = TableGetPromocode->Current();
    const qint64 id = code.AsLargeInt(QStringLiteral("id"));
    const QString value = code.AsString(QStringLiteral("value")).trimmed();
    for (int i = 0; i < TablePromoCodes->RecordCount(); ++i) {
        const TRecordView applied = TablePromoCodes->Record(i);
        // A code is its id, however the cashier typed it; only a code without id is told by its text.
        if (id != 0 ? applied.AsLargeInt(QStringLiteral("Id")) == id
                    : applied.AsString(QStringLiteral("Code")).trimmed().compare(value, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TdmMain::AddActionCode()
{
    // Returns false both when there is no looked-up row and when the code is already applied, so a
    // duplicate is never appended.
    if (!HasRow(TableGetPromocode) || ActionCodeApplied())
        return false;
    // The table is opened on the first code, since CloseVisitor and VisitorAnswerNotRead may have
    // left it closed.
    if (!TablePromoCodes->Active())
        TablePromoCodes->Open();
    const TRecordView code = TableGetPromocode->Current();
    TablePromoCodes->DisableControls();
    try {
        TablePromoCodes->Append();
        const auto set = [this](const char* field, const QVariant& value) {
            TablePromoCodes->FieldByName(QString::fromLatin1(field)).SetValue(value);
        };
        set("Id", code.Value(QStringLiteral("id")));
        set("promotionalCodeId", code.Value(QStringLiteral("promotionalCodeId")));
        set("Name", code.Value(QStringLiteral("name")));
        set("Code", code.Value(QStringLiteral("value")));
        set("IsUnique", !code.AsBoolean(QStringLiteral("isGlobalPromoCode")));
        set("TicketIds", code.Value(QStringLiteral("ticketTypeIds")));
        set("KenmerkId", code.Value(QStringLiteral("kenmerkId")));
        TablePromoCodes->Post();
    } catch (...) {
        // Any exception cancels the half-made row and enables the controls again before
        // rethrowing, so the table is not left in append state. FetchCollectionOfActionCodes logs
        // a std::exception and goes on.
        TablePromoCodes->Cancel();
        TablePromoCodes->EnableControls();
        throw;
    }
    TablePromoCodes->EnableControls();
    return true;
}

QString TdmMain::GetActionCodeKenmerkIds()
{
    if (!HasRow(TablePromoCodes))
        return {};
    QStringList ids;
    for (int i = 0; i < TablePromoCodes->RecordCount(); ++i) {
        const TRecordView row = TablePromoCodes->Record(i);
        // There is one entry per row, and a null KenmerkId gives an empty entry so positions match
        // rows. Example: KenmerkIds 5, null, 7 give "5,,7".
        ids << (row.IsNull(QStringLiteral("KenmerkId")) ? QString() : row.AsString(QStringLiteral("KenmerkId")));
    }
    return ids.join(u',');
}

QString TdmMain::GetActionCodes()
{
    if (!HasRow(TablePromoCodes))
        return {};
    // Written member by member, so no name or code can change the structure of the list.
    TJsonWriter w(TJsonNonAscii::Escape);
    w.BeginArray();
    for (int i = 0; i < TablePromoCodes->RecordCount(); ++i) {
        const TRecordView row = TablePromoCodes->Record(i);
        w.BeginObject();
        // Id and PromotionalCodeId are written as JSON strings of the numbers, while KenmerkId is
        // written as a number.
        w.Member(u"Id", QString::number(row.AsInteger(QStringLiteral("Id"))));
        w.Member(u"PromotionalCodeId", QString::number(row.AsInteger(QStringLiteral("promotionalCodeId"))));
        w.Member(u"Name", row.AsString(QStringLiteral("Name")));
        w.Member(u"Value", row.AsString(QStringLiteral("Code")));
        w.Member(u"IsGlobalPromoCode", !row.AsBoolean(QStringLiteral("IsUnique")));
        w.Key(u"TicketTypeIds");
        WriteTicketTypeIds(w, row.AsString(QStringLiteral("TicketIds")));
        w.Member(u"KenmerkId", row.AsInteger(QStringLiteral("KenmerkId")));
        w.EndObject();
    }
    w.EndArray();
    return w.ToString();
}

QStringList TdmMain::SplitCommaText(const QString& text)
{
    QStringList items;
    QString current;
    bool quoted = false;
    bool hasItem = false;
    const auto flush = [&] {
        if (hasItem)
            items << current;
        current.clear();
        hasItem = false;
    };
    // Example: a, "b,c" "x""y" "" gives the items a, b,c, x"y and an empty item. Inside quotes a
    // doubled quote stands for one quote, and commas and spaces are kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            // hasItem is set at the opening quote, so "" still yields an empty item.
            hasItem = true;
        } else if (c == u',' || c.isSpace()) {
            // A comma or any whitespace ends an item. Runs of them add nothing, because flush adds
            // only when an item was started.
            flush();
        } else {
            current += c;
            hasItem = true;
        }
    }
    flush();
    return items;
}

void TdmMain::FetchCollectionOfActionCodes(const QString& promoCodesCsv, std::function<void()> OnFinished)
{
    // A request and adapter of their own, outside the REST-table road; freed when the walk ends.
    auto* request = NewPlainRequest(QStringLiteral("reqPromoCodeCollection"), QStringLiteral("GetPromoCode"),
                                    TRESTRequestMethod::rmGET);
    // The code header is added empty and given its value by each Step.
    request->Params().AddHeader(QStringLiteral("code"));
    auto* adapter = new TZKRESTResponseDataSetAdapter(request);
    adapter->RootElement = QStringLiteral("promoCodeModel");
    // The adapter fills the shared TableGetPromocode, whose current row AddActionCode then reads.
    adapter->SetDataset(TableGetPromocode);
    adapter->SetResponse(&request->Response());

    // Held by the pending look-up's handler only; Step refers to it weakly, so nothing holds itself.
    struct TWalk
    {
        QStringList Codes;
        qsizetype Next = 0;
        std::function<void()> OnFinished;
        std::function<void()> Step;
    };
    auto walk = std::make_shared<TWalk>();
    // Empty items from the split are dropped. An empty list finishes on the first Step.
    for (const QString& code : SplitCommaText(promoCodesCsv))
        if (!code.isEmpty())
            walk->Codes << code;
    walk->OnFinished = std::move(OnFinished);

    std::weak_ptr<TWalk> weak = walk;
    // Step captures the walk weakly. Each pending look-up handler captures the strong pointer w,
    // which keeps the walk alive until that handler has run.
    walk->Step = [this, request, adapter, weak] {
        const auto w = weak.lock();
        if (!w)
            return;
        if (w->Next >= w->Codes.size()) {
            // OnFinished is moved out before it is called, so it runs once. The request is
            // released with deleteLater.
            auto finished = std::move(w->OnFinished);
            request->deleteLater();
            if (finished)
                finished();
            return;
        }
        // Next is advanced before the request goes out, so each code is looked up once and in
        // order.
        const QString code = w->Codes.at(w->Next++);
        request->Params().ParameterByName(QStringLiteral("code")).Value = code;
        request->ExecuteAsync([this, adapter, w, code](const TRESTResponse& response, const QString& error) {
            const auto skip = [&](const QString& why) {
                // The log line goes through RedactCodes with the code listed.
                WriteLog(RedactCodes(QStringLiteral("Actiecode %1 overgeslagen: %2").arg(code, why), {code}),
                         TLogType::Warning);
            };
            if (!error.isEmpty()) {
                skip(error);
            } else if (response.StatusCode != 200) {
                skip(QStringLiteral("antwoord %1").arg(response.StatusCode));
            } else {
                QString fillError;
                if (!adapter->UpdateDataSet(&fillError))
                    skip(fillError);
                else if (!HasRow(TableGetPromocode)
                         || (TableGetPromocode->Current().AsInteger(QStringLiteral("id")) == 0
                             && TableGetPromocode->Current().AsInteger(QStringLiteral("kenmerkId")) == 0))
                    skip(QStringLiteral("onbekende code"));
                else {
                    try {
                        // A duplicate makes AddActionCode return false, which is not logged.
                        AddActionCode();
                    } catch (const std::exception& e) {
                        skip(QString::fromUtf8(e.what()));
                    }
                }
            }
            // The next Step runs after every answer, whatever it was, so one failing code does not
            // stop the rest.
            if (w->Step)
                w->Step();
        });
    };
    // Always answers on a later turn of the event loop, like a look-up would.
    QMetaObject::invokeMethod(request, [walk] { walk->Step(); }, Qt::QueuedConnection);
}
