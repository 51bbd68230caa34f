// Start-up shared by every fuzz target: a Qt application without windows, the Dutch locale the program
// runs with and a settings folder of its own, so a target never touches the user's settings.
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QTemporaryDir settings;
    qputenv("TILLORA_SETTINGS_DIR", QDir(settings.path()).filePath(QStringLiteral("Zelkora")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    static QCoreApplication* app = nullptr;
    if (!app)
        app = new QCoreApplication(*argc, *argv);
    return 0;
}
