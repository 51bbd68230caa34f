// The yardstick of the cold-start benchmark: a bare QMainWindow program that shows its window and
// ends the way the program does (TILLORA_QUIT_AFTER_FIRST_PAINT: right after its first painted frame;
// TILLORA_QUIT_AFTER_MS: that long after the window is shown).
#include "ui/QuitAfterFirstPaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tillora"));
    window.resize(1280, 800);
    TQuitAfterFirstPaint::InstallIfAsked(&window);
    window.show();
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, &window, &QWidget::close);
    return app.exec();
}
