// The preferences dialog saves and applies each choice at once; the about, batch and debug windows show
// what they should, and the debug window never shows a secret.
#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "shell/uFormAbout.h"
#include "shell/uFormDebug.h"
#include "shell/uFormProfile.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

// Each test gets its own temporary settings directory and fresh helper and data modules, so
// settings written in one test never reach the next; TearDown undoes the shared style state in
// reverse order.
class Profile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If no temporary directory could be made, settings would be written somewhere else, so
        // the test stops here instead.
        ASSERT_TRUE(fDir.isValid());
        // The previous value is kept so TearDown can put the environment back for whatever runs
        // after this suite.
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        // The variable is set before the helper and data module are constructed, so anything they
        // read from it while starting already sees the temporary directory.
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        helper = std::make_unique<TdmHelper>();
        dm = std::make_unique<TdmMain>();
        // The style manager is pointed at this test's style books; TearDown clears that pointer
        // before the helper that owns them is destroyed.
        TStyles::Instance().SetStyleBooks(&helper->StyleBooks);
        // The provider reads the global dmHelper at call time and gives an empty name when there
        // is none, so a theme lookup made after the helper is gone yields an empty string.
        TStyles::ChosenThemeProvider = [] { return dmHelper ? dmHelper->ChosenStyleBook().ComponentName : QString(); };
    }

    void TearDown() override
    {
        // QPointer's data() is null if the window was already deleted, and deleting null does
        // nothing, so this is harmless either way; the window goes before the style books it was
        // styled from.
        delete window.data();
        // The provider and style books are cleared before the data modules are reset, so no later
        // lookup reaches the destroyed helper.
        TStyles::ChosenThemeProvider = nullptr;
        TStyles::Instance().SetStyleBooks(nullptr);
        // An empty style book name is applied so the next test does not start with this test's
        // theme.
        TStyles::Instance().ApplyStyleBook(QString());
        // The modules are destroyed in the reverse order of their creation in SetUp.
        dm.reset();
        helper.reset();
        // Puts back the value read in SetUp.
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

    // Writes every given field into the single settings row in one edit and saves it to disk; a
    // failed save ends only this helper, as ASSERT does in a void function, and the test then
    // fails.
    void SetSettings(const QList<QPair<QString, QVariant>>& values)
    {
        MemTable& s = helper->TableSettings;
        s.Edit();
        for (const auto& [name, value] : values)
            s.FieldByName(name).SetValue(value);
        s.Post();
        ASSERT_TRUE(helper->SaveSettings());
    }

    // What the settings file holds now (read back from disk).
    QVariant Stored(const QString& name)
    {
        // Loading again replaces the in-memory row with the file's contents, so the value shows
        // what was saved and not only what was edited in memory.
        helper->LoadSettings();
        return helper->TableSettings.FieldByName(name).Value();
    }

    // Replaces the member table with one member called Demo, whose HasTicketCategories flag is
    // `on`; if loading fails, the parse error is added to the failure message.
    void MemberWithCategories(bool on)
    {
        QString error;
        ASSERT_TRUE(dm->TableMember->LoadFromJson(
            on ? QByteArray(R"([{"Name": "Demo", "HasTicketCategories": true}])")
               : QByteArray(R"([{"Name": "Demo", "HasTicketCategories": false}])"),
            {}, &error))
            << error.toStdString();
    }

    // Creates a shown parent window of 900 by 600, stored in `window` so TearDown deletes it, and
    // shows the preferences dialog as its child.
    TfrmProfile* OpenProfile()
    {
        window = new TFormBase();
        window->resize(900, 600);
        window->show();
        auto* p = new TfrmProfile(window);
        p->show();
        return p;
    }

    // Removes its directory with everything in it when the fixture is destroyed.
    QTemporaryDir fDir;
    QByteArray fOldDir;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> dm;
    // Turns null if the window is deleted elsewhere, which keeps TearDown's delete from acting
    // twice.
    QPointer<TFormBase> window;
};

} // namespace

// The settings saved before opening decide which buttons start pressed: the light theme,
// CategoryViewMode 2 as the button position, 5 hours, and the undocked visitor history.
TEST_F(Profile, OpensWithTheCurrentChoicesPressed)
{
    SetSettings({{"UserChosenTheme", "sbLightWaikawa"}, {"CategoryViewMode", 2}, {"ShowListHoursInPast", 5},
                 {"VisitorLoadShowSummaryUndocked", true}});
    MemberWithCategories(true);
    TfrmProfile* p = OpenProfile();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Wijzig hier uw voorkeuren"));
    EXPECT_EQ(p->btnYes->text(), QStringLiteral("Sluiten"));
    // The dialog shows only one button, the close button.
    EXPECT_FALSE(p->btnNo->isVisible());
    EXPECT_TRUE(p->SpeedButtonWaikaLight->isChecked());
    EXPECT_FALSE(p->SpeedButtonWaikaDark->isChecked());
    EXPECT_TRUE(p->btnCatPositionAsButton->isChecked());
    // The category row is enabled because the member has ticket categories.
    EXPECT_TRUE(p->RowCategory->isEnabled());
    EXPECT_EQ(p->nbHoursPastShow->value(), 5);
    EXPECT_TRUE(p->BOButtonVisitorHistoryUnDocked->isChecked());
    // Opening changed nothing on disk.
    EXPECT_EQ(Stored(QStringLiteral("ShowListHoursInPast")).toInt(), 5);
}

TEST_F(Profile, WithoutCategoriesTheRowIsDisabledWithNothingPressed)
{
    // CategoryViewMode 1 would be the left position, but without categories neither position is
    // pressed.
    SetSettings({{"CategoryViewMode", 1}, {"VisitorLoadShowSummaryUndocked", false}});
    MemberWithCategories(false);
    TfrmProfile* p = OpenProfile();
    EXPECT_FALSE(p->RowCategory->isEnabled());
    EXPECT_FALSE(p->btnCatPositionLeft->isChecked());
    EXPECT_FALSE(p->btnCatPositionAsButton->isChecked());
    EXPECT_TRUE(p->BOButtonVisitorHistoryDocked->isChecked());
}

// Each choice is read back from disk while the dialog is still open, so every click must save on
// its own.
TEST_F(Profile, EachChoiceIsSavedAtOnceBeforeTheDialogCloses)
{
    SetSettings({{"CategoryViewMode", 2}, {"ShowListHoursInPast", 12}, {"VisitorLoadShowSummaryUndocked", false}});
    MemberWithCategories(true);
    TfrmProfile* p = OpenProfile();
    int profileChanges = 0;
    p->OnProfileChange = [&] { ++profileChanges; };

    // The mapping shown here: left saves CategoryViewMode 1 and as-button saves 2, and each click
    // fires OnProfileChange once.
    QTest::mouseClick(p->btnCatPositionLeft, Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("CategoryViewMode")).toInt(), 1);
    EXPECT_EQ(profileChanges, 1);
    QTest::mouseClick(p->btnCatPositionAsButton, Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("CategoryViewMode")).toInt(), 2);
    EXPECT_EQ(profileChanges, 2);

    // Setting the spin box in code, with no click, is enough to save the new value.
    p->nbHoursPastShow->setValue(30);
    EXPECT_EQ(Stored(QStringLiteral("ShowListHoursInPast")).toInt(), 30);

    QTest::mouseClick(p->BOButtonVisitorHistoryUnDocked, Qt::LeftButton);
    EXPECT_TRUE(Stored(QStringLiteral("VisitorLoadShowSummaryUndocked")).toBool());
    QTest::mouseClick(p->BOButtonVisitorHistoryDocked, Qt::LeftButton);
    EXPECT_FALSE(Stored(QStringLiteral("VisitorLoadShowSummaryUndocked")).toBool());
    // None of the choices closes the dialog.
    EXPECT_TRUE(p->isVisible());
}

TEST_F(Profile, AThemeSwitchRestylesTheWindowAndRecoloursTheIcons)
{
    SetSettings({{"UserChosenTheme", "sbDarkWaikawa"}});
    TfrmProfile* p = OpenProfile();
    // grab() needs a window that is on screen, so the test waits until it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(TStyles::Instance().CurrentStyleBook(), QStringLiteral("sbDarkWaikawa"));
    // The pixel at (5, 200) is sampled under the dark theme; it must differ after switching to
    // light and match again after switching back.
    const QColor darkPixel = window->grab().toImage().pixelColor(5, 200);

    QTest::mouseClick(p->SpeedButtonWaikaLight, Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("UserChosenTheme")).toString(), QStringLiteral("sbLightWaikawa"));
    EXPECT_EQ(TStyles::Instance().CurrentStyleBook(), QStringLiteral("sbLightWaikawa"));
    // The style sheet of the whole application is the light sheet's text.
    EXPECT_EQ(qApp->styleSheet(), TStyles::StyleSheetText(QStringLiteral("light")));
    // Upper-cased so the comparison does not depend on the case of the hex digits.
    EXPECT_EQ(helper->CurrentIconColor().toUpper(), QStringLiteral("#3F9FFF"));
    // The short wait lets the window repaint before it is grabbed again.
    QTest::qWait(20);
    EXPECT_NE(window->grab().toImage().pixelColor(5, 200), darkPixel);

    QTest::mouseClick(p->SpeedButtonWaikaDark, Qt::LeftButton);
    EXPECT_EQ(Stored(QStringLiteral("UserChosenTheme")).toString(), QStringLiteral("sbDarkWaikawa"));
    EXPECT_EQ(helper->CurrentIconColor().toUpper(), QStringLiteral("#FFFFFF"));
    QTest::qWait(20);
    EXPECT_EQ(window->grab().toImage().pixelColor(5, 200), darkPixel);
}

TEST_F(Profile, AboutShowsVersionNoticeAndOpensTheConfiguredPages)
{
    window = new TFormBase();
    window->show();
    // Creates the about form for `window`, so TearDown deletes it along with the window.
    auto* about = TFormBase::ChildForm<TfrmAbout>(window);
    about->show();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Over Zelkora"));
    EXPECT_TRUE(about->lblVersion->text().startsWith(QStringLiteral("Versie: ")));
    // The notice must contain the current year, so the expected text follows the calendar.
    EXPECT_TRUE(about->lblAbout->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_FALSE(about->btnNo->isVisible());
    QList<QUrl> opened;
    // The opener records URLs instead of opening them; it is cleared again before `opened`, which
    // the lambda captures by reference, goes out of scope.
    Helpers::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    QTest::mouseClick(about->btnReleaseNotes, Qt::LeftButton);
    QTest::mouseClick(about->bnRemoteControl, Qt::LeftButton);
    Helpers::SetUrlOpener(nullptr);
    // The list order follows the click order: release notes first, then remote control.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(opened[0].path().endsWith(QStringLiteral("/article/217-2021-kassa-updates")));
    EXPECT_TRUE(opened[1].path().startsWith(QStringLiteral("/sos/packages/download/")));

    // The batch window is checked only for its title and its coming-soon label.
    auto* batch = TFormBase::ChildForm<TfrmBatchActions>(window);
    batch->show();
    EXPECT_EQ(batch->windowTitle(), QStringLiteral("Batch bewerkingen op niet afgehaalde transacties."));
    EXPECT_EQ(batch->lblComingSoon->text(), QStringLiteral("Binnenkort beschikbaar."));
}

TEST_F(Profile, DebugWindowHidesPasswordsTokensAndApiKeys)
{
    QString error;
    // One member row with a token, an API key field and HasRanks set; the check below shows none
    // of the secret values.
    ASSERT_TRUE(dm->TableMember->LoadFromJson(
        QByteArray(R"([{"Name": "Demotheater", "Token": "s3cr3t-t0k3n", "AdyenApiKey": "AQE-key", "HasRanks": true}])"),
        {}, &error));
    auto* debug = new TfrmDebug();
    // The guard turns null once the window is deleted, which the last check uses to show that
    // closing deletes it.
    QPointer<TfrmDebug> guard(debug);
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug"));
    // Row 0 of the first tab's table view is the member row just loaded, as the Name check below
    // shows.
    ASSERT_GE(debug->Tabs->count(), 28);
    auto* view = qobject_cast<QTableView*>(debug->Tabs->widget(0));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // Every column becomes "header=value" and all are joined, so one contains() check covers every
    // column.
    QStringList shown;
    for (int c = 0; c < model->columnCount(); ++c)
        shown.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() + u'='
                     + model->data(model->index(0, c), Qt::DisplayRole).toString());
    const QString all = shown.join(u' ');
    EXPECT_FALSE(all.contains(QStringLiteral("s3cr3t"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("AQE-key"))) << all.toStdString();
    // The token column stays listed but shows *** in place of its value; the header is matched
    // without regard to case.
    EXPECT_TRUE(all.contains(QStringLiteral("Token=***"), Qt::CaseInsensitive)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Name=Demotheater"))) << all.toStdString();
    // VisibleText is static and is checked directly: each of these four field names hides its
    // whole value.
    for (const auto& [field, value] : {std::pair{"pw", "geheim"}, std::pair{"MemberPassword", "geheim"},
                                       std::pair{"Authorization", "Bearer abc"}, std::pair{"x-api-key", "k"}})
        EXPECT_EQ(TDebugTableModel::VisibleText(QString::fromLatin1(field), QString::fromLatin1(value)), QStringLiteral("***"))
            << field;
    // A payment row's scanned card code keeps its last four characters, as in the log.
    EXPECT_EQ(TDebugTableModel::VisibleText(QStringLiteral("ExternalRef1"), QStringLiteral("GC-99887766554433")),
              QStringLiteral("***4433"));
    // A card code that contains a line break is hidden completely, not shortened to its last four
    // characters.
    EXPECT_EQ(TDebugTableModel::VisibleText(QStringLiteral("CardCode"), QStringLiteral("1234\n99887766")), QStringLiteral("***"));
    // An address shows its server, as in the log; a person's e-mail address nothing.
    EXPECT_EQ(TDebugTableModel::VisibleText(QStringLiteral("LogoUrl"), QStringLiteral("https://cdn.example.nl:8443/logo/4711.png")),
              QString::fromUtf8("https://cdn.example.nl:8443/…"));
    // Under a plain field name, an e-mail address is hidden completely.
    EXPECT_EQ(TDebugTableModel::VisibleText(QStringLiteral("Remark"), QStringLiteral("jan.jansen@example.nl")), QStringLiteral("***"));
    // The exception button throws, and the test expects a std::runtime_error.
    EXPECT_THROW(debug->btnCauseExceptionClick(), std::runtime_error);
    // Enabling ranks opens the ranks table.
    debug->btnEnableRankClick();
    EXPECT_TRUE(dm->TableRanks->Active());
    debug->close();
    QTest::qWait(10);
    // Runs pending deferred deletes now, so the guard check does not wait for an event loop to
    // reach them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
