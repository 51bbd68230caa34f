// The main window's menu: each entry opens its window over the main window (the debug window as a window
// of its own, the help in the system's browser), a confirmed server connection logs out into a new
// login, and a category choice in the profile re-reads the ticket-type panel's category mode except on
// the products tab. The order column's fold key folds the order panel.
#include "tests/shell/MainWindowFixture.h"

#include "orders/terminal/uFormPinTerminal.h"
#include "shell/uFormAbout.h"
#include "shell/uFormDebug.h"
#include "shell/uFormProfile.h"
#include "shell/uFormServerConnection.h"
#include "ui/TQComponents.h"
#include "visitors/scanning/uFormScanning.h"

#include <QFile>
#include <QUrl>

#include <QTabWidget>
#include <QTest>

namespace {

using MainWindowMenu = TMainWindowFixture;

// Returns the first visible direct child of the main window that casts to T, or nullptr when there
// is none. Hidden children are skipped, so a dialog closed in an earlier case but not yet deleted
// is not found again.
template <class T>
T* OpenChild(TfrmMain* w)
{
    for (QObject* o : w->children())
        if (auto* t = qobject_cast<T*>(o); t && !t->isHidden())
            return t;
    return nullptr;
}

} // namespace

// Each case shows the menu first, clicks one entry, and expects the menu hidden and the entry's
// form parented to the main window. Only the debug form is a window of its own.
TEST_F(MainWindowMenu, EachEntryOpensItsWindowOverTheMainWindow)
{
    ASSERT_TRUE(StartSession());
    // Closes whatever the session start left open, so that OpenChild finds only the form the entry
    // opens.
    CloseDialogs();
    struct Case
    {
        const char* Name;
        TTQButton* Button;
        std::function<QWidget*()> Opened;
    };
    const Case cases[] = {
        {"about", w->btnMenuAboutZK, [&]() -> QWidget* { return OpenChild<TfrmAbout>(w); }},
        {"batch", w->btnMenuAboutZKBatchOperation, [&]() -> QWidget* { return OpenChild<TfrmBatchActions>(w); }},
        {"server", w->btnMenuServerConnection, [&]() -> QWidget* { return OpenChild<TfrmServerConnection>(w); }},
        {"profile", w->btnProfile, [&]() -> QWidget* { return OpenChild<TfrmProfile>(w); }},
        {"debug", w->btnMenuDebug, [&]() -> QWidget* { return OpenChild<TfrmDebug>(w); }},
        {"door scanning", w->btnMenuZKPlugInScan, [&]() -> QWidget* { return OpenChild<TfrmScanning>(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The menu is shown before every click, so the check that the click hides it proves
        // something in each case.
        w->MenuMainMultiView->show();
        c.Button->click();
        EXPECT_TRUE(w->MenuMainMultiView->isHidden());
        QWidget* opened = c.Opened();
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->parentWidget(), w);
        // This is true only for the case named "debug"; every other form must be embedded in the
        // main window.
        EXPECT_EQ(opened->isWindow(), std::string(c.Name) == "debug");
        opened->close();
        QCoreApplication::processEvents();
        // Closes anything else the entry opened, so that the next case starts with no visible
        // dialog.
        CloseDialogs();
    }

    // The printers entry opens the printer set-up of the factory.
    const int before = printerConfigsShown;
    w->btnMenuPrinters->click();
    // The fixture's wrapper around the factory's ShowPrinterConfig counts the call, so one click
    // must add exactly one.
    EXPECT_EQ(printerConfigsShown, before + 1);
    CloseDialogs();
}

TEST_F(MainWindowMenu, AConfirmedServerConnectionLogsOutIntoANewLogin)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    const int before = loginFormsShown;
    w->btnMenuServerConnection->click();
    auto* dialog = OpenChild<TfrmServerConnection>(w);
    ASSERT_NE(dialog, nullptr);
    // A disabled QAbstractButton ignores click(), so the yes key is polled for up to five seconds
    // until the dialog enables it.
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog->btnYes->isEnabled(); }, std::chrono::seconds(5)));
    dialog->btnYes->click();
    QCoreApplication::processEvents();
    // Confirming shows the login form once more, leaves the login mask up and leaves no user
    // logged on.
    EXPECT_EQ(loginFormsShown, before + 1);
    EXPECT_FALSE(w->LoginMask->isHidden());
    EXPECT_FALSE(dmMain->UserIsLoggedOn);
}

TEST_F(MainWindowMenu, APinTerminalChoiceOpensFromTheMenu)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    TWorkAreaFactory::ResetToDefaults();
    // The demo's hall desk has a terminal.
    EXPECT_TRUE(w->btnMenuPINTerminal->isEnabled());
    w->btnMenuPINTerminal->click();
    auto* dialog = OpenChild<TFrmPinTerminal>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->close();
}

TEST_F(MainWindowMenu, ACategoryChoiceInTheProfileReReadsTheCategoryModeOutsideTheProductsTab)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    auto* types = StandIn<TStandInTicketTypes>(w->FrameTicketTypes);
    ASSERT_NE(types, nullptr);
    for (QWidget* tab : {w->TabItemList, w->TabItemProducts}) {
        w->SetActiveLeftTab(tab);
        // Cleared for each tab, so the expectation sees only the calls that this tab's profile
        // change causes.
        types->Calls.clear();
        w->ShowProfileConfig();
        auto* profile = OpenChild<TfrmProfile>(w);
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->OnProfileChange);
        // The profile's change callback is invoked directly, standing for a category choice made
        // inside the profile.
        profile->OnProfileChange();
        // InitCategoryMode(true) is expected on the item-list tab but not on the products tab. The
        // joined call list is printed when the expectation fails.
        EXPECT_EQ(types->Calls.contains(QStringLiteral("InitCategoryMode(true)")), tab == w->TabItemList)
            << types->Calls.join(u' ').toStdString();
        profile->close();
        QCoreApplication::processEvents();
    }
}

TEST_F(MainWindowMenu, OffersEveryEntryWithItsText)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    const std::pair<TTQButton*, const char*> entries[] = {
        {w->btnProfile, "Profiel"},
        {w->btnMenuPrinters, "Printers"},
        {w->btnMenuServerConnection, "Server Connectie"},
        {w->btnMenuAboutZKBatchOperation, "Batch bewerkingen"},
        {w->btnMenuFinanceAdmin, "Kassa opmaken"},
        {w->btnMenuZKPlugInScan, "Plug-in-Scan (F12)"},
        {w->btnMenuHelp, "Help"},
        {w->btnMenuAboutZK, "Over Zelkora"},
        {w->btnMenuLogout, "Uitloggen"},
        {w->btnMenuPINTerminal, "PIN terminal"},
    };
    // The window must be shown and exposed before isVisible can be true for any button inside it.
    // The size gives the menu a known height for the containment check.
    w->resize(1200, 760);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The menu opens by a real mouse click on its key, not by calling show().
    QTest::mouseClick(w->btnMenu, Qt::LeftButton);
    ASSERT_TRUE(w->MenuMainMultiView->isVisible());
    for (const auto& [button, text] : entries) {
        SCOPED_TRACE(text);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_TRUE(button->isVisible());
        // Inside the menu as it shows, not cut off at its foot.
        EXPECT_TRUE(w->MenuMainMultiView->rect().contains(button->geometry())) << button->objectName().toStdString();
    }
    // The debug entry stays out of sight in this session; SetUp cleared uCommon::UserisSuper.
    EXPECT_FALSE(w->btnMenuDebug->isVisible());
}

TEST_F(MainWindowMenu, HelpOpensTheConfiguredHelpPageInTheBrowser)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    struct Case
    {
        const char* Name;
        QByteArray ConfFile;   // Tillora.conf in the settings folder; empty: none
        QString Expected;
    };
    const Case cases[] = {
        {"the program's default", {}, QStringLiteral("https://support.zelkora.nl/")},
        {"the venue's own page", "[About]\nHelpUrl=https://help.venue.test/kassa\n",
         QStringLiteral("https://help.venue.test/kassa")},
    };
    QList<QUrl> opened;
    // Calls to open a URL are recorded instead of reaching the system's browser. Returning true
    // reports the opening as successful.
    Helpers::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile conf(TAppConfig::ConfigFilePath());
        // Removing the file on each pass means the first case reads no configuration at all.
        // Removing a file that does not exist just returns false.
        conf.remove();
        if (!c.ConfFile.isEmpty()) {
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(c.ConfFile);
            conf.close();
        }
        // TAppConfig reads the file only on Reload, so each case's file takes effect here.
        TAppConfig::Reload();
        opened.clear();
        w->MenuMainMultiView->show();
        w->btnMenuHelp->click();
        EXPECT_TRUE(w->MenuMainMultiView->isHidden());
        // One click must open exactly one URL, whichever source supplies it.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].toString(), c.Expected);
        EXPECT_EQ(w->OpenChildDialog(), nullptr);   // nothing opens over the window
    }
    // Restores the default opener and the default configuration, so that later tests do not
    // inherit the capture or the venue's page.
    Helpers::SetUrlOpener(nullptr);
    QFile::remove(TAppConfig::ConfigFilePath());
    TAppConfig::Reload();
}

TEST_F(MainWindowMenu, TheFoldKeyOfTheOrderColumnFoldsTheOrderPanel)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    auto* items = StandIn<TStandInOrderItems>(w->frameOrderItems);
    ASSERT_NE(items, nullptr);
    items->Calls.clear();
    w->btnExpandCard->click();
    w->btnExpandCard->click();
    // Each click reaches the order panel's SwitchExpand once, so two clicks count two whatever the
    // panel's fold state is.
    EXPECT_EQ(items->Calls.count(QStringLiteral("SwitchExpand")), 2) << items->Calls.join(u' ').toStdString();
}
