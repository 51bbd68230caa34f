#include "shell/uFormMain.h"

TfrmMain::TfrmMain(QWidget* parent) : TFormBase(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Tillora"));
    resize(1280, 800);
}
