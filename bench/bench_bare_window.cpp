// The yardstick of the cold-start benchmark: a bare QMainWindow program that shows its window and
// quits the way the program does (TILLORA_QUIT_AFTER_MS after the window is shown).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tillora"));
    window.resize(1280, 800);
    window.show();
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, &window, &QWidget::close);
    return app.exec();
}
