/*
 * Reads, writes and judges a show's capacity schema for the capacity editor's save.
 * CapacitySchemaOf reads the "capacities" array strictly and rejects the whole schema if any row
 * fails. There are two written forms: the save body, with capitalised names, and the look-up
 * object, which CapacitySchemaOf reads back. For a save whose answer was lost, DeclareCapacitySave
 * registers a look-up that reloads the schema on its own table and judges it with
 * CapacitySaveFound against the schema before and the one sent. CapacityFindOf reads the result
 * back from the find.
 */
#include "programme/uCapacitySchema.h"

#include "core/JsonWriter.h"
#include "core/ZelkoraRest.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// A count that is missing or null is 0; one that is there must be a whole number.
std::optional<qint64> CountOf(const QJsonObject& row, QStringView name)
{
    const QJsonValue value = JsonMember(row, name);
    if (value.isUndefined() || value.isNull())
        return 0;
    return StrictWholeNumber(row, name);
}

// In a look-up's find: the schema found was changed otherwise since the save.
const QString kChangedOtherwise = QStringLiteral("changedOtherwise");

// The Id is left out, so a new row can match the stored row that got its id from the back end.
bool SameValues(const TCapacityRow& a, const TCapacityRow& b)
{
    return a.RankId == b.RankId && a.CapacityGroupId == b.CapacityGroupId && a.Count == b.Count
           && a.CountInternet == b.CountInternet;
}

// The schemas are taken by value, so sorting the copies leaves the callers' lists alone. Sorting
// on every field and comparing makes order irrelevant while duplicates still count: [A,B] equals
// [B,A], but [A,A] does not equal [A,B].
bool SameRows(TCapacitySchema a, TCapacitySchema b)
{
    if (a.size() != b.size())
        return false;
    const auto byAll = [](const TCapacityRow& x, const TCapacityRow& y) {
        return std::tie(x.Id, x.RankId, x.CapacityGroupId, x.Count, x.CountInternet)
               < std::tie(y.Id, y.RankId, y.CapacityGroupId, y.Count, y.CountInternet);
    };
    std::sort(a.begin(), a.end(), byAll);
    std::sort(b.begin(), b.end(), byAll);
    return a == b;
}

// The back end holds the schema as sent: each stored row as it went, each new row under an id that
// neither the schema before nor the one sent knew, and nothing besides.
bool HoldsAsSent(const TCapacitySchema& before, const TCapacitySchema& sent, TCapacitySchema now)
{
    if (sent.size() != now.size())
        return false;
    // A new row must come back under an id that neither schema used.
    QSet<qint64> known;
    for (const TCapacityRow& r : before)
        known.insert(r.Id);
    for (const TCapacityRow& r : sent)
        known.insert(r.Id);
    // First, each stored row must be found exactly, with id, and is removed once found, so
    // duplicates must each be found.
    for (const TCapacityRow& row : sent) {
        if (row.Id == 0)
            continue;
        const auto it = std::find(now.begin(), now.end(), row);
        if (it == now.end())
            return false;
        now.erase(it);
    }
    // New rows are matched after the stored ones, so a stored row is never taken for a new one.
    // Example: sent {7: rank 1, 10 places; 0: rank 2, 5 places} and now {7: same; 12: rank 2, 5
    // places} holds as sent, but 3 instead of 12 fails when 3 was already known.
    for (const TCapacityRow& row : sent) {
        if (row.Id != 0)
            continue;
        const auto it = std::find_if(now.begin(), now.end(),
                                     [&](const TCapacityRow& r) { return !known.contains(r.Id) && SameValues(r, row); });
        if (it == now.end())
            return false;
        now.erase(it);
    }
    return now.isEmpty();
}

} // namespace

// One malformed row makes the whole schema unreadable, so no partial schema is returned.
std::optional<TCapacitySchema> CapacitySchemaOf(const QJsonObject& Answer)
{
    const std::optional<QJsonArray> rows = StrictArray(Answer, u"capacities");
    if (!rows)
        return std::nullopt;
    TCapacitySchema schema;
    for (const QJsonValue& value : *rows) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        const std::optional<qint64> id = StrictWholeNumber(o, u"id");
        const std::optional<qint64> rank = StrictWholeNumber(o, u"rankId");
        const std::optional<qint64> group = StrictWholeNumber(o, u"capacityGroupId");
        const std::optional<qint64> count = CountOf(o, u"count");
        const std::optional<qint64> internet = CountOf(o, u"countInternet");
        if (!id || !rank || !group || !count || !internet)
            return std::nullopt;
        schema.append({*id, *rank, *group, *count, *internet});
    }
    return schema;
}

std::optional<TCapacitySchema> CapacitySchemaOf(const TRESTResponse& Response)
{
    const std::optional<QJsonObject> answer = LookupAnswer(Response);
    return answer ? CapacitySchemaOf(*answer) : std::nullopt;
}

QByteArray CapacitySchemaJson(const TCapacitySchema& Schema)
{
    TJsonWriter w;
    w.BeginArray();
    for (const TCapacityRow& r : Schema)
        w.BeginObject()
            .Member(u"Id", r.Id)
            .Member(u"RankId", r.RankId)
            .Member(u"CapacityGroupId", r.CapacityGroupId)
            .Member(u"Count", r.Count)
            .Member(u"CountInternet", r.CountInternet)
            .EndObject();
    w.EndArray();
    return w.ToUtf8();
}

// Done is tested first, so a save that changed nothing, with the schema sent equal to the one
// before, is Done and not NotDone.
TLookUpFound CapacitySaveFound(const TCapacitySchema& Before, const TCapacitySchema& Sent, const TCapacitySchema& Now)
{
    if (HoldsAsSent(Before, Sent, Now))
        return TLookUpFound::Done;
    if (SameRows(Before, Now))
        return TLookUpFound::NotDone;
    return TLookUpFound::NotKnown;
}

TExchangeWords CapacitySaveWords()
{
    TExchangeWords words = BackendNoticeWords();
    // The notice test is kept, and any answer carrying a "capacities" array also confirms,
    // whatever its content.
    words.Confirms = [notice = words.Confirms](const QJsonObject& answer) {
        return notice(answer) || StrictArray(answer, u"capacities").has_value();
    };
    return words;
}

QJsonObject CapacitySchemaObject(const TCapacitySchema& Schema)
{
    QJsonArray rows;
    for (const TCapacityRow& r : Schema)
        rows.append(QJsonObject{{QStringLiteral("id"), r.Id},
                                {QStringLiteral("rankId"), r.RankId},
                                {QStringLiteral("capacityGroupId"), r.CapacityGroupId},
                                {QStringLiteral("count"), r.Count},
                                {QStringLiteral("countInternet"), r.CountInternet}});
    return QJsonObject{{QStringLiteral("capacities"), rows}};
}

TDoubtSubject CapacitySubject(int ShowId)
{
    return TDoubtSubject::Of({{QStringLiteral("show"), ShowId}});
}

void DeclareCapacitySave(TDoubtBook& Book, TRESTClient* Client)
{
    // The look-up's own table, kept by the declaration (never the editor's: it may be closed).
    auto table = std::shared_ptr<TZKRestFDMemTable>(new TZKRestFDMemTable(), [](TZKRestFDMemTable* t) { t->deleteLater(); });
    table->setObjectName(QStringLiteral("TableLookUpSavedCapacities"));
    table->RestRequest()->SetClient(Client);
    table->RestRequest()->Resource = QStringLiteral("GetCapacities");
    table->RestRequest()->Method = TRESTRequestMethod::rmGET;
    table->RestRequestParams().AddHeader(QStringLiteral("showId"));
    TRequestDeclaration declaration;
    declaration.Request = QStringLiteral("SetCapacities");
    declaration.Judgement = QStringLiteral("the back end's notice or the stored schema");
    declaration.LookUp = [table](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
        const std::optional<qint64> show = StrictWholeNumber(doubt.Subject.Keys, u"show");
        const std::optional<TCapacitySchema> before = CapacitySchemaOf(doubt.Before);
        const std::optional<TCapacitySchema> sent = CapacitySchemaOf(doubt.Carried);
        const QString named = QStringLiteral("het capaciteitsschema van voorstelling %1").arg(show.value_or(0));
        // When the saved subject or schemas cannot be read, the find carries only a message and no
        // schema.
        if (!show || !before || !sent) {
            TLookUpFind find;
            find.Message = QStringLiteral("Het is niet bekend of %1 is bewaard: wat er verstuurd is, is niet te lezen. "
                                          "Controleer het op de server.")
                               .arg(named);
            found(find);
            return;
        }
        table->RestRequestParams().ParameterByName(QStringLiteral("showId")).Value = QString::number(*show);
        // The callback holds copies of the show and both schemas, so it does not depend on the
        // doubt outliving the request.
        table->RestRequestLookUpAsync([table, show = *show, before = *before, sent = *sent, named, found](const TServerResult&) {
            const std::optional<TCapacitySchema> now = CapacitySchemaOf(table->RestResponse());
            TLookUpFind find;
            find.Named = named;
            // An unreadable reply leaves What empty, so CapacityFindOf gives nothing for it.
            if (!now) {
                find.Message = QStringLiteral("Het is nog niet bekend of %1 is bewaard: het schema kon niet worden "
                                              "opgehaald. Probeer het over enkele ogenblikken opnieuw.")
                                   .arg(named);
                found(find);
                return;
            }
            // What is set before the judgement, so the schema found travels with every readable
            // answer.
            find.What = CapacitySchemaObject(*now);
            find.Found = CapacitySaveFound(before, sent, *now);
            if (find.Found == TLookUpFound::NotKnown) {
                // Changed otherwise since the save went out: what the lost save stored, if anything, is in
                // the schema found, and the next save goes out over that one. The save is settled by it.
                find.Found = TLookUpFound::Done;
                find.What.insert(kChangedOtherwise, true);
                find.Message = QStringLiteral("Het capaciteitsschema van voorstelling %1 is op de server intussen anders "
                                              "gewijzigd.")
                                   .arg(show);
            }
            found(find);
        });
    };
    Book.Declare(std::move(declaration));
}

std::optional<TCapacityFind> CapacityFindOf(const TLookUpFind& Find)
{
    // Only finds judged done that carry a schema give a result; without the marker,
    // ChangedOtherwise is false.
    if (Find.Found != TLookUpFound::Done || Find.What.isEmpty())
        return std::nullopt;
    const std::optional<TCapacitySchema> schema = CapacitySchemaOf(Find.What);
    if (!schema)
        return std::nullopt;
    return TCapacityFind{*schema, Find.What.value(kChangedOtherwise).toBool(false)};
}
