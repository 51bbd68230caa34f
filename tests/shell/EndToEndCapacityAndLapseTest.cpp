// The planner through the window, against the demo venue: the capacity editor after a load that failed
// shows why and offers no OK (nothing is sent, the show keeps its schema); a save whose answer is lost
// is looked up at the next OK and not sent again; and on the pick-up tab a lapse the back end refused,
// or whose answer settles nothing, is named in the strip. At the least size (1024 x 600), the start
// size (1200 x 760) and on a large screen (1920 x 1080), in both themes, with screenshots in the build
// folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmMain.h"
#include "programme/uFormEditCapacity.h"
#include "ui/Styles.h"
#include "visitors/collecting/uFrameCollecting.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>

namespace {

class EndToEndCapacityAndLapse : public TDemoDeskE2eFixture
{
protected:
    // The demo's planner, who may change a show's capacities and let its reservations lapse.
    bool OpenSession() override
    {
        if (!LogIn(QStringLiteral("planner")))
            return false;
        TMsg::Send(TLoginSuccesFullMessage{});
        return FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); }, std::chrono::seconds(10));
    }
    void TearDown() override
    {
        TStyles::ChosenThemeProvider = fThemeProvider;
        TDemoDeskE2eFixture::TearDown();
    }

    // The next De Gruffalo, whose pick-up lists hold the demo's reservations and waiting list.
    ::testing::AssertionResult ChooseThePickUpShow()
    {
        uCommon::CurrentShowId = PickUpShowId();
        uCommon::CurrentShowTitle = Named("De Gruffalo");
        w->LoadShowStatus(true, nullptr);
        return Step("the show's status", [&] { return HasRow(dmMain->TableTicketTypes) && !w->btnEditCapacity->isHidden() && Idle(); });
    }
    // The capacity key pressed: the editor once its load has ended.
    ::testing::AssertionResult OpenTheEditor(QPointer<TfrmEditCapacity>& editor)
    {
        Click(w->btnEditCapacity);
        return Step("the capacity editor", [&] {
            editor = Open<TfrmEditCapacity>();
            return editor && !editor->LoadDataBusy() && !editor->vCapIsLoading;
        });
    }
    // The show's schema as the demo holds it.
    QJsonArray DemoSchema()
    {
        TFakeRequest r = backend.LastRequest();
        r.Method = "GET";
        r.Path = "/GetCapacities";
        r.Headers = {{"showId", std::to_string(uCommon::CurrentShowId)}};
        // The session's own headers after it (the first of a name counts).
        for (const auto& header : backend.LastRequest().Headers)
            r.Headers.push_back(header);
        const TFakeAnswer answer = fDemoLoad(r);
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object().value("capacities").toArray();
    }
    // A row added with the navigator's key, with the first row's rank and group.
    void AddRow(TfrmEditCapacity* editor, int count)
    {
        const TRecordView first = editor->TableGetCapacities->Record(0);
        Click(editor->btnInsert);
        const int row = editor->wwGridCapacities->rowCount() - 1;
        for (QComboBox* combo : {editor->RankEditor(row), editor->CapGroupEditor(row)}) {
            const int wanted = combo == editor->RankEditor(row) ? first.AsInteger("rankId") : first.AsInteger("capacityGroupId");
            combo->setCurrentIndex(combo->findData(wanted));
            emit combo->activated(combo->currentIndex());
        }
        editor->CountEditor(row, false)->setValue(count);
        Click(editor->btnPost);
    }
    TFakeHandler fDemoLoad;
    const std::function<QString()> fThemeProvider = TStyles::ChosenThemeProvider;
};

} // namespace

// Each failed load: the error in the editor, OK off; OK clicked and Enter pressed send nothing, and the
// show keeps its schema. Then a save whose answer is lost: the editor says so, and the next OK asks for
// the schema, finds it stored, sends nothing again and closes; the show holds one new row.
TEST_F(EndToEndCapacityAndLapse, TheCapacityEditorSavesNothingAfterAFailedLoadAndLooksALostSaveUp)
{
    ASSERT_TRUE(ChooseThePickUpShow());
    fDemoLoad = backend.RouteFor("GET", "/GetCapacities");
    const TFakeHandler demoSave = backend.RouteFor("POST", "/SetCapacities");
    const struct {
        const char* Name;
        TFakeAnswer Answer;
    } failures[] = {
        {"500", TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout."})", 500)},
        {"dropped", TFakeAnswer::Dropped()},
        {"{}", TFakeAnswer::Json("{}")},
        {"html", TFakeAnswer::Text("<html><body>Even geduld</body></html>", 200, "text/html")},
    };
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(100);
        const int rows = DemoSchema().size();
        ASSERT_GT(rows, 0);
        const int savedBefore = CountRequests("/SetCapacities");
        for (const auto& failure : failures) {
            SCOPED_TRACE(failure.Name);
            backend.On("GET", "/GetCapacities", failure.Answer);
            QPointer<TfrmEditCapacity> editor;
            ASSERT_TRUE(OpenTheEditor(editor));
            EXPECT_TRUE(editor->lblMessage->isVisible());
            EXPECT_TRUE(editor->lblMessage->text().startsWith(QStringLiteral("Het capaciteitenschema kon niet worden geladen.")));
            EXPECT_TRUE(editor->wwGridCapacities->isHidden());
            EXPECT_FALSE(editor->btnYes->isEnabled());
            if (QByteArray(failure.Name) == "{}")
                E2eShotsInBothThemes(QStringLiteral("capacity-load-failed-%1x%2").arg(size.width()).arg(size.height()), w);
            // The key that closes has the keys; the greyed OK clicked does nothing, and Escape closes.
            EXPECT_TRUE(editor->btnNo->hasFocus());
            QTest::mouseClick(editor->btnYes, Qt::LeftButton);
            QTest::qWait(100);
            ASSERT_FALSE(editor.isNull());
            QWindow* keys = QGuiApplication::focusWindow();
            // A gateway's page is no program fault: no report, no message over the editor.
            EXPECT_TRUE(Messages().isEmpty()) << Dialogs().join(u'|').toStdString();
            QTest::keyClick(keys ? keys : w->windowHandle(), Qt::Key_Escape);
            ASSERT_TRUE(Step("the editor closes", [&] { return editor.isNull() && Idle(); }));
            EXPECT_EQ(CountRequests("/SetCapacities"), savedBefore);
        }
        backend.On("GET", "/GetCapacities", fDemoLoad);
        EXPECT_EQ(DemoSchema().size(), rows);

        // The demo stores the save; its answer is lost on the way back.
        backend.On("POST", "/SetCapacities", [demoSave](const TFakeRequest& r) {
            demoSave(r);
            return TFakeAnswer::Dropped();
        });
        QPointer<TfrmEditCapacity> editor;
        ASSERT_TRUE(OpenTheEditor(editor));
        ASSERT_EQ(editor->wwGridCapacities->rowCount(), rows);
        AddRow(editor, 7);
        const int saves = CountRequests("/SetCapacities");
        Click(editor->btnYes);
        ASSERT_TRUE(Step("the answer is lost", [&] {
            return CountRequests("/SetCapacities") == saves + 1 && editor->btnYes->isEnabled() && editor->lblMessage->isVisible();
        }));
        EXPECT_TRUE(editor->lblMessage->text().startsWith(QStringLiteral("Het antwoord op het bewaren is niet aangekomen")));
        E2eShotsInBothThemes(QStringLiteral("capacity-save-lost-%1x%2").arg(size.width()).arg(size.height()), w);
        backend.On("POST", "/SetCapacities", demoSave);
        const int loads = CountRequests("/GetCapacities");
        Click(editor->btnYes);
        ASSERT_TRUE(Step("found stored, the editor closes", [&] { return editor.isNull() && Idle(); }));
        EXPECT_EQ(CountRequests("/SetCapacities"), saves + 1);
        EXPECT_GT(CountRequests("/GetCapacities"), loads);
        EXPECT_EQ(DemoSchema().size(), rows + 1);
    }
}

// On the pick-up tab the planner lets the reservations lapse: the back end refuses (its error flag as
// text), then its answer is a gateway's page at 200: each time the strip names it, and the lists
// stay as the back end holds them.
TEST_F(EndToEndCapacityAndLapse, ARefusedOrUnclearLapseIsNamedOnThePickUpTab)
{
    ASSERT_TRUE(ChooseThePickUpShow());
    Key(Qt::Key_F7);
    ASSERT_TRUE(Step("the pick-up tab", [&] { return w->ActiveLeftTab() == w->TabItemCollectors && Idle(); }));
    auto* pickUp = w->TabItemCollectors->findChild<TframeCollecting*>();
    ASSERT_NE(pickUp, nullptr);
    ASSERT_TRUE(Step("reservations to let lapse", [&] { return pickUp->btnDropReservations->isEnabled() && Idle(); }));
    const int rows = pickUp->GridTicketToBeTaken->RowCount();
    const struct {
        const char* Name;
        TFakeAnswer Answer;
        QString Said;
    } answers[] = {
        {"refused", TFakeAnswer::Json(R"({"hasError":"true","notification":"2","message":"Er staan nog betalingen open."})"),
         QStringLiteral("Er staan nog betalingen open")},
        {"html at 200", TFakeAnswer::Text("<html><body>OK</body></html>", 200, "text/html"),
         QStringLiteral("Het is niet bekend of de reserveringen zijn vervallen: de server heeft het niet bevestigd. De "
                        "lijsten zijn opnieuw geladen; controleer wat er nog staat")},
    };
    // The strip stays while the lists reload and the picture is taken, however slow the machine.
    TfrmMain::MainTimings.NotifyHideMs = 60000;
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(100);
        // Each theme chosen before the lapse: the strip slides in over the theme it is shown in.
        for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"})
            for (const auto& answer : answers) {
                SCOPED_TRACE(std::string(book) + ", " + answer.Name);
                // The theme as the cashier's profile sets it: each dialog shown applies the chosen one.
                TStyles::ChosenThemeProvider = [book] { return QString::fromLatin1(book); };
                TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
                backend.On("GET", "/DeleteAllReservationsOrWaitingListFromShow", answer.Answer);
                Notes.clear();
                const int lapses = CountRequests("/DeleteAllReservationsOrWaitingListFromShow");
                Click(pickUp->btnDropReservations);
                ASSERT_TRUE(Step("it asks first", [&] { return !Messages().isEmpty(); }));
                Click(Messages().last()->btnYes);
                // Named whole: in the strip, or in a message of its own where the strip is too narrow for it.
                ASSERT_TRUE(Step("the strip names it", [&] {
                    return CountRequests("/DeleteAllReservationsOrWaitingListFromShow") == lapses + 1
                           && Messages().size() == NoticeMessages().size() && HasNote(answer.Said, TNotificationType::Error)
                           && Idle();
                })) << NoteTexts().join(u'|').toStdString();
                ASSERT_TRUE(Step("the lists as the back end holds them",
                                 [&] { return pickUp->GridTicketToBeTaken->RowCount() == rows && Idle(); }));
                // The strip's text has slid in.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !w->RectNotifyTitleContainer->isHidden() || !NoticeMessages().isEmpty(); },
                                            TfrmMain::MainTimings.NotifySlideMs + 3000));
                QTest::qWait(100);
                EXPECT_EQ(Notice(), answer.Said + u'.');
                E2eShot(QStringLiteral("pickup-lapse-%1-%2x%3")
                            .arg(QString::fromLatin1(answer.Name).replace(u' ', u'-'))
                            .arg(size.width())
                            .arg(size.height()),
                        w);
                CloseNoticeMessages();
            }
    }
}
