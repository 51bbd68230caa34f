// The main window's construction and session: what stands before login, logging out and quitting with
// an order in progress, the session start against the demo venue, the work areas by venue, role and
// desk type, and the programme loading kept back while the session is being set up.
#include "tests/shell/MainWindowFixture.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "shell/uFormLogin.h"
#include "shell/uUpdater.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

namespace {

using MainWindow = TMainWindowFixture;

// The real login form and update check, against an update server that has nothing to offer.
class MainWindowUpdateCheck : public TMainWindowFixture
{
protected:
    // Runs while the fixture builds the window. The update address must point at the fake back end
    // before construction, and the configuration is reloaded so the new value is read. Only the
    // login form and the update check are the real ones; every other area stays as the fixture
    // made it.
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        fOldUrl = qgetenv("TILLORA_UPDATE_URL");
        qputenv("TILLORA_UPDATE_URL", backend.Url(QStringLiteral("/setup/TQ3/")).toUtf8());
        TAppConfig::Reload();
        // The version file is missing at this update address: the check cannot be done.
        backend.On("GET", "/setup/TQ3/updater.txt", TFakeAnswer::Text("weg", 404));
        TWorkAreaFactory real = f;
        InstallRealWorkAreas(real);
        f.ShowLoginForm = real.ShowLoginForm;
        f.CheckForUpdate = real.CheckForUpdate;
    }
    // The fixture is torn down first, while the fake address is still set. The earlier value is
    // then put back and reloaded, so later tests see it again.
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        qputenv("TILLORA_UPDATE_URL", fOldUrl);
        TAppConfig::Reload();
    }
    // The update address as it was before this test, restored in TearDown.
    QByteArray fOldUrl;
};

// The pack expansion gives one count per type, in template-argument order. A failure's "message
// type N" is therefore the type's 1-based place in the list.
template <class... T>
std::vector<int> SubscriberCounts()
{
    return {TMsg::SubscriberCount<T>()...};
}

} // namespace

TEST_F(MainWindow, BeforeLoginTheMaskCoversTheDockedFramesAndEachMessageHasOneSubscriber)
{
    // The mask lies over everything but the login dialog opened after it.
    EXPECT_FALSE(w->LoginMask->isHidden());
    // children() keeps creation order, and raising a widget moves it to the end of that list.
    // Every visible widget after the mask is therefore above it, and each of these must be a
    // dialog or w->Mask.
    const QObjectList kids = w->children();
    const int maskAt = kids.indexOf(w->LoginMask);
    for (int i = maskAt + 1; i < kids.size(); ++i)
        if (auto* widget = qobject_cast<QWidget*>(kids[i]); widget && !widget->isHidden())
            EXPECT_TRUE(qobject_cast<TDialogBase*>(widget) || widget == w->Mask) << widget->metaObject()->className();
    // Both counters belong to the fixture. Construction alone opened the login form once and ran
    // the update check once.
    EXPECT_EQ(loginFormsShown, 1);
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(w->TilloraState(), TTilloraStates{TTilloraState::tqsLogin});

    // Each docked work area is paired with the container it must sit in. Each one fills that
    // container (Client alignment).
    const std::pair<IWorkArea*, QWidget*> docked[] = {
        {w->frameOrderDetailActions, w->PopupOrderDetailActions}, {w->frameOrderItems, w->LayoutOrderItems},
        {w->FrameProducts, w->TabItemProducts}, {w->FrameTicketTypes, w->LayoutTicketTypeAndPayments},
        {w->FrameProgramListClassic, w->TabItemList}, {w->FrameVisitor, w->TabItemVisitor},
        {w->frameCollecting, w->TabItemCollectors}, {w->frameOrderHistory, w->TabItemHistory},
        {w->frmVisitorSummary, w->PanelVisitorSummary}, {w->FramePromoCodes1, w->PopupActionCodes}};
    for (const auto& [area, parent] : docked) {
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->Widget()->parentWidget(), parent) << parent->objectName().toStdString();
        EXPECT_EQ(TQLayout::Align(area->Widget()), TAlignLayout::Client);
    }
    // These frames depend on the venue and are made only when security is applied, as
    // WorkAreasFollowVenueSwitchesRolesAndDeskType shows.
    EXPECT_EQ(w->frameShowPerOneDay, nullptr);
    EXPECT_EQ(w->frameRoommap, nullptr);
    EXPECT_EQ(w->FrameHorecaRetail, nullptr);
    EXPECT_EQ(w->FrameHorecaRetailRight, nullptr);

    EXPECT_TRUE(w->LayoutNotifyContainer->isHidden());
    EXPECT_TRUE(w->PopupOrderDetailActions->isHidden());
    EXPECT_TRUE(w->PopupActionCodes->isHidden());
    EXPECT_TRUE(w->PopupEMailLangSelection->isHidden());
    EXPECT_TRUE(w->btnMenuDebug->isHidden());
    // The menu is measured by the time it opens, without the debug entry's row.
    w->btnMenu->click();
    EXPECT_FALSE(w->MenuMainMultiView->isHidden());
    // More than four debug rows shows that the stored height is a real measurement and not just
    // the hidden row.
    EXPECT_GT(w->MenuStoredHeight, 4 * w->btnMenuDebug->height());
    EXPECT_EQ(w->MenuMainMultiView->height(), w->MenuStoredHeight - w->btnMenuDebug->height());
    w->btnMenu->click();
    EXPECT_EQ(w->TabControlMainLeft->tabToolTip(w->TabControlMainLeft->indexOf(w->TabItemList)),
              QStringLiteral("Programmalijst (F4)"));
    // The program's number format uses a comma for decimals and a dot for thousands, so 1234.5
    // reads 1.234,5.
    EXPECT_EQ(Helpers::ProgramFormatSettings().DecimalSeparator, u',');
    EXPECT_EQ(Helpers::ProgramFormatSettings().ThousandSeparator, u'.');

    const std::vector<int> counts = SubscriberCounts<
        TServerResult, TNotificationItem, TNewVisitorMessage, TVisitorMessage, TShowRoommapMessage, TOrderIdMessage,
        TOrderDetailIdMessage, TOrderIdRebookedByMessage, TShowStatusMessage, TShowMemoMessage, TOrderItem,
        TDeleteShopOrderItem, TShowIsLoaded, TShowMemoFileMessage, TMailAlert, TRestLog,
        TRequestPriceChangeOptionMessage, TBookbackMessage, TEditOrderNoteMessage, TBindTotalsMessage,
        TCommitCurrentOrderMessage, TBuyGiveCardMessage, TShowPassDetailMessage, THotKeyMessage,
        TLoginSuccesFullMessage, TReloadShowStatus, TReloadOrderItems, TUpdatePrintSetting, TShowHorecaTable,
        TBookbackEmptyReservationMessage, TAddRebook>();
    // Guards the list: if a type is added or dropped there, the expected count of 31 fails first.
    ASSERT_EQ(counts.size(), 31u);
    // One subscriber per type: a second subscription would handle each message twice, and none
    // would drop it.
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], 1) << "message type " << i + 1;
}

TEST_F(MainWindow, TheUpdateCheckTellsTheLoginDialogWhatItFound)
{
    // Lets the answer to the check made at construction arrive before subscribing, so it does not
    // land in texts.
    QTest::qWait(50);   // the check of the construction has answered
    QStringList texts;
    // A message that hides the label is recorded as <hidden>, so the expected list also proves
    // that nothing was hidden.
    const int id = TMsg::Subscribe<TUpdateMessage>([&](const TUpdateMessage& m) {
        texts << (m.Visible ? m.Text : QStringLiteral("<hidden>"));
    });
    w->DoCheckForUpdate();
    // The wait is not asserted; the comparison below reports what did arrive.
    FakeWaitUntil([&] { return texts.size() == 2; }, std::chrono::seconds(2));
    // Unsubscribed before texts goes out of scope, because the handler captures it by reference.
    TMsg::UnSubscribe<TUpdateMessage>(id);
    // Exactly two visible texts, in this order: the check starting, then the current-version
    // result.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Controleren voor een nieuwe update"),
                                  QStringLiteral("Deze versie is actueel")}));
}

TEST_F(MainWindowUpdateCheck, AnUpdateServerThatCannotBeAskedIsNoCurrentVersion)
{
    // The real login form is made as a child of the window.
    TformLogin* login = w->findChild<TformLogin*>();
    ASSERT_NE(login, nullptr);
    // The server answers the version file with 404: the check could not be done.
    FakeWaitUntil([&] { return !TUpdater::UpdateIsBusy(); }, std::chrono::seconds(10));
    ASSERT_FALSE(TUpdater::UpdateIsBusy());
    // A check that could not be done still shows the label, with a failure text instead of a
    // version.
    EXPECT_FALSE(login->lblNewVersion->isHidden());
    EXPECT_EQ(login->lblNewVersion->text(), QStringLiteral("Controleren op een nieuwe update is mislukt."));
}

TEST_F(MainWindow, LogoutAndCloseAreRefusedWhileAnOrderIsBeingEdited)
{
    ASSERT_TRUE(StartSession());
    CloseMessages();
    QString error;
    // With Status 3 both logout and close are refused. With Status 1 below, logout goes through.
    ASSERT_TRUE(dmMain->TableOrder->LoadFromJson(R"([{"Id":12,"Status":3}])", {}, &error)) << error.toStdString();
    // Baseline for the fixture's count of login forms.
    const int loginsBefore = loginFormsShown;

    // Called while logged on, Login() logs out. Refused, it only shows the message: the mask stays
    // hidden, no login form opens, and the user stays logged on with an empty state.
    w->Login();
    EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Er is nog een transactie actief. Je kunt nog niet uitloggen. "
                                                         "Wis eerst de transactie voordat je uitlogt.")});
    EXPECT_TRUE(w->LoginMask->isHidden());
    EXPECT_EQ(loginFormsShown, loginsBefore);
    EXPECT_TRUE(dmMain->UserIsLoggedOn);
    EXPECT_TRUE(w->TilloraState().IsEmpty());
    CloseMessages();

    // The close event is sent directly. Leaving it unaccepted keeps the window open.
    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Er is nog een transactie actief. Je kunt nog niet afsluiten. "
                                                         "Wis eerst de transactie voordat je afsluit.")});
    CloseMessages();

    // An order that is not locked lets the cashier log out.
    ASSERT_TRUE(dmMain->TableOrder->LoadFromJson(R"([{"Id":12,"Status":1}])", {}, &error));
    // The logout goes through: the mask returns, one more login form opens, and the user is logged
    // off.
    w->Login();
    EXPECT_TRUE(MessageTexts().isEmpty());
    EXPECT_FALSE(w->LoginMask->isHidden());
    EXPECT_EQ(loginFormsShown, loginsBefore + 1);
    EXPECT_FALSE(dmMain->UserIsLoggedOn);
}

TEST_F(MainWindow, SessionStartSetsTitleAndHeadersWaitsForThePreloadAndOpensThePrinterSetUpUntilShown)
{
    // LogIn stops before the session start, so the message below starts it and the state in
    // between can be checked.
    ASSERT_TRUE(LogIn());
    backend.ClearRequests();
    TMsg::Send(TLoginSuccesFullMessage{});
    // Until the preload answers, the window is masked and the programme is not loaded.
    EXPECT_TRUE(w->BusyMaskVisible());
    EXPECT_TRUE(w->LoginMask->isHidden());
    EXPECT_EQ(w->TilloraState(), TTilloraStates{TTilloraState::tqsPreLoading});
    // The session is set up once the state is empty and the busy mask is gone.
    ASSERT_TRUE(FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));

    EXPECT_EQ(w->lblTitle->text(), QStringLiteral("Kassa: Kassa Hal - Gebruiker: Demo Kassamedewerker"));
    bool sawPreload = false;
    // The preload request carries the demo's account and desk ids as headers.
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == "/PreLoad") {
            sawPreload = true;
            EXPECT_EQ(r.Header("AccountId"), "7");
            EXPECT_EQ(r.Header("TilloraId"), "1");
        }
    EXPECT_TRUE(sawPreload);
    EXPECT_TRUE(dmMain->TablePaymentTypes->Active());
    // The first session opens the printer set-up once.
    EXPECT_EQ(printerConfigsShown, 1);

    // The demo has the matrix: its day view is docked there, the start tab, and loaded.
    ASSERT_NE(w->frameShowPerOneDay, nullptr);
    EXPECT_EQ(w->frameShowPerOneDay->Widget()->parentWidget(), w->TabItemMatrix);
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemMatrix);
    auto* day = StandIn<TStandInOneDay>(w->frameShowPerOneDay);
    ASSERT_NE(day, nullptr);
    EXPECT_TRUE(day->Calls.contains(QStringLiteral("Bind(odtMatrix)"))) << day->Calls.join(u' ').toStdString();

    // The set-up dialog records that it was shown; the next session does not open it again.
    TMsg::Send(TUpdatePrintSetting{});
    EXPECT_TRUE(dmHelper->TableSettings.FieldByName(QStringLiteral("HasShownPrintWizard")).AsBoolean());
    CloseMessages();
    w->Login();
    ASSERT_TRUE(StartSession());
    EXPECT_EQ(printerConfigsShown, 1);
}

TEST_F(MainWindow, ThePrinterChoiceClosedWithEscapeDoesNotReturnAtTheNextLogin)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Making the window active lets the dialog hold keyboard focus, so the Escape key reaches it.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(StartSession());
    ASSERT_EQ(printerConfigsShown, 1);
    QPointer<TDialogBase> printer = w->findChild<TDialogBase*>(QStringLiteral("StandInPrinterConfig"));
    ASSERT_TRUE(printer && printer->isVisible());
    QWidget* focus = QApplication::focusWidget();
    // The key must go to the dialog or one of its children, or Escape would hit another widget.
    ASSERT_TRUE(focus == printer || printer->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    // Runs pending deleteLater calls. A dialog that deletes itself on close is then gone, and the
    // QPointer becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(printer.isNull() || printer->isHidden());
    CloseMessages();
    w->Login();
    ASSERT_TRUE(StartSession());
    // Closed with Escape still counts as shown: the next session does not open the dialog again.
    EXPECT_EQ(printerConfigsShown, 1);
}

TEST_F(MainWindow, WorkAreasFollowVenueSwitchesRolesAndDeskType)
{
    struct Case
    {
        const char* Name;
        const char* Member;
        int DeskType;
        QStringList Roles;
        QList<QWidget*> VisibleTabs;
        // Both this and ActiveTab use nullptr as "none" or "not checked", as marked.
        QWidget* DayViewIn;       // nullptr: no day view
        bool RoomMap;
        bool Shop;
        QWidget* ActiveTab;       // nullptr: not checked
    };
    TfrmMain& m = *w;
    const QList<QWidget*> common = {m.TabItemList, m.TabItemProducts, m.TabItemCollectors, m.TabItemVisitor,
                                    m.TabItemHistory};
    // The five common tabs plus the tabs that a case adds.
    auto with = [&](QList<QWidget*> extra) { return common + extra; };
    const Case cases[] = {
        {"no switches", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false}])", 0, {}, common, nullptr, false,
         false, nullptr},
        {"schedule only", R"([{"HasScheduleView":true,"HasMatrixInSaleScreen":false}])", 0, {},
         with({m.TabItemSchedule}), m.TabItemSchedule, false, false, nullptr},
        {"matrix and schedule", R"([{"HasScheduleView":true,"HasMatrixInSaleScreen":true}])", 0, {},
         with({m.TabItemSchedule, m.TabItemMatrix}), m.TabItemMatrix, false, false, nullptr},
        {"room map", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false,"HasRoommap":true}])", 0, {},
         with({m.TabItemRoommap}), nullptr, true, false, nullptr},
        {"shop, ticket desk", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false,"HasBarRegisterModule":true}])",
         0, {}, common, nullptr, false, true, nullptr},
        {"shop, horeca desk", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false,"HasBarRegisterModule":true}])",
         1, {}, {m.TabItemHistory, m.TabItemHorecaRetail}, nullptr, false, true, m.TabItemHorecaRetail},
        {"shop, mixed desk", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false,"HasBarRegisterModule":true}])",
         2, {}, with({m.TabItemHorecaRetail}), nullptr, false, true, nullptr},
        {"horeca desk without shop", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false}])", 1, {}, common,
         nullptr, false, false, nullptr},
        {"no visitor data", R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false}])", 0,
         {QStringLiteral("UserCannotAccessVisitorData")}, {m.TabItemList, m.TabItemProducts, m.TabItemHistory}, nullptr,
         false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each session starts without a day view: the full reset of the logout freed it.
        w->ResetTillora(true, true, false, false);
        QString error;
        ASSERT_TRUE(dmMain->TableMember->LoadFromJson(c.Member, {}, &error)) << error.toStdString();
        ASSERT_TRUE(dmMain->TableTilloras->LoadFromJson(
            QStringLiteral(R"([{"id":1,"name":"Kassa","tilloraType":%1}])").arg(c.DeskType).toUtf8(), {}, &error));
        // Builds the roles JSON by hand, with a comma only before the second and later entries. No
        // roles gives [], and one role gives [{"Rol":"UserCannotAccessVisitorData"}].
        QByteArray roles = "[";
        for (const QString& r : c.Roles)
            roles += (roles.size() > 1 ? "," : "") + QStringLiteral(R"({"Rol":"%1"})").arg(r).toUtf8();
        ASSERT_TRUE(dmMain->TableRoles->LoadFromJson(roles + "]", {}, &error)) << error.toStdString();

        // Reads the member, desk and role tables loaded above and sets the tabs and frames from
        // them.
        w->SetSecurityInGUI();

        QList<QWidget*> visible;
        for (int i = 0; i < m.TabControlMainLeft->count(); ++i)
            if (m.TabControlMainLeft->isTabVisible(i))
                visible << m.TabControlMainLeft->widget(i);
        // Sorting by pointer compares only which tabs are visible, not their order.
        auto sorted = [](QList<QWidget*> l) {
            std::sort(l.begin(), l.end());
            return l;
        };
        EXPECT_EQ(sorted(visible), sorted(c.VisibleTabs));
        if (c.DayViewIn) {
            ASSERT_NE(m.frameShowPerOneDay, nullptr);
            EXPECT_EQ(m.frameShowPerOneDay->Widget()->parentWidget(), c.DayViewIn);
        } else {
            EXPECT_EQ(m.frameShowPerOneDay, nullptr);
        }
        // Only a case that expects the room map checks it. Cases without it assert nothing,
        // because a room map made earlier is kept, as the next test shows.
        if (c.RoomMap)
            EXPECT_NE(m.frameRoommap, nullptr);
        if (c.Shop) {
            ASSERT_NE(m.FrameHorecaRetail, nullptr);
            EXPECT_EQ(m.FrameHorecaRetail->Widget()->parentWidget(), m.TabItemHorecaRetail);
            EXPECT_EQ(m.FrameHorecaRetailRight->Widget()->parentWidget(), m.LayoutHorecaRight);
        }
        if (c.ActiveTab)
            EXPECT_EQ(m.ActiveLeftTab(), c.ActiveTab);
    }
}

TEST_F(MainWindow, RoomMapAndShopAreMadeOnceButTheDayViewAtEverySession)
{
    QString error;
    auto venue = [&](const char* member) {
        ASSERT_TRUE(dmMain->TableMember->LoadFromJson(member, {}, &error)) << error.toStdString();
        ASSERT_TRUE(dmMain->TableTilloras->LoadFromJson(R"([{"id":1,"tilloraType":2}])", {}, &error));
    };
    // Desk type 2 with schedule, room map and shop on, so all three frames are made.
    venue(R"([{"HasScheduleView":true,"HasRoommap":true,"HasBarRegisterModule":true}])");
    w->SetSecurityInGUI();
    IFrameRoommap* roommap = w->frameRoommap;
    IFrameHorecaRetail* shop = w->FrameHorecaRetail;
    IframeOneDay* day = w->frameShowPerOneDay;
    ASSERT_TRUE(roommap && shop && day);

    // The full reset frees the day view only; the room map and shop frames stay.
    w->ResetTillora(true, true, false, false);
    EXPECT_EQ(w->frameShowPerOneDay, nullptr);
    venue(R"([{"HasScheduleView":true,"HasRoommap":false,"HasBarRegisterModule":true}])");
    w->SetSecurityInGUI();
    // The same room map object is kept after the venue switches it off; only its tab is hidden.
    EXPECT_EQ(w->frameRoommap, roommap);
    EXPECT_FALSE(w->IsLeftTabVisible(w->TabItemRoommap));
    EXPECT_EQ(w->FrameHorecaRetail, shop);
    ASSERT_NE(w->frameShowPerOneDay, nullptr);
}

TEST_F(MainWindow, EmailLanguageButtonAndRoleButtonsFollowVenueAndAccount)
{
    struct Case
    {
        const char* Name;
        const char* Member;
        const char* Roles;
        bool LangButton;
        bool Actions;
        bool EditCapacity;
    };
    const Case cases[] = {
        {"Dutch only", R"([{"dutchLanguage":true}])", "[]", false, false, false},
        {"German, no Dutch", R"([{"germanLanguage":true}])", "[]", true, false, false},
        {"reprint role", R"([{"dutchLanguage":true}])", R"([{"Rol":"OpnieuwAfhalen"}])", false, true, false},
        {"contingents without role", R"([{"HasContingenten":true}])", "[]", false, false, false},
        {"contingents with role", R"([{"HasContingenten":true}])", R"([{"Rol":"ContigentenInKassaAanpassen"}])", false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        ASSERT_TRUE(dmMain->TableMember->LoadFromJson(c.Member, {}, &error)) << error.toStdString();
        ASSERT_TRUE(dmMain->TableRoles->LoadFromJson(c.Roles, {}, &error)) << error.toStdString();
        w->SetSecurityInGUI();
        // isHidden is used because the window is never shown, so isVisible would be false for
        // every button.
        EXPECT_EQ(!w->btnLangETicket->isHidden(), c.LangButton);
        EXPECT_EQ(!w->btnOrderDetailActions->isHidden(), c.Actions);
        EXPECT_EQ(!w->btnEditCapacity->isHidden(), c.EditCapacity);
    }
}

TEST_F(MainWindow, TheProgrammeLoadsOnlyInTheStatesThatAllowIt)
{
    using S = TTilloraState;
    struct Case
    {
        const char* Name;
        TTilloraStates State;
        bool Loads;
    };
    // The list loads with no phase, or with only preloading or only a reset. It does not load
    // while the login or restart phase is set, nor when a reset is combined with one of these.
    const Case cases[] = {
        {"no phase", {}, true},
        {"preloading", {S::tqsPreLoading}, true},
        {"reset", {S::tqsReset}, true},
        {"login dialog open", {S::tqsLogin}, false},
        {"session being set up", {S::tqsRestart}, false},
        {"reset inside the session start", {S::tqsPreLoading, S::tqsReset}, false},
        {"reset inside the logout", {S::tqsLogin, S::tqsReset}, false},
    };
    auto* list = StandIn<TStandInProgramListClassic>(w->FrameProgramListClassic);
    ASSERT_NE(list, nullptr);
    w->SetActiveLeftTab(w->TabItemList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        list->Restart();
        list->Calls.clear();
        w->SetTilloraStateForTests(c.State);
        w->LoadShows(false, true);
        EXPECT_EQ(list->Calls.contains(QStringLiteral("LoadAndBind")), c.Loads);
    }

    // Once loaded, the list loads again only when forced or marked dirty.
    w->SetTilloraStateForTests({});
    // Marks the list as loaded. From here, LoadShows(false, true) loads only when the list is
    // marked dirty.
    list->LoadAndBind();
    list->Calls.clear();
    w->LoadShows(false, true);
    EXPECT_TRUE(list->Calls.isEmpty());
    w->SetShowListIsDirty(true);
    w->LoadShows(false, true);
    EXPECT_EQ(list->Calls, QStringList{QStringLiteral("LoadAndBind")});
    // The load clears the dirty mark.
    EXPECT_FALSE(w->ShowListIsDirty());
    // With true as its first argument, LoadShows loads even though the list is clean, which is the
    // second LoadAndBind.
    w->LoadShows(true, false);
    EXPECT_EQ(list->Calls.size(), 2);
}

TEST_F(MainWindow, DroppingAnOrderInThePickUpMarksTheListDirtyAndReloadsIt)
{
    auto* list = StandIn<TStandInProgramListClassic>(w->FrameProgramListClassic);
    w->SetActiveLeftTab(w->TabItemList);
    w->SetTilloraStateForTests({});
    list->LoadAndBind();
    list->Calls.clear();
    // The list tab is active, so dropping an order in the pick-up frame loads the list at once.
    w->frameCollecting->OnOrderDropped();
    EXPECT_EQ(list->Calls, QStringList{QStringLiteral("LoadAndBind")});
}

// Each road that changes a show's places, with the programme list or another tab on screen: the list
// loads anew at once where it is on screen or where the road brings it (the reset after a book back goes
// to the programme), and elsewhere stays marked until it is shown next.
TEST_F(MainWindow, EveryRoadThatChangesPlacesLeavesTheListCurrentOrMarkedForItsNextShow)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    auto* list = StandIn<TStandInProgramListClassic>(w->FrameProgramListClassic);
    ASSERT_NE(list, nullptr);
    // The cases that start from the history need that tab.
    ASSERT_TRUE(w->IsLeftTabVisible(w->TabItemHistory));
    struct Case {
        const char* Name;
        QWidget* OnScreen;
        std::function<void()> Road;
        QWidget* Then;   // the tab on screen after the road
        int Loads;       // of the list, at once
    };
    const Case cases[] = {
        {"a book back, the list on screen", w->TabItemList, [] { TMsg::Send(TBookbackMessage{false}); }, w->TabItemList, 1},
        {"a book back from the history", w->TabItemHistory, [] { TMsg::Send(TBookbackMessage{false}); }, w->TabItemList, 1},
        {"a reservation removed, the history on screen", w->TabItemHistory, [] { TMsg::Send(TBookbackMessage{true}); },
         w->TabItemHistory, 0},
        {"a reservation removed, the list on screen", w->TabItemList, [] { TMsg::Send(TBookbackMessage{true}); }, w->TabItemList, 1},
        {"the capacities changed", w->TabItemList, [] { TMsg::Send(TReloadShowStatus{}); }, w->TabItemList, 1},
        {"reservations let go, the list on screen", w->TabItemList, [this] { w->frameCollecting->OnOrderDropped(); }, w->TabItemList, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        w->SetActiveLeftTab(c.OnScreen);
        ASSERT_TRUE(FakeWaitUntil([&] { return !w->BusyMaskVisible(); }, std::chrono::seconds(10)));
        // Each case starts with the list loaded, clean and with no recorded calls.
        list->LoadAndBind();
        w->SetShowListIsDirty(false);
        list->Calls.clear();
        c.Road();
        EXPECT_EQ(w->ActiveLeftTab(), c.Then);
        EXPECT_EQ(list->Calls.count(QStringLiteral("LoadAndBind")), c.Loads);
        // The list is marked dirty exactly when it was not loaded at once.
        EXPECT_EQ(w->ShowListIsDirty(), c.Loads == 0);
        // Shown next, the list is current: loaded once, by then or now.
        w->SetActiveLeftTab(w->TabItemList);
        EXPECT_EQ(list->Calls.count(QStringLiteral("LoadAndBind")), 1);
        EXPECT_FALSE(w->ShowListIsDirty());
    }
}

// A reservation removed (the order loaded again, no tab switch) with a day view or the room map on
// screen: that view loads anew at once, once.
TEST_F(MainWindow, AViewOfPlacesOnScreenLoadsAnewAtOnceWhenThePlacesChange)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    auto* day = StandIn<TStandInOneDay>(w->frameShowPerOneDay);
    auto* roommap = StandIn<TStandInRoommap>(w->frameRoommap);
    ASSERT_TRUE(day && roommap);
    struct Case {
        const char* Name;
        QWidget* Tab;
        TStandInFrame* View;
        const char* Load;
    };
    const Case cases[] = {
        {"the day matrix", w->TabItemMatrix, day, "Load"},
        {"the schedule", w->TabItemSchedule, day, "Load"},
        {"the room map", w->TabItemRoommap, roommap, "LoadSeatmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(w->IsLeftTabVisible(c.Tab));
        w->SetActiveLeftTab(c.Tab);
        ASSERT_TRUE(FakeWaitUntil([&] { return !w->BusyMaskVisible(); }, std::chrono::seconds(10)));
        c.View->Calls.clear();
        // This message reloads the order without switching tabs, so the view on screen must reload
        // itself.
        TMsg::Send(TBookbackMessage{true});
        EXPECT_EQ(w->ActiveLeftTab(), c.Tab);
        EXPECT_EQ(c.View->Calls.count(QString::fromLatin1(c.Load)), 1) << c.View->Calls.join(u' ').toStdString();
        // After its reload, the view on screen is no longer marked stale.
        EXPECT_FALSE(w->PlacesViewIsStale(c.Tab));
    }
}

TEST_F(MainWindow, TheResetBetweenCustomersClosesCardTablesAndTellsTheWorkAreas)
{
    // Counts the reset messages sent to the work areas.
    int resets = 0;
    const int id = TMsg::Subscribe<TTilloraIsReset>([&](TTilloraIsReset) { ++resets; });
    // Baseline, so the check counts only closes caused by this reset.
    const int closedBefore = dmCards->CloseAllTablesCount();
    w->tbSearch->setText(QStringLiteral("1234"));
    // One reset gives one reset message and one close of the card tables, clears the search box,
    // ends with no tqsReset, and resets the ticket panel with true.
    w->ResetTillora(false, true, false, false);
    TMsg::UnSubscribe<TTilloraIsReset>(id);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(dmCards->CloseAllTablesCount(), closedBefore + 1);
    EXPECT_TRUE(w->tbSearch->text().isEmpty());
    EXPECT_FALSE(w->TilloraState().Contains(TTilloraState::tqsReset));
    auto* tickets = StandIn<TStandInTicketTypes>(w->FrameTicketTypes);
    EXPECT_TRUE(tickets->Calls.contains(QStringLiteral("Reset(true)")));
}

TEST_F(MainWindow, AMemoShowsWithOnlyAnOkAndAProgrammeLoadReinitialisesTheProducts)
{
    // A memo opens one text dialog with only an OK: no No button, no image and no error frame.
    TMsg::Send(TShowMemoMessage{QStringLiteral("Rolstoelplaatsen via de zijingang")});
    const QList<TSimpleTextDialog*> memos = Messages();
    ASSERT_EQ(memos.size(), 1);
    EXPECT_EQ(memos[0]->MemoText->toPlainText(), QStringLiteral("Rolstoelplaatsen via de zijingang"));
    EXPECT_TRUE(memos[0]->btnNo->isHidden());
    EXPECT_TRUE(memos[0]->SVG2LinkedImage1->isHidden());
    EXPECT_FALSE(memos[0]->ErrorFrame());
    CloseMessages();

    auto* products = StandIn<TStandInProducts>(w->FrameProducts);
    ASSERT_NE(products, nullptr);
    products->Calls.clear();
    // Each TShowIsLoaded calls Init on the products frame once.
    TMsg::Send(TShowIsLoaded{});
    EXPECT_EQ(products->Calls, QStringList{QStringLiteral("Init")});
}

TEST_F(MainWindow, ALoginOverALanServerWarnsThatInternetFunctionsAreOff)
{
    // Both settings run in one window. Each pass ends by logging out, so the next pass logs in
    // anew.
    for (const bool lan : {false, true}) {
        SCOPED_TRACE(lan ? "LAN" : "internet");
        ASSERT_TRUE(LogIn());
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).SetAsBoolean(lan);
        dmHelper->TableSettings.Post();
        TMsg::Send(TLoginSuccesFullMessage{});
        QStringList warnings;
        // Warnings are picked out by the dialog title.
        for (TSimpleTextDialog* d : Messages())
            if (d->windowTitle() == QStringLiteral("Opgelet"))
                warnings << d->MemoText->toPlainText();
        EXPECT_EQ(warnings.size(), lan ? 1 : 0);
        if (lan)
            EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Let op: U gebruikt nu een lokale server connectie.")));
        // The session start must finish before the logout, or that logout would fall into the
        // set-up phases.
        ASSERT_TRUE(FakeWaitUntil([&] { return w->TilloraState().IsEmpty(); }, std::chrono::seconds(10)));
        CloseDialogs();
        w->Login();
    }
}

TEST_F(MainWindow, RemovingTheVisitorClosesTheSummaryAndSaysSo)
{
    QList<TNotificationItem> items;
    const int id = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& i) { items << i; });
    // Removing the visitor sends one Information notification.
    w->frmVisitorSummary->OnRemoveVisitor();
    TMsg::UnSubscribe<TNotificationItem>(id);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].msg, QStringLiteral("Bezoeker losgekoppeld"));
    EXPECT_EQ(items[0].NotificationType, TNotificationType::Information);
    auto* summary = StandIn<TStandInVisitorSummary>(w->frmVisitorSummary);
    // The summary's mode is cleared, but the panel stays shown at its docked width.
    EXPECT_EQ(summary->Modus(), TVisitorSummaryModus::vsmNone);
    EXPECT_FALSE(w->PanelVisitorSummary->isHidden());
    EXPECT_EQ(w->PanelVisitorSummary->width(), int(VisitorSummaryDockedWidth));
}
