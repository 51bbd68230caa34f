// The main window's menu entries and the wiring of the pieces around the sale that live outside the
// window's own files: profile, about, batch actions, printers, server connection, PIN terminal and the
// debug window.
#include "shell/uFormMain.h"

#include "shell/uFormAbout.h"
#include "shell/uFormDebug.h"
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
        {&btnMenuAboutZK, "btnMenuAboutZK", "Over Zelkora", [this] { TFormBase::ChildForm<TfrmAbout>(this)->show(); }},
    };
    int at = 0;
    for (const auto& e : entries) {
        auto* b = new TTQButton(MenuMainMultiView);
        b->setObjectName(QLatin1String(e.Name));
        b->setText(QString::fromUtf8(e.Text));
        b->SetTQButtonType(TTQButtonType::btNormalButton);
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

void TfrmMain::ShowDebugWindow()
{
    // A window of its own, not a child dialog; it frees itself when it closes.
    (new TfrmDebug(this))->show();
}
