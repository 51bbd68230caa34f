// The book of doubts: a send whose answer was lost is kept under its request and subject, outlives the
// guard that sent it and a restart, and is looked up once before anything else goes out about that
// subject; other subjects are never held up by it.
#include "core/DoubtBook.h"
#include "core/GuardedRequest.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString kRequest = QStringLiteral("SaveThing");

TDoubtSubject Order(int Id)
{
    return TDoubtSubject::Of({{"order", Id}}, QStringLiteral("noord"));
}

class DoubtBook : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(fBackend.Start());
        ASSERT_TRUE(fDir.isValid());
        fClient.BaseURL = fBackend.BaseUrl() + "/api";
        fTable.RestRequest()->SetClient(&fClient);
        fTable.RestRequest()->Resource = kRequest;
        fTable.RestRequest()->Method = TRESTRequestMethod::rmPOST;
        fTable.SetExchangeWords({[](const QJsonObject& a) { return a.value(QStringLiteral("id")).toInt() > 0; }, {}});
        fBook = NewBook();
    }

    QString FileName() const { return fDir.filePath(QStringLiteral("RequestsInDoubt.json")); }

    // A book as the program finds it at start: read from the file, its request declared with a look-up
    // that answers fFind and notes the doubt it was run for.
    std::unique_ptr<TDoubtBook> NewBook()
    {
        auto book = std::make_unique<TDoubtBook>(FileName());
        book->Declare({kRequest, QStringLiteral("id named"), [this](const TDoubt& d, auto found) {
                           LookedUp << d;
                           found(fFind);
                       }});
        return book;
    }

    struct TResult
    {
        std::optional<TServerResult> Answer;
        std::optional<TNotSent> NotSent;
        TLookUpFind Find;
        bool Ended() const { return Answer || NotSent; }
    };

    TResult Send(TGuardedRequest& guard, const TDoubtSubject& subject, const QJsonObject& carried,
                 const QJsonObject& before = {})
    {
        TResult r;
        guard.Send({subject, carried, before}, [&](const TServerResult& a) { r.Answer = a; },
                   [&](TNotSent why, const TLookUpFind& find) {
                       r.NotSent = why;
                       r.Find = find;
                   });
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.Ended(); }, 10000));
        return r;
    }

    // One send whose answer is dropped, from a guard that is gone afterwards (a dialog closed).
    void LoseOne(const TDoubtSubject& subject, const QJsonObject& carried, const QJsonObject& before = {})
    {
        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Dropped());
        TGuardedRequest guard(&fTable, kRequest, fBook.get());
        const TResult r = Send(guard, subject, carried, before);
        ASSERT_TRUE(r.Answer.has_value());
        ASSERT_TRUE(guard.InDoubt(subject));
        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
        fBackend.ClearRequests();
    }

    TFakeBackend fBackend;
    TRESTClient fClient;
    TZKRestFDMemTable fTable;
    QTemporaryDir fDir;
    std::unique_ptr<TDoubtBook> fBook;
    TLookUpFind fFind;
    QList<TDoubt> LookedUp;
};

} // namespace

TEST_F(DoubtBook, ALostSendOutlivesARestartAndIsLookedUpOnceBeforeTheNextSendAboutItsSubject)
{
    const QJsonObject counts{{"cash", "120.00"}, {"pin", 30}};
    struct Case
    {
        const char* name;
        TLookUpFound found;
        QJsonObject next;                     // what the next send carries
        std::optional<TNotSent> notSent;      // empty: it goes out
    };
    const Case cases[] = {
        {"found done, the same sent again", TLookUpFound::Done, counts, TNotSent::FoundDone},
        {"found done, other counts", TLookUpFound::Done, {{"cash", "95.00"}, {"pin", 30}}, TNotSent::FoundOther},
        {"found not done", TLookUpFound::NotDone, counts, std::nullopt},
        {"not known", TLookUpFound::NotKnown, counts, TNotSent::NotKnown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FileName());
        fBook = NewBook();
        LookedUp.clear();
        LoseOne(Order(5123), counts, {{"books", QJsonArray{499}}});

        // The program starts again: the book is read from its file, the look-up comes from the declaration.
        fBook = NewBook();
        ASSERT_TRUE(fBook->InDoubt(kRequest, Order(5123)));
        fFind = TLookUpFind{c.found, {{"id", 500}}, QStringLiteral("kasboek 500"), {}};
        TGuardedRequest guard(&fTable, kRequest, fBook.get());
        const TResult r = Send(guard, Order(5123), c.next);

        ASSERT_EQ(LookedUp.size(), 1);
        EXPECT_EQ(LookedUp[0].Carried, counts);
        EXPECT_EQ(LookedUp[0].Before, QJsonObject({{"books", QJsonArray{499}}}));
        EXPECT_EQ(LookedUp[0].Subject, Order(5123));
        EXPECT_EQ(r.NotSent, c.notSent);
        EXPECT_EQ(fBackend.RequestCount(), c.notSent ? 0u : 1u);
        if (c.notSent == TNotSent::FoundOther)
            EXPECT_EQ(r.Find.Named, QStringLiteral("kasboek 500"));
        // Only a look-up that could tell settles the doubt, and the file says so after another restart.
        EXPECT_EQ(NewBook()->InDoubt(kRequest, Order(5123)), c.found == TLookUpFound::NotKnown);
    }
}

TEST_F(DoubtBook, ASendIsKeptBeforeItGoesOutAndOnlyAConfirmingOrRefusingAnswerSettlesIt)
{
    using namespace std::chrono_literals;
    TFakeAnswer never = TFakeAnswer::Json(R"({"id":7})");
    never.Delay = 60s;   // the program is killed before this answer comes
    struct Case
    {
        const char* name;
        TFakeAnswer answer;
        bool answered;   // false: read again while the answer is still on its way
        bool kept;
    };
    const Case cases[] = {
        {"confirmed", TFakeAnswer::Json(R"({"id":7})"), true, false},
        {"refused", TFakeAnswer::Json(R"({"hasError":true,"message":"Kassa gesloten"})"), true, false},
        {"lost", TFakeAnswer::Dropped(), true, true},
        // Last: its exchange holds the queue until the test ends.
        {"no answer yet, the program killed", never, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FileName());
        fBook = NewBook();
        LookedUp.clear();
        fBackend.ClearRequests();
        fBackend.On("POST", "/api/SaveThing", c.answer);
        TGuardedRequest guard(&fTable, kRequest, fBook.get());
        TResult r;
        guard.Send({Order(5123), {{"cash", "120.00"}}, {}}, [&](const TServerResult& a) { r.Answer = a; },
                   [&](TNotSent why, const TLookUpFind&) { r.NotSent = why; });
        if (c.answered) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return r.Ended(); }, 10000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return fBackend.RequestCount() == 1; }, 10000));
            // While it is on its way this run neither sends it again nor looks it up beside it.
            const TResult again = Send(guard, Order(5123), {{"cash", "120.00"}});
            EXPECT_EQ(again.NotSent, TNotSent::Busy);
            std::optional<TLookUpFind> find;
            fBook->LookUp(fBook->Find(kRequest, Order(5123))->Id, [&](const TLookUpFind& f) { find = f; });
            ASSERT_TRUE(find.has_value());
            EXPECT_EQ(find->Found, TLookUpFound::NotKnown);
            EXPECT_TRUE(LookedUp.isEmpty());
        }

        // The book as the next start finds it.
        std::unique_ptr<TDoubtBook> restarted = NewBook();
        const std::optional<TDoubt> doubt = restarted->Find(kRequest, Order(5123));
        ASSERT_EQ(doubt.has_value(), c.kept);
        ASSERT_EQ(fBook->InDoubt(kRequest, Order(5123)), c.kept);
        if (!c.kept)
            continue;
        if (!c.answered) {
            // This run's send is on its way; the file says so (as an earlier version reads it too).
            EXPECT_TRUE(fBook->OnItsWay(doubt->Id));
            QFile file(FileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("requestsInDoubt").toArray();
            ASSERT_EQ(entries.size(), 1);
            EXPECT_EQ(entries[0].toObject().value("underWay"), QJsonValue(true));
        }
        // The next start finds a plain doubt to look up: no answer will come to a run that has stopped.
        EXPECT_FALSE(doubt->UnderWay);
        EXPECT_FALSE(restarted->OnItsWay(doubt->Id));
        EXPECT_EQ(doubt->Carried, QJsonObject({{"cash", "120.00"}}));
        EXPECT_TRUE(restarted->Problems().isEmpty());

        // The next send after the restart looks it up first, whether it was under way or lost.
        fFind = TLookUpFind{TLookUpFound::Done, {{"id", 7}}, QStringLiteral("kasboek 7"), {}};
        fBackend.ClearRequests();
        TGuardedRequest next(&fTable, kRequest, restarted.get());
        const TResult r2 = Send(next, Order(5123), {{"cash", "120.00"}});
        EXPECT_EQ(r2.NotSent, TNotSent::FoundDone);
        EXPECT_EQ(LookedUp.size(), 1);
        EXPECT_EQ(fBackend.RequestCount(), 0u);
        EXPECT_FALSE(NewBook()->InDoubt(kRequest, Order(5123)));
    }
}

TEST_F(DoubtBook, ADoubtIsSettledOnlyByItsOwnSubjectAndNeverHoldsUpAnother)
{
    LoseOne(Order(5123), {{"serial", 4}});
    fFind = TLookUpFind{TLookUpFound::NotKnown, {}, {}, QStringLiteral("niet bekend")};
    TGuardedRequest guard(&fTable, kRequest, fBook.get());

    // Another order, and the same order of another member: no look-up, out at once, and 5123 stays in doubt.
    for (const TDoubtSubject& other : {Order(6000), TDoubtSubject::Of({{"order", 5123}}, QStringLiteral("zuid"))}) {
        const TResult r = Send(guard, other, {{"serial", 4}});
        EXPECT_TRUE(r.Answer.has_value());
        EXPECT_TRUE(LookedUp.isEmpty());
    }
    EXPECT_EQ(fBackend.RequestCount(), 2u);
    EXPECT_TRUE(fBook->InDoubt(kRequest, Order(5123)));

    // 5123 itself: its look-up cannot tell, so nothing goes out; pressed again, it is looked up again
    // (once per press), never settled by the other orders' answers.
    for (int press = 1; press <= 2; ++press) {
        const TResult r = Send(guard, Order(5123), {{"serial", 4}});
        EXPECT_EQ(r.NotSent, TNotSent::NotKnown);
        EXPECT_EQ(LookedUp.size(), press);
    }
    EXPECT_EQ(fBackend.RequestCount(), 2u);
    EXPECT_EQ(fBook->About({{"order", 5123}}).size(), 1);
    EXPECT_TRUE(fBook->About({{"order", 6000}}).isEmpty());
}

TEST_F(DoubtBook, TheMemberIsTakenFromTheSessionWhenTheRoadLeavesItOut)
{
    fClient.SetDefaultHeader(QStringLiteral("m"), QStringLiteral("Noord "));
    LoseOne(TDoubtSubject::Of({{"order", 5001}}), {});
    EXPECT_TRUE(fBook->InDoubt(kRequest, TDoubtSubject::Of({{"order", 5001}}, QStringLiteral("Noord"))));
    EXPECT_FALSE(fBook->InDoubt(kRequest, TDoubtSubject::Of({{"order", 5001}}, QStringLiteral("Zuid"))));
}

TEST_F(DoubtBook, ADamagedFileOrEntryIsReportedAndKeptAndNeverStopsTheBook)
{
    const QJsonObject good{{"id", "a"},          {"request", kRequest},         {"member", "noord"},
                           {"subject", QJsonObject{{"order", 5123}}},         {"carried", QJsonObject{}},
                           {"before", QJsonObject{}},                        {"sentAt", "2026-12-17T01:00:00.000Z"}};
    const QJsonValue damaged = QJsonObject{{"id", "b"}, {"request", 12}};
    struct Case
    {
        const char* name;
        QByteArray file;
        int doubts;
        bool setAside;
    };
    const Case cases[] = {
        {"not JSON at all", "{\"requestsInDoubt\":[{\"id\":", 0, true},
        {"no list", R"({"other":1})", 0, true},
        {"one entry damaged", QJsonDocument(QJsonObject{{"requestsInDoubt", QJsonArray{damaged, good, 7}}}).toJson(), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(fDir.path()).entryList(QDir::Files))
            QFile::remove(fDir.filePath(f));
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();

        fBook = NewBook();
        EXPECT_EQ(fBook->Doubts().size(), c.doubts);
        EXPECT_FALSE(fBook->Problems().isEmpty());
        EXPECT_EQ(QDir(fDir.path()).entryList({QStringLiteral("*.onleesbaar-*")}, QDir::Files).size(), c.setAside ? 1 : 0);

        // The book works on: a new doubt is kept, and what could not be read stays in the file as it was.
        LoseOne(Order(6000), {});
        const std::unique_ptr<TDoubtBook> again = NewBook();
        EXPECT_TRUE(again->InDoubt(kRequest, Order(6000)));
        EXPECT_EQ(again->Doubts().size(), c.doubts + 1);
        if (!c.setAside) {
            EXPECT_EQ(again->Problems().size(), 2);
            QFile written(FileName());
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QJsonArray entries = QJsonDocument::fromJson(written.readAll()).object().value("requestsInDoubt").toArray();
            EXPECT_TRUE(entries.contains(damaged));
            EXPECT_TRUE(entries.contains(QJsonValue(7)));
        }
    }
}

TEST_F(DoubtBook, AnUndeclaredRequestsDoubtIsKeptAndEndsInAMessageNotASend)
{
    LoseOne(Order(5123), {});
    // Read by a program that does not know the request (an older one, or a road taken out).
    TDoubtBook stranger(FileName());
    ASSERT_TRUE(stranger.InDoubt(kRequest, Order(5123)));
    TGuardedRequest guard(&fTable, kRequest, &stranger);
    const TResult r = Send(guard, Order(5123), {});
    EXPECT_EQ(r.NotSent, TNotSent::NotKnown);
    EXPECT_FALSE(r.Find.Message.isEmpty());
    EXPECT_EQ(fBackend.RequestCount(), 0u);
    EXPECT_TRUE(stranger.InDoubt(kRequest, Order(5123)));
}

TEST(DoubtBookBefore, TheIdsBeforeASendAreKeptInOrderAndReadBackOnlyWhole)
{
    const QJsonObject kept = TDoubtBook::BeforeIds(QStringLiteral("books"), {499, 41});
    EXPECT_EQ(kept, QJsonObject({{"books", QJsonArray{41, 499}}}));
    EXPECT_EQ(TDoubtBook::BeforeIds(kept, QStringLiteral("books")), QSet<int>({41, 499}));
    EXPECT_EQ(TDoubtBook::BeforeIds(QJsonObject{{"books", QJsonArray{}}}, QStringLiteral("books")), QSet<int>());
    // A list the look-up cannot read leaves it unable to tell which records to pass by.
    for (const QJsonObject& unreadable : {QJsonObject{}, QJsonObject{{"books", "41"}}, QJsonObject{{"books", QJsonArray{41, "x"}}},
                                          QJsonObject{{"books", QJsonArray{4.5}}}, QJsonObject{{"bookings", QJsonArray{41}}}}) {
        SCOPED_TRACE(QJsonDocument(unreadable).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_FALSE(TDoubtBook::BeforeIds(unreadable, QStringLiteral("books")).has_value());
    }
}

// An entry that cannot be read whole but still names its request and subject holds that subject: the next
// send about it goes nowhere until the cashier, having checked, forgets it; the cashier is told, other
// subjects go on, and the entry stays in the file as it was.
TEST_F(DoubtBook, ADamagedEntryWhoseSubjectCanBeReadHoldsItAndIsToldUntilForgotten)
{
    const QJsonObject whole{{"id", "a"},          {"request", kRequest},         {"member", "noord"},
                            {"subject", QJsonObject{{"order", 5123}}},         {"carried", QJsonObject{}},
                            {"before", QJsonObject{}},                        {"sentAt", "2026-12-17T01:00:00.000Z"}};
    struct Case
    {
        const char* name;
        const char* field;
        QJsonValue value;
    };
    const Case cases[] = {
        {"before of the wrong kind", "before", QJsonArray{41, 499}},
        {"carried of the wrong kind", "carried", QStringLiteral("7")},
        {"no time of sending", "sentAt", 12},
        {"no id", "id", QJsonValue::Undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject entry = whole;
        if (c.value.isUndefined())
            entry.remove(QLatin1String(c.field));
        else
            entry.insert(QLatin1String(c.field), c.value);
        QFile file(FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"requestsInDoubt", QJsonArray{entry}}}).toJson());
        file.close();

        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
        fBackend.ClearRequests();
        fBook = NewBook();
        LookedUp.clear();
        ASSERT_TRUE(fBook->InDoubt(kRequest, Order(5123)));
        ASSERT_EQ(fBook->Notices().size(), 1);
        EXPECT_TRUE(fBook->Notices().at(0).contains(QStringLiteral("bestelling 5123"))) << fBook->Notices().at(0).toStdString();
        EXPECT_TRUE(fBook->Notices().at(0).contains(QStringLiteral("Onzekere verzoeken")));

        TGuardedRequest guard(&fTable, kRequest, fBook.get());
        fFind = TLookUpFind{TLookUpFound::NotDone, {}, {}, {}};
        const TResult held = Send(guard, Order(5123), {});
        EXPECT_EQ(held.NotSent, TNotSent::NotKnown);
        EXPECT_FALSE(held.Find.Message.isEmpty());
        EXPECT_TRUE(LookedUp.isEmpty()) << "what is left of it is not looked up";
        EXPECT_EQ(fBackend.RequestCount(), 0u) << "nothing goes about a subject held";
        EXPECT_TRUE(Send(guard, Order(6000), {}).Answer.has_value()) << "another subject goes on";

        // Kept in the file as it was read.
        QFile written(FileName());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QJsonDocument::fromJson(written.readAll()).object().value("requestsInDoubt").toArray().contains(entry));
        written.close();

        const std::optional<TDoubt> doubt = fBook->Find(kRequest, Order(5123));
        ASSERT_TRUE(doubt.has_value());
        EXPECT_FALSE(doubt->LastLookUp.isEmpty()) << "the list shows what the look-up said";
        ASSERT_TRUE(fBook->Forget(doubt->Id));
        EXPECT_TRUE(fBook->Notices().isEmpty());
        fBackend.ClearRequests();
        EXPECT_TRUE(Send(guard, Order(5123), {}).Answer.has_value()) << "forgotten, the next send goes";
        EXPECT_FALSE(NewBook()->InDoubt(kRequest, Order(5123)));
        QFile::remove(FileName());
    }
}

// A file cut short (a disk full, a stop while writing) is set aside, and the entries that can still be read
// from it are kept and held as any other; the cashier is told.
TEST_F(DoubtBook, AFileCutShortIsSetAsideAndItsWholeEntriesAreKept)
{
    const auto entry = [](const char* id, int order) {
        return QJsonObject{{"id", id},          {"request", kRequest},          {"member", "noord"},
                           {"subject", QJsonObject{{"order", order}}},        {"carried", QJsonObject{}},
                           {"before", QJsonObject{}},                         {"sentAt", "2026-12-17T01:00:00.000Z"}};
    };
    const QByteArray whole =
        QJsonDocument(QJsonObject{{"requestsInDoubt", QJsonArray{entry("a", 5123), entry("b", 5124)}}}).toJson();
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(whole.left(whole.lastIndexOf("5124") + 2));
    file.close();

    fBook = NewBook();
    EXPECT_TRUE(fBook->InDoubt(kRequest, Order(5123)));
    EXPECT_EQ(fBook->Doubts().size(), 1);
    EXPECT_EQ(QDir(fDir.path()).entryList({QStringLiteral("*.onleesbaar-*")}, QDir::Files).size(), 1);
    ASSERT_EQ(fBook->Notices().size(), 1);
    EXPECT_TRUE(fBook->Notices().at(0).contains(QStringLiteral("Controleer op de server")));
    EXPECT_TRUE(NewBook()->InDoubt(kRequest, Order(5123))) << "kept in a file of its own again";
}

// A doubt of a request this program does not know is told at log-in, and so is nothing else.
TEST_F(DoubtBook, ADoubtOfARequestThisProgramDoesNotKnowIsTold)
{
    EXPECT_TRUE(fBook->Notices().isEmpty());
    TDoubt kept;
    kept.Request = QStringLiteral("SaveSomethingRetired");
    kept.Subject = Order(5123);
    fBook->Keep(kept);
    TDoubt known;
    known.Request = QStringLiteral("SaveCashbook");   // declared only when its window's module is made
    known.Subject = Order(5124);
    fBook->Keep(known);
    ASSERT_EQ(fBook->Notices().size(), 1);
    EXPECT_TRUE(fBook->Notices().at(0).contains(QStringLiteral("SaveSomethingRetired")));
}

// Written first or not at all: a send whose doubt the book cannot write to its file does not go out, and
// the cashier is told which file could not be written.
TEST_F(DoubtBook, ASendWhoseDoubtCannotBeWrittenDoesNotGoOut)
{
    struct Case
    {
        const char* name;
        QString fileName;
        std::function<void(const QString&)> block;
    };
    const QString blocker = fDir.filePath(QStringLiteral("gewoon-bestand"));
    const Case cases[] = {
        {"a folder stands where the file goes", fDir.filePath(QStringLiteral("map/RequestsInDoubt.json")),
         [](const QString& file) { QDir().mkpath(file); }},
        {"the settings folder is a plain file", blocker + QStringLiteral("/RequestsInDoubt.json"),
         [&blocker](const QString&) {
             QFile f(blocker);
             f.open(QIODevice::WriteOnly);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDoubtBook book(c.fileName);
        c.block(c.fileName);
        book.Declare({kRequest, QStringLiteral("id named"), [](const TDoubt&, auto found) { found({}); }});
        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
        fBackend.ClearRequests();
        TGuardedRequest guard(&fTable, kRequest, &book);
        const TResult r = Send(guard, Order(5123), {{"cash", "120.00"}});

        EXPECT_EQ(r.NotSent, TNotSent::NotWritten);
        QTest::qWait(100);
        EXPECT_EQ(fBackend.RequestCount(), 0u) << "a send the book does not hold went out";
        EXPECT_TRUE(book.Doubts().isEmpty());
        EXPECT_FALSE(guard.Busy());
        const QString told = TGuardedRequest::NotSentText(*r.NotSent, r.Find);
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(c.fileName))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("niet verstuurd"))) << told.toStdString();
    }
}
