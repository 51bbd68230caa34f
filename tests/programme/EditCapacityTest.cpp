// The capacity editor: totals, drop-downs over the loaded show, the navigator and saving, against the
// fake back end.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "programme/uCapacitySchema.h"
#include "programme/uFormEditCapacity.h"
#include "tests/core/SessionFixture.h"
#include "tests/fakes/UnclearAnswers.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

int DemoSeatedShowToday()
{
    return static_cast<int>(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
}

class EditCapacityTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        ASSERT_EQ(LoginMember(), std::optional<bool>(true));
        ASSERT_TRUE(dm->TableTilloras->Locate("name", "Kassa Hal"));
        const auto user = LoginUser();
        ASSERT_TRUE(user.has_value() && user->first);
        const auto preload = RunPreLoad();
        ASSERT_TRUE(preload.has_value() && !preload->HasError());
        // The program declares the save's look-up at start, beside the data module; here the editor is
        // made without the program around it.
        DeclareCapacitySave(dm->Doubts(), dm->RESTClientMain);
        show = DemoSeatedShowToday();
        uCommon::CurrentShowId = show;
        std::optional<TServerResult> result;
        dm->ShowLoadStatus(show, true, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        host = std::make_unique<TFormBase>();
        host->resize(900, 800);
        host->show();
        QTest::qWaitForWindowExposed(host.get());
        reloads = TMsg::Subscribe<TReloadShowStatus>([this](TReloadShowStatus) { ++reloadCount; });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TReloadShowStatus>(reloads);
        host.reset();
        uCommon::CurrentShowId = 0;
        TSessionFixture::TearDown();
    }
    void UseFixedSchema()
    {
        backend.On("GET", "/GetCapacities", TFakeAnswer::Json(R"({"capacities":[
            {"id":11,"rankId":1,"capacityGroupId":2,"count":10,"countInternet":4},
            {"id":12,"rankId":2,"capacityGroupId":3,"count":5,"countInternet":0}]})"));
    }
    TfrmEditCapacity* Open()
    {
        auto* dialog = TFormBase::ChildForm<TfrmEditCapacity>(host.get());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->LoadDataBusy() && !dialog->vCapIsLoading; }, 15000));
        QTest::qWait(20);
        return dialog;
    }
    int Saves() const
    {
        int n = 0;
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == "/SetCapacities";
        return n;
    }
    // The demo's schema of the show as the back end holds it now.
    QJsonArray DemoSchema()
    {
        const TFakeAnswer answer = backend.RouteFor("GET", "/GetCapacities")(Get("/GetCapacities"));
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object().value("capacities").toArray();
    }
    TFakeRequest Get(const std::string& path) const
    {
        TFakeRequest r = backend.LastRequest();
        r.Method = "GET";
        r.Path = path;
        r.Body.clear();
        return r;
    }
    // A row added in the editor with the first row's rank and group and `count` places.
    void AddRow(TfrmEditCapacity* dialog, int count)
    {
        const TRecordView first = dialog->TableGetCapacities->Record(0);
        dialog->btnInsertClick();
        const int row = dialog->wwGridCapacities->rowCount() - 1;
        QComboBox* rank = dialog->RankEditor(row);
        rank->setCurrentIndex(rank->findData(first.AsInteger("rankId")));
        emit rank->activated(rank->currentIndex());
        QComboBox* group = dialog->CapGroupEditor(row);
        group->setCurrentIndex(group->findData(first.AsInteger("capacityGroupId")));
        emit group->activated(group->currentIndex());
        dialog->CountEditor(row, false)->setValue(count);
        dialog->btnPostClick();
    }
    bool Closed() const { return host->findChildren<TfrmEditCapacity*>().isEmpty(); }
    std::unique_ptr<TFormBase> host;
    int show = 0;
    int reloads = 0;
    int reloadCount = 0;
};

TEST_F(EditCapacityTest, TotalsFollowTheRowsAndTheDropDownsOfferTheShowsRanksAndGroups)
{
    UseFixedSchema();
    TfrmEditCapacity* dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Capaciteiten wijzigen");
    EXPECT_EQ(backend.LastRequest().Header("showId"), std::to_string(show));
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), 2);
    EXPECT_FALSE(dialog->wwGridCapacities->isHidden());
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << dialog->wwGridCapacities->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, QStringList({"Rang", "Capaciteitsgroep", "Aantal", "Aantal Internet"}));
    EXPECT_EQ(dialog->lblTotalCount->text(), "Totaal: 15");
    EXPECT_EQ(dialog->lblTotalCountInternet->text(), "Totaal: 4");

    // Only the loaded show's ranks and the groups its capacities use.
    QStringList ranks, groups, expectedRanks, expectedGroups;
    QComboBox* rank = dialog->RankEditor(0);
    for (int i = 0; i < rank->count(); ++i)
        ranks << rank->itemText(i);
    for (int i = 0; i < dm->TableRanks->RecordCount(); ++i)
        expectedRanks << dm->TableRanks->Record(i).AsString("Name");
    QComboBox* group = dialog->CapGroupEditor(0);
    for (int i = 0; i < group->count(); ++i)
        groups << group->itemText(i);
    dm->GetCurrentCapacityGroupNames();
    for (int i = 0; i < dm->QryCapgroupNamesInLoadedShow->RecordCount(); ++i)
        expectedGroups << dm->QryCapgroupNamesInLoadedShow->Record(i).AsString("Name");
    EXPECT_FALSE(ranks.isEmpty());
    EXPECT_EQ(ranks, expectedRanks);
    EXPECT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups, expectedGroups);
    EXPECT_EQ(rank->currentData().toInt(), 1);

    dialog->wwGridCapacities->selectRow(0);
    dialog->btnDeleteClick();
    EXPECT_EQ(dialog->wwGridCapacities->rowCount(), 1);
    EXPECT_EQ(dialog->lblTotalCount->text(), "Totaal: 5");
    EXPECT_EQ(dialog->lblTotalCountInternet->text(), "Totaal: 0");
}

TEST_F(EditCapacityTest, OkPostsTheOpenEditSendsTheSchemaAndAsksForTheShowStatus)
{
    UseFixedSchema();
    TfrmEditCapacity* dialog = Open();
    dialog->btnInsertClick();
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), 3);
    dialog->CountEditor(2, false)->setValue(7);
    dialog->btnPostClick();
    EXPECT_EQ(dialog->lblTotalCount->text(), "Totaal: 22");
    // The first row's internet count is still in edit when OK is pressed.
    dialog->CountEditor(0, true)->setValue(6);
    backend.On("POST", "/SetCapacities", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloadCount == 1; }, 15000));
    ASSERT_EQ(Saves(), 1);
    const TFakeRequest sent = backend.LastRequest();
    EXPECT_EQ(sent.Header("showId"), std::to_string(show));
    EXPECT_EQ(sent.Body,
              R"([{"Id":11,"RankId":1,"CapacityGroupId":2,"Count":10,"CountInternet":6},)"
              R"({"Id":12,"RankId":2,"CapacityGroupId":3,"Count":5,"CountInternet":0},)"
              R"({"Id":0,"RankId":0,"CapacityGroupId":0,"Count":7,"CountInternet":0}])");
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->findChildren<TfrmEditCapacity*>().isEmpty(); }, 5000));
}

TEST_F(EditCapacityTest, ARefusedSaveKeepsTheDialogAndItsEdits)
{
    UseFixedSchema();
    TfrmEditCapacity* dialog = Open();
    dialog->CountEditor(1, false)->setValue(9);
    backend.On("POST", "/SetCapacities", TFakeAnswer::Json(R"({"notification":2,"message":"Te veel plaatsen"})", 400));
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1; }, 15000));
    QTest::qWait(300);
    EXPECT_EQ(reloadCount, 0);
    ASSERT_EQ(host->findChildren<TfrmEditCapacity*>().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->CountEditor(1, false)->value(), 9);
    EXPECT_EQ(dialog->TableGetCapacities->Record(1).AsInteger("count"), 9);
    EXPECT_EQ(dialog->lblTotalCount->text(), "Totaal: 19");
}

TEST_F(EditCapacityTest, TheDemoVenueKeepsTheSavedSchema)
{
    ASSERT_TRUE(LoginUser(QStringLiteral("planner")).has_value());
    TfrmEditCapacity* dialog = Open();
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), 3);
    dialog->CountEditor(0, false)->setValue(200);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloadCount == 1; }, 15000));
    dialog = Open();
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), 3);
    EXPECT_EQ(dialog->CountEditor(0, false)->value(), 200);
}

} // namespace

TEST_F(EditCapacityTest, ClosedWhileLoadingItGivesTheRanksTheirControlsBack)
{
    UseFixedSchema();
    backend.SlowDown("GET", "/GetCapacities", std::chrono::milliseconds(400));
    auto* dialog = TFormBase::ChildForm<TfrmEditCapacity>(host.get());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.RequestCount() > 0 && dialog->vCapIsLoading; }, 5000));
    EXPECT_TRUE(dm->TableRanks->ControlsDisabled());
    delete dialog;
    QTest::qWait(600);
    EXPECT_FALSE(dm->TableRanks->ControlsDisabled());
}

// A load that failed (an error, a dropped connection, `{}`, a gateway's page, a row that does not read
// whole) leaves nothing to save: the error shows, OK is off, and OK pressed all the same sends nothing.
// The demo's schema keeps its rows.
TEST_F(EditCapacityTest, AFailedLoadShowsTheErrorAndOkSendsNothing)
{
    const TFakeHandler demo = backend.RouteFor("GET", "/GetCapacities");
    const int rows = DemoSchema().size();
    ASSERT_GT(rows, 0);
    const struct {
        const char* Name;
        TFakeAnswer Answer;
    } cases[] = {
        {"500", TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout."})", 500)},
        {"dropped", TFakeAnswer::Dropped()},
        {"{}", TFakeAnswer::Json("{}")},
        {"html at 200", TFakeAnswer::Text("<html><body>Even geduld</body></html>", 200, "text/html")},
        {"a row without its id", TFakeAnswer::Json(R"({"capacities":[{"rankId":1,"capacityGroupId":2,"count":10}]})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("GET", "/GetCapacities", c.Answer);
        TfrmEditCapacity* dialog = Open();
        EXPECT_FALSE(dialog->SchemaLoaded());
        EXPECT_TRUE(dialog->wwGridCapacities->isHidden());
        EXPECT_TRUE(dialog->lblMessage->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->lblMessage->text().startsWith("Het capaciteitenschema kon niet worden geladen."))
            << dialog->lblMessage->text().toStdString();
        EXPECT_FALSE(dialog->btnYes->isEnabled());
        EXPECT_FALSE(dialog->btnInsert->isEnabled());
        EXPECT_TRUE(dialog->btnNo->isEnabled());
        dialog->btnYesClick();
        QTest::qWait(200);
        EXPECT_EQ(Saves(), 0);
        EXPECT_EQ(reloadCount, 0);
        EXPECT_FALSE(Closed());
        delete dialog;
    }
    backend.On("GET", "/GetCapacities", demo);
    EXPECT_EQ(DemoSchema().size(), rows);
    TfrmEditCapacity* dialog = Open();
    EXPECT_TRUE(dialog->SchemaLoaded());
    EXPECT_EQ(dialog->wwGridCapacities->rowCount(), rows);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_FALSE(dialog->lblMessage->isVisibleTo(dialog));
}

// An empty schema goes out when the planner emptied it; one that was loaded empty and left so stores
// nothing.
TEST_F(EditCapacityTest, AnEmptySchemaGoesOutOnlyWhenThePlannerEmptiedIt)
{
    backend.On("GET", "/GetCapacities", TFakeAnswer::Json(R"({"capacities":[]})"));
    TfrmEditCapacity* dialog = Open();
    ASSERT_TRUE(dialog->SchemaLoaded());
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 5000));
    EXPECT_EQ(Saves(), 0);

    UseFixedSchema();
    backend.On("POST", "/SetCapacities", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    dialog = Open();
    dialog->btnDeleteClick();
    dialog->btnDeleteClick();
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), 0);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloadCount == 1; }, 15000));
    ASSERT_EQ(Saves(), 1);
    EXPECT_EQ(backend.LastRequest().Body, "[]");
}

// The demo stores the save, and its answer is lost (each answer that settles nothing). The next OK asks
// for the schema first: the back end holds what was sent, so nothing goes out again, the dialog closes
// as after a save and the show's status reloads. One new row, not two.
TEST_F(EditCapacityTest, ASaveWhoseAnswerIsLostIsLookedUpAndNotSentAgain)
{
    const TFakeHandler demoSave = backend.RouteFor("POST", "/SetCapacities");
    for (const TExchangeAnswerCase& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json("{}"))) {
        if (c.Meaning != TAnswerMeaning::Unknown)
            continue;
        SCOPED_TRACE(c.Name);
        backend.On("POST", "/SetCapacities", [demoSave, lost = c.Answer](const TFakeRequest& r) {
            demoSave(r);
            return lost;
        });
        const int rows = DemoSchema().size();
        reloadCount = 0;
        TfrmEditCapacity* dialog = Open();
        AddRow(dialog, 7);
        backend.ClearRequests();
        dialog->btnYesClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1 && dialog->btnYes->isEnabled(); }, 15000));
        EXPECT_EQ(DemoSchema().size(), rows + 1);
        EXPECT_FALSE(Closed());
        EXPECT_EQ(reloadCount, 0);
        EXPECT_TRUE(dialog->lblMessage->text().startsWith("Het antwoord op het bewaren is niet aangekomen"))
            << dialog->lblMessage->text().toStdString();

        const std::size_t before = backend.RequestCount();
        dialog->btnYesClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
        EXPECT_EQ(Saves(), 1);
        ASSERT_EQ(backend.RequestCount(), before + 1);
        EXPECT_EQ(backend.LastRequest().Path, "/GetCapacities");
        EXPECT_EQ(reloadCount, 1);
        EXPECT_EQ(DemoSchema().size(), rows + 1);
    }
}

// A save lost before the back end stored it: the look-up finds the schema as loaded, and the save goes
// out once. A save stored and lost, after which the planner changed another count: nothing goes out,
// the schema shows as stored (the new row under its id) and says so; the next OK saves the change once.
TEST_F(EditCapacityTest, ALostSaveGoesOutOnceWhenNotStoredAndIsReloadedWhenStoredUnderOtherEdits)
{
    const TFakeHandler demoSave = backend.RouteFor("POST", "/SetCapacities");
    const int rows = DemoSchema().size();

    backend.On("POST", "/SetCapacities", TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html"));
    TfrmEditCapacity* dialog = Open();
    AddRow(dialog, 7);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1 && dialog->btnYes->isEnabled(); }, 15000));
    backend.On("POST", "/SetCapacities", demoSave);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
    EXPECT_EQ(Saves(), 2);
    EXPECT_EQ(DemoSchema().size(), rows + 1);

    backend.On("POST", "/SetCapacities", [demoSave](const TFakeRequest& r) {
        demoSave(r);
        return TFakeAnswer::Dropped();
    });
    backend.ClearRequests();
    dialog = Open();
    AddRow(dialog, 3);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1 && dialog->btnYes->isEnabled(); }, 15000));
    ASSERT_EQ(DemoSchema().size(), rows + 2);
    backend.On("POST", "/SetCapacities", demoSave);
    dialog->CountEditor(0, false)->setValue(321);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->lblMessage->text().startsWith("Het vorige bewaren was al"); }, 15000))
        << dialog->lblMessage->text().toStdString();
    EXPECT_EQ(Saves(), 1);
    EXPECT_FALSE(Closed());
    ASSERT_EQ(dialog->wwGridCapacities->rowCount(), rows + 2);
    for (int i = 0; i < dialog->TableGetCapacities->RecordCount(); ++i)
        EXPECT_GT(dialog->TableGetCapacities->Record(i).AsInteger("id"), 0);
    EXPECT_NE(dialog->CountEditor(0, false)->value(), 321);

    dialog->CountEditor(0, false)->setValue(321);
    dialog->btnYesClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
    EXPECT_EQ(Saves(), 2);
    const QJsonArray stored = DemoSchema();
    EXPECT_EQ(stored.size(), rows + 2);
    EXPECT_EQ(stored.at(0).toObject().value("count").toInt(), 321);
}

// The save's doubt is the data layer's, not the editor's: a save stored and lost, the editor cancelled
// and opened again, the same row added once more: the next OK looks the save up, sends nothing and
// shows the schema as stored; a save lost before it was stored goes out once from the new editor.
TEST_F(EditCapacityTest, ALostSaveOutlivesItsEditorAndIsLookedUpFromTheNext)
{
    const TFakeHandler demoSave = backend.RouteFor("POST", "/SetCapacities");
    const int rows = DemoSchema().size();
    struct Case
    {
        const char* name;
        bool stored;
    };
    for (const Case c : {Case{"stored, then lost", true}, Case{"lost before it was stored", false}}) {
        SCOPED_TRACE(c.name);
        backend.On("POST", "/SetCapacities", [demoSave, c](const TFakeRequest& r) {
            if (c.stored)
                demoSave(r);
            return TFakeAnswer::Dropped();
        });
        const int before = DemoSchema().size();
        TfrmEditCapacity* dialog = Open();
        AddRow(dialog, 7);
        backend.ClearRequests();
        dialog->btnYesClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1 && dialog->btnYes->isEnabled(); }, 15000));
        dialog->btnNoClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
        EXPECT_EQ(dm->Doubts().About({{"show", show}}).size(), 1);

        backend.On("POST", "/SetCapacities", demoSave);
        backend.ClearRequests();
        dialog = Open();
        ASSERT_EQ(dialog->wwGridCapacities->rowCount(), c.stored ? before + 1 : before);
        AddRow(dialog, 7);   // the planner, not knowing whether it was stored, adds it again
        dialog->btnYesClick();
        if (c.stored) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->lblMessage->text().startsWith("Het vorige bewaren was al"); },
                                        15000))
                << dialog->lblMessage->text().toStdString();
            EXPECT_EQ(Saves(), 0);
            EXPECT_EQ(dialog->wwGridCapacities->rowCount(), before + 1);
            dialog->btnNoClick();
            ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
            EXPECT_EQ(Saves(), 1);
        }
        EXPECT_EQ(DemoSchema().size(), before + 1);
        EXPECT_TRUE(dm->Doubts().About({{"show", show}}).isEmpty());
    }
    EXPECT_EQ(DemoSchema().size(), rows + 2);
}

// A save stored and lost, after which the schema is changed otherwise at the back end (another desk):
// the look-up finds neither what was sent nor what was loaded. It settles the save itself, in the data
// layer, with the schema it found, whether it runs on its own (the book, no editor) or from the editor's
// next OK; the editor then only shows the schema as the back end has it, and sends nothing.
TEST_F(EditCapacityTest, ASchemaChangedOtherwiseAfterALostSaveSettlesItInTheLookUp)
{
    const TFakeHandler demoSave = backend.RouteFor("POST", "/SetCapacities");
    for (const bool fromEditor : {false, true}) {
        SCOPED_TRACE(fromEditor ? "looked up from the editor's OK" : "looked up by the book alone");
        backend.On("POST", "/SetCapacities", [demoSave](const TFakeRequest& r) {
            demoSave(r);
            return TFakeAnswer::Dropped();
        });
        TfrmEditCapacity* dialog = Open();
        AddRow(dialog, 7);
        dialog->btnYesClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Saves() == 1 && dialog->btnYes->isEnabled(); }, 15000));
        const QList<TDoubt> doubts = dm->Doubts().About({{"show", show}});
        ASSERT_EQ(doubts.size(), 1);

        // Another desk changes the first row's count.
        const int changed = DemoSchema().at(0).toObject().value("count").toInt() + 100;
        QJsonArray rows;
        for (const QJsonValue& v : DemoSchema()) {
            const QJsonObject o = v.toObject();
            rows.append(QJsonObject{{"Id", o["id"]}, {"RankId", o["rankId"]}, {"CapacityGroupId", o["capacityGroupId"]},
                                    {"Count", rows.isEmpty() ? changed : o["count"].toInt()}, {"CountInternet", o["countInternet"]}});
        }
        TFakeRequest other = backend.LastRequest();
        other.Body = QJsonDocument(rows).toJson(QJsonDocument::Compact).toStdString();
        demoSave(other);
        ASSERT_EQ(DemoSchema().at(0).toObject().value("count").toInt(), changed);
        backend.On("POST", "/SetCapacities", demoSave);
        backend.ClearRequests();

        if (!fromEditor) {
            std::optional<TLookUpFind> find;
            dm->Doubts().LookUp(doubts[0].Id, [&](const TLookUpFind& f) { find = f; });
            ASSERT_TRUE(QTest::qWaitFor([&] { return find.has_value(); }, 15000));
            EXPECT_EQ(find->Found, TLookUpFound::Done) << find->Message.toStdString();
            const std::optional<TCapacityFind> found = CapacityFindOf(*find);
            ASSERT_TRUE(found.has_value());
            EXPECT_TRUE(found->ChangedOtherwise);
            ASSERT_FALSE(found->Schema.isEmpty());
            EXPECT_EQ(found->Schema.at(0).Count, changed);
            EXPECT_TRUE(dm->Doubts().About({{"show", show}}).isEmpty()) << "settled by the look-up";
            dialog->btnNoClick();
        } else {
            dialog->btnYesClick();
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->lblMessage->text().startsWith("Het schema op de server is intussen"); },
                                        15000))
                << dialog->lblMessage->text().toStdString();
            EXPECT_EQ(Saves(), 0);
            EXPECT_FALSE(Closed());
            EXPECT_EQ(dialog->CountEditor(0, false)->value(), changed);
            EXPECT_EQ(dialog->wwGridCapacities->rowCount(), DemoSchema().size());
            EXPECT_TRUE(dm->Doubts().About({{"show", show}}).isEmpty());
            dialog->btnNoClick();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return Closed(); }, 15000));
    }
}
