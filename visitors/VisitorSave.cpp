/*
 * Works out which visitor a save of a visitor stored when its answer was lost, and keeps what that
 * needs in the doubt book. Before a new visitor's save goes out, FindBefore asks the visitor
 * search with SearchText and keeps the ids MatchingVisitors gives as the doubt's Before; Carried
 * and Subject hold what the save sent. The LookUp that DeclareSave installs reads these back with
 * SentOf and BeforeOf, searches again, and lets StoredVisitor take the newest matching id not
 * listed before. All of its look-ups share one search table, freed with deleteLater once nothing
 * holds it.
 */
#include "visitors/VisitorSave.h"

#include "core/ZelkoraRest.h"

#include <QJsonObject>
#include <QPointer>

#include <limits>
#include <memory>

namespace {

// The form that names and e-mails are compared in: "  De Vries " and "de vries" both give "de
// vries".
QString Plain(const QString& text)
{
    return text.trimmed().toCaseFolded();
}

// Also drops every space inside, so "1234 AB" and " 1234ab" both give "1234ab".
QString PostalCode(const QString& text)
{
    QString code = Plain(text);
    code.remove(u' ');
    return code;
}

// Anything but a string, a missing member included, reads as empty text, so such a row matches a
// field that was sent empty.
QString Text(const QJsonObject& row, QStringView name)
{
    const QJsonValue value = JsonMember(row, name);
    return value.isString() ? value.toString() : QString();
}

} // namespace

namespace VisitorSave {

TExchangeWords Words()
{
    TExchangeWords words;
    words.Confirms = [](const QJsonObject& answer) { return StrictWholeNumber(answer, u"visitorId").value_or(0) > 0; };
    return words;
}

int SavedId(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (!answer)
        return 0;
    const qint64 id = StrictWholeNumber(*answer, u"visitorId").value_or(0);
    // An id beyond int's range gives 0 rather than a cut-off value, so 3000000000 names no
    // visitor.
    return id > 0 && id <= std::numeric_limits<int>::max() ? int(id) : 0;
}

// Each text is only trimmed, so a postcode goes out with its inner blank. With e-mail " " and last
// name " Jansen" the search asks for "Jansen".
QString SearchText(const TSent& sent)
{
    for (const QString& text : {sent.Email, sent.Lastname, sent.Firstname, sent.Zipcode})
        if (!text.trimmed().isEmpty())
            return text.trimmed();
    return {};
}

bool Findable(const TSent& sent)
{
    return !sent.Email.trimmed().isEmpty() || !PostalCode(sent.Zipcode).isEmpty();
}

// A row matches only when all five fields equal those sent, in their folded form; an empty field
// sent matches only an empty one. Rows whose Id is missing, not above 0 or beyond int are passed
// over, and an id that comes twice is listed once, in the order first met. Nothing matches for a
// save that is not Findable.
QList<int> MatchingVisitors(const TSent& sent, const QJsonArray& visitors)
{
    QList<int> matching;
    if (!Findable(sent))
        return matching;
    for (const QJsonValue& value : visitors) {
        const QJsonObject row = value.toObject();
        const qint64 id = StrictWholeNumber(row, u"Id").value_or(0);
        if (id <= 0 || id > std::numeric_limits<int>::max())
            continue;
        if (Plain(Text(row, u"Firstname")) != Plain(sent.Firstname) || Plain(Text(row, u"Infix")) != Plain(sent.Infix)
            || Plain(Text(row, u"Lastname")) != Plain(sent.Lastname) || Plain(Text(row, u"Email")) != Plain(sent.Email)
            || PostalCode(Text(row, u"Zipcode")) != PostalCode(sent.Zipcode))
            continue;
        if (!matching.contains(int(id)))
            matching << int(id);
    }
    return matching;
}

int StoredVisitor(const TSent& sent, const QJsonArray& visitors, const QList<int>& before)
{
    int found = 0;
    // Matches {12, 40, 57} with before {40} give 57; with before {12, 40, 57} they give 0.
    for (const int id : MatchingVisitors(sent, visitors))
        if (!before.contains(id))
            found = std::max(found, id);
    return found;
}

// An empty list still writes the "visitors" key. The LookUp uses that key to tell a doubt that has
// a list from one kept without it.
QJsonObject Before(const QList<int>& visitors)
{
    QJsonArray ids;
    for (const int id : visitors)
        ids.append(id);
    return QJsonObject{{QStringLiteral("visitors"), ids}};
}

// Whole or nothing. A missing key, a value that is not an array, or any entry that is not a
// number, not whole (3.5), not above 0 or beyond int gives nothing. An empty array gives an empty
// list.
std::optional<QList<int>> BeforeOf(const QJsonObject& before)
{
    const QJsonValue value = before.value(QStringLiteral("visitors"));
    if (!value.isArray())
        return std::nullopt;
    QList<int> ids;
    for (const QJsonValue& id : value.toArray()) {
        const qint64 n = id.isDouble() ? id.toInteger(-1) : -1;
        if (!id.isDouble() || double(n) != id.toDouble() || n <= 0 || n > std::numeric_limits<int>::max())
            return std::nullopt;
        ids << int(n);
    }
    return ids;
}

// The searchstring header is added empty; FindBefore and the LookUp fill it before each search.
// With Owner nullptr, as DeclareSave passes it, the caller frees the table.
TZKRestFDMemTable* NewSearch(QObject* Owner, TRESTClient* Client)
{
    auto* table = new TZKRestFDMemTable(Owner);
    table->setObjectName(QStringLiteral("ReqFindSavedVisitor"));
    table->RestRequest()->SetClient(Client);
    table->RestRequest()->Method = TRESTRequestMethod::rmGET;
    table->RestRequest()->Resource = QStringLiteral("GetVisitorsAndOpenOrders");
    table->RestRequestParams().AddHeader(QStringLiteral("searchstring"));
    table->RestRequestParams().AddHeader(QStringLiteral("getonlyActualData"), QStringLiteral("True"));
    return table;
}

namespace {

// The visitors of a search's answer; nothing when it is not the back end's answer with its list.
std::optional<QJsonArray> VisitorsOf(const TZKRestFDMemTable& search)
{
    const std::optional<QJsonObject> answer = LookupAnswer(search.RestResponse());
    return answer ? StrictArray(*answer, u"visitors") : std::nullopt;
}

} // namespace

void FindBefore(TZKRestFDMemTable* Search, const TSent& sent, std::function<void(std::optional<QJsonObject>)> Done)
{
    // An edit, or a save the look-up could not take a visitor for, gets its empty list
    // synchronously, before FindBefore returns.
    if (sent.Id > 0 || !Findable(sent)) {
        Done(Before({}));
        return;
    }
    Search->RestRequestParams().ParameterByName(QStringLiteral("searchstring")).Value = SearchText(sent);
    // If the table is deleted before the answer comes, it reads as a search that could not be
    // read, and Done gets nothing.
    QPointer<TZKRestFDMemTable> search(Search);
    Search->RestRequestLookUpAsync([search, sent, Done = std::move(Done)](const TServerResult&) {
        const std::optional<QJsonArray> visitors = search ? VisitorsOf(*search) : std::nullopt;
        Done(visitors ? std::optional<QJsonObject>(Before(MatchingVisitors(sent, *visitors))) : std::nullopt);
    });
}

QJsonObject Carried(const TSent& sent)
{
    return QJsonObject{{QStringLiteral("id"), sent.Id},         {QStringLiteral("firstname"), sent.Firstname},
                       {QStringLiteral("infix"), sent.Infix},   {QStringLiteral("lastname"), sent.Lastname},
                       {QStringLiteral("email"), sent.Email},   {QStringLiteral("zipcode"), sent.Zipcode}};
}

// The id may be 0 (a new visitor) but not negative. Each of the five texts must be present as a
// string.
std::optional<TSent> SentOf(const QJsonObject& carried)
{
    const std::optional<qint64> id = StrictWholeNumber(carried, u"id");
    if (!id || *id < 0 || *id > std::numeric_limits<int>::max())
        return std::nullopt;
    TSent sent;
    sent.Id = int(*id);
    QString* texts[] = {&sent.Firstname, &sent.Infix, &sent.Lastname, &sent.Email, &sent.Zipcode};
    const char* names[] = {"firstname", "infix", "lastname", "email", "zipcode"};
    for (int i = 0; i < 5; ++i) {
        const QJsonValue value = carried.value(QLatin1String(names[i]));
        if (!value.isString())
            return std::nullopt;
        *texts[i] = value.toString();
    }
    return sent;
}

TDoubtSubject Subject(const TSent& sent)
{
    if (sent.Id > 0)
        return TDoubtSubject::Of({{QStringLiteral("visitor"), sent.Id}});
    // The infix is kept even when empty, so "Jan", "", "Jansen" give "jan  jansen" with two
    // blanks.
    const QString name = QStringList{Plain(sent.Firstname), Plain(sent.Infix), Plain(sent.Lastname)}.join(u' ');
    return TDoubtSubject::Of({{QStringLiteral("visitor"), 0},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("email"), Plain(sent.Email)},
                              {QStringLiteral("zipcode"), PostalCode(sent.Zipcode)}});
}

bool SamePerson(const TDoubtSubject& Lost, const TDoubtSubject& Now)
{
    const auto key = [](const TDoubtSubject& s, const char* name) { return s.Keys.value(QLatin1String(name)); };
    // Both subjects must be of the same member and both for a new visitor (visitor 0), with the
    // same folded name. A subject holding a visitor's id is never the same person here.
    if (Lost.Member != Now.Member || key(Lost, "visitor") != QJsonValue(0) || key(Now, "visitor") != QJsonValue(0)
        || key(Lost, "name") != key(Now, "name"))
        return false;
    return key(Lost, "email") == key(Now, "email") || key(Lost, "zipcode") == key(Now, "zipcode");
}

void DeclareSave(TDoubtBook& Book, TRESTClient* Client)
{
    // The search's own table, kept by the declaration (never the form's: it may be closed).
    auto table = std::shared_ptr<TZKRestFDMemTable>(NewSearch(nullptr, Client), [](TZKRestFDMemTable* t) { t->deleteLater(); });
    TRequestDeclaration declaration;
    declaration.Request = QStringLiteral("UpdateVisitor");
    declaration.Judgement = QStringLiteral("the visitor named");
    // Answers each doubt through found. An edit is answered at once from its id; a doubt with
    // nothing to search by gets a message only; any other is answered after its own search on the
    // shared table.
    declaration.LookUp = [table](const TDoubt& doubt, std::function<void(const TLookUpFind&)> found) {
        const std::optional<TSent> sent = SentOf(doubt.Carried);
        const auto foundVisitor = [found](int id) {
            TLookUpFind find;
            find.Found = TLookUpFound::Done;
            find.What = QJsonObject{{QStringLiteral("visitorId"), id}};
            find.Named = QStringLiteral("bezoeker %1").arg(id);
            found(find);
        };
        if (sent && sent->Id > 0) {
            foundVisitor(sent->Id);
            return;
        }
        // A Carried that does not read whole gives an empty search and returns below, so the
        // answer's handler only ever runs with sent read.
        const QString search = sent ? SearchText(*sent) : QString();
        if (search.isEmpty()) {
            TLookUpFind find;
            find.Message = QStringLiteral("Het is niet bekend of de bezoeker is opgeslagen: er is niets om op te zoeken.");
            found(find);
            return;
        }
        table->RestRequestParams().ParameterByName(QStringLiteral("searchstring")).Value = search;
        // A doubt kept by an earlier version holds no list at all: it is read by the rule it was written
        // under (the newest visitor that matches is the one it stored), or it could never be settled.
        const bool keptWithoutList = !doubt.Before.contains(QStringLiteral("visitors"));
        // Capturing table keeps the search alive until its answer is in. before holds nothing when
        // the doubt's list does not read whole.
        table->RestRequestLookUpAsync([table, sent = *sent, before = BeforeOf(doubt.Before), keptWithoutList, found,
                                       foundVisitor](const TServerResult&) {
            const std::optional<QJsonArray> visitors = VisitorsOf(*table);
            if (!visitors) {
                TLookUpFind find;
                find.Message = QStringLiteral("Het is nog niet bekend of de bezoeker is opgeslagen: zoeken lukte niet.");
                found(find);
                return;
            }
            const int id = StoredVisitor(sent, *visitors, before.value_or(QList<int>{}));
            // There are three cases for a match. A list that reads gives the visitor found. A
            // doubt kept without the key takes the match as found. A key whose list does not read
            // only names the match, with a message.
            if (id > 0 && !before && !keptWithoutList) {
                // A list that cannot be read: the one found may be one of the visitors that were there before.
                TLookUpFind find;
                find.Named = QStringLiteral("bezoeker %1").arg(id);
                find.Message = QStringLiteral("Het is niet bekend of bezoeker %1 bij het vorige opslaan is gemaakt of al "
                                              "bestond. Zoek de bezoeker op en controleer het.")
                                   .arg(id);
                found(find);
                return;
            }
            if (id > 0) {
                foundVisitor(id);
                return;
            }
            // When nothing was stored, the trimmed, non-blank name parts name the save: " Jan", "
            // ", "Jansen" give "de nieuwe bezoeker Jan Jansen".
            QStringList parts;
            for (const QString& part : {sent.Firstname, sent.Infix, sent.Lastname})
                if (!part.trimmed().isEmpty())
                    parts << part.trimmed();
            const QString name = parts.join(u' ');
            found(TLookUpFind{TLookUpFound::NotDone, {},
                              name.isEmpty() ? QStringLiteral("de nieuwe bezoeker") : QStringLiteral("de nieuwe bezoeker ") + name,
                              {}});
        });
    };
    Book.Declare(std::move(declaration));
}

} // namespace VisitorSave
