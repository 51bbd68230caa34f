// A visitor's save against the demo venue, read as every request that stores something: only an answer
// that names the visitor stored confirms it, and only that visitor gets the photo. A save whose answer
// was lost is looked up (by the name, e-mail and postcode it carried) before the next goes out, so the
// visitor is stored once; a visitor whose photo did not arrive keeps its id, and the next save edits it
// and sends the photo again.
#include "tests/fakes/UnclearAnswers.h"
#include "tests/visitors/FakeCamera.h"
#include "tests/visitors/VisitorFixture.h"

#include "core/GuardedRequest.h"
#include "core/Messages.h"
#include "ui/TQComponents.h"
#include "visitors/VisitorSave.h"
#include "visitors/uFrameVisitor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

class VisitorSaving : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        TFrameVisitor::CameraStartDelayMs = 20;
        CameraSourceFactory = [this]() -> ICameraSource* {
            camera = new TFakeCamera({{640, 480, 30}});
            return camera;
        };
        frame = new TFrameVisitor(owner.get(), owner.get());
        frame->resize(1200, 760);
        frame->InitMember();
        frame->VisitorUpdated = [this](int id) { updated << id; };
        demoSave = backend.RouteFor("POST", "/UpdateVisitor");
    }
    void TearDown() override
    {
        CameraSourceFactory = nullptr;
        TFrameVisitor::CameraStartDelayMs = 100;
        owner.reset();
        TVisitorFixture::TearDown();
    }

    // A new visitor in the "Passen" form, with a photo taken.
    void NewVisitorWithPhoto(const QString& email = QStringLiteral("pim.post@example.org"))
    {
        dm->TableVisitor->Close();
        frame->Bind();
        frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemPasses);
        ASSERT_TRUE(WaitFor([&] { return camera && camera->IsActive(); }, 2000));
        frame->tbFirstname->setText("Pim");
        frame->tbLastname->setText("Post");
        frame->tbEmail->setText(email);
        frame->tbZipcode->setText("1234 AB");
        frame->tbHousnr->setText("3");
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        camera->Send(image);
        frame->btnTakePicture->click();
        ASSERT_FALSE(frame->Photo().isNull());
    }
    // "Opslaan", until every request of it is answered.
    void Save()
    {
        frame->btnSave->click();
        ASSERT_TRUE(WaitFor([&] { return !owner->BusyMaskVisible(); }));
        QTest::qWait(30);
    }
    QStringList SavedIds() const
    {
        QStringList ids;
        for (const TFakeRequest& r : Sent("/UpdateVisitor"))
            ids << QString::fromStdString(r.Header("id"));
        return ids;
    }
    QStringList PhotoIds() const
    {
        QStringList ids;
        for (const TFakeRequest& r : Sent("/SetVisitorImage"))
            ids << QString::fromStdString(r.Header("visitorId"));
        return ids;
    }
    QString Bar() const { return frame->rectValidationError->isHidden() ? QString() : frame->lblValidationError->text(); }

    TFrameVisitor* frame = nullptr;   // owned by the owner form
    TFakeCamera* camera = nullptr;    // owned by the frame
    TFakeHandler demoSave;
    QList<int> updated;
};

} // namespace

TEST(VisitorSave, TheVisitorStoredByALostSaveIsTheOneWithTheNameEmailAndPostcodeSent)
{
    const VisitorSave::TSent sent{0, " Pim ", "", "Post", "Pim.Post@example.org", "1234 ab"};
    const auto visitors = QJsonDocument::fromJson(R"([
        {"id":0},
        {"Id":1001,"Firstname":"Anna","Infix":"de","Lastname":"Vries","Email":"pim.post@example.org","Zipcode":"1234AB"},
        {"Id":2001,"Firstname":"pim","Infix":null,"Lastname":"POST","Email":"pim.post@example.org","Zipcode":"1234AB"},
        {"Id":"2003","Firstname":"Pim","Infix":"","Lastname":"Post","Email":"pim.post@example.org","Zipcode":"1234 AB"},
        {"Id":2004,"Firstname":"Pim","Infix":"","Lastname":"Post","Email":"pim.post@example.org","Zipcode":"9999 ZZ"}
    ])").array();
    EXPECT_EQ(VisitorSave::StoredVisitor(sent, visitors), 2003);
    // Never one that matched before the save went out.
    EXPECT_EQ(VisitorSave::MatchingVisitors(sent, visitors), (QList<int>{2001, 2003}));
    EXPECT_EQ(VisitorSave::StoredVisitor(sent, visitors, {2003}), 2001);
    EXPECT_EQ(VisitorSave::StoredVisitor(sent, visitors, {2001, 2003}), 0);
    EXPECT_EQ(VisitorSave::StoredVisitor(sent, QJsonDocument::fromJson(R"([{"id":0}])").array()), 0);
    EXPECT_EQ(VisitorSave::SearchText(sent), "Pim.Post@example.org");
    // By name alone a namesake saved before is found as well: no visitor is taken for the one stored.
    const VisitorSave::TSent nameOnly{0, "Jan", "", "Jansen", " ", ""};
    EXPECT_EQ(VisitorSave::StoredVisitor(nameOnly, QJsonDocument::fromJson(R"([
        {"Id":812,"Firstname":"Jan","Infix":"","Lastname":"Jansen","Email":"","Zipcode":""}])").array()), 0);
    EXPECT_EQ(VisitorSave::SearchText({0, "", "", "", "", "1234 AB"}), "1234 AB");
}

// Each answer a save may get: only one that names the visitor stores it, loads it and sends it the
// photo; an answer that names none (`{}`, visitor 0, a page of a gateway) leaves the save in doubt, and
// a refusal in any spelling, also at 200, stores nothing.
TEST_F(VisitorSaving, OnlyAnAnswerThatNamesTheVisitorSavesItAndGetsThePhoto)
{
    std::vector<TExchangeAnswerCase> cases =
        MoneyAnswerCases(BackendRefusal(), TFakeAnswer::Json(R"({"visitorId":2101,"hasError":"False"})"));
    cases.push_back({"visitor 0", TFakeAnswer::Json(R"({"visitorId":0,"hasError":"False"})"), TAnswerMeaning::Unknown});
    cases.push_back({"visitor as no number", TFakeAnswer::Json(R"({"visitorId":"twee"})"), TAnswerMeaning::Unknown});
    cases.push_back({"visitor named with an error flag", TFakeAnswer::Json(R"({"visitorId":2101,"hasError":"1"})"),
                     TAnswerMeaning::Refused});
    for (const TExchangeAnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("POST", "/UpdateVisitor", c.Answer);
        NewVisitorWithPhoto();
        updated.clear();
        backend.ClearRequests();
        Save();
        EXPECT_EQ(SavedIds(), QStringList{""});
        const bool saved = c.Meaning == TAnswerMeaning::Confirmed;
        EXPECT_EQ(PhotoIds(), saved ? QStringList{"2101"} : QStringList{});
        EXPECT_EQ(updated, saved ? QList<int>{2101} : QList<int>{});
        EXPECT_EQ(frame->SavedVisitorId(), saved ? 2101 : 0);
        EXPECT_EQ(frame->SaveInDoubt(), c.Meaning == TAnswerMeaning::Unknown);
        if (c.Meaning == TAnswerMeaning::Unknown)
            EXPECT_EQ(Bar(), TFrameVisitor::kSaveNotConfirmedMessage);
    }
}

// A new visitor's save goes out and its answer is lost. The next "Opslaan" looks the visitor up first:
// found, it is the one stored and this save edits it; not found, the save goes out once. Either way
// the back end holds one visitor, and the photo goes to that one.
TEST_F(VisitorSaving, ASaveWhoseAnswerWasLostStoresTheVisitorOnce)
{
    struct TCase
    {
        const char* Name;
        bool Stored;           // the lost save was carried out
        TFakeAnswer Answer;    // what came back of it
    };
    const TCase cases[] = {
        {"stored, answer dropped", true, TFakeAnswer::Dropped()},
        {"stored, answered {}", true, TFakeAnswer::Json("{}")},
        {"stored, answered 504", true, TFakeAnswer::Text("", 504)},
        {"not stored, answer dropped", false, TFakeAnswer::Dropped()},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An address of its own per case: the visitors earlier cases stored are other people.
        const QString email = QStringLiteral("pim%1@example.org").arg(++n);
        auto saves = std::make_shared<std::atomic<int>>(0);
        backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
            if (++*saves > 1)
                return save(r);
            if (c.Stored)
                save(r);
            return c.Answer;
        });
        NewVisitorWithPhoto(email);
        updated.clear();
        backend.ClearRequests();
        const auto told = Collect<TNotificationItem>();
        Save();
        ASSERT_TRUE(frame->SaveInDoubt());
        EXPECT_TRUE(PhotoIds().isEmpty());
        EXPECT_TRUE(updated.isEmpty());
        const int stored = frame->SavedVisitorId();
        EXPECT_EQ(stored, 0);

        Save();
        EXPECT_FALSE(frame->SaveInDoubt());
        // The visitors matching before the first save, the look-up, and, for a save that goes out again,
        // the visitors matching before it: all by what the save carried.
        const auto searched = Sent("/GetVisitorsAndOpenOrders");
        ASSERT_EQ(searched.size(), c.Stored ? 2u : 3u);
        for (const TFakeRequest& r : searched)
            EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("searchstring"))), email);
        ASSERT_EQ(updated.size(), 1);
        const QString id = QString::number(updated[0]);
        // One new visitor made: the second save edits the one the first stored.
        EXPECT_EQ(SavedIds(), (c.Stored ? QStringList{"", id} : QStringList{"", ""}));
        EXPECT_EQ(PhotoIds(), QStringList{id});
        // The cashier, told the first save may have stored the visitor, is told when it did not.
        const QString notStored = TGuardedRequest::NotStoredText(QStringLiteral("de nieuwe bezoeker Pim Post")).chopped(1);
        const bool named = std::any_of(told->begin(), told->end(), [&](const TNotificationItem& n) { return n.msg == notStored; });
        EXPECT_EQ(named, !c.Stored);
    }
}

// The look-up that cannot tell (the search fails) sends nothing and keeps the doubt; once it can, the
// visitor found is the one stored.
TEST_F(VisitorSaving, ALookUpThatCannotTellSendsNothing)
{
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
        TFakeAnswer answer = save(r);
        return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
    });
    const TFakeHandler search = backend.RouteFor("GET", "/GetVisitorsAndOpenOrders");
    // The search answers until the first save has gone out, then fails.
    backend.On("GET", "/GetVisitorsAndOpenOrders", [search, saves](const TFakeRequest& r) {
        return *saves == 0 ? search(r) : TFakeAnswer::Text("<html>Bad gateway</html>", 502, "text/html");
    });
    NewVisitorWithPhoto();
    backend.ClearRequests();
    Save();
    Save();
    EXPECT_EQ(SavedIds(), QStringList{""});
    EXPECT_TRUE(frame->SaveInDoubt());
    EXPECT_EQ(Bar(), TGuardedRequest::NotSentText(TNotSent::NotKnown));
    EXPECT_TRUE(PhotoIds().isEmpty());
    EXPECT_TRUE(updated.isEmpty());

    backend.On("GET", "/GetVisitorsAndOpenOrders", search);
    Save();
    ASSERT_EQ(updated.size(), 1);
    const QString id = QString::number(updated[0]);
    EXPECT_EQ(SavedIds(), (QStringList{"", id}));
    EXPECT_EQ(PhotoIds(), QStringList{id});
}

// The save is confirmed but its photo does not arrive: the visitor keeps the id the answer gave, so the
// next save edits it (no second visitor) and sends the photo to it again.
TEST_F(VisitorSaving, APhotoThatDidNotArriveGoesAgainToTheVisitorTheSaveNamed)
{
    const TFakeHandler demoPhoto = backend.RouteFor("POST", "/SetVisitorImage");
    backend.On("POST", "/SetVisitorImage", TFakeAnswer::Json(R"({"notification":2,"message":"Foto niet opgeslagen"})", 500));
    NewVisitorWithPhoto();
    backend.ClearRequests();
    Save();
    ASSERT_EQ(SavedIds(), QStringList{""});
    const int id = frame->SavedVisitorId();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(updated.isEmpty());
    EXPECT_EQ(Bar(), TFrameVisitor::kPhotoNotSavedMessage);
    EXPECT_EQ(frame->lblNumber->text(), QString::number(id));

    backend.On("POST", "/SetVisitorImage", demoPhoto);
    Save();
    EXPECT_EQ(SavedIds(), (QStringList{"", QString::number(id)}));
    EXPECT_EQ(PhotoIds(), (QStringList{QString::number(id), QString::number(id)}));
    EXPECT_EQ(updated, QList<int>{id});
    EXPECT_FALSE(frame->SaveInDoubt());
}

// After a new visitor's save lost its answer (the visitor stored), the visitor tab is shown again ("Nieuwe
// bezoeker") and the cashier types another person over every field: that person is a new visitor. The
// visitor the lost save stored is never edited with the other person's data; it stays as it was.
TEST_F(VisitorSaving, AnotherPersonTypedOverALostSaveIsANewVisitorAndTheStoredOneStaysAsItWas)
{
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
        TFakeAnswer answer = save(r);
        return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
    });
    NewVisitorWithPhoto();
    Save();
    ASSERT_TRUE(frame->SaveInDoubt());

    frame->Bind();
    frame->tbFirstname->setText(QStringLiteral("Sanne"));
    frame->tbLastname->setText(QStringLiteral("Terpstra"));
    frame->tbEmail->setText(QStringLiteral("sanne.terpstra@example.org"));
    frame->tbZipcode->setText(QStringLiteral("9711 AB"));
    frame->tbHousnr->setText(QStringLiteral("12"));
    backend.ClearRequests();
    updated.clear();
    Save();
    ASSERT_EQ(Sent("/UpdateVisitor").size(), 1u);
    const TFakeRequest sent = Sent("/UpdateVisitor")[0];
    EXPECT_EQ(sent.Header("id"), "") << "a new visitor, not an edit of the one the lost save stored";
    EXPECT_EQ(sent.Header("firstname"), "Sanne");
    ASSERT_EQ(updated.size(), 1);
    // The lost save stays in the book under its own person, to be looked up when Pim Post is saved again.
    EXPECT_EQ(dm->Doubts().About({{"visitor", 0}}).size(), 1);
}

// The doubt belongs to the person the lost save stored, not to the form that sent it: another person
// is not held up by it, and the same person entered anew in another form is looked up first and stored
// once (the new save edits the visitor found).
// After a lost save the cashier corrects a typo in the same form (the e-mail): the same person, so the lost
// save is looked up first and the correction edits the visitor it stored, never a second record.
TEST_F(VisitorSaving, ACorrectionAfterALostSaveIsLookedUpFirst)
{
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
        TFakeAnswer answer = save(r);
        return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
    });
    NewVisitorWithPhoto();
    Save();
    ASSERT_TRUE(frame->SaveInDoubt());

    frame->tbEmail->setText(QStringLiteral("pim.post@example.com"));
    backend.ClearRequests();
    updated.clear();
    Save();
    EXPECT_EQ(Sent("/GetVisitorsAndOpenOrders").size(), 1u) << "the lost save is looked up first";
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(SavedIds(), QStringList{QString::number(updated[0])}) << "an edit of the visitor stored, not a new one";
    EXPECT_TRUE(dm->Doubts().About({{"visitor", 0}}).isEmpty());
}

TEST_F(VisitorSaving, ALostSaveOutlivesItsFormAndHoldsUpOnlyThatPerson)
{
    auto saves = std::make_shared<std::atomic<int>>(0);
    backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
        TFakeAnswer answer = save(r);
        return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
    });
    NewVisitorWithPhoto();
    Save();
    ASSERT_TRUE(frame->SaveInDoubt());
    EXPECT_EQ(dm->Doubts().About({{"visitor", 0}}).size(), 1);

    // The form is closed; another one opens.
    delete frame;
    camera = nullptr;
    frame = new TFrameVisitor(owner.get(), owner.get());
    frame->resize(1200, 760);
    frame->InitMember();
    frame->VisitorUpdated = [this](int id) { updated << id; };

    // Another person of the same name: out at once, the lost save not looked up (the one search asks
    // for the visitors matching this person before the save).
    NewVisitorWithPhoto(QStringLiteral("ander@example.org"));
    backend.ClearRequests();
    Save();
    const auto searched = Sent("/GetVisitorsAndOpenOrders");
    ASSERT_EQ(searched.size(), 1u);
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(searched[0].Header("searchstring"))), "ander@example.org");
    EXPECT_EQ(SavedIds(), QStringList{""});
    ASSERT_EQ(updated.size(), 1);

    // The same person again: looked up, found, and this save edits the visitor the lost one stored.
    NewVisitorWithPhoto();
    updated.clear();
    backend.ClearRequests();
    Save();
    EXPECT_EQ(Sent("/GetVisitorsAndOpenOrders").size(), 1u);
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(SavedIds(), QStringList{QString::number(updated[0])});
    EXPECT_TRUE(dm->Doubts().About({{"visitor", 0}}).isEmpty());
}

// Pim Post is a visitor already. The same name, e-mail and postcode entered as a new visitor, its save's
// answer lost: the look-up never takes the visitor that was there before the save. Not stored, the save
// goes out again as a new visitor; stored, the next save edits the visitor it made.
TEST_F(VisitorSaving, ALostSaveNeverTakesAVisitorThatWasThereBefore)
{
    NewVisitorWithPhoto();
    Save();
    ASSERT_EQ(updated.size(), 1);
    QList<int> there{updated[0]};
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored, answer lost" : "lost before it was stored");
        auto saves = std::make_shared<std::atomic<int>>(0);
        backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
            if (++*saves > 1)
                return save(r);
            if (stored)
                save(r);
            return TFakeAnswer::Dropped();
        });
        NewVisitorWithPhoto();
        updated.clear();
        backend.ClearRequests();
        Save();
        ASSERT_TRUE(frame->SaveInDoubt());
        const QList<TDoubt> doubts = dm->Doubts().About({{"visitor", 0}});
        ASSERT_EQ(doubts.size(), 1);
        EXPECT_EQ(VisitorSave::BeforeOf(doubts[0].Before), std::optional<QList<int>>(there));

        Save();
        EXPECT_FALSE(frame->SaveInDoubt());
        ASSERT_EQ(updated.size(), 1);
        const int id = updated[0];
        EXPECT_FALSE(there.contains(id)) << "a visitor that was there before taken for the new one";
        EXPECT_EQ(SavedIds(), (stored ? QStringList{"", QString::number(id)} : QStringList{"", ""}));
        EXPECT_EQ(PhotoIds(), QStringList{QString::number(id)});
        there << id;
    }
}

// A lost save kept by an earlier version, without the list of visitors that matched before it: its look-up
// takes the newest visitor that matches (the rule it was written under), so the doubt settles and the next
// save edits that visitor; one whose list cannot be read says so and sends nothing.
TEST_F(VisitorSaving, ALostSaveKeptWithoutAListIsReadByTheRuleItWasWrittenUnder)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a list that cannot be read" : "kept without a list");
        auto saves = std::make_shared<std::atomic<int>>(0);
        backend.On("POST", "/UpdateVisitor", [=, save = demoSave](const TFakeRequest& r) {
            TFakeAnswer answer = save(r);
            return ++*saves == 1 ? TFakeAnswer::Dropped() : answer;
        });
        NewVisitorWithPhoto();
        updated.clear();
        Save();
        ASSERT_TRUE(frame->SaveInDoubt());
        const QList<TDoubt> doubts = dm->Doubts().About({{"visitor", 0}});
        ASSERT_EQ(doubts.size(), 1);
        TDoubt earlier = doubts[0];
        dm->Doubts().Settle(earlier.Id);
        earlier.Id.clear();
        earlier.Before = damaged ? QJsonObject{{"visitors", "onleesbaar"}} : QJsonObject{};
        dm->Doubts().Keep(earlier);

        backend.ClearRequests();
        Save();
        if (damaged) {
            EXPECT_TRUE(Sent("/UpdateVisitor").empty());
            EXPECT_TRUE(Bar().contains(QStringLiteral("Zoek de bezoeker op en controleer het"))) << Bar().toStdString();
            dm->Doubts().Settle(dm->Doubts().About({{"visitor", 0}}).value(0).Id);
            continue;
        }
        ASSERT_EQ(Sent("/UpdateVisitor").size(), 1u);
        EXPECT_TRUE(dm->Doubts().About({{"visitor", 0}}).isEmpty()) << "settled";
        ASSERT_EQ(updated.size(), 1);
        EXPECT_EQ(SavedIds(), QStringList{QString::number(updated[0])}) << "the stored visitor edited, no second one made";
    }
}

// A new visitor whose look-up could find it (e-mail or postcode) goes out only once the visitors that
// match it already are known: a search that fails sends nothing and says so. One with neither asks no
// search at all.
TEST_F(VisitorSaving, ANewVisitorGoesOutOnlyOnceTheVisitorsAlreadyThereAreKnown)
{
    const TFakeHandler search = backend.RouteFor("GET", "/GetVisitorsAndOpenOrders");
    backend.On("GET", "/GetVisitorsAndOpenOrders", TFakeAnswer::Text("<html>Bad gateway</html>", 502, "text/html"));
    NewVisitorWithPhoto();
    backend.ClearRequests();
    Save();
    EXPECT_EQ(Sent("/GetVisitorsAndOpenOrders").size(), 1u);
    EXPECT_TRUE(Sent("/UpdateVisitor").empty());
    EXPECT_EQ(Bar(), TFrameVisitor::kMatchesNotKnownMessage);
    EXPECT_FALSE(frame->SaveInDoubt());
    EXPECT_TRUE(updated.isEmpty());

    backend.On("GET", "/GetVisitorsAndOpenOrders", search);
    Save();
    EXPECT_EQ(SavedIds(), QStringList{""});
    ASSERT_EQ(updated.size(), 1);

    // Neither e-mail nor postcode: nothing a look-up could take for it, so nothing to list first.
    dm->TableVisitor->Close();
    frame->Bind();
    frame->TabControlVisitor->setCurrentIndex(TFrameVisitor::TabItemNormal);
    frame->tbFirstname->setText("Pim");
    frame->tbLastname->setText("Post");
    updated.clear();
    backend.ClearRequests();
    Save();
    EXPECT_TRUE(Sent("/GetVisitorsAndOpenOrders").empty());
    EXPECT_EQ(SavedIds(), QStringList{""}) << Bar().toStdString();
    EXPECT_EQ(updated.size(), 1);
}
