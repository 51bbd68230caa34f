// The real pieces the main window gets from the factory in place of their stand-ins: the login form,
// the printer set-up, the update check, the PIN-terminal choice, and the programme and sale frames.
// Frames whose class lives outside the shell are wrapped in a small adapter that implements the
// main window's interface and forwards to the frame; the adapter is a child of the frame and goes
// with it.
#include "shell/workareas/StandIns.h"

#include "orders/terminal/uFormPinTerminal.h"
#include "shell/uFormLogin.h"
#include "shell/uFormPrinterConfig.h"
#include "shell/uUpdater.h"
#include "ui/uFormBase.h"

namespace {

// TFrmPinTerminal as the main window's PIN-terminal dialog.
class TPinTerminalArea : public QObject, public IFrmPinTerminal
{
public:
    explicit TPinTerminalArea(TFrmPinTerminal* dialog) : QObject(dialog), fDialog(dialog) {}
    TDialogBase* Dialog() override { return fDialog; }

private:
    TFrmPinTerminal* fDialog;
};

} // namespace

void InstallRealWorkAreas(TWorkAreaFactory& f)
{
    f.ShowLoginForm = [](TFormBase* owner) { TFormBase::ChildForm<TformLogin>(owner)->show(); };
    f.ShowPrinterConfig = [](TFormBase* owner) { TFormBase::ChildForm<TfrmPrinterConfig>(owner)->show(); };
    f.CheckForUpdate = [](TFormBase* owner, std::function<void(const QString&, TLogType)> log,
                          std::function<void()> terminate, std::function<bool()> terminating) {
        TUpdater::CheckAtLogin(owner, std::move(log), std::move(terminate), std::move(terminating));
    };
    f.FrmPinTerminal = [](TFormBase* owner) -> IFrmPinTerminal* {
        auto* dialog = TFormBase::ChildForm<TFrmPinTerminal>(owner);
        return new TPinTerminalArea(dialog);
    };
}
