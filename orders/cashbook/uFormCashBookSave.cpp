// The cash book's save on OK and its print of what the dialog shows.
#include "orders/cashbook/uFormCashBook.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uDmMain.h"
#include "ui/MemTableModel.h"
#include "ui/TQComponents.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

// -------------------------------------------------------------------------------------- saving

QString TfrmCashBook::GetCashBookOrderPaymentTypes() const
{
    return dmCashBook->GetCashBookOrderPaymentTypes();
}

void TfrmCashBook::DoOk()
{
    if (fSaving)
        return;
    QPointer<TfrmCashBook> self(this);
    SaveCashBook([self](bool saved) {
        if (self && saved)
            self->TDialogBase::DoOk();
    });
}

void TfrmCashBook::SaveCashBook(std::function<void(bool saved)> done)
{
    if (fAmountEditor->isVisible())
        CommitAmountEditor();
    if (TablePaymentTypes->Active() && TablePaymentTypes->State() != TDataSetState::dsBrowse)
        TablePaymentTypes->Post();
    // Leaving an edit by clicking OK does not always move the focus first: take what is typed now.
    if (TableCashbook->Active()) {
        dmCashBook->EditCashbook();
        TableCashbook->FieldByName(QStringLiteral("notities")).SetAsString(MemoNotities->toPlainText());
        dmCashBook->PostCashbook();
    }
    SetDateTimes();

    TCashBookSave save;
    save.Id = Id;
    if (HasRow(TableAccounts))
        save.AccountId = QString::number(TableAccounts->Current().AsInteger(QStringLiteral("id")));
    if (HasRow(TableTilloras.get()))
        save.TilloraId = QString::number(TableTilloras->Current().AsInteger(QStringLiteral("id")));
    save.From = fFromDateTime;
    save.To = fToDateTime;
    save.Closed = cbAfgedragen->isChecked();

    fSaving = true;
    ShowBusyMask(true, QString());
    QPointer<TfrmCashBook> self(this);
    dmCashBook->SaveCashBook(save, [self, done](const TServerResult& result) {
        if (!self)
            return;
        self->fSaving = false;
        self->HideBusyMask();
        if (result.HasError()) {
            // The dialog stays open with everything the cashier entered.
            self->ShowTextMessage(QStringLiteral("Bewaren niet gelukt: ") + result.Message, QString(), false, true, true,
                                  nullptr, nullptr, QString());
            if (done)
                done(false);
            return;
        }
        if (done)
            done(true);
    });
}

// ------------------------------------------------------------------------------------- printing

void TfrmCashBook::InvertColor(QImage& image)
{
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int grey = 255 - (qBlue(p) + qGreen(p) + qRed(p)) / 3;
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
}

QRectF TfrmCashBook::PrintRect(int pageWidth, const QSize& shot)
{
    const double width = pageWidth - 100;
    const double scale = shot.width() > 0 ? width / shot.width() : 0;
    return QRectF(50, 50, width, shot.height() * scale);
}

void TfrmCashBook::PaintPrint(QPainter& painter, int pageWidth, const QImage& shot)
{
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PrintRect(pageWidth, shot.size()), shot);
}

void TfrmCashBook::btnPrintClick()
{
    QPointer<TfrmCashBook> self(this);
    auto chosen = [self](QPrinter* printer) {
        if (self && printer)
            self->PrintTo(*printer);
    };
    if (PrinterChooser) {
        PrinterChooser(this, chosen);
        return;
    }
    // The system's print dialog, not waited for: the answer comes through its signal.
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* dialog = new QPrintDialog(printer, this);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, qOverload<QPrinter*>(&QPrintDialog::accepted), this, [chosen](QPrinter* p) { chosen(p); });
    connect(dialog, &QObject::destroyed, this, [printer] { delete printer; });
    dialog->open();
}

QImage TfrmCashBook::PrintImage() const
{
    // Taken from the panel behind the content, so the dialog's own background is in the picture.
    const QRect area(LayoutContent->mapTo(pnlBase, QPoint(0, 0)), LayoutContent->size());
    QImage shot = pnlBase->grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    // Dark backgrounds would empty the toner: the dark theme prints as a grey negative.
    if (Helpers::isDarkTheme())
        InvertColor(shot);
    return shot;
}

void TfrmCashBook::PrintTo(QPrinter& printer)
{
    // The print carries its moment; the label stays afterwards.
    lblPrint->setText(TGridFormat::FormatDateTime(QStringLiteral("c"), TClock::Now()));
    lblPrint->show();
    lblPrint->repaint();
    const QImage shot = PrintImage();
    QPainter painter;
    if (!painter.begin(&printer)) {
        WriteLog(QStringLiteral("Kasboek printen: de printer kon niet worden gestart."), TLogType::Error);
        return;
    }
    PaintPrint(painter, printer.width(), shot);
    painter.end();
}
