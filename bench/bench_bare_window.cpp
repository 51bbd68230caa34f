// The yardstick of the cold-start benchmark: a bare QMainWindow program whose window shows one line of
// text (so that, as in the program, the font system starts before the first frame). It measures itself
// with the program's start-up probe (TILLORA_STARTUP_PROBE) and ends the way the program does
// (TILLORA_QUIT_AFTER_FIRST_PAINT: right after its first painted frame; TILLORA_QUIT_AFTER_MS: that long
// after the window is shown).
#include "ui/QuitAfterFirstPaint.h"
#include "ui/StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tillora"));
    window.resize(1200, 760);   // the size the program opens at
    window.setCentralWidget(new QLabel(QStringLiteral("Welkom bij de kassa")));
    TQuitAfterFirstPaint::InstallIfAsked(&window);
    TStartupProbe::InstallIfAsked(&window);
    window.show();
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, &window, &QWidget::close);
    return app.exec();
}
