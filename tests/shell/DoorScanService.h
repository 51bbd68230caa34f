#pragma once
// The demo's barcode-scan service for a run through the window: it listens, and the program asks it,
// from Open until Close; and the door scanning window as a run finds and uses it.
#include "core/AppConfig.h"
#include "tests/fakes/DemoScanning.h"
#include "visitors/scanning/uFormScanning.h"

#include <QLineEdit>
#include <QTest>

class TDoorScanService : public TFakeBackend
{
public:
    // Starts the service and points the program at it.
    bool Open()
    {
        if (!Start())
            return false;
        InstallDemoScanService(*this);
        fOldUrl = qgetenv("TILLORA_BARCODE_SERVICE_URL");
        qputenv("TILLORA_BARCODE_SERVICE_URL", Url(QStringLiteral("/api")).toUtf8());
        TAppConfig::Reload();
        fOpen = true;
        return true;
    }
    // Stops it; the program asks the service it asked before.
    void Close()
    {
        Stop();
        if (!fOpen)
            return;
        qputenv("TILLORA_BARCODE_SERVICE_URL", fOldUrl);
        TAppConfig::Reload();
        fOpen = false;
    }

    // The door scanning window shown over the main window; null when none is.
    static TfrmScanning* WindowOver(const QWidget* main)
    {
        for (auto* d : main->findChildren<TfrmScanning*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // A code as a scanner types it, ended with Enter.
    static void ScanCode(TfrmScanning* window, const QString& code)
    {
        QTest::keyClicks(window->_lblBarcodeValue, code);
        QTest::keyClick(window->_lblBarcodeValue, Qt::Key_Return);
    }

private:
    QByteArray fOldUrl;
    bool fOpen = false;
};
