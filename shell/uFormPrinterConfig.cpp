/*
 * Builds the printer settings frame and the dialog that hosts it. Two radio groups choose the
 * ticket and shop-receipt printer type, and each button's id is the type number stored in the
 * settings table; beside them sit system printer lists, a network address and test-print buttons.
 * Each type click saves at once and reruns Init, which reads everything back from the settings
 * table and shows or hides the parts that type needs. Init also asks for the system printers on a
 * worker thread and fills both lists when the newest request answers; SavePrinterSettings keeps
 * the stored printer names until then. The dialog calls Init each time it is shown, and it saves
 * and broadcasts a settings update through DoOk, which Cancel and Close also route to.
 */
#include "shell/uFormPrinterConfig.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uPrtRaw.h"
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/TerminalPrintNotices.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "orders/terminal/uFormPinTerminal.h"
#include "shell/uPrintJobs.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Shown when a network test print fails without the printer having taken any part of it; a cut-off
// print shows the outcome's own error instead.
const QString kNetworkPrinterError =
    QStringLiteral("Een fout heeft plaatsgevonden. Controleer of de printer op het ingevulde ip adres bereikbaar is.");

// Puts the radio button in the layout and in the group, with the printer type as its group id, so
// the id of a clicked button is the number stored as the type.
QRadioButton* TypeButton(QWidget* parent, QVBoxLayout* layout, QButtonGroup* group, const char* name,
                         const QString& text, int type)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    group->addButton(b, type);
    layout->addWidget(b);
    return b;
}

QToolButton* PinButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("Pin"));
    return b;
}

// A terminal-type button with its small "Pin" button beside it.
QRadioButton* TerminalTypeButton(QWidget* parent, QVBoxLayout* layout, QButtonGroup* group, const char* name,
                                 int type, QToolButton*& pin, const char* pinName)
{
    auto* row = new QHBoxLayout();
    auto* b = new QRadioButton(QStringLiteral("Bonnenprinter van Adyen pin terminal"), parent);
    b->setObjectName(QString::fromLatin1(name));
    group->addButton(b, type);
    // The Pin button is handed back through the reference, which sets the caller's member.
    pin = PinButton(parent, pinName);
    // Stretch 1 goes to the radio button, so the Pin button keeps its own size at the row's right
    // end.
    row->addWidget(b, 1);
    row->addWidget(pin);
    layout->addLayout(row);
    return b;
}

} // namespace

TfrPrinters::TfrPrinters(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frPrinters"));
    auto* outer = new QHBoxLayout(this);
    outer->addStretch(1);

    // Tickets.
    GroupTickets = new QGroupBox(QStringLiteral("Deze kassa print kaarten via een:"), this);
    GroupTickets->setObjectName(QStringLiteral("GroupTickets"));
    auto* tickets = new QVBoxLayout(GroupTickets);
    // Ticket ids: 0 none, 1 regular printer, 2 receipt printer, 3 network, 4 USB, 7 terminal. The
    // horeca group uses 5 and 6, so both groups share one numbering, which TestPrintText and
    // SendTestPrint rely on.
    TicketTypes = new QButtonGroup(this);
    btnNoTicketPrinter = TypeButton(GroupTickets, tickets, TicketTypes, "btnNoTicketPrinter",
                                    QStringLiteral("Deze kassa heeft geen ticket printer"), 0);
    btnETicket = TypeButton(GroupTickets, tickets, TicketTypes, "btnETicket",
                            QStringLiteral("Een reguliere printer (E-Tickets)"), 1);
    btnBonPrinter = TypeButton(GroupTickets, tickets, TicketTypes, "btnBonPrinter",
                               QStringLiteral("Bonnenprinter (Meestal een Epson of een Citizen) "), 2);
    btnBocaNetwork = TypeButton(GroupTickets, tickets, TicketTypes, "btnBocaNetwork",
                                QStringLiteral("Boca printer via het netwerk"), 3);
    btnBoca = TypeButton(GroupTickets, tickets, TicketTypes, "btnBoca", QStringLiteral("Boca via USB aangesloten"), 4);
    btnTicketsAdyen =
        TerminalTypeButton(GroupTickets, tickets, TicketTypes, "btnTicketsAdyen", 7, btnTicketsPin, "btnTicketsPin");

    // The printer list and the address fields each sit in their own widget, so Init can show one
    // or the other according to the type.
    LayoutTicketPrinter = new QWidget(GroupTickets);
    auto* ticketPrinter = new QVBoxLayout(LayoutTicketPrinter);
    ticketPrinter->setContentsMargins(0, 0, 0, 0);
    lblTicketPrinter = new QLabel(QStringLiteral("Selecteer printer:"), LayoutTicketPrinter);
    cmbTicketPrinterSelection = new QComboBox(LayoutTicketPrinter);
    cmbTicketPrinterSelection->setObjectName(QStringLiteral("cmbTicketPrinterSelection"));
    ticketPrinter->addWidget(lblTicketPrinter);
    ticketPrinter->addWidget(cmbTicketPrinterSelection);
    tickets->addWidget(LayoutTicketPrinter);

    LayoutIpAddress = new QWidget(GroupTickets);
    auto* ip = new QHBoxLayout(LayoutIpAddress);
    ip->setContentsMargins(0, 0, 0, 0);
    tbIpAdres = new QLineEdit(LayoutIpAddress);
    tbIpAdres->setObjectName(QStringLiteral("tbIpAdres"));
    tbIpAdres->setPlaceholderText(QStringLiteral("IP adres"));
    tbIpPort = new QLineEdit(LayoutIpAddress);
    tbIpPort->setObjectName(QStringLiteral("tbIpPort"));
    tbIpPort->setPlaceholderText(QStringLiteral("Poort"));
    tbIpPort->setMaximumWidth(90);
    ip->addWidget(tbIpAdres, 1);
    ip->addWidget(tbIpPort);
    tickets->addWidget(LayoutIpAddress);

    btnPrintTicketTest = new QToolButton(GroupTickets);
    btnPrintTicketTest->setObjectName(QStringLiteral("btnPrintTicketTest"));
    btnPrintTicketTest->setText(QStringLiteral("Test afdruk"));
    tickets->addWidget(btnPrintTicketTest);
    tickets->addStretch(1);
    outer->addWidget(GroupTickets);

    // Shop receipts.
    GroupHoreca = new QGroupBox(QStringLiteral("Deze kassa print horeca bonnen via een:"), this);
    GroupHoreca->setObjectName(QStringLiteral("GroupHoreca"));
    auto* horeca = new QVBoxLayout(GroupHoreca);
    // Horeca ids: 0 none, 5 receipt printer, 6 terminal.
    HorecaTypes = new QButtonGroup(this);
    btnHorecaNoPrinter = TypeButton(GroupHoreca, horeca, HorecaTypes, "btnHorecaNoPrinter",
                                    QStringLiteral("Deze kassa heeft geen horeca/retail printer"), 0);
    btnPrinterHorecaBon = TypeButton(GroupHoreca, horeca, HorecaTypes, "btnPrinterHorecaBon",
                                     QStringLiteral("Bonnenprinter (Meestal een Epson of een Citizen) "), 5);
    btnHorecaAdyen = TerminalTypeButton(GroupHoreca, horeca, HorecaTypes, "btnHorecaAdyen", 6, btnHorecaPin, "btnHorecaPin");
    LayoutHorecaPrinter = new QWidget(GroupHoreca);
    auto* horecaPrinter = new QVBoxLayout(LayoutHorecaPrinter);
    horecaPrinter->setContentsMargins(0, 0, 0, 0);
    lblHorecaPrinter = new QLabel(QStringLiteral("Selecteer printer:"), LayoutHorecaPrinter);
    cmbHorecaPrinterSelection = new QComboBox(LayoutHorecaPrinter);
    cmbHorecaPrinterSelection->setObjectName(QStringLiteral("cmbHorecaPrinterSelection"));
    horecaPrinter->addWidget(lblHorecaPrinter);
    horecaPrinter->addWidget(cmbHorecaPrinterSelection);
    horeca->addWidget(LayoutHorecaPrinter);
    btnPrintHorecaTest = new QToolButton(GroupHoreca);
    btnPrintHorecaTest->setObjectName(QStringLiteral("btnPrintHorecaTest"));
    btnPrintHorecaTest->setText(QStringLiteral("Test afdruk"));
    horeca->addWidget(btnPrintHorecaTest);
    horeca->addStretch(1);
    outer->addWidget(GroupHoreca);
    outer->addStretch(1);

    // A click in either group saves the new type and then lays the frame out again.
    connect(TicketTypes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { btnNoTicketPrinterClick(b); });
    connect(HorecaTypes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { btnHorecaNoPrinterClick(b); });
    // Choosing from a list saves at once.
    connect(cmbTicketPrinterSelection, &QComboBox::activated, this, [this] { SavePrinterSettings(); });
    connect(cmbHorecaPrinterSelection, &QComboBox::activated, this, [this] { SavePrinterSettings(); });
    connect(btnPrintTicketTest, &QToolButton::clicked, this, [this] { btnPrintTicketTestClick(); });
    connect(btnPrintHorecaTest, &QToolButton::clicked, this, [this] { btnPrintHorecaTestClick(); });
    // Both Pin buttons open the same terminal form.
    connect(btnTicketsPin, &QToolButton::clicked, this, [this] { btnPrintPinClick(); });
    connect(btnHorecaPin, &QToolButton::clicked, this, [this] { btnPrintPinClick(); });
}

QByteArray TfrPrinters::TestPrintText(int printerType)
{
    // Types 3 and 4 share one test text, and 6 and 7 send the terminal's notice line as UTF-8.
    // Every other type, including 0, 1, 2 and 5, falls to the default bytes.
    switch (printerType) {
    case 3:
    case 4:
        return QByteArrayLiteral("<RC50,50><F9>ZELKORA TEST<RC200,50><OP8><X3>^TESTING123^<p>");
    case 6:
    case 7:
        return TerminalPrintNotices::TestPrintLine().toUtf8();
    default:
        // ESC/POS: double width and height, the text, feed 10 lines, cut with feed.
        return QByteArrayLiteral("\x1D\x21\x11") + QByteArrayLiteral("\"Zelkora") + QByteArrayLiteral("\x1B\x64\x0A")
               + QByteArrayLiteral("\x1D\x56\x42");
    }
}

QString TfrPrinters::Setting(const char* name) const
{
    // Returns an empty string when there is no helper module or the settings table is closed or
    // has no record. Callers then get type 0 through toInt, and empty names and addresses.
    if (!dmHelper || !dmHelper->TableSettings.Active() || dmHelper->TableSettings.IsEmpty())
        return QString();
    return dmHelper->TableSettings.FieldByName(QString::fromLatin1(name)).AsString();
}

void TfrPrinters::Init()
{
    // The replaceable check takes precedence over the main data module; without either, all four
    // terminal buttons are disabled.
    const bool pin = ExternalPinTerminalCheck ? ExternalPinTerminalCheck() : (dmMain && dmMain->HasExternalPinTerminal());
    btnTicketsAdyen->setEnabled(pin);
    btnHorecaAdyen->setEnabled(pin);
    btnTicketsPin->setEnabled(pin);
    btnHorecaPin->setEnabled(pin);

    // Without the bar register module the whole shop-receipt group is hidden, though its stored
    // type is still read here and saved later.
    bool barRegister = false;
    if (BarRegisterModuleCheck)
        barRegister = BarRegisterModuleCheck();
    else
        barRegister = MemberFlag(QStringLiteral("HasBarRegisterModule"));
    GroupHoreca->setVisible(barRegister);

    tbIpAdres->setText(Setting("PrinterIpAddress"));
    tbIpPort->setText(Setting("PrinterIpPort"));
    // Missing or non-numeric text gives 0, the no-printer case.
    fTicketPrinterType = quint8(Setting("PrinterTicketTypeId").toInt());
    fHorecaPrinterType = quint8(Setting("PrinterHorecaTypeId").toInt());

    // Visibility and enabling are reset first because Init runs again after every type click, and
    // the switch only changes what differs from this baseline. Example: type 3 hides the list and
    // shows the address fields, while type 7 hides the list and keeps the test button enabled.
    LayoutTicketPrinter->setVisible(true);
    LayoutIpAddress->setVisible(false);
    btnPrintTicketTest->setEnabled(true);
    switch (fTicketPrinterType) {
    case 1:
        btnETicket->setChecked(true);
        btnPrintTicketTest->setEnabled(false);
        break;
    case 2: btnBonPrinter->setChecked(true); break;
    case 3:
        btnBocaNetwork->setChecked(true);
        LayoutTicketPrinter->setVisible(false);
        LayoutIpAddress->setVisible(true);
        break;
    case 4: btnBoca->setChecked(true); break;
    case 7:
        btnTicketsAdyen->setChecked(true);
        LayoutTicketPrinter->setVisible(false);
        break;
    default:
        btnNoTicketPrinter->setChecked(true);
        btnPrintTicketTest->setEnabled(false);
        LayoutTicketPrinter->setVisible(false);
        break;
    }

    // Horeca starts as "no printer" and only types 5 and 6 change it, so any other stored number
    // shows as no printer. Type 6 enables the test button but keeps the list hidden.
    LayoutHorecaPrinter->setVisible(false);
    btnPrintHorecaTest->setEnabled(false);
    btnHorecaNoPrinter->setChecked(true);
    if (fHorecaPrinterType == 5) {
        btnPrinterHorecaBon->setChecked(true);
        LayoutHorecaPrinter->setVisible(true);
        btnPrintHorecaTest->setEnabled(true);
    } else if (fHorecaPrinterType == 6) {
        btnHorecaAdyen->setChecked(true);
        btnPrintHorecaTest->setEnabled(true);
    }

    // The print queue is asked off the main thread; the lists follow when it answers.
    const int generation = ++fInitGeneration;
    // Each Init takes a new generation number, and an answer whose number is no longer current is
    // dropped. After two quick type clicks, only the second request fills the lists; the guarded
    // pointer skips a frame that no longer exists.
    auto provider = SystemPrintersProvider ? SystemPrintersProvider : std::function<QList<TSystemPrinter>()>(Helpers::SystemPrinters);
    auto* watcher = new QFutureWatcher<QList<TSystemPrinter>>(this);
    QPointer<TfrPrinters> self(this);
    connect(watcher, &QFutureWatcher<QList<TSystemPrinter>>::finished, this, [self, watcher, generation] {
        // The watcher is deleted later whether or not its result is used.
        watcher->deleteLater();
        if (self && generation == self->fInitGeneration)
            self->FillPrinterLists(watcher->result());
    });
    // The provider is captured by value, so replacing SystemPrintersProvider afterwards does not
    // change a request already running.
    watcher->setFuture(QtConcurrent::run([provider] { return provider(); }));
}

void TfrPrinters::FillPrinterLists(const QList<TSystemPrinter>& printers)
{
    // An empty answer leaves both lists as they were but still marks them loaded.
    if (!printers.isEmpty()) {
        const QString ticketName = Setting("PrinterTicketName");
        const QString horecaName = Setting("PrinterHorecaName");
        for (QComboBox* list : {cmbTicketPrinterSelection, cmbHorecaPrinterSelection}) {
            list->clear();
            for (const TSystemPrinter& p : printers)
                list->addItem(p.Title);
        }
        // A stored name that is empty or absent from the new list leaves no entry selected (index
        // -1). SavePrinterSettings stores that as an empty name.
        cmbTicketPrinterSelection->setCurrentIndex(ticketName.isEmpty() ? -1 : cmbTicketPrinterSelection->findText(ticketName));
        cmbHorecaPrinterSelection->setCurrentIndex(horecaName.isEmpty() ? -1 : cmbHorecaPrinterSelection->findText(horecaName));
    }
    fPrinterListsLoaded = true;
}

void TfrPrinters::SavePrinterSettings()
{
    if (!dmHelper)
        return;
    MemTable& s = dmHelper->TableSettings;
    // Edit is only started when the table is not already editing or inserting, so repeated saves
    // do not restart it.
    if (s.State() != TDataSetState::dsEdit && s.State() != TDataSetState::dsInsert)
        s.Edit();
    s.FieldByName(QStringLiteral("PrinterTicketTypeId")).SetAsInteger(fTicketPrinterType);
    s.FieldByName(QStringLiteral("PrinterHorecaTypeId")).SetAsInteger(fHorecaPrinterType);
    // Until the print queue has answered, the lists do not show the stored names: keep those.
    if (fPrinterListsLoaded) {
        s.FieldByName(QStringLiteral("PrinterTicketName")).SetAsString(cmbTicketPrinterSelection->currentIndex() >= 0
                                                                           ? cmbTicketPrinterSelection->currentText()
                                                                           : QString());
        s.FieldByName(QStringLiteral("PrinterHorecaName")).SetAsString(cmbHorecaPrinterSelection->currentIndex() >= 0
                                                                           ? cmbHorecaPrinterSelection->currentText()
                                                                           : QString());
    }
    // Address and port are written as typed on every save, including saves set off by a type click
    // or a list choice.
    s.FieldByName(QStringLiteral("PrinterIpAddress")).SetAsString(tbIpAdres->text());
    s.FieldByName(QStringLiteral("PrinterIpPort")).SetAsString(tbIpPort->text());
    dmHelper->SaveSettings();
}

void TfrPrinters::btnNoTicketPrinterClick(QAbstractButton* button)
{
    // The group id is the type number. It is saved before Init because Init reads the type back
    // from the settings table; in the other order the frame would show the old type again.
    fTicketPrinterType = quint8(TicketTypes->id(button));
    SavePrinterSettings();
    Init();
}

void TfrPrinters::btnHorecaNoPrinterClick(QAbstractButton* button)
{
    // Same order as for tickets: store the horeca type, then let Init read it back.
    fHorecaPrinterType = quint8(HorecaTypes->id(button));
    SavePrinterSettings();
    Init();
}

void TfrPrinters::btnPrintTicketTestClick()
{
    // Uses the name as stored; it matches the list because choosing from the list saves at once.
    SendTestPrint(fTicketPrinterType, Setting("PrinterTicketName"));
}

void TfrPrinters::btnPrintHorecaTestClick()
{
    SendTestPrint(fHorecaPrinterType, Setting("PrinterHorecaName"));
}

void TfrPrinters::SendTestPrint(int printerType, const QString& printerName)
{
    // Both terminal types print through the payment terminal, using the current terminal context,
    // and return before the raw print paths.
    if (printerType == 6 || printerType == 7) {
        const TTerminalContext c = CurrentTerminalContext();
        SendPrintHorecaToAdyen(QStringLiteral("t"), c.TilloraName, c.ExternalPinUID, c.AdyenApiKey,
                               TerminalPrintNotices::TestPrintLine(), TerminalPrintNotices::TestPrinted);
        return;
    }
    // The outcome arrives later. The guarded pointer stops the callback from reaching a frame
    // destroyed in the meantime, or one without an owning form.
    QPointer<TfrPrinters> self(this);
    if (printerType == 3) {
        // The address as last saved, not as typed.
        PrintRawAsync(TRawPrintTarget::Network(Setting("PrinterIpAddress"), Setting("PrinterIpPort"), false),
                      TestPrintText(3), [self](const TRawPrintOutcome& outcome) {
                          // A printer that took part of the test and then stopped was reached: its
                          // address is not the fault, and the cashier reads what happened.
                          if (!outcome.Ok && self && self->GetOwnerForm())
                              self->GetOwnerForm()->ShowSimpleMessage(outcome.CutOff ? outcome.Error : kNetworkPrinterError);
                      });
        return;
    }
    // All remaining types go to the named system print queue, with the type passed along.
    PrintRawAsync(TRawPrintTarget::Queue(printerName, printerType, 0), TestPrintText(printerType),
                  [self](const TRawPrintOutcome& outcome) {
                      if (!outcome.Ok && self && self->GetOwnerForm())
                          self->GetOwnerForm()->ShowSimpleMessage(QStringLiteral("Print fout: ") + outcome.Error);
                  });
}

void TfrPrinters::btnPrintPinClick()
{
    TFormBase* owner = GetOwnerForm();
    // The terminal form is created as a child of the owning form and shown without waiting for it
    // to close.
    auto* dialog = TFormBase::ChildForm<TFrmPinTerminal>(owner);
    dialog->show();
}

// ---------------------------------------------------------------- TfrmPrinterConfig

TfrmPrinterConfig::TfrmPrinterConfig(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmPrinterConfig"));
    setWindowTitle(QStringLiteral("Keuze printer"));
    resize(820, 520);
    // Only a close button remains; the "No" button is hidden.
    btnYes->setText(QStringLiteral("Sluiten"));
    btnNo->hide();
    auto* layout = new QVBoxLayout(LayoutContent);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame gets this dialog as its owner and fills the content area.
    frPrinters = new TfrPrinters(this, LayoutContent);
    layout->addWidget(frPrinters);
}

void TfrmPrinterConfig::FormShow()
{
    // The base class runs first, then Init, so the choices and printer lists are read again each
    // time the dialog appears.
    TDialogBase::FormShow();
    frPrinters->Init();
}

void TfrmPrinterConfig::DoOk()
{
    // Settings are saved before the update message so that receivers read the new values, and both
    // happen before the base class closes the dialog.
    frPrinters->SavePrinterSettings();
    TMsg::Send(TUpdatePrintSetting{});
    TDialogBase::DoOk();
}

void TfrmPrinterConfig::DoCancel()
{
    DoOk();
}

void TfrmPrinterConfig::btnCloseClick()
{
    DoOk();
}
