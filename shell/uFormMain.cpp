#include "shell/uFormMain.h"

#include "core/MessageBus.h"
#include "core/Messages.h"

TfrmMain::TfrmMain(QWidget* parent) : TFormBase(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tillora"));
    resize(1280, 800);
    // Until reports are mailed through the back end, the log is where support finds them.
    fMailAlertSubscription = TMsg::Subscribe<TMailAlert>([this](TMailAlert alert) {
        WriteLog(alert.Body, TLogType::Error);
    });
}

TfrmMain::~TfrmMain()
{
    TMsg::UnSubscribe<TMailAlert>(fMailAlertSubscription);
}
