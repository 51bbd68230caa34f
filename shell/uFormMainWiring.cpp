// The main window's menu entries and the wiring of the pieces around the sale that live outside the
// window's own files: profile, about, help, batch actions, cash books, door scanning, printers, server
// connection, PIN terminal and the debug window; the output of a commit and of a book back; the show's
// memo file.
#include "shell/uFormMain.h"

#include "core/AppConfig.h"
#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "orders/terminal/TerminalContext.h"
#include "shell/uCommitOutput.h"
#include "shell/uFormAbout.h"
#include "shell/uFormDebug.h"
#include "shell/uFormDoubts.h"
#include "shell/uFormProfile.h"
#include "shell/uFormServerConnection.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormDialogBase.h"

#include <QFrame>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmProfile* frmProfile = nullptr;

// ---------------------------------------------------------------- menu

void TfrmMain::CreateMenuEntries(QVBoxLayout* menuLayout)
{
    const struct
    {
        TTQButton** Button;
        const char* Name;
        const char* Text;
        std::function<void()> Action;
    } entries[] = {
        {&btnProfile, "btnProfile", "Profiel", [this] { ShowProfileConfig(); }},
        {&btnMenuPrinters, "btnMenuPrinters", "Printers", [this] { ShowPrintDialog(); }},
        {&btnMenuServerConnection, "btnMenuServerConnection", "Server Connectie", [this] { ShowServerConnection(); }},
        {&btnMenuAboutZKBatchOperation, "btnMenuAboutZKBatchOperation", "Batch bewerkingen",
         [this] { TFormBase::ChildForm<TfrmBatchActions>(this)->show(); }},
        {&btnMenuFinanceAdmin, "btnMenuFinanceAdmin", "Kassa opmaken",
         [this] { TWorkAreaFactory::Current().FrmCashBooks(this)->Dialog()->show(); }},
        // The only way to door scanning at a desk without a keyboard (F12 elsewhere).
        {&btnMenuZKPlugInScan, "btnMenuZKPlugInScan", "Plug-in-Scan (F12)", [this] { btnMenuZKPlugInScanClick(); }},
        {&btnMenuHelp, "btnMenuHelp", "Help", [this] { ShowHelp(); }},
        {&btnMenuDoubts, "btnMenuDoubts", "Onzekere verzoeken", [this] { ShowDoubtsList(); }},
        {&btnMenuAboutZK, "btnMenuAboutZK", "Over Zelkora", [this] { TFormBase::ChildForm<TfrmAbout>(this)->show(); }},
    };
    int at = 0;
    for (const auto& e : entries) {
        auto* b = new TTQButton(MenuMainMultiView);
        b->setObjectName(QLatin1String(e.Name));
        b->setText(QString::fromUtf8(e.Text));
        b->SetTQButtonType(TTQButtonType::tqPlainType);   // as wide as the menu: the whole text shows
        b->setFixedHeight(40);
        menuLayout->insertWidget(at++, b);
        *e.Button = b;
        connect(b, &QAbstractButton::clicked, this, [this, action = e.Action] {
            MenuMainMultiView->hide();
            action();
        });
    }
    btnMenuPINTerminal->setText(QStringLiteral("PIN terminal"));
    connect(btnMenuPINTerminal, &QAbstractButton::clicked, this, [this] {
        MenuMainMultiView->hide();
        ShowPinTerminalConfig();
    });
    connect(btnMenuDebug, &QAbstractButton::clicked, this, [this] {
        MenuMainMultiView->hide();
        ShowDebugWindow();
    });
}

void TfrmMain::ShowProfileConfig()
{
    auto* profile = new TfrmProfile(this);
    frmProfile = profile;
    QPointer<TfrmMain> self(this);
    profile->OnBeforeClose = [self, profile] {
        if (frmProfile == profile)
            frmProfile = nullptr;
        if (self)
            self->HideFormModalMask();
    };
    profile->OnProfileChange = [self] {
        if (self && self->ActiveLeftTab() != self->TabItemProducts)
            self->FrameTicketTypes->InitCategoryMode(true);
    };
    ShowFormModalMask(TModalMaskOpacityMode::mmNone);
    profile->show();
}

void TfrmMain::ShowHelp()
{
    // The vendor's help pages for the till, in the system's browser; the address is a setting.
    const QString url = TAppConfig::HelpUrl();
    if (!url.isEmpty())
        TUrlOpen::Open(url);
}

void TfrmMain::ShowPinTerminalConfig()
{
    TWorkAreaFactory::Current().FrmPinTerminal(this)->Dialog()->show();
}

void TfrmMain::ShowServerConnection()
{
    auto* dialog = TFormBase::ChildForm<TfrmServerConnection>(this);
    // A changed connection logs out: the next login goes to the new server.
    QPointer<TfrmMain> self(this);
    dialog->OnOK = [self] {
        if (self)
            self->Login();
    };
    dialog->show();
}

void TfrmMain::ShowDoubtsList()
{
    TFormBase::ChildForm<TfrmDoubts>(this)->show();
}

void TfrmMain::ShowDebugWindow()
{
    // A window of its own, not a child dialog; it frees itself when it closes.
    (new TfrmDebug(this))->show();
}

// ---------------------------------------------------------------- construction

namespace {

bool SessionHasRow(const MemTable* table)
{
    return table && table->Active() && !table->IsEmpty();
}

QString CurrentString(MemTable* table, const QString& field)
{
    return SessionHasRow(table) && table->HasField(field) ? table->Current().AsString(field) : QString();
}

int SettingInt(const char* field)
{
    if (!dmHelper || !SessionHasRow(&dmHelper->TableSettings))
        return 0;
    return dmHelper->TableSettings.FieldByName(QLatin1String(field)).AsInteger();
}

// What the terminal dialogs and the terminal prints read of the session, from the data modules at the
// moment they ask.
TTerminalContext SessionTerminalContext()
{
    TTerminalContext c;
    if (dmMain) {
        c.AdyenApiKey = CurrentString(dmMain->TableMember, QStringLiteral("AdyenApiKey"));
        c.TilloraName = CurrentString(dmMain->TableTilloras, QStringLiteral("name"));
        if (MemTable* t = dmMain->TableExtPinTerminals; SessionHasRow(t)) {
            for (int row = 0; row < t->RecordCount(); ++row) {
                const TRecordView r = t->Record(row);
                c.Terminals.append({r.AsInteger(QStringLiteral("Id")), r.AsString(QStringLiteral("Name")),
                                    r.AsString(QStringLiteral("UID"))});
            }
        }
        c.OrderId = dmMain->TableOrderId();
        c.OrderPaymentTypes = dmMain->TableOrderPaymentTypes;
    }
    if (dmHelper && SessionHasRow(&dmHelper->TableSettings))
        c.ExternalPinUID = dmHelper->TableSettings.FieldByName(QStringLiteral("ExternalPinUID")).AsString();
    c.PrinterTicketTypeId = SettingInt("PrinterTicketTypeId");
    c.PrinterHorecaTypeId = SettingInt("PrinterHorecaTypeId");
    c.StoreExternalPinUID = [](const QString& uid) {
        if (!dmHelper)
            return;
        MemTable& s = dmHelper->TableSettings;
        if (s.State() != TDataSetState::dsEdit && s.State() != TDataSetState::dsInsert)
            s.Edit();
        s.FieldByName(QStringLiteral("ExternalPinUID")).SetAsString(uid);
        s.Post();
        dmHelper->SaveSettings();
    };
    return c;
}

} // namespace

void TfrmMain::CreateWiring()
{
    CommitOutput = new TCommitOutput(this, {}, this);
    SetTerminalContextProvider(SessionTerminalContext);
}

// ---------------------------------------------------------------- commit and book-back output

void TfrmMain::PrintCommitOutput(std::function<void()> finished)
{
    if (!dmMain || !dmHelper || !dmMain->ReqCommitOrder) {
        if (finished)
            finished();
        return;
    }
    CommitOutput->StartPrinting(TCommitAnswer::FromTable(*dmMain->ReqCommitOrder, dmMain->TableOrderId()),
                                TOutputPrinterSettings::FromSettings(dmHelper->TableSettings), std::move(finished));
}

// Step 4 of the book-back answer: the invoice of the booked-back order, when one came back.
void TfrmMain::ShowBookbackInvoiceIfAny()
{
    MemTable* answer = dmMain->ReqBookbackOrderItems;
    if (answer && answer->Active() && !answer->IsEmpty() && answer->HasField(QStringLiteral("ClientDoc"))) {
        // The table holds the invoice decoded; the router takes it as the base64 text the back end sent.
        const QByteArray doc = answer->FieldByName(QStringLiteral("ClientDoc")).AsBytes().toBase64();
        const int bookbackedOrderId = answer->HasField(QStringLiteral("BookbackedOrderId"))
                                          ? answer->FieldByName(QStringLiteral("BookbackedOrderId")).AsInteger()
                                          : 0;
        CommitOutput->ShowBookbackInvoice(doc, bookbackedOrderId);
    }
}
