#include "shell/uFormMain.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tillora"));
    resize(1280, 800);
}
