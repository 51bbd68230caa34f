#pragma once
// The system's printers and its print dialog, behind the PDF viewer's print and the cash book's print.
// They live in a module of their own (tillora_print, next to the executable) that is loaded at the
// first print, so Qt's print support stays out of the program's start. Only Qt types and this
// interface cross between the two; both sides are built from the same sources against the same Qt.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QDialog;
class QObject;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

// What a printer was set to in the print dialog.
struct TPrintChoice
{
    bool PageRange = false;   // false: every page
    int FromPage = 0;
    int ToPage = 0;
    bool Collate = false;
    int Copies = 1;
};

class IPrintSystem
{
public:
    virtual ~IPrintSystem() = default;
    // The system's printers by name. The print system may take its time: ask off the main thread.
    virtual QStringList PrinterNames() const = 0;
    // A printer at high resolution: the named one, or the system's default for an empty name.
    virtual std::shared_ptr<QPrinter> NewPrinter(const QString& printerName) const = 0;
    // Opens the system's print dialog for the printer over parent, without waiting for it. With pages
    // above 0 it offers pages 1 to pages, all of them chosen, one copy. `accepted` runs when the dialog
    // is left with OK while context lives. The dialog keeps the printer until it is gone.
    virtual QDialog* OpenPrintDialog(std::shared_ptr<QPrinter> printer, QWidget* parent, int pages, QObject* context,
                                     std::function<void()> accepted) const = 0;
    virtual TPrintChoice Choice(const QPrinter& printer) const = 0;
    virtual void SetCopyCount(QPrinter& printer, int copies) const = 0;
    // Upright pages, and the job's name as the print system lists it.
    virtual void NameJob(QPrinter& printer, const QString& documentName) const = 0;
    // The printer as the device a painter draws its pages on.
    virtual QPagedPaintDevice* Device(QPrinter& printer) const = 0;
    virtual int Resolution(const QPrinter& printer) const = 0;
};

// The module's entry points, looked up by name. The interface version changes with every change to
// this header, so a module from another build is refused instead of called.
constexpr int kPrintSystemInterfaceVersion = 1;
#define TILLORA_PRINT_VERSION_SYMBOL "TilloraPrintSystemVersion"
#define TILLORA_PRINT_SYSTEM_SYMBOL "TilloraPrintSystem"
extern "C" {
using TPrintSystemVersionFn = int (*)();
// The module's print system; it lives as long as the module is loaded.
using TPrintSystemFn = const IPrintSystem* (*)();
}
