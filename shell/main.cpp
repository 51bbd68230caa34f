#include "shell/uFormMain.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    QApplication::setOrganizationName(QStringLiteral("Zelkora"));
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));

    TfrmMain frmMain;
    frmMain.show();
    // TILLORA_QUIT_AFTER_MS lets scripts start the program and have it close itself.
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, &frmMain, &QWidget::close);
    return app.exec();
}
