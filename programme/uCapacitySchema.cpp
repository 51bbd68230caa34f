#include "programme/uCapacitySchema.h"

#include "core/JsonWriter.h"
#include "core/ZelkoraRest.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace {

// A count that is missing or null is 0; one that is there must be a whole number.
std::optional<qint64> CountOf(const QJsonObject& row, QStringView name)
{
    const QJsonValue value = JsonMember(row, name);
    if (value.isUndefined() || value.isNull())
        return 0;
    return StrictWholeNumber(row, name);
}

bool SameValues(const TCapacityRow& a, const TCapacityRow& b)
{
    return a.RankId == b.RankId && a.CapacityGroupId == b.CapacityGroupId && a.Count == b.Count
           && a.CountInternet == b.CountInternet;
}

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
    QSet<qint64> known;
    for (const TCapacityRow& r : before)
        known.insert(r.Id);
    for (const TCapacityRow& r : sent)
        known.insert(r.Id);
    for (const TCapacityRow& row : sent) {
        if (row.Id == 0)
            continue;
        const auto it = std::find(now.begin(), now.end(), row);
        if (it == now.end())
            return false;
        now.erase(it);
    }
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
    words.Confirms = [notice = words.Confirms](const QJsonObject& answer) {
        return notice(answer) || StrictArray(answer, u"capacities").has_value();
    };
    return words;
}
