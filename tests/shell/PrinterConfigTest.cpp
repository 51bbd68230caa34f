// The printer settings: texts, the controls each printer type shows, the terminal buttons, saving,
// and the test prints at a fake network printer, a fake print queue and the fake payment terminal.
#include "core/AppConfig.h"
#include "core/TlsTrust.h"
#include "core/uPrtRaw.h"
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "ui/TQComponents.h"
#include "orders/terminal/uFormPinTerminal.h"
#include "shell/uFormPrinterConfig.h"
#include "shell/uPrintJobs.h"
#include "tests/shell/TerminalUrls.h"
#include "tests/fakes/FakeTerminal.h"
#include "tests/shell/ShellFixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using std::chrono::milliseconds;

// Fixture for the printer settings dialog. It replaces the system printer list and the terminal
// and bar-register checks, counts settings-update messages, and shows a host window. Tests change
// settings first, then call OpenDialog, so the frame reads those settings when it loads.
class PrinterConfig : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first so the overrides below sit on top of a prepared shell.
        ShellTest::SetUp();
        // Each provided printer pairs a display name with a queue name. The queue tests expect the
        // second value as the argument after lp's -d, and the failure test expects the first value
        // in its message.
        Helpers::SetSystemPrinterProvider([] {
            return QList<TSystemPrinter>{{QStringLiteral("Kassa BOCA Lemur"), QStringLiteral("boca_lemur")},
                                         {QStringLiteral("Epson TM-T88"), QStringLiteral("epson_tm")}};
        });
        // Both hooks capture this and read the flags each time they are called. A test can
        // therefore change HasTerminal or HasBarRegister and call Reinit to make the frame check
        // again.
        TfrPrinters::ExternalPinTerminalCheck = [this] { return HasTerminal; };
        TfrPrinters::BarRegisterModuleCheck = [this] { return HasBarRegister; };
        // The subscription handle is kept so TearDown can unsubscribe. Each TUpdatePrintSetting
        // sent while the fixture lives adds one to Updates, which the closing tests compare before
        // and after.
        fUpdates = TMsg::Subscribe<TUpdatePrintSetting>([this](const TUpdatePrintSetting&) { ++Updates; });
        Host = new TFormBase();
        Host->resize(1100, 800);
        Host->show();
        // The host must really be on screen, because the tests check isVisible on child controls.
        // Those checks are only true when every ancestor is shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host));
    }
    // TearDown undoes SetUp in reverse. It deletes the host, which also removes a dialog made as
    // its child. It then waits for raw print jobs to drain before clearing the hooks and the
    // printer provider.
    void TearDown() override
    {
        delete Host;
        // Jobs started by a test can still be queued here. For example, the stalling-printer test
        // leaves two 2-second jobs, which fit well inside 20 seconds.
        EXPECT_TRUE(FakeWaitUntil([] { return RawPrintJobsIdle(); }, milliseconds(20000)));
        TMsg::UnSubscribe<TUpdatePrintSetting>(fUpdates);
        TfrPrinters::ExternalPinTerminalCheck = nullptr;
        TfrPrinters::BarRegisterModuleCheck = nullptr;
        Helpers::SetSystemPrinterProvider({});
        ShellTest::TearDown();
    }

    // Creates the dialog as a child form of Host and keeps it and its printers frame. It then
    // waits up to 5 seconds until the frame has loaded its printer lists, because the combo
    // contents and selections are filled only after that.
    TfrmPrinterConfig* OpenDialog()
    {
        // Dialog is a QPointer. After the dialog closes and is deleted it reads as null, and the
        // closing tests poll for exactly that.
        Dialog = TFormBase::ChildForm<TfrmPrinterConfig>(Host);
        Dialog->show();
        Frame = Dialog->frPrinters;
        EXPECT_TRUE(FakeWaitUntil([this] { return Frame->PrinterListsLoaded(); }, milliseconds(5000)));
        return Dialog;
    }
    // Runs Init again on the same frame so new settings or hook values take effect without
    // reopening the dialog. It waits for the lists again because Init reloads them.
    void Reinit()
    {
        Frame->Init();
        EXPECT_TRUE(FakeWaitUntil([this] { return Frame->PrinterListsLoaded(); }, milliseconds(5000)));
    }
    // Tests treat an empty list as "no error message was shown under the host".
    QStringList HostMessages() { return Messages(Host); }

    // Read by the hooks installed in SetUp. Both default to true, so every group and terminal
    // button is available unless a test turns one off.
    bool HasTerminal = true;
    bool HasBarRegister = true;
    int Updates = 0;
    TFormBase* Host = nullptr;
    QPointer<TfrmPrinterConfig> Dialog;
    TfrPrinters* Frame = nullptr;

private:
    // Handle from TMsg::Subscribe, needed only to unsubscribe in TearDown.
    int fUpdates = 0;
};

} // namespace

// Checks the Dutch window, group, button and placeholder texts, and the id each type radio button
// has in its button group. Those ids are the numbers stored as the printer type settings.
TEST_F(PrinterConfig, ShowsItsTexts)
{
    OpenDialog();
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Keuze printer"));
    EXPECT_EQ(Dialog->btnYes->text(), QStringLiteral("Sluiten"));
    EXPECT_FALSE(Dialog->btnNo->isVisible());
    EXPECT_EQ(Frame->GroupTickets->title(), QStringLiteral("Deze kassa print kaarten via een:"));
    EXPECT_EQ(Frame->GroupHoreca->title(), QStringLiteral("Deze kassa print horeca bonnen via een:"));
    // The receipt-printer texts end with a space. The expected strings keep it, so removing it
    // from the form would fail this test.
    const std::pair<QAbstractButton*, QString> texts[] = {
        {Frame->btnNoTicketPrinter, "Deze kassa heeft geen ticket printer"},
        {Frame->btnETicket, "Een reguliere printer (E-Tickets)"},
        {Frame->btnBonPrinter, "Bonnenprinter (Meestal een Epson of een Citizen) "},
        {Frame->btnBocaNetwork, "Boca printer via het netwerk"},
        {Frame->btnBoca, "Boca via USB aangesloten"},
        {Frame->btnTicketsAdyen, "Bonnenprinter van Adyen pin terminal"},
        {Frame->btnTicketsPin, "Pin"},
        {Frame->btnHorecaNoPrinter, "Deze kassa heeft geen horeca/retail printer"},
        {Frame->btnPrinterHorecaBon, "Bonnenprinter (Meestal een Epson of een Citizen) "},
        {Frame->btnHorecaAdyen, "Bonnenprinter van Adyen pin terminal"},
        {Frame->btnHorecaPin, "Pin"},
        {Frame->btnPrintTicketTest, "Test afdruk"},
        {Frame->btnPrintHorecaTest, "Test afdruk"},
    };
    // The button's objectName is streamed with a failure so the report names the button whose text
    // differs.
    for (const auto& [button, text] : texts)
        EXPECT_EQ(button->text(), text) << button->objectName().toStdString();
    EXPECT_EQ(Frame->lblTicketPrinter->text(), QStringLiteral("Selecteer printer:"));
    EXPECT_EQ(Frame->lblHorecaPrinter->text(), QStringLiteral("Selecteer printer:"));
    EXPECT_EQ(Frame->tbIpAdres->placeholderText(), QStringLiteral("IP adres"));
    EXPECT_EQ(Frame->tbIpPort->placeholderText(), QStringLiteral("Poort"));
    // Each type button carries its printer type.
    const std::pair<QAbstractButton*, int> tags[] = {{Frame->btnNoTicketPrinter, 0}, {Frame->btnETicket, 1}, {Frame->btnBonPrinter, 2},
                                                     {Frame->btnBocaNetwork, 3}, {Frame->btnBoca, 4}, {Frame->btnTicketsAdyen, 7}};
    for (const auto& [button, tag] : tags)
        EXPECT_EQ(Frame->TicketTypes->id(button), tag);
    // The receipt group's ids 5 and 6 do not overlap with the ticket ids 0 to 4 and 7. A stored
    // type number therefore tells which group it belongs to.
    EXPECT_EQ(Frame->HorecaTypes->id(Frame->btnPrinterHorecaBon), 5);
    EXPECT_EQ(Frame->HorecaTypes->id(Frame->btnHorecaAdyen), 6);
}

// For each stored type, the frame is reinitialised and the test checks the checked radio button,
// the printer list, the address and port boxes, and whether the test-print button is enabled.
TEST_F(PrinterConfig, EachPrinterTypeShowsItsOwnControls)
{
    OpenDialog();
    struct Ticket { int type; QAbstractButton* pressed; bool list; bool address; bool test; };
    // Type 1 shows the list but disables test print. Type 3 shows only the address boxes. Type 7
    // shows neither but allows a test print. Type 9 has no button, so the frame falls back to "no
    // ticket printer" with everything hidden.
    const Ticket tickets[] = {
        {0, Frame->btnNoTicketPrinter, false, false, false}, {1, Frame->btnETicket, true, false, false},
        {2, Frame->btnBonPrinter, true, false, true},        {3, Frame->btnBocaNetwork, false, true, true},
        {4, Frame->btnBoca, true, false, true},              {7, Frame->btnTicketsAdyen, false, false, true},
        {9, Frame->btnNoTicketPrinter, false, false, false},
    };
    for (const Ticket& t : tickets) {
        SCOPED_TRACE(t.type);
        // The setting is written first, and Reinit makes the frame read it. Without Reinit the
        // frame would keep the state from the previous row.
        SetSetting("PrinterTicketTypeId", t.type);
        Reinit();
        EXPECT_TRUE(t.pressed->isChecked());
        EXPECT_EQ(Frame->cmbTicketPrinterSelection->isVisible(), t.list);
        EXPECT_EQ(Frame->tbIpAdres->isVisible(), t.address);
        EXPECT_EQ(Frame->tbIpPort->isVisible(), t.address);
        EXPECT_EQ(Frame->btnPrintTicketTest->isEnabled(), t.test);
    }
    struct Horeca { int type; QAbstractButton* pressed; bool list; bool test; };
    // For the receipt group only the list and the test button vary. Type 6 hides the list but
    // still allows a test print.
    const Horeca horeca[] = {{0, Frame->btnHorecaNoPrinter, false, false}, {5, Frame->btnPrinterHorecaBon, true, true},
                             {6, Frame->btnHorecaAdyen, false, true}};
    for (const Horeca& h : horeca) {
        SCOPED_TRACE(h.type);
        SetSetting("PrinterHorecaTypeId", h.type);
        Reinit();
        EXPECT_TRUE(h.pressed->isChecked());
        EXPECT_EQ(Frame->cmbHorecaPrinterSelection->isVisible(), h.list);
        EXPECT_EQ(Frame->btnPrintHorecaTest->isEnabled(), h.test);
    }
}

// The test starts on type 4, where the printer list is visible. Clicking the network button must
// switch the controls and write type 3 before the dialog closes.
TEST_F(PrinterConfig, ChoosingATypeSavesAtOnceAndShowsItsControls)
{
    SetSetting("PrinterTicketTypeId", 4);
    OpenDialog();
    ASSERT_TRUE(Frame->cmbTicketPrinterSelection->isVisible());
    // A real mouse click goes through the button group's signal, as a user's choice would.
    QTest::mouseClick(Frame->btnBocaNetwork, Qt::LeftButton);
    EXPECT_FALSE(Frame->cmbTicketPrinterSelection->isVisible());
    EXPECT_TRUE(Frame->tbIpAdres->isVisible());
    TdmHelper reread;   // the file on disk
    // A new TdmHelper reads the stored settings again, so the 3 proves the value was written and
    // not only held by the open dialog.
    EXPECT_EQ(reread.TableSettings.FieldByName("PrinterTicketTypeId").AsInteger(), 3);
    QTest::mouseClick(Frame->btnPrinterHorecaBon, Qt::LeftButton);
    EXPECT_TRUE(Frame->cmbHorecaPrinterSelection->isVisible());
    // SettingText returns the stored value as text, so receipt type 5 reads back as "5".
    EXPECT_EQ(SettingText("PrinterHorecaTypeId"), QStringLiteral("5"));
}

// Both lists show the two provided printers in provider order. The stored ticket printer is
// selected by its display name. The stored receipt name matches no system printer, so that list
// has no selection.
TEST_F(PrinterConfig, PrinterListsShowTheSystemPrintersAndTheStoredChoice)
{
    SetSetting("PrinterTicketTypeId", 4);
    SetSetting("PrinterHorecaTypeId", 5);
    SetSetting("PrinterTicketName", QStringLiteral("Epson TM-T88"));
    SetSetting("PrinterHorecaName", QStringLiteral("Verdwenen printer"));
    OpenDialog();
    for (QComboBox* list : {Frame->cmbTicketPrinterSelection, Frame->cmbHorecaPrinterSelection}) {
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Kassa BOCA Lemur"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("Epson TM-T88"));
    }
    EXPECT_EQ(Frame->cmbTicketPrinterSelection->currentText(), QStringLiteral("Epson TM-T88"));
    EXPECT_EQ(Frame->cmbHorecaPrinterSelection->currentIndex(), -1);
    // Choosing from a list saves; the printer the system no longer knows is saved as none.
    Frame->cmbTicketPrinterSelection->setCurrentIndex(0);
    emit Frame->cmbTicketPrinterSelection->activated(0);
    EXPECT_EQ(SettingText("PrinterTicketName"), QStringLiteral("Kassa BOCA Lemur"));
    // The receipt name was never touched, yet choosing in the ticket list saved it too. The list
    // with index -1 yields an empty name.
    EXPECT_EQ(SettingText("PrinterHorecaName"), QString());
}

// "Deze kassa heeft geen horeca/retail printer" hides the receipt printer's list but keeps the printer
// chosen in it: the receipt still goes there. With none ever chosen, the name stays empty.
TEST_F(PrinterConfig, NoReceiptPrinterKeepsThePrinterChosenInItsList)
{
    // chosen is the receipt-list index picked before switching to "none", with -1 meaning nothing
    // is picked. kept is the name expected in storage afterwards.
    struct Case { const char* name; int chosen; QString kept; };
    const Case cases[] = {
        {"a printer chosen before", 1, QStringLiteral("Epson TM-T88")},
        {"none ever chosen", -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings are reset at the start of each round, so the second case begins with an empty
        // stored name even though the first case saved one.
        SetSetting("PrinterTicketTypeId", 2);
        SetSetting("PrinterHorecaTypeId", 5);
        SetSetting("PrinterHorecaName", QString());
        OpenDialog();
        if (c.chosen >= 0) {
            Frame->cmbHorecaPrinterSelection->setCurrentIndex(c.chosen);
            emit Frame->cmbHorecaPrinterSelection->activated(c.chosen);
        }
        // Choosing "none" hides the list but must not clear the name already saved from it.
        QTest::mouseClick(Frame->btnHorecaNoPrinter, Qt::LeftButton);
        EXPECT_FALSE(Frame->cmbHorecaPrinterSelection->isVisible());
        // Reinit rebuilds the frame from storage before DoOk saves again. The kept name can only
        // survive if it was stored when the list choice was made.
        Reinit();
        // DoOk runs the dialog's save-and-close path directly, without clicking a button.
        Dialog->DoOk();
        EXPECT_EQ(SettingText("PrinterHorecaTypeId"), QStringLiteral("0"));
        EXPECT_EQ(SettingText("PrinterHorecaName"), c.kept);
    }
}

// Closing with "Sluiten" saves the typed address and port and sends exactly one update message,
// even when nothing was edited. No port is set here, yet the box shows 9100 after loading.
TEST_F(PrinterConfig, ClosingAlwaysSavesAndAnnouncesTheSettings)
{
    SetSetting("PrinterTicketTypeId", 3);
    SetSetting("PrinterIpAddress", QStringLiteral("10.1.1.1"));
    OpenDialog();
    EXPECT_EQ(Frame->tbIpAdres->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(Frame->tbIpPort->text(), QStringLiteral("9100"));
    Frame->tbIpAdres->setText(QStringLiteral("192.168.5.20"));
    Frame->tbIpPort->setText(QStringLiteral("9101"));
    // The click closes the dialog. Flushing deferred deletions makes a deleteLater take effect
    // now, so the QPointer can become null within the wait.
    QTest::mouseClick(Dialog->btnYes, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(FakeWaitUntil([this] { return Dialog.isNull(); }, milliseconds(5000)));
    EXPECT_EQ(Updates, 1);
    // The new TdmHelper reads storage again to show the edited address and port reached it.
    TdmHelper reread;
    EXPECT_EQ(reread.TableSettings.FieldByName("PrinterIpAddress").AsString(), QStringLiteral("192.168.5.20"));
    EXPECT_EQ(reread.TableSettings.FieldByName("PrinterIpPort").AsString(), QStringLiteral("9101"));

    // Nothing changed: still saved and announced.
    OpenDialog();
    QTest::mouseClick(Dialog->btnYes, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(FakeWaitUntil([this] { return Dialog.isNull(); }, milliseconds(5000)));
    EXPECT_EQ(Updates, 2);
}

// Escape in a text box and the title bar's close button must save and announce the settings just
// as "Sluiten" does.
TEST_F(PrinterConfig, EscapeAndTheTitleBarCloseDoWhatSluitenDoes)
{
    struct Case
    {
        const char* Name;
        std::function<void()> Close;
    };
    const Case cases[] = {
        {"Escape", [this] { QTest::keyClick(Frame->tbIpPort, Qt::Key_Escape); }},
        {"the title bar's close", [this] { QTest::mouseClick(Dialog->btnClose, Qt::LeftButton); }},
    };
    // Each round types a different last part of the address. The second case therefore cannot pass
    // on the value the first case saved.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Type, address and port are cleared first, so the values checked afterwards can only come
        // from this round's typing.
        SetSetting("PrinterTicketTypeId", 0);
        SetSetting("PrinterIpAddress", QString());
        SetSetting("PrinterIpPort", QString());
        // Updates is captured before the dialog opens, so the check is relative to this round.
        const int updates = Updates;
        OpenDialog();
        // The network printer is saved the moment it is chosen, with the boxes still empty.
        QTest::mouseClick(Frame->btnBocaNetwork, Qt::LeftButton);
        ASSERT_TRUE(Frame->tbIpAdres->isVisible());
        const QString address = QStringLiteral("192.168.5.%1").arg(20 + round++);
        // keyClicks sends real key events, unlike the setText used in the other tests, so the text
        // box handlers run as they would for a user.
        QTest::keyClicks(Frame->tbIpAdres, address);
        QTest::keyClicks(Frame->tbIpPort, QStringLiteral("9100"));
        c.Close();
        // Flushes any deferred deletion of the closed dialog so Dialog.isNull() can turn true.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(FakeWaitUntil([this] { return Dialog.isNull(); }, milliseconds(5000)));
        EXPECT_EQ(Updates, updates + 1);
        TdmHelper reread;
        EXPECT_EQ(reread.TableSettings.FieldByName("PrinterTicketTypeId").AsInteger(), 3);
        EXPECT_EQ(reread.TableSettings.FieldByName("PrinterIpAddress").AsString(), address);
        EXPECT_EQ(reread.TableSettings.FieldByName("PrinterIpPort").AsString(), QStringLiteral("9100"));
    }
}

// With no networked terminal, both terminal radio buttons and both Pin buttons are disabled, but a
// stored terminal type still shows as checked. Once the check reports true and the frame
// reinitialises, the buttons enable and the Pin button opens the terminal form.
TEST_F(PrinterConfig, TerminalButtonsNeedANetworkedTerminal)
{
    HasTerminal = false;
    SetSetting("PrinterTicketTypeId", 7);
    SetSetting("PrinterHorecaTypeId", 6);
    OpenDialog();
    // The casts give the braced list one element type so it can be iterated.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Frame->btnTicketsAdyen), static_cast<QAbstractButton*>(Frame->btnHorecaAdyen),
                               static_cast<QAbstractButton*>(Frame->btnTicketsPin), static_cast<QAbstractButton*>(Frame->btnHorecaPin)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(Frame->btnTicketsAdyen->isChecked());

    HasTerminal = true;
    Reinit();
    EXPECT_TRUE(Frame->btnTicketsAdyen->isEnabled());
    EXPECT_TRUE(Frame->btnHorecaAdyen->isEnabled());
    QTest::mouseClick(Frame->btnHorecaPin, Qt::LeftButton);
    // findChild searches the dialog's whole subtree, and the next checks confirm the form is shown
    // directly under the dialog.
    auto* pin = Dialog->findChild<TFrmPinTerminal*>();
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->parentWidget(), Dialog.data());
}

// Only the bar-register check is turned off, so only the receipt group should hide.
TEST_F(PrinterConfig, WithoutTheBarRegisterModuleOnlyTheTicketGroupShows)
{
    HasBarRegister = false;
    OpenDialog();
    EXPECT_TRUE(Frame->GroupTickets->isVisible());
    EXPECT_FALSE(Frame->GroupHoreca->isVisible());
}

// ---- test prints

TEST_F(PrinterConfig, NetworkTestPrintGoesToTheSavedAddressWithItsExactBytes)
{
    // A local TCP listener stands in for the network printer. Its port is stored below, so the
    // frame connects there.
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    SetSetting("PrinterTicketTypeId", 3);
    SetSetting("PrinterIpAddress", QStringLiteral("127.0.0.1"));
    SetSetting("PrinterIpPort", QString::number(printer.Port()));
    OpenDialog();
    // Typed but not saved: the test print still uses the saved address.
    Frame->tbIpPort->setText(QStringLiteral("1"));
    QTest::mouseClick(Frame->btnPrintTicketTest, Qt::LeftButton);
    // Waiting for the connection to close means the whole job was sent before its bytes are
    // compared.
    ASSERT_TRUE(printer.WaitForClosed(1));
    ASSERT_EQ(printer.Connections().size(), 1u);
    // These are the same bytes the USB queue case expects for type 4, so network and USB printers
    // get one test text.
    EXPECT_EQ(printer.Connections()[0], "<RC50,50><F9>ZELKORA TEST<RC200,50><OP8><X3>^TESTING123^<p>");
    // The job queue must be idle before the message list is checked, otherwise a late error could
    // appear after the check.
    ASSERT_TRUE(FakeWaitUntil([] { return RawPrintJobsIdle(); }, milliseconds(5000)));
    EXPECT_TRUE(HostMessages().isEmpty());

    // An unreachable printer: the message box.
    printer.Stop();
    // With the listener stopped, the connection fails and the error message arrives later, so the
    // test polls for up to 10 seconds.
    QTest::mouseClick(Frame->btnPrintTicketTest, Qt::LeftButton);
    ASSERT_TRUE(FakeWaitUntil([this] { return !HostMessages().isEmpty(); }, milliseconds(10000)));
    EXPECT_EQ(HostMessages(), QStringList{QStringLiteral("Een fout heeft plaatsgevonden. Controleer of de printer op het "
                                                         "ingevulde ip adres bereikbaar is.")});
}

// TFakeLp records each lp call. Each case checks the test text for a type, sends it, and compares
// the last recorded job. Short or differently cased forms of a system printer's name still reach
// that printer's queue, and type 0 sends the same bytes as types 2 and 5.
TEST_F(PrinterConfig, QueueTestPrintsHandTheirBytesToLp)
{
    TFakeLp lp;
    OpenDialog();
    const QByteArray escPos = QByteArray("\x1D\x21\x11\"Zelkora\x1B\x64\x0A\x1D\x56\x42", 17);
    // The explicit size makes the array hold exactly these bytes, and the assert checks the count.
    ASSERT_EQ(escPos.size(), 17);
    struct Case { int type; QString printer; std::string queue; QByteArray text; };
    const Case cases[] = {
        {2, "Epson", "epson_tm", escPos},
        {5, "epson tm", "epson_tm", escPos},
        {0, "Epson", "epson_tm", escPos},
        {4, "BOCA", "boca_lemur", "<RC50,50><F9>ZELKORA TEST<RC200,50><OP8><X3>^TESTING123^<p>"},
    };
    // lp.Jobs() keeps every job, so each round expects exactly one more than the round before.
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TfrPrinters::TestPrintText(c.type), c.text);
        Frame->SendTestPrint(c.type, c.printer);
        ASSERT_TRUE(FakeWaitUntil([] { return RawPrintJobsIdle(); }, milliseconds(10000)));
        const auto jobs = lp.Jobs();
        ASSERT_EQ(jobs.size(), ++n);
        const auto& job = jobs.back();
        // lp is called with -d, the queue name and one further argument that this test does not
        // check.
        ASSERT_EQ(job.Args.size(), 3u);
        EXPECT_EQ(job.Args[0], "-d");
        EXPECT_EQ(job.Args[1], c.queue);
        // The job content is compared with Helpers::QueueJobBytes of the text read as Latin-1, so
        // the queue receives that helper's form of the text and not the raw test text.
        EXPECT_EQ(QByteArray::fromStdString(job.Content), Helpers::QueueJobBytes(QString::fromLatin1(c.text)));
    }
    EXPECT_TRUE(HostMessages().isEmpty());
}

// A name matching no system printer produces "Printer not found" with the name. A non-zero lp exit
// produces a message naming the printer's display name.
TEST_F(PrinterConfig, QueueTestPrintFailuresAreShown)
{
    TFakeLp lp;
    OpenDialog();
    Frame->SendTestPrint(2, QStringLiteral("Zebra"));
    ASSERT_TRUE(FakeWaitUntil([this] { return !HostMessages().isEmpty(); }, milliseconds(10000)));
    EXPECT_EQ(HostMessages(), QStringList{QStringLiteral("Print fout: Printer not found: Zebra")});
    // Message dialogs under the host and the dialog are deleted so the next HostMessages check
    // sees only the second failure.
    for (auto* d : Host->findChildren<TSimpleTextDialog*>())
        delete d;
    for (auto* d : Dialog->findChildren<TSimpleTextDialog*>())
        delete d;

    lp.SetExitCode(2);
    Frame->SendTestPrint(4, QStringLiteral("BOCA"));
    ASSERT_TRUE(FakeWaitUntil([this] { return !HostMessages().isEmpty(); }, milliseconds(10000)));
    const QStringList m = HostMessages();
    ASSERT_EQ(m.size(), 1);
    // Only the start of the message is fixed here, so the rest may vary.
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Print fout: Afdrukken mislukt op printer Kassa BOCA Lemur"))) << m[0].toStdString();
}

TEST_F(PrinterConfig, TheWindowStaysResponsiveWhileAPrinterStalls)
{
    // A print queue command that takes its time.
    QTemporaryDir bin;
    {
        // A script named lp that sleeps 2 seconds replaces the real command for this test.
        QFile script(bin.filePath("lp"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 2\nexit 0\n");
        script.close();
        // The owner execute bit is needed for the script to be run through PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The temporary directory is put first in PATH so its lp is found before any system one. The
    // old PATH is restored near the end of the test.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
    OpenDialog();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 50 ms timer would tick about 20 times during the 1-second wait if the event loop runs
    // freely. The check for at least 10 allows for slow machines.
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    Frame->SendTestPrint(2, QStringLiteral("Epson"));
    Frame->SendTestPrint(2, QStringLiteral("Epson"));   // waits for the first: one job at a time per printer
    // Both calls return in under 500 ms although each job takes 2 seconds, so SendTestPrint does
    // not wait for the print.
    EXPECT_LT(clock.elapsed(), 500);
    QTest::qWait(1000);
    EXPECT_GE(ticks, 10);   // the event loop kept running
    // About a second in, the first job is still sleeping, so the queue is busy.
    EXPECT_FALSE(RawPrintJobsIdle());
    ASSERT_TRUE(FakeWaitUntil([] { return RawPrintJobsIdle(); }, milliseconds(10000)));
    // The two 2-second jobs run one after the other, giving at least 4 seconds. Running in
    // parallel would finish near 2 seconds.
    EXPECT_GE(clock.elapsed(), 4000);   // the two jobs ran one after the other
    qputenv("PATH", oldPath);
    EXPECT_TRUE(HostMessages().isEmpty());
}

// The fake backend's CA is trusted so the TLS connection to the fake terminal succeeds. The test
// then checks the request sent for receipt type 6: the key header, the sale and terminal ids from
// the context, a "t" in the service id, and the test line. A 500 answer for ticket type 7 must
// show an error popup.
TEST_F(PrinterConfig, TerminalTestPrintSendsTheTestLineTaggedT)
{
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
    TFakeTerminal terminal;
    ASSERT_TRUE(terminal.Start());
    PointTerminalUrlsAt(terminal);
    SetTerminalContextProvider([] {
        TTerminalContext c;
        c.TilloraName = QStringLiteral("Kassa 2");
        c.ExternalPinUID = QStringLiteral("S1F2-000158");
        c.AdyenApiKey = QStringLiteral("AQEkey");
        c.Terminals = {{1, QStringLiteral("Pin"), QStringLiteral("S1F2-000158")}};
        return c;
    });
    OpenDialog();
    Frame->SendTestPrint(6, QString());
    ASSERT_TRUE(terminal.WaitForRequests(1));
    ASSERT_TRUE(FakeWaitUntil([this] { return NotificationTexts().contains(QStringLiteral("Klaar met printen van test bon")); },
                              milliseconds(10000)));
    const auto r = terminal.Requests()[0];
    EXPECT_EQ(r.Header("x-api-key"), "AQEkey");
    // The body is parsed as JSON and the SaleToPOIRequest object is taken from it.
    const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object()["SaleToPOIRequest"].toObject();
    const QJsonObject header = request["MessageHeader"].toObject();
    EXPECT_EQ(header["SaleID"].toString(), QStringLiteral("Kassa 2"));
    EXPECT_EQ(header["POIID"].toString(), QStringLiteral("S1F2-000158"));
    // Only the eighth character of the service id is checked.
    EXPECT_EQ(header["ServiceID"].toString().mid(7, 1), QStringLiteral("t"));
    EXPECT_TRUE(QString::fromStdString(r.Body).contains(QStringLiteral("Test print. Working")));

    terminal.SetDefaultAnswer(TFakeTerminalAnswer::WithStatus(500));
    // Notifications are cleared so entry 0 is the one caused by this failing print.
    Notifications.clear();
    Frame->SendTestPrint(7, QString());
    ASSERT_TRUE(FakeWaitUntil([this] { return !Notifications.isEmpty(); }, milliseconds(10000)));
    EXPECT_EQ(Notifications[0].second, TNotificationType::ErrorPopup);
    EXPECT_TRUE(Notifications[0].first.startsWith(QStringLiteral("Er was een probleem met het versturen van de bon. \n\n")));
    // Waits until the print queue is idle and its routine has stopped before clearing the context
    // and URLs, so no background request runs against cleared settings.
    EXPECT_TRUE(FakeWaitUntil([] { return !TAdyenPrintQueue::Busy() && !TAdyenPrintQueue::RoutineRunning(); }, milliseconds(10000)));
    SetTerminalContextProvider({});
    ForgetTerminalUrls();
}

// Stores a network ticket printer and a receipt printer, opens the dialog, waits briefly for
// painting, and saves a grab of the host. Only a successful save is checked.
TEST_F(PrinterConfig, ScreenshotOfThePrinterSettings)
{
    SetSetting("PrinterTicketTypeId", 3);
    SetSetting("PrinterHorecaTypeId", 5);
    SetSetting("PrinterIpAddress", QStringLiteral("192.168.1.50"));
    SetSetting("PrinterHorecaName", QStringLiteral("Epson TM-T88"));
    OpenDialog();
    QTest::qWait(50);
    EXPECT_TRUE(Host->grab().save(QStringLiteral("/tmp/b6-printers.png")));
}
