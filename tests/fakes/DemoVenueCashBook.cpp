// The demo venue's cash books.

#include "tests/fakes/DemoVenueState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace Demo {

// Gives an empty name for any desk but 1 and 2, which is how "/SaveCashbook" refuses an unknown
// desk.
QString DemoDeskName(int id)
{
    return id == 1 ? QStringLiteral("Kassa Hal") : id == 2 ? QStringLiteral("Kassa Foyer") : QString();
}

// ---- Cash books: the venue's employees, the cash books kept for the run, the revenue per desk and
// period that the committed orders' payments give, and saving, changing and deleting cash books.

namespace {

// One stored cash book; the account and desk ids are kept beside the JSON so "/GetCashbook" can
// answer them as "bedrijfsleider" and "tillora" objects with their names.
struct TDemoCashBook {
    int Id = 0;
    int AccountId = 0;
    int TilloraId = 0;
    QJsonObject Book;            // the members of "cashBook"
    QJsonArray PaymentTypes;     // "cashBookOrderPaymentTypes"
};

// Shared by the cash-book routes; Mutex guards both Books and NextId. The two seeded books take
// 301 and 302, so the first book saved in the run gets 303.
struct TCashBookState {
    std::mutex Mutex;
    std::map<int, TDemoCashBook> Books;
    int NextId = 301;
};

// The employees "/GetAccounts" lists and "/SaveCashbook" accepts; ids outside 7 to 9 are refused.
const std::pair<int, const char*> kDemoAccounts[] = {
    {7, "Demo Kassamedewerker"}, {8, "Petra de Vries"}, {9, "Jan Bakker"}};

// Linear search over the three accounts; an empty name means the id is unknown.
QString DemoAccountName(int id)
{
    for (const auto& [accountId, name] : kDemoAccounts)
        if (accountId == id)
            return QString::fromUtf8(name);
    return {};
}

// Each suffix, joined to "Begin" and "Eind", names one count header of "/SaveCashbook", 24 in all,
// such as "AantalBegin050" stored as "aantalBegin050".
const char* const kCashCountSuffixes[] = {"200", "100", "50", "20", "10", "5", "2", "1", "050", "020", "010", "005"};

// A stored cash book of an earlier day: begin and end counted, cash and PIN entered.
TDemoCashBook SeedCashBook(int id, int daysAgo, int desk, int account, int fifties, int twenties, qint64 pinCents,
                           bool closed)
{
    TDemoCashBook b;
    b.Id = id;
    b.AccountId = account;
    b.TilloraId = desk;
    // Dated by play day: before 03:00 the day still running began yesterday, and no book covers it yet.
    const QDate day = StartPlayDay().addDays(-daysAgo);
    // The begin cash matches the counts below: 2 × 5000 + 5 × 1000 = 15000 cents.
    const qint64 begin = 2 * 5000 + 5 * 1000;
    // For book 301 (9 fifties, 4 twenties): 15000 + 45000 + 8000 = 68000, so the cash balance is
    // 53000 and the turnover with 43250 PIN is 96250, the theoretical one 250 more to match the
    // end difference of -250.
    const qint64 end = begin + fifties * 5000 + twenties * 2000;
    // The book spans a play day, from 03:00 on that day to 03:00 the next.
    b.Book = QJsonObject{{"id", id}, {"datumVan", Iso(QDateTime(day, QTime(3, 0)))},
                         {"datumTot", Iso(QDateTime(day.addDays(1), QTime(3, 0)))}, {"tilloraName", DemoDeskName(desk)},
                         {"aantalBegin50", 2}, {"aantalBegin10", 5}, {"aantalEind50", 2 + fifties},
                         {"aantalEind20", twenties}, {"aantalEind10", 5}, {"kasBegin", Money(begin)},
                         {"kasEind", Money(end)}, {"kasBedrag", Money(begin)}, {"kasVerschilBegin", Money(0)},
                         {"kasVerschilSaldo", Money(end - begin)}, {"kasOmzet", Money(end - begin + pinCents)},
                         {"theoretischeOmzet", Money(end - begin + pinCents + 250)}, {"kasVerschilEind", Money(-250)},
                         {"closedForEdit", closed}, {"afdracht", false}, {"notities", "Kas geteld door twee medewerkers."}};
    // Type 1 carries the cash taken (end minus begin, 250 short of theory) and type 2 the PIN
    // amount as entered.
    b.PaymentTypes = QJsonArray{
        QJsonObject{{"paymentTypeId", 1}, {"amount", Money(end - begin)}, {"theoreticalAmount", Money(end - begin + 250)}},
        QJsonObject{{"paymentTypeId", 2}, {"amount", Money(pinCents)}, {"theoreticalAmount", Money(pinCents)}}};
    return b;
}

} // namespace

// Seeds book 301 (yesterday, desk 1, account 7, closed) and 302 (two days ago, desk 2, account 8,
// still open), then registers the six cash-book routes, each refusing an unauthorised request with
// 401.
void InstallDemoCashBooks(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    auto books = std::make_shared<TCashBookState>();
    books->Books[books->NextId] = SeedCashBook(books->NextId, 1, 1, 7, 9, 4, 43250, true);
    ++books->NextId;
    books->Books[books->NextId] = SeedCashBook(books->NextId, 2, 2, 8, 3, 2, 12500, false);
    ++books->NextId;

    backend.On("GET", "/GetAccounts", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        QJsonArray accounts;
        for (const auto& [id, name] : kDemoAccounts)
            accounts.append(QJsonObject{{"id", id}, {"name", name}});
        return TFakeAnswer::Json(ToJson({{"accountEnts", accounts}}));
    });

    // Lists the books whose start falls in [from, to); when either bound is missing or unreadable
    // every book is listed.
    backend.On("GET", "/GetCashbooks", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime());
        QJsonArray list;
        std::lock_guard lock(books->Mutex);
        for (const auto& [id, b] : books->Books) {
            const QDateTime start = ParseWindow(b.Book["datumVan"].toString().toStdString(), QDateTime());
            if (from.isValid() && to.isValid() && (start < from || start >= to))
                continue;
            list.append(b.Book);
        }
        // An empty result still answers one book with id 0, rather than an empty array.
        if (list.isEmpty())
            list.append(QJsonObject{{"id", 0}});
        return TFakeAnswer::Json(ToJson({{"cashBooks", list}}));
    });

    backend.On("GET", "/GetCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(books->Mutex);
        // A missing or unknown id answers 404.
        const auto it = books->Books.find(HeaderInt(r, "id"));
        if (it == books->Books.end())
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        const TDemoCashBook& b = it->second;
        return TFakeAnswer::Json(ToJson({{"cashBook", b.Book},
                                         {"bedrijfsleider", QJsonObject{{"id", b.AccountId}, {"name", DemoAccountName(b.AccountId)}}},
                                         {"tillora", QJsonObject{{"id", b.TilloraId}, {"name", DemoDeskName(b.TilloraId)}}},
                                         {"cashBookOrderPaymentTypes", b.PaymentTypes}}));
    });

    // The payments of the orders the desk sold in the window, summed per payment type: those committed in
    // this run and those paid before it started (sold at "Kassa Hal"), as the order histories list them.
    backend.On("GET", "/OrderedPaymentTypes", [state](const TFakeRequest& r) {
        // Both bounds are required here, unlike "/GetCashbooks"; a missing desk header reads as
        // desk 0, which no order has.
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime());
        const int desk = HeaderInt(r, "tilloraIdPayments");
        if (!from.isValid() || !to.isValid())
            return Notice(400, 2, "De periode is niet geldig.");
        std::map<int, qint64> sums;
        {
            // Only the venue's lock is held while summing; the cash books' lock is not taken.
            std::lock_guard lock(state->Mutex);
            for (const auto& [id, order] : state->Orders) {
                const QDateTime paid = order.PaidTime();
                // An order counts when committed at this desk with a paid time in [from, to); its
                // payments are added per type, and the map gives the types in ascending id.
                if (!order.Committed || order.Desk() != desk || !paid.isValid() || paid < from || paid >= to)
                    continue;
                for (const auto& [type, cents] : order.Payments)
                    sums[type] += cents;
            }
        }
        QJsonArray payments;
        for (const auto& [type, cents] : sums)
            payments.append(QJsonObject{{"paymentTypeId", type}, {"amount", Money(cents)}, {"extraInfo", ""},
                                        {"externalTypeId", 0}, {"externalRef1", ""}, {"externalRef2", ""}});
        return TFakeAnswer::Json(ToJson({{"orderPayments", payments}}));
    });

    backend.On("POST", "/SaveCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        // Checked in order: desk, account, then a period whose end lies after its start; the first
        // failure answers.
        const int desk = HeaderInt(r, "tilloraId");
        const int account = HeaderInt(r, "accountId");
        if (DemoDeskName(desk).isEmpty())
            return Notice(400, 2, "Deze kassa bestaat niet.");
        if (DemoAccountName(account).isEmpty())
            return Notice(400, 2, "Deze medewerker bestaat niet.");
        const QDateTime from = ParseWindow(r.Header("datumVan"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("datumTot"), QDateTime());
        if (!from.isValid() || !to.isValid() || to <= from)
            return Notice(400, 2, "De periode is niet geldig.");
        std::lock_guard lock(books->Mutex);
        // A positive id must name an existing book, which is then overwritten; zero or no id takes
        // the next number.
        int id = HeaderInt(r, "id");
        if (id > 0 && books->Books.find(id) == books->Books.end())
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        if (id <= 0)
            id = books->NextId++;
        // operator[] creates the entry for a new id; the whole Book is replaced below, so fields
        // not sent are dropped.
        TDemoCashBook& b = books->Books[id];
        b.Id = id;
        b.AccountId = account;
        b.TilloraId = desk;
        QJsonObject book{{"id", id}, {"datumVan", Iso(from)}, {"datumTot", Iso(to)}, {"tilloraName", DemoDeskName(desk)},
                         {"closedForEdit", Lower(r.Header("closed")) == "true"}, {"afdracht", false},
                         {"notities", QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("notities")))}};
        // A count header left out is stored as JSON null; text that is not a number becomes 0.
        for (const char* prefix : {"Begin", "Eind"})
            for (const char* suffix : kCashCountSuffixes) {
                const std::string text = r.Header((std::string("Aantal") + prefix + suffix).c_str());
                const QString key = QString("aantal%1%2").arg(prefix, suffix);
                book.insert(key, text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text).toInt()));
            }
        // Amounts come as decimal text and are stored rounded to cents: "530.5" becomes 53050; a
        // missing header gives 0.
        for (const char* f : {"kasBegin", "kasEind", "kasVerschilBegin", "kasVerschilEind", "kasVerschilSaldo", "kasOmzet",
                              "theoretischeOmzet", "kasBedrag"})
            book.insert(f, Money(qRound64(QString::fromStdString(r.Header(f)).toDouble() * 100)));
        b.Book = book;
        // "payments" is a form field of the body.
        b.PaymentTypes = {};
        for (const QString& pair : QString::fromStdString(r.Body).split('&')) {
            if (!pair.startsWith("payments="))
                continue;
            // Form encoding: '+' is a space, so it is replaced before percent-decoding the JSON
            // array after the nine characters of "payments=".
            const QByteArray json = QUrl::fromPercentEncoding(pair.mid(9).replace('+', ' ').toUtf8()).toUtf8();
            for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
                const QJsonObject o = v.toObject();
                // The request's capitalised members are stored under the lower-case names
                // "/GetCashbook" answers.
                b.PaymentTypes.append(QJsonObject{{"paymentTypeId", ToInt(Member(o, "PaymentTypeId"))},
                                                  {"amount", Member(o, "Amount")},
                                                  {"theoreticalAmount", Member(o, "TheoreticalAmount")}});
            }
        }
        // The id is returned so the client learns the number of a new book.
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", "Kasboek bewaard."}, {"id", id}}));
    });

    backend.On("POST", "/DeleteCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(books->Mutex);
        // Erasing nothing answers 404; deleted ids are never reused, since NextId only grows.
        if (books->Books.erase(HeaderInt(r, "id")) == 0)
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });
}

} // namespace Demo
