// What the main window leaves for later so that its first frame comes sooner: the visitor editor and
// the pick-up frame are built when their tab first shows, with what the session asked of them
// meanwhile; the visitor summary when it first has something to show; the update check of the
// program's start waits for the first painted frame; the order panel and the capacity grid, hidden by
// the login mask, come with the first session (the first frame leaves the login screen free to answer);
// nothing under the login mask is bound until the session starts; only what the login screen shows
// takes the style book before the session does.
#include "tests/shell/MainWindowFixture.h"

#include "orders/uFrameOrderItems.h"
#include "ui/TQComponents.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormDialogBase.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/uFrameVisitor.h"
#include "visitors/uFrameVisitorSummary.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

namespace {

class LateWorkAreas : public TMainWindowFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        TWorkAreaFactory real = f;
        InstallRealVisitorAreas(real);
        InstallScanningAndPickUp(real);
        f.FrameVisitor = real.FrameVisitor;
        f.FrameCollecting = real.FrameCollecting;
        f.FrmVisitorSummary = real.FrmVisitorSummary;
    }

    TFrameVisitor* Editor() const { return w->FrameVisitor->Widget()->findChild<TFrameVisitor*>(); }
    TframeCollecting* PickUp() const { return w->frameCollecting->Widget()->findChild<TframeCollecting*>(); }
    TfrmVisitorSummary* Summary() const { return w->frmVisitorSummary->Widget()->findChild<TfrmVisitorSummary*>(); }
};

// The real order panel in place of its stand-in.
class LateOrderPanel : public TMainWindowFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.FrameOrderItems = real.FrameOrderItems;
    }
};

// The program's own start: the first update check is placed after the window's first frame.
class StartUpdateCheck : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TfrmMain::FirstUpdateCheckAfterFirstFrame = true;
        TMainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        TfrmMain::FirstUpdateCheckAfterFirstFrame = false;
    }
};

} // namespace

TEST_F(LateWorkAreas, TheVisitorAndPickUpFramesAreBuiltWhenTheirTabFirstShows)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(PickUp(), nullptr);
    EXPECT_EQ(::frameCollecting, nullptr);
    // The session's start asks both for their member set-up and closes the editor's camera; neither
    // builds them.
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(PickUp(), nullptr);

    // The venue has no waiting list after all: the pick-up frame built after the session's set-up
    // shows none, as if it had been there when the set-up ran.
    dmMain->TableMember->Edit();
    dmMain->TableMember->FieldByName("HasWaitingList").SetAsBoolean(false);
    dmMain->TableMember->Post();
    w->SetSecurityInGUI();
    ASSERT_EQ(PickUp(), nullptr);
    w->SetActiveLeftTab(w->TabItemCollectors);
    ASSERT_NE(PickUp(), nullptr);
    EXPECT_EQ(::frameCollecting, PickUp());
    EXPECT_TRUE(PickUp()->isVisible());
    EXPECT_EQ(PickUp()->geometry(), w->frameCollecting->Widget()->rect());
    EXPECT_TRUE(PickUp()->LayoutWaitingList->isHidden());

    w->SetActiveLeftTab(w->TabItemVisitor);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->geometry(), w->FrameVisitor->Widget()->rect());
    EXPECT_FALSE(Editor()->geometry().isEmpty());
    // Its callback reaches the window through the interface, as for a frame built at once.
    int updated = 0;
    w->FrameVisitor->VisitorUpdated = [&](int) { ++updated; };
    ASSERT_TRUE(Editor()->VisitorUpdated);
    Editor()->VisitorUpdated(7);
    EXPECT_EQ(updated, 1);
    w->hide();
}

TEST_F(LateWorkAreas, TheVisitorSummaryIsBuiltWhenItFirstHasSomethingToShow)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    w->VisitorCloseSummary();
    EXPECT_EQ(Summary(), nullptr);
    EXPECT_TRUE(w->PanelVisitorSummary->isVisible());   // its place is there, empty

    w->UndockVisitorSummary();
    ASSERT_NE(Summary(), nullptr);
    EXPECT_TRUE(Summary()->isVisible());
    EXPECT_EQ(Summary()->geometry(), w->frmVisitorSummary->Widget()->rect());
    EXPECT_EQ(Summary()->OwnerForm, w);
    EXPECT_FALSE(Summary()->LayoutContent->isHidden());
    int removed = 0;
    w->frmVisitorSummary->OnRemoveVisitor = [&] { ++removed; };
    ASSERT_TRUE(Summary()->OnRemoveVisitor);
    Summary()->OnRemoveVisitor();
    EXPECT_EQ(removed, 1);
    // Once built it follows every mode, the empty one too.
    w->VisitorCloseSummary();
    EXPECT_TRUE(Summary()->LayoutContent->isHidden());
    w->hide();
}

TEST_F(StartUpdateCheck, TheFirstCheckWaitsForTheFirstFrameAndALaterLoginChecksAtOnce)
{
    EXPECT_EQ(loginFormsShown, 1);
    QTest::qWait(50);
    EXPECT_EQ(updateChecks, 0);   // not shown, nothing painted
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(FakeWaitUntil([&] { return updateChecks == 1; }, std::chrono::seconds(2)));
    QTest::qWait(50);
    EXPECT_EQ(updateChecks, 1);
    // Logging out and in again: the check of that login goes out right away.
    CloseDialogs();
    w->Login();
    EXPECT_EQ(updateChecks, 2);
    w->hide();
}

TEST_F(LateOrderPanel, ThePanelAndGridComeWithTheSessionWithTheRebuildAskedMeanwhile)
{
    // Nothing under the login mask is built yet.
    EXPECT_EQ(::frameOrderItems, nullptr);
    EXPECT_EQ(w->GridCapacities, nullptr);
    EXPECT_FALSE(w->frameOrderItems->PickingProduct());
    w->frameOrderItems->StatusText = QStringLiteral("Af te halen kaarten.");
    w->frameOrderItems->OrderNrText = QStringLiteral("4711");
    w->frameOrderItems->Bind(-1);
    int updates = 0;
    w->frameOrderItems->OnOrderItemUpdate = [&](const TOrderItem&) { ++updates; };
    EXPECT_EQ(::frameOrderItems, nullptr);

    // The first frame leaves them for the session: the login screen has nothing else to do.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(100);
    EXPECT_EQ(::frameOrderItems, nullptr);
    EXPECT_EQ(w->GridCapacities, nullptr);

    // Asked for before any session: built then, with the rebuild asked meanwhile.
    w->frameOrderItems->Widget();
    ASSERT_NE(::frameOrderItems, nullptr);
    // Docked as the window docks a frame built at once, and rebuilt with the fields set meanwhile.
    EXPECT_EQ(w->frameOrderItems->Widget(), ::frameOrderItems);
    EXPECT_EQ(::frameOrderItems->parentWidget(), w->LayoutOrderItems);
    EXPECT_EQ(TQLayout::Align(::frameOrderItems), TAlignLayout::Client);
    EXPECT_FALSE(::frameOrderItems->isHidden());
    EXPECT_EQ(::frameOrderItems->tbOrderNr->text(), QStringLiteral("4711"));
    EXPECT_EQ(::frameOrderItems->lblStatusOrderText->text(), QStringLiteral("Af te halen kaarten."));
    ASSERT_TRUE(::frameOrderItems->OnOrderItemUpdate);
    ::frameOrderItems->OnOrderItemUpdate(TOrderItem{});
    EXPECT_EQ(updates, 1);
    // A product pick the panel starts is seen through the interface.
    ::frameOrderItems->SelectProductForProcessingModus = true;
    EXPECT_TRUE(w->frameOrderItems->PickingProduct());
    ::frameOrderItems->SelectProductForProcessingModus = false;

    ASSERT_TRUE(StartSession());
    CloseDialogs();
    ASSERT_NE(w->GridCapacities, nullptr);
    EXPECT_EQ(w->GridCapacities->parentWidget(), w->LayoutSummaryAndCapacity);
    EXPECT_EQ(TQLayout::Align(w->GridCapacities), TAlignLayout::Client);
    EXPECT_FALSE(w->GridCapacities->isHidden());
    EXPECT_TRUE(w->GridCapacities->hasMouseTracking());
    w->hide();
}

TEST_F(LateOrderPanel, ASessionBuildsThemWhenNoFrameWasPaintedAndTheGridGetsItsHint)
{
    ASSERT_EQ(::frameOrderItems, nullptr);
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    ASSERT_NE(::frameOrderItems, nullptr);
    EXPECT_EQ(::frameOrderItems->parentWidget(), w->LayoutOrderItems);
    // The panel listens on the bus from the session's start: a bound card rebuilds it.
    ::frameOrderItems->tbOrderNr->setText(QStringLiteral("stale"));
    TMsg::Send(TBindCardMessage{});
    EXPECT_NE(::frameOrderItems->tbOrderNr->text(), QStringLiteral("stale"));
    ASSERT_NE(w->GridCapacities, nullptr);
    EXPECT_FALSE(w->GridCapacities->toolTip().isEmpty());
    EXPECT_EQ(w->GridCapacities->toolTip(), w->lblCapacityHint->text());
}

TEST_F(LateOrderPanel, UnderTheLoginMaskNothingOfTheOrderIsBoundUntilTheSessionStarts)
{
    // The login at construction binds neither the order panel, its totals nor the payment keys.
    EXPECT_EQ(::frameOrderItems, nullptr);
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaald"));
    EXPECT_EQ(w->btnBookBackOrderItems->text(), QStringLiteral("Terugboeken"));
    EXPECT_EQ(w->btnDoTakePartialOrder->text(), QStringLiteral("Afhalen"));
    EXPECT_EQ(w->btnPayment1->text(), QStringLiteral("Pin"));

    // The session's start binds them all.
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    ASSERT_NE(::frameOrderItems, nullptr);
    for (QAbstractButton* key : {static_cast<QAbstractButton*>(w->btnCommitOrder),
                                 static_cast<QAbstractButton*>(w->btnBookBackOrderItems),
                                 static_cast<QAbstractButton*>(w->btnDoTakePartialOrder)}) {
        SCOPED_TRACE(key->objectName().toStdString());
        EXPECT_TRUE(key->text().contains(QStringLiteral("0,00"))) << key->text().toStdString();
    }
    EXPECT_NE(w->btnPayment1->property("Tag").toInt(), 0);
}

TEST_F(LateOrderPanel, UnderTheLoginMaskOnlyWhatTheLoginScreenShowsTakesTheBookAndTheSessionGivesItToAll)
{
    const auto middleColour = [](QWidget* widget) {
        return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() / 2).name();
    };
    const auto styledByTheBook = [](QWidget* widget) {
        return QByteArray(widget->style()->metaObject()->className()) == "QStyleSheetStyle";
    };
    w->show();
    // The login screen: its mask and a dialog opened over it wear the book (dark here); the keys of
    // the window under the mask wait for the session.
    auto* dialog = TFormBase::ChildForm<TDialogBase>(w);
    dialog->show();
    EXPECT_EQ(middleColour(w->LoginMask), QStringLiteral("#1f2433"));
    EXPECT_EQ(middleColour(dialog), QStringLiteral("#262c3d"));
    EXPECT_FALSE(styledByTheBook(w->btnCommitOrder));

    // A book chosen meanwhile reaches what the login screen shows.
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbLightWaikawa"));
    EXPECT_EQ(middleColour(w->LoginMask), QStringLiteral("#f2f4f8"));
    EXPECT_EQ(middleColour(dialog), QStringLiteral("#ffffff"));
    // A dialog opened over that one but too large for it sits in the window, and still wears the book
    // (the settings' dark one again: a form applies it when it is made).
    auto* large = TFormBase::ChildForm<TDialogBase>(dialog);
    large->resize(w->width() - 100, w->height() - 100);
    large->show();
    ASSERT_EQ(large->parentWidget(), w);
    ASSERT_EQ(TStyles::Instance().CurrentStyleBook(), QStringLiteral("sbDarkWaikawa"));
    EXPECT_EQ(middleColour(large), QStringLiteral("#262c3d"));
    large->DoCancel();
    dialog->DoCancel();

    // The session styles the whole window with the current book, and the carriers drop theirs.
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    EXPECT_TRUE(styledByTheBook(w->btnCommitOrder));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(qApp->styleSheet() == TStyles::StyleSheetText(TStyles::Instance().CurrentStyleBook()));
    EXPECT_TRUE(w->LoginMask->styleSheet().isEmpty());
    TStyles::Instance().ApplyStyleBook(QString());
    w->hide();
}
