// The print module: Qt's print support behind the program's print system interface.
#include "printmodule/PrintSystem.h"

#include <QAbstractPrintDialog>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

class TPrintSystem final : public IPrintSystem
{
public:
    QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }

    std::shared_ptr<QPrinter> NewPrinter(const QString& printerName) const override
    {
        // High-resolution printing; an empty name leaves the QPrinter on its default printer.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        if (!printerName.isEmpty())
            printer->setPrinterName(printerName);
        return printer;
    }

    QDialog* OpenPrintDialog(std::shared_ptr<QPrinter> printer, QWidget* parent, int pages, QObject* context,
                             std::function<void()> accepted) const override
    {
        // With a known page count the dialog starts at all pages and one copy, and the range is
        // limited to 1..pages. With 0 or less these settings stay as the printer has them.
        if (pages > 0) {
            printer->setFromTo(1, pages);
            printer->setPrintRange(QPrinter::AllPages);
            printer->setCopyCount(1);
        }
        auto* dialog = new QPrintDialog(printer.get(), parent);
        dialog->setObjectName(QStringLiteral("PrintDialog"));
        // The dialog deletes itself when closed, so the returned pointer must not be used after
        // that.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (pages > 0)
            dialog->setMinMax(1, pages);
        dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
        // The connection holds the printer; it goes with the dialog.
        QObject::connect(dialog, &QObject::destroyed, [printer] {});
        // The callback runs only for Accepted, and only while context exists, because the
        // connection goes away with context.
        QObject::connect(dialog, &QDialog::finished, context, [accepted = std::move(accepted)](int result) {
            if (result == QDialog::Accepted && accepted)
                accepted();
        });
        // open() returns at once; the user's answer arrives through finished.
        dialog->open();
        return dialog;
    }

    TPrintChoice Choice(const QPrinter& printer) const override
    {
        TPrintChoice choice;
        // PageRange is true only when the user chose a range; FromPage and ToPage are taken as the
        // printer holds them.
        choice.PageRange = printer.printRange() == QPrinter::PageRange;
        choice.FromPage = printer.fromPage();
        choice.ToPage = printer.toPage();
        choice.Collate = printer.collateCopies();
        choice.Copies = printer.copyCount();
        return choice;
    }

    void SetCopyCount(QPrinter& printer, int copies) const override { printer.setCopyCount(copies); }

    void NameJob(QPrinter& printer, const QString& documentName) const override
    {
        // Every named job is set to portrait.
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setDocName(documentName);
    }

    QPagedPaintDevice* Device(QPrinter& printer) const override { return &printer; }
    int Resolution(const QPrinter& printer) const override { return printer.resolution(); }
};

} // namespace

extern "C" Q_DECL_EXPORT int TilloraPrintSystemVersion()
{
    return kPrintSystemInterfaceVersion;
}

extern "C" Q_DECL_EXPORT const IPrintSystem* TilloraPrintSystem()
{
    // One shared instance, made on the first call; the module hands out a pointer to it and keeps
    // ownership.
    static const TPrintSystem system;
    return &system;
}
