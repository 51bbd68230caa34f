// The main window's work areas: F-keys to their tabs (and none while a dialog is open over the window),
// typed keys routed to the search box, the shop's barcode box and the ticket counter, the tab change
// leaving the shop, the cart's width, the labels, and the order-state rules of every sales mode.
#include "tests/shell/MainWindowFixture.h"

#include "core/Clock.h"
#include "horeca/uFrameHorecaRetail.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class WorkAreas : public TMainWindowFixture
{
protected:
    // The venue's switches, the desk's type and the account's roles, then the work areas they allow.
    void Venue(const char* member, int deskType = 2, const char* roles = "[]")
    {
        QString error;
        // A failing ASSERT inside this void helper returns from Venue only. The test carries on
        // unless it checks for a fatal failure. The streamed error text says why the JSON did not
        // load.
        ASSERT_TRUE(dmMain->TableMember->LoadFromJson(member, {}, &error)) << error.toStdString();
        // One desk row with id 1; arg puts deskType into tilloraType. The default gives
        // "tilloraType":2, while the sales-mode tests pass 0.
        ASSERT_TRUE(dmMain->TableTilloras->LoadFromJson(
            QStringLiteral(R"([{"id":1,"name":"Kassa","tilloraType":%1}])").arg(deskType).toUtf8(), {}, &error));
        // The roles arrive as a JSON array; the default "[]" loads no roles, so every role-gated
        // control follows its no-role rule.
        ASSERT_TRUE(dmMain->TableRoles->LoadFromJson(roles, {}, &error)) << error.toStdString();
        // Runs after all three tables are loaded, so tab visibility and role-gated buttons are
        // worked out from this venue. The visitor-tab test checks this right after Venue.
        w->SetSecurityInGUI();
    }
    // The login form closed and the window active, as after a login.
    void Activate()
    {
        // QApplication::focusWidget stays null unless the window is active, so Key and Char would
        // fall back to the window itself. The window must be shown and active first.
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // Dialogs raised by showing the window are closed. Their deferred deletes are then
        // flushed, so they are destroyed before any focus checks run.
        CloseDialogs();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Activate requires the busy mask to be down; keys are expected to act on the window only
        // without it.
        ASSERT_TRUE(w->Mask->isHidden());
        // The login mask is hidden by hand here. The F-key test later shows it again to check that
        // no key acts behind it.
        w->LoginMask->hide();   // as the session start takes it away
    }
    static QWidget* Focus()
    {
        QWidget* f = QApplication::focusWidget();
        // May be null when no widget has the focus; callers fall back to the main window in that
        // case.
        return f;
    }
    // A key as the keyboard gives it: to the focused control.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Sends the key as the keyboard would: to the focused control, or to the window when
        // nothing is focused. The window's own key routing sees it either way.
        QTest::keyClick(Focus() ? Focus() : static_cast<QWidget*>(w), key, mods);
    }
    // QTest derives the key from the character, so digits, letters and '-' arrive as plain,
    // unmodified key presses.
    void Char(char c) { QTest::keyClick(Focus() ? Focus() : static_cast<QWidget*>(w), c); }
    void SetSetting(const char* field, const QVariant& value)
    {
        // The settings table must be put in edit mode before a field is set, and Post stores the
        // value. Without Post, the window code would still read the old setting.
        dmHelper->TableSettings.Edit();
        dmHelper->TableSettings.FieldByName(QLatin1String(field)).SetValue(value);
        dmHelper->TableSettings.Post();
    }
    QStringList& Calls(IWorkArea* area) { return StandIn<TStandInFrame>(area)->Calls; }
};

// Every optional work area switched on: schedule, matrix, room map and the bar/shop module.
constexpr const char* kAllAreas =
    R"([{"HasScheduleView":true,"HasMatrixInSaleScreen":true,"HasRoommap":true,"HasBarRegisterModule":true}])";
// Same venue without the room map and the shop, so F5 and F11 have no tab to open.
constexpr const char* kNoRoommapNoShop =
    R"([{"HasScheduleView":true,"HasMatrixInSaleScreen":true,"HasRoommap":false,"HasBarRegisterModule":false}])";

} // namespace

TEST_F(WorkAreas, FKeysOpenTheirWorkAreasButNotAHiddenOne)
{
    Venue(kAllAreas);
    Activate();
    w->tbSearch->setFocus();
    // Counts how often the scanning form is built. The wrapper keeps a copy of the previous
    // factory function so it can still build the real one.
    int scanners = 0;
    auto scanning = TWorkAreaFactory::Current().FrmScanning;
    TWorkAreaFactory::Current().FrmScanning = [&, scanning](TFormBase* owner) {
        ++scanners;
        return scanning(owner);
    };
    // Each F-key paired with the left tab it must make active when pressed from the search box.
    const std::pair<Qt::Key, QWidget*> keys[] = {
        {Qt::Key_F4, w->TabItemList},       {Qt::Key_F3, w->TabItemMatrix},    {Qt::Key_F5, w->TabItemRoommap},
        {Qt::Key_F6, w->TabItemProducts},   {Qt::Key_F7, w->TabItemCollectors}, {Qt::Key_F8, w->TabItemVisitor},
        {Qt::Key_F9, w->TabItemHistory},    {Qt::Key_F10, w->TabItemSchedule},  {Qt::Key_F11, w->TabItemHorecaRetail},
    };
    for (const auto& [key, tab] : keys) {
        SCOPED_TRACE(tab->objectName().toStdString());
        // Focus is put back on the search box before every key, so each switch starts from the
        // same control and not from the tab just opened.
        w->tbSearch->setFocus();
        Key(key);
        EXPECT_EQ(w->ActiveLeftTab(), tab);
    }
    // None of F3 to F11 may build the scanning form; only F12 does, exactly once.
    EXPECT_EQ(scanners, 0);
    w->tbSearch->setFocus();
    Key(Qt::Key_F12);
    EXPECT_EQ(scanners, 1);
    // Closes the scanning form F12 opened, so it does not stay over the window for the next part.
    CloseDialogs();

    // Without the room map and the shop their keys leave the active tab where it is.
    Venue(kNoRoommapNoShop);
    // Venue is applied again on the same window, and Activate re-checks that the mask is down
    // before keys go in.
    Activate();
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F11}) {
        // The list tab is set before each key, so "stays where it is" means it is still the list
        // tab afterwards.
        w->SetActiveLeftTab(w->TabItemList);
        w->tbSearch->setFocus();
        Key(key);
        EXPECT_EQ(w->ActiveLeftTab(), w->TabItemList);
    }

    // Logged out, behind the login mask, no key switches or searches.
    w->LoginMask->show();
    w->tbSearch->clear();
    w->tbSearch->setFocus();
    Key(Qt::Key_F9);
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemList);
    auto* button = new QPushButton(QStringLiteral("Knop"), w->TabItemList);
    // StrongFocus lets the plain button take keyboard focus, so the typed character starts from a
    // control that is not an edit box.
    button->setFocusPolicy(Qt::StrongFocus);
    button->show();
    button->setFocus();
    ASSERT_EQ(Focus(), button);
    Char('x');
    EXPECT_TRUE(w->tbSearch->text().isEmpty());
}

TEST_F(WorkAreas, NoKeyActsOnTheWindowWhileADialogIsOpenOverIt)
{
    Venue(kAllAreas);
    Activate();
    w->SetActiveLeftTab(w->TabItemList);
    w->tbSearch->clear();

    // A real event-info dialog owned by the window. A named line edit on it gets the focus, so
    // keys start inside a dialog over the window.
    IFrmEventInfo* info = TWorkAreaFactory::Current().FrmEventInfo(w);
    TDialogBase* dialog = info->Dialog();
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("edtNote"));
    dialog->show();
    field->setFocus();
    ASSERT_EQ(Focus(), field);
    // Tab keys pressed inside the dialog must leave the active tab on the list.
    for (Qt::Key key : {Qt::Key_F3, Qt::Key_F8, Qt::Key_F9, Qt::Key_F11})
        Key(key);
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemList);
    Char('a');
    Char('7');
    // Keypad plus is typed into the field as '+' instead of changing the ticket count. That is why
    // the field ends as "a7+".
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(field->text(), QStringLiteral("a7+"));
    EXPECT_TRUE(w->tbSearch->text().isEmpty());
    EXPECT_FALSE(Calls(w->FrameTicketTypes).contains(QStringLiteral("AddAmountTickets(1)")));

    // The door-scanning window hands its keys over on purpose: they act while it is open.
    TMsg::Send(THotKeyMessage{119});
    // The hot-key message is sent directly through TMsg, not as a key press. It switches tabs even
    // with the dialog still open.
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemVisitor);
    dialog->DoCancel();
    QCoreApplication::processEvents();
    // Cancel schedules the dialog's deletion, and flushing the deferred deletes destroys it. Only
    // then is the next F4 checked against the bare window again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->tbSearch->setFocus();
    Key(Qt::Key_F4);
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemList);
}

TEST_F(WorkAreas, ANewVisitorOpensTheVisitorTabEvenWhereTheRoleHidesIt)
{
    Venue(kAllAreas, 2, R"([{"Rol":"UserCannotAccessVisitorData"}])");
    ASSERT_FALSE(w->IsLeftTabVisible(w->TabItemVisitor));
    Activate();
    w->tbSearch->setFocus();
    // F8 cannot reach a hidden tab, so the active tab stays elsewhere.
    Key(Qt::Key_F8);
    EXPECT_NE(w->ActiveLeftTab(), w->TabItemVisitor);
    // The new-visitor message opens the visitor tab anyway, bypassing the role's hiding.
    TMsg::Send(TNewVisitorMessage{});
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemVisitor);
}

TEST_F(WorkAreas, LettersGoToTheSearchBoxUnlessASearchFilterOrEditBoxHasTheFocus)
{
    Venue(kNoRoommapNoShop);
    Activate();
    w->SetActiveLeftTab(w->TabItemList);
    auto* button = new QPushButton(QStringLiteral("Knop"), w->TabItemList);
    button->setFocusPolicy(Qt::StrongFocus);
    // Creates a named line edit on the list tab. The object names are what separate a filter,
    // another search box and a plain edit box from a control whose letters go to the main search
    // box.
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(w->TabItemList);
        e->setObjectName(QLatin1String(name));
        e->show();
        return e;
    };
    QLineEdit* filter = edit("TBFilterShows");
    QLineEdit* search = edit("tbSearchVisitor");
    QLineEdit* name = edit("edtLastname");
    button->show();

    struct Case
    {
        const char* Name;
        QWidget* Focused;
        char Typed;
        QString SearchText;   // the search box's text afterwards
        // Whether the main search box holds the focus after the key. When it does, the caret must
        // sit at the end of its text.
        bool SearchFocused;
    };
    // Traced: from the button, 'k' replaces "old" with "k" and moves the focus; '-' leaves "old"
    // untouched. From the search box itself, 'k' is typed after the caret and gives "oldk".
    const Case cases[] = {
        {"button, letter", button, 'k', QStringLiteral("k"), true},
        {"button, digit", button, '5', QStringLiteral("5"), true},
        {"button, sign", button, '-', QStringLiteral("old"), false},
        {"filter box", filter, 'k', QStringLiteral("old"), false},
        {"other search box", search, 'k', QStringLiteral("old"), false},
        {"edit box", name, 'k', QStringLiteral("old"), false},
        {"search box itself", w->tbSearch, 'k', QStringLiteral("oldk"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The search box shows the start of a text set while the cashier is elsewhere; "old" is
        // there as typed, the caret after it, when the search box itself has the focus.
        c.Focused->setFocus();
        // Set after the focus change, so when the search box itself is focused the text is there
        // as typed, with the caret at its end.
        w->tbSearch->setText(QStringLiteral("old"));
        ASSERT_EQ(Focus(), c.Focused);
        Char(c.Typed);
        EXPECT_EQ(w->tbSearch->text(), c.SearchText);
        EXPECT_EQ(Focus() == w->tbSearch, c.SearchFocused);
        if (c.SearchFocused)
            EXPECT_EQ(w->tbSearch->cursorPosition(), c.SearchText.size());
    }
    // A letter typed into the button goes to the search box only: the next key follows it there.
    w->tbSearch->clear();
    button->setFocus();
    // The first letter moves the focus into the search box, so the second one is typed there
    // directly, giving "ab".
    Char('a');
    Char('b');
    EXPECT_EQ(w->tbSearch->text(), QStringLiteral("ab"));

    // Keypad plus and minus change the ticket count; the plus and minus of the main keys do not.
    QStringList& calls = Calls(w->FrameTicketTypes);
    // The log is cleared so only the five keys below are counted. Two keypad plus and one keypad
    // minus give three calls; the main-row plus and minus give none.
    calls.clear();
    button->setFocus();
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    Key(Qt::Key_Plus);
    Key(Qt::Key_Minus);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("AddAmountTickets(1)"), QStringLiteral("AddAmountTickets(1)"),
                                  QStringLiteral("AddAmountTickets(-1)")}));
}

TEST_F(WorkAreas, OnTheShopTabEveryKeyGoesToTheBarcodeBoxAndReturnAddsTheProduct)
{
    Venue(kAllAreas);
    Activate();
    w->SetActiveLeftTab(w->TabItemHorecaRetail);
    ASSERT_NE(FrameHorecaRetail, nullptr);
    // The shop's barcode box, shown as the grid shows it; what Return hands the shop is what it adds.
    FrameHorecaRetail->SetShopDisplayMode(TShopDisplayMode::sdmGrid);
    QLineEdit* box = w->FrameHorecaRetail->SearchEdit();
    ASSERT_EQ(box, FrameHorecaRetail->tbSearchEdit);
    QStringList scanned;
    // Logs each non-empty text the box takes. An empty entry is logged only when the box is
    // cleared after a non-empty text, and never twice in a row.
    QObject::connect(box, &QLineEdit::textChanged, box, [&](const QString& text) {
        if (text.isEmpty() && !scanned.isEmpty() && !scanned.last().isEmpty())
            scanned << QString();
        else if (!text.isEmpty())
            scanned << text;
    });
    QStringList& ticketCalls = Calls(w->FrameTicketTypes);
    ticketCalls.clear();

    // Typing starts in the main search box, but on the shop tab each digit goes to the barcode box
    // and the focus follows it. The main search box stays empty.
    w->tbSearch->setFocus();
    for (char c : {'8', '7', '1'})
        Char(c);
    EXPECT_EQ(Focus(), box);
    EXPECT_EQ(box->text(), QStringLiteral("871"));
    EXPECT_TRUE(w->tbSearch->text().isEmpty());
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(ticketCalls.isEmpty());
    EXPECT_EQ(box->text(), QStringLiteral("871+"));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Return);
    // The shop took the code (no product has it) and emptied its box.
    EXPECT_TRUE(box->text().isEmpty());
    // Traced: backspace turns "871+" into "871", and Return empties the box. The log therefore
    // ends with "871+", "871" and an empty entry.
    EXPECT_EQ(scanned.mid(scanned.size() - 3), (QStringList{QStringLiteral("871+"), QStringLiteral("871"), QString()}));

    // From another control: the key is added to what the box holds, and Return adds the product.
    box->setText(QStringLiteral("12"));
    w->tbSearch->setFocus();
    Char('3');
    EXPECT_EQ(box->text(), QStringLiteral("123"));
    EXPECT_EQ(box->cursorPosition(), 3);
    w->tbSearch->setFocus();
    // Return pressed while the main search box has the focus still goes to the barcode box and
    // empties it.
    Key(Qt::Key_Return);
    EXPECT_TRUE(box->text().isEmpty());
    // F-keys still switch.
    Key(Qt::Key_F4);
    EXPECT_EQ(w->ActiveLeftTab(), w->TabItemList);
}

TEST_F(WorkAreas, LeavingTheShopGivesUpTheBarsDefaultShowExceptForTheProducts)
{
    // The bar module is on, and the bar's default show id is 900.
    Venue(R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false,"HasBarRegisterModule":true,
               "BarRegisterDefaultShowId":900}])");
    CloseDialogs();
    // Marked as logged on so the tab change acts. The flag is reset at the end because it is
    // shared state.
    dmMain->UserIsLoggedOn = true;
    // Sets the tab and then calls the change handler directly, so each step runs the handler
    // exactly once.
    const auto change = [&](QWidget* tab) {
        w->SetActiveLeftTab(tab);
        w->TabControlMainLeftChange();
    };
    // The shop tab turns on horeca mode, hides the right splitter and the capacity switch, lets
    // the cart fill the space and becomes the last program tab.
    change(w->TabItemHorecaRetail);
    EXPECT_TRUE(uCommon::HorecaMode);
    EXPECT_TRUE(w->SplitterRight->isHidden());
    EXPECT_TRUE(w->btnSwitchCapviewMode->isHidden());
    EXPECT_EQ(TQLayout::Align(w->LayoutCart), TAlignLayout::Client);
    EXPECT_FALSE(w->LayoutHorecaRight->isHidden());
    EXPECT_TRUE(w->LayoutTicketTypeAndPayments->isHidden());
    EXPECT_EQ(w->LastProgramTab(), w->TabItemHorecaRetail);

    // The bar's own show id is current. Moving to the products tab keeps it and only leaves horeca
    // mode.
    uCommon::CurrentShowId = 900;
    change(w->TabItemProducts);
    EXPECT_FALSE(uCommon::HorecaMode);
    EXPECT_EQ(uCommon::CurrentShowId, 900);

    change(w->TabItemHorecaRetail);
    change(w->TabItemList);
    // Going from the shop to the list drops show 900 to 0, since no ticket show was remembered,
    // and restores the ticket layout.
    EXPECT_EQ(uCommon::CurrentShowId, 0);   // no ticket show was remembered
    EXPECT_FALSE(w->SplitterRight->isHidden());
    EXPECT_NE(TQLayout::Align(w->LayoutCart), TAlignLayout::Client);
    EXPECT_TRUE(w->LayoutHorecaRight->isHidden());
    EXPECT_EQ(w->LastProgramTab(), w->TabItemList);
    EXPECT_TRUE(w->CurrentTabIsProgramTab());

    // Another show than the bar's stays when the shop is left.
    change(w->TabItemHorecaRetail);
    // A show id other than the bar's default is kept when the shop is left.
    uCommon::CurrentShowId = 321;
    change(w->TabItemList);
    EXPECT_EQ(uCommon::CurrentShowId, 321);
    dmMain->UserIsLoggedOn = false;
}

TEST_F(WorkAreas, TheCartsWidthIsClampedAndSaved)
{
    const struct
    {
        int Dragged;
        int Stored;
    } cases[] = {{120, 200}, {800, 750}, {420, 420}};
    // The right tab control is set to 900 wide before dragging. At that width, 120 is raised to
    // 200, 800 is cut to 750 and 420 is kept.
    w->TabControlMainRight->resize(900, w->TabControlMainRight->height());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dragged);
        w->LayoutCart->resize(c.Dragged, w->LayoutCart->height());
        // Called directly as the end of the splitter drag. It clamps the cart width and writes it
        // to SplitterSummarySize.
        w->SplitterRightMouseUp();
        EXPECT_EQ(w->LayoutCart->width(), c.Stored);
        EXPECT_EQ(dmHelper->TableSettings.FieldByName(QStringLiteral("SplitterSummarySize")).AsInteger(), c.Stored);
    }
    // The stored width comes back with the next arrangement.
    w->LayoutCart->resize(300, w->LayoutCart->height());
    // Horeca mode is switched off because in the shop layout the cart fills the space.
    // SetupAlignments then restores the stored 420 over the 300 set just before.
    uCommon::HorecaMode = false;
    w->SetupAlignments();
    EXPECT_EQ(w->LayoutCart->width(), 420);

    // SaveAndSetCapacityViewSize flips the stored flag. The layout follows the old value:
    // maximized gives Right alignment and a zero right margin, otherwise MostRight and a margin of
    // 7.
    const bool maximized = dmHelper->TableSettings.FieldByName(QStringLiteral("CapacityViewMaximized")).AsBoolean();
    w->SaveAndSetCapacityViewSize();
    EXPECT_EQ(dmHelper->TableSettings.FieldByName(QStringLiteral("CapacityViewMaximized")).AsBoolean(), !maximized);
    EXPECT_EQ(TQLayout::Align(w->LayoutCart), maximized ? TAlignLayout::Right : TAlignLayout::MostRight);
    EXPECT_EQ(TQLayout::Margins(w->LayoutSummaryAndCapacity).right(), maximized ? 0 : 7);
}

TEST_F(WorkAreas, LastOrderAndCurrentShowLabels)
{
    // A positive order number shows in brackets, as in "(4711)"; zero hides the label.
    w->SetLastOrderLabel(4711);
    EXPECT_FALSE(w->lblLastOrder->isHidden());
    EXPECT_EQ(w->lblLastOrder->text(), QStringLiteral("(4711)"));
    w->SetLastOrderLabel(0);
    EXPECT_TRUE(w->lblLastOrder->isHidden());

    uCommon::HorecaMode = false;
    uCommon::CurrentShowId = 77;
    uCommon::CurrentShowTitle = QStringLiteral("Hamlet");
    uCommon::CurrentShowLocation = QStringLiteral("Grote zaal");
    uCommon::CurrentProductTitle = QStringLiteral("Programmaboekje");
    const QString signal = QStringLiteral("_labelSignalStyle");
    // One day in the past and one in the future. Only the past start gets the signal style on the
    // show label.
    for (const int days : {-1, 1}) {
        SCOPED_TRACE(days);
        uCommon::CurrentShowStart = TClock::Now().addDays(days);
        w->SetShowTitle(true);
        EXPECT_TRUE(w->lblCurrentShow->text().endsWith(QStringLiteral(" | Hamlet | Grote zaal")));
        EXPECT_EQ(TStyles::StyleLookup(w->lblCurrentShow) == signal, days < 0);
        EXPECT_FALSE(w->btnInfo->isHidden());
        // With false, the label shows the current product title instead of the show, and the info
        // button is hidden.
        w->SetShowTitle(false);
        EXPECT_EQ(w->lblCurrentShow->text(), QStringLiteral("Programmaboekje"));
        EXPECT_NE(TStyles::StyleLookup(w->lblCurrentShow), signal);
        EXPECT_TRUE(w->btnInfo->isHidden());
    }
    // In horeca mode the label stays empty even when asked for the show title.
    uCommon::HorecaMode = true;
    w->SetShowTitle(true);
    EXPECT_TRUE(w->lblCurrentShow->text().isEmpty());
    // These are process-wide values, so they are put back to keep them from leaking into later
    // tests.
    uCommon::HorecaMode = false;
    uCommon::CurrentShowId = 0;
}

namespace {

// The order-state rules as the cashier sees them.
struct TModeRow
{
    TTilloraMode Mode;
    // Per mode, the expected enabled or visible state of each control. Views covers both the
    // summary and capacity area and the ticket-type and payments area.
    bool Actions, DeleteButtons, Print, PrintPressed, Mail, Address, Test, Commit, Take, Delete, Bookback, Views,
        Payments;
    // The expected height of the payment group panel; 0 means the panel is hidden and its height
    // is not checked.
    int GroupHeight;   // 0: the payment area hidden
    // Whether the order panel shows the order number and a status text in this mode.
    bool Status;
};

using TM = TTilloraMode;
// Only the two selling modes and the reservation pick-up show the views. Every mode where print is
// shown has it pressed, since a ticket printer is set. The three book-back modes hide the payment
// group, and Afgehaald keeps a 60-high group with only the book-back button shown.
const TModeRow kModes[] = {
    //                                 act    del    print  press  mail   addr   test   commit take   delete back   views  pay    group status
    {TM::VerkopenNormaal,              false, true,  true,  true,  true,  false, true,  true,  false, true,  false, true,  true,  110, false},
    {TM::VerkopenOpNaam,               false, true,  true,  true,  true,  true,  true,  true,  false, true,  false, true,  true,  110, false},
    {TM::Afhalen,                      true,  false, true,  true,  true,  true,  false, false, true,  false, true,  false, true,  110, true},
    {TM::IsTeruggeboektAndNietAfgehaald, true, false, true, true,  true,  true,  false, false, true,  false, true,  false, true,  110, true},
    {TM::AfhalenReservering,           true,  false, true,  true,  true,  true,  false, true,  false, false, true,  true,  true,  110, true},
    {TM::TerugboekenBM,                true,  false, false, false, false, false, false, false, false, false, false, false, false, 0,   true},
    {TM::TerugboekenReservering,       true,  false, false, false, false, false, false, false, false, false, false, false, false, 0,   true},
    {TM::IsTeruggeboekt,               true,  false, false, false, false, false, false, false, false, false, false, false, false, 0,   true},
    {TM::Afgehaald,                    true,  false, false, false, false, false, false, false, false, false, true,  false, false, 60,  true},
};

} // namespace

TEST_F(WorkAreas, EverySalesModeShowsItsOrderPaymentAndOptionControls)
{
    // Desk type 0, address print allowed, and both the test-print and book-back roles loaded, so
    // those controls can appear.
    Venue(R"([{"HasAddressPrint":true,"HasScheduleView":false,"HasMatrixInSaleScreen":false}])", 0,
          R"([{"Rol":"TestkaartjeUitprinten"},{"Rol":"Terugboeken"}])");
    CloseDialogs();
    // A ticket printer id is set; this is what lets print be shown pressed in the table's modes.
    SetSetting("PrinterTicketTypeId", 3);
    QString error;
    ASSERT_TRUE(dmMain->TableVisitor->LoadFromJson(
        R"([{"Id":1001,"Lastname":"Vries","Email":"anna@example.org"}])", {}, &error)) << error.toStdString();
    // The order whose Id 4711 is expected in OrderNrText in every mode with a status.
    ASSERT_TRUE(dmMain->TableOrder->LoadFromJson(R"([{"Id":4711,"Status":0,"IsPayed":true}])", {}, &error))
        << error.toStdString();
    uCommon::HorecaMode = false;
    // The counts of tickets not taken, booked back and taken, which the pick-up and book-back
    // status text reads.
    uCommon::CurrentOrderTicketNotTakenCount = 2;
    uCommon::CurrentOrderWasBookedBackTicketCount = 1;
    uCommon::CurrentOrderTicketTakenCount = 3;
    dmMain->UserIsLoggedOn = true;

    for (const TModeRow& r : kModes) {
        SCOPED_TRACE(static_cast<int>(r.Mode));
        dmMain->CurrentTilloraMode = r.Mode;
        w->SetGuiElementsVisibility(true);
        EXPECT_EQ(w->btnOrderDetailActions->isEnabled(), r.Actions);
        EXPECT_EQ(w->FrameTicketTypes->HasDeleteButton, r.DeleteButtons);
        EXPECT_EQ(!w->cbPrint->isHidden(), r.Print);
        EXPECT_EQ(w->cbPrint->isChecked(), r.PrintPressed);
        EXPECT_EQ(!w->cbSendMail->isHidden(), r.Mail);
        EXPECT_EQ(!w->cbPrintAddress->isHidden(), r.Address);
        EXPECT_EQ(!w->cbTest->isHidden(), r.Test);
        EXPECT_EQ(!w->btnCommitOrder->isHidden(), r.Commit);
        EXPECT_EQ(!w->btnDoTakePartialOrder->isHidden(), r.Take);
        EXPECT_EQ(!w->btnDeleteOrderItems->isHidden(), r.Delete);
        EXPECT_EQ(!w->btnBookBackOrderItems->isHidden(), r.Bookback);
        EXPECT_EQ(!w->LayoutSummaryAndCapacity->isHidden(), r.Views);
        EXPECT_EQ(!w->LayoutTicketTypeAndPayments->isHidden(), r.Views);
        EXPECT_EQ(!w->LayoutPaymentButtons->isHidden(), r.Payments);
        // The option row is visible exactly when at least one of print, mail, address and test is
        // shown.
        EXPECT_EQ(!w->LayoutOptionButtons->isHidden(), r.Print || r.Mail || r.Address || r.Test);
        EXPECT_EQ(!w->pnlGroupPaymentButtons->isHidden(), r.GroupHeight > 0);
        if (r.GroupHeight > 0)
            EXPECT_EQ(w->pnlGroupPaymentButtons->height(), r.GroupHeight);
        if (r.Bookback)
            EXPECT_EQ(w->PanelButtonsPayment->height(), 50);
        // Enabled in every mode, because the book-back role is loaded. The end of this test covers
        // the case without it.
        EXPECT_TRUE(w->btnBookBackOrderItems->isEnabled());
        EXPECT_EQ(w->frameOrderItems->OrderNrText, r.Status ? QStringLiteral("4711") : QString());
        EXPECT_EQ(w->frameOrderItems->StatusText.isEmpty(), !r.Status);
    }

    // The modes of a scanned pass change nothing of the controls.
    dmMain->CurrentTilloraMode = TM::Afgehaald;
    w->SetGuiElementsVisibility(true);
    // After Afgehaald, the scanned-pass mode leaves print hidden and book-back shown as they were,
    // but the status text comes back empty.
    dmMain->CurrentTilloraMode = TM::PasScannedAutoSelectOn;
    w->SetGuiElementsVisibility(true);
    EXPECT_TRUE(w->cbPrint->isHidden());
    EXPECT_FALSE(w->btnBookBackOrderItems->isHidden());
    EXPECT_TRUE(w->frameOrderItems->StatusText.isEmpty());

    // Sold in name: the invoice keeps print released, the reservation hides it.
    dmMain->CurrentTilloraMode = TM::VerkopenOpNaam;
    // Sold in name with invoice as the chosen payment shows print but released; reservation as the
    // payment hides print.
    dmMain->SetHotPaymentTypeId(uCommon::INVOICE_ID);
    w->SetGuiElementsVisibility(false);
    EXPECT_FALSE(w->cbPrint->isHidden());
    EXPECT_FALSE(w->cbPrint->isChecked());
    dmMain->SetHotPaymentTypeId(uCommon::RESERVATION_ID);
    w->SetGuiElementsVisibility(false);
    EXPECT_TRUE(w->cbPrint->isHidden());

    // Without a ticket or horeca printer print is released and cannot be pressed in every mode.
    dmMain->SetHotPaymentTypeId(dmMain->NoHotPaymentTypeId);
    // With no ticket printer and no horeca printer, print is shown in all three modes but released
    // and disabled.
    SetSetting("PrinterTicketTypeId", 0);
    SetSetting("PrinterHorecaTypeId", 0);
    for (TM mode : {TM::VerkopenNormaal, TM::Afhalen, TM::AfhalenReservering}) {
        dmMain->CurrentTilloraMode = mode;
        w->SetGuiElementsVisibility(false);
        EXPECT_FALSE(w->cbPrint->isHidden());
        EXPECT_FALSE(w->cbPrint->isChecked());
        EXPECT_FALSE(w->cbPrint->isEnabled());
    }

    // Without the book-back role the button shows but cannot be used.
    ASSERT_TRUE(dmMain->TableRoles->LoadFromJson("[]", {}, &error));
    // With the roles table emptied, Afgehaald still shows the book-back button but disabled.
    dmMain->CurrentTilloraMode = TM::Afgehaald;
    w->SetGuiElementsVisibility(false);
    EXPECT_FALSE(w->btnBookBackOrderItems->isHidden());
    EXPECT_FALSE(w->btnBookBackOrderItems->isEnabled());
    // All shared counters and the login flag are reset so later tests start from zero.
    dmMain->UserIsLoggedOn = false;
    uCommon::CurrentOrderTicketNotTakenCount = 0;
    uCommon::CurrentOrderWasBookedBackTicketCount = 0;
    uCommon::CurrentOrderTicketTakenCount = 0;
}

// The payment line of an order to collect follows the order's status and its own paid flag: an
// authorised order that is paid reads as authorised, not as unpaid.
TEST_F(WorkAreas, AnOrderToCollectSaysWhetherItIsPaidByItsStatusAndPaidFlag)
{
    Venue(R"([{"HasScheduleView":false,"HasMatrixInSaleScreen":false}])", 0, R"([{"Rol":"Terugboeken"}])");
    CloseDialogs();
    uCommon::HorecaMode = false;
    // Two tickets not taken, so the status text starts with the ticket pick-up line.
    uCommon::CurrentOrderTicketNotTakenCount = 2;
    dmMain->UserIsLoggedOn = true;
    dmMain->CurrentTilloraMode = TTilloraMode::Afhalen;
    // Status 0 and paid reads as paid; status 1 and paid as authorised; status 1 or 2 unpaid as
    // not paid.
    const struct
    {
        const char* Order;
        const char* Line;
    } cases[] = {
        {R"([{"Id":4711,"Status":0,"IsPayed":true}])", "Zijn al betaald."},
        {R"([{"Id":4711,"Status":1,"IsPayed":true}])", "Zijn gemachtigd."},
        {R"([{"Id":4711,"Status":1,"IsPayed":false}])", "Nog niet betaald."},
        {R"([{"Id":4711,"Status":2,"IsPayed":false}])", "Nog niet betaald."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Order);
        QString error;
        ASSERT_TRUE(dmMain->TableOrder->LoadFromJson(QByteArray(c.Order), {}, &error)) << error.toStdString();
        w->SetGuiElementsVisibility(false);
        // The expected text is the pick-up line, two spaces, then the payment line for the case.
        EXPECT_EQ(w->frameOrderItems->StatusText,
                  QStringLiteral("Af te halen kaarten.  ") + QString::fromUtf8(c.Line));
    }
    uCommon::CurrentOrderTicketNotTakenCount = 0;
}

TEST_F(WorkAreas, EachSalesModeWritesItsStatusLines)
{
    using namespace uCommon;
    // Each count pair is [ticket, product]. Empty braces leave both at zero.
    struct Case
    {
        TTilloraMode Mode;
        int NotTaken[2], Taken[2], WasBookedBack[2], BookedBacked[2], Rebooked[2];
        int Status;
        bool Payed, RebookPayment;
        int AlreadyTaken;
        QStringList Lines;
    };
    // Traced: Afhalen with {2, 1} not taken names both tickets and products, and {0, 1} names
    // products only. VerkopenNormaal yields no lines. Status 3 marked paid still reads as paid.
    const Case cases[] = {
        {TM::VerkopenNormaal, {1, 1}, {}, {}, {}, {}, 0, true, false, 0, {}},
        {TM::Afhalen, {2, 1}, {}, {}, {}, {}, 0, true, false, 0,
         {"Af te halen kaarten en producten.", "Zijn al betaald."}},
        {TM::Afhalen, {0, 1}, {}, {}, {}, {}, 2, false, false, 0, {"Af te halen producten.", "Nog niet betaald."}},
        {TM::Afhalen, {2, 0}, {1, 0}, {}, {}, {0, 1}, 1, true, true, 1,
         {"Af te halen kaarten.", " Zijn gemachtigd.", "Er zijn ook afgehaalde kaarten.", "Producten zijn omgeboekt.",
          "Dit is een omboek transactie."}},
        // Flagged paid is paid, whatever the status says.
        {TM::Afhalen, {2, 0}, {}, {}, {}, {1, 0}, 3, true, false, 0,
         {"Af te halen kaarten.", "Zijn al betaald.", "Kaarten zijn omgeboekt."}},
        {TM::Afhalen, {2, 0}, {}, {}, {}, {}, 2, true, false, 0, {"Af te halen kaarten.", "Zijn al betaald."}},
        {TM::IsTeruggeboektAndNietAfgehaald, {1, 0}, {}, {}, {0, 2}, {}, 0, true, false, 0,
         {"Af te halen kaarten.", "Zijn al betaald.", "Er zijn ook teruggeboekte producten."}},
        {TM::AfhalenReservering, {0, 3}, {}, {}, {}, {}, 2, false, false, 0,
         {"Af te halen producten.", "Nog niet betaald."}},
        {TM::TerugboekenBM, {}, {}, {2, 1}, {}, {}, 0, true, false, 0, {"Deze kaarten en producten zijn terugboekingen."}},
        {TM::TerugboekenReservering, {}, {}, {0, 1}, {}, {}, 0, true, true, 0,
         {"Deze producten zijn terugboekingen.", "Teruggeboekt als onderdeel van een omboeking."}},
        {TM::IsTeruggeboekt, {}, {}, {2, 1}, {}, {}, 0, true, true, 0, {"Deze transactie is teruggeboekt."}},
        {TM::Afgehaald, {}, {0, 4}, {}, {1, 1}, {}, 0, true, false, 0,
         {"Deze producten zijn afgehaald.", "Er zijn ook teruggeboekte kaarten en producten."}},
    };
    // All ten shared counters are written from the case before the call, so no count carries over
    // from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        CurrentOrderTicketNotTakenCount = c.NotTaken[0];
        CurrentOrderProductNotTakenCount = c.NotTaken[1];
        CurrentOrderTicketTakenCount = c.Taken[0];
        CurrentOrderProductTakenCount = c.Taken[1];
        CurrentOrderWasBookedBackTicketCount = c.WasBookedBack[0];
        CurrentOrderWasBookedBackProductCount = c.WasBookedBack[1];
        CurrentOrderBookedBackedTicketCount = c.BookedBacked[0];
        CurrentOrderBookedBackedProductCount = c.BookedBacked[1];
        CurrentOrderWasRebookedBackTicketCount = c.Rebooked[0];
        CurrentOrderWasRebookedBackProductCount = c.Rebooked[1];
        // Called on the class, not the window. It reads the shared counters set above together
        // with the passed status, paid flag, rebook flag and taken count.
        EXPECT_EQ(TfrmMain::OrderStatusLines(c.Mode, c.Status, c.Payed, c.RebookPayment, c.AlreadyTaken), c.Lines);
    }
    CurrentOrderTicketNotTakenCount = CurrentOrderProductNotTakenCount = 0;
    CurrentOrderTicketTakenCount = CurrentOrderProductTakenCount = 0;
    CurrentOrderWasBookedBackTicketCount = CurrentOrderWasBookedBackProductCount = 0;
    CurrentOrderBookedBackedTicketCount = CurrentOrderBookedBackedProductCount = 0;
    CurrentOrderWasRebookedBackTicketCount = CurrentOrderWasRebookedBackProductCount = 0;
}

TEST_F(WorkAreas, ChoosingAnEmailLanguagePressesEmailAndReleasesPrint)
{
    CloseDialogs();
    // Print is pressed first, to show that choosing an email language releases it.
    w->cbPrint->setChecked(true);
    w->PopupEMailLangSelection->show();
    // The German choice sets the culture to "de-DE", labels mail "E-mail D", presses mail,
    // releases print, marks the German button and closes the pop-up.
    w->btnEmailGerman->click();
    EXPECT_EQ(uCommon::EmailCultureTemplate, QStringLiteral("de-DE"));
    EXPECT_EQ(w->cbSendMail->text(), QStringLiteral("E-mail D"));
    EXPECT_TRUE(w->cbSendMail->isChecked());
    EXPECT_FALSE(w->cbPrint->isChecked());
    EXPECT_TRUE(w->btnEmailGerman->isChecked());
    EXPECT_TRUE(w->PopupEMailLangSelection->isHidden());
    // The Dutch choice sets "nl-NL" and brings back the plain label.
    w->btnEmailDutch->click();
    EXPECT_EQ(uCommon::EmailCultureTemplate, QStringLiteral("nl-NL"));
    EXPECT_EQ(w->cbSendMail->text(), QStringLiteral("E-mail"));
}

TEST_F(WorkAreas, ChoosingATabStartsItsWorkAreaAndTheDayViewFollowsMatrixAndSchedule)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    ASSERT_NE(w->frameShowPerOneDay, nullptr);
    const struct
    {
        QWidget* Tab;
        IWorkArea* Area;
        const char* Call;
    } cases[] = {
        {w->TabItemHistory, w->frameOrderHistory, "Init"},
        {w->TabItemVisitor, w->FrameVisitor, "Bind"},
        {w->TabItemProducts, w->FrameProducts, "Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Call);
        Calls(c.Area).clear();
        // Switched through the tab control itself, so the window reacts to the tab control's own
        // current change.
        w->TabControlMainLeft->setCurrentWidget(c.Tab);
        EXPECT_TRUE(Calls(c.Area).contains(QLatin1String(c.Call)));
        // The visitor log is only cleared in its own case, so this checks that a CloseCamera call
        // is present, not that this switch made it.
        EXPECT_TRUE(Calls(w->FrameVisitor).contains(QStringLiteral("CloseCamera")));
    }
    // The schedule is visited twice, around the matrix, so the day view must move to each tab in
    // turn and also move back.
    for (QWidget* tab : {w->TabItemSchedule, w->TabItemMatrix, w->TabItemSchedule}) {
        w->TabControlMainLeft->setCurrentWidget(tab);
        EXPECT_EQ(w->frameShowPerOneDay->Widget()->parentWidget(), tab);
        EXPECT_EQ(w->LastProgramTab(), tab);
        EXPECT_TRUE(w->CurrentTabIsProgramTab());
    }
    // History is not a program tab, so after it the current tab is no longer counted as one.
    w->TabControlMainLeft->setCurrentWidget(w->TabItemHistory);
    EXPECT_FALSE(w->CurrentTabIsProgramTab());
}
