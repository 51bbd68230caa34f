// The cash book's save on OK and its print of what the dialog shows.
#include "orders/cashbook/uFormCashBook.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uDmMain.h"
#include "ui/MemTableModel.h"
#include "ui/PrintModule.h"
#include "ui/TQComponents.h"

#include <QCheckBox>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>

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

void TfrmCashBook::FindSavedCashBook(std::function<void(bool answered, int id)> found)
{
    SetDateTimes();
    const QString till = HasRow(TableTilloras.get()) ? TableTilloras->Current().AsString(QStringLiteral("name")) : QString();
    auto* request = new TZKRestRequest(this);
    request->SetClient(tableReqSaveCashbook->RestRequest()->Client());
    request->Method = TRESTRequestMethod::rmGET;
    request->Resource = QStringLiteral("GetCashbooks");
    request->Params().AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime,
                                   TdmCashBook::IsoZ(fFromDateTime.addDays(-1)));
    request->Params().AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime, TdmCashBook::IsoZ(fToDateTime.addDays(1)));
    const QDateTime from = fFromDateTime;
    const QDateTime to = fToDateTime;
    request->ExecuteAsync([request, found, till, from, to](const TRESTResponse& response, const QString& error) {
        request->deleteLater();
        const std::optional<int> id =
            error.isEmpty() ? TdmCashBook::SavedCashBookId(response, till, from, to) : std::nullopt;
        found(id.has_value(), id.value_or(0));
    });
}

void TfrmCashBook::SaveCashBook(std::function<void(bool saved)> done)
{
    QPointer<TfrmCashBook> self(this);
    if (fSaveAnswerLost && IsNewRecord()) {
        // The last save may have reached the back end: its cash books say whether this one is there.
        fSaving = true;
        ShowBusyMask(true, QStringLiteral("Controleren of het kasboek al is bewaard..."));
        FindSavedCashBook([self, done](bool answered, int id) {
            if (!self)
                return;
            self->fSaving = false;
            self->HideBusyMask();
            if (!answered) {
                self->ShowTextMessage(QStringLiteral("Het is nog niet bekend of het kasboek al is bewaard. Probeer het "
                                                     "opnieuw."),
                                      QString(), false, true, true, nullptr, nullptr, QString());
                if (done)
                    done(false);
                return;
            }
            self->fSaveAnswerLost = false;
            if (id > 0)
                self->Id = id;   // it exists now: it is saved again under its id
            self->SaveCashBook(done);
        });
        return;
    }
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
    dmCashBook->SaveCashBook(save, [self, done](const TServerResult& result) {
        if (!self)
            return;
        self->fSaving = false;
        self->HideBusyMask();
        // Sent, and the answer settles nothing (dropped, a gateway's page, a redirect, `{}`): a new cash
        // book may have been stored. A save under an existing id only overwrites it. Only a confirmation
        // closes the dialog; a refusal (its error flag alone too) keeps it open with the back end's words.
        const TExchangeOutcome outcome = self->tableReqSaveCashbook->ExchangeOutcome();
        const bool unknown = outcome == TExchangeOutcome::Unknown;
        if (outcome != TExchangeOutcome::Confirmed) {
            // The dialog stays open with everything the cashier entered.
            self->fSaveAnswerLost = self->IsNewRecord() && unknown;
            const QString text =
                self->fSaveAnswerLost
                    ? QStringLiteral("Het antwoord op het bewaren is niet aangekomen; het kasboek kan toch bewaard zijn. "
                                     "Bij de volgende OK wordt eerst gecontroleerd of het er al is.")
                : unknown ? QStringLiteral("De server heeft het bewaren niet bevestigd; probeer het opnieuw.")
                          : QStringLiteral("Bewaren niet gelukt: ") + result.Message;
            self->ShowTextMessage(text, QString(), false, true, true, nullptr, nullptr, QString());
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
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system)
        return;
    // The system's print dialog, not waited for: the answer comes when it is left with OK.
    auto printer = system->NewPrinter(QString());
    system->OpenPrintDialog(printer, this, 0, this, [chosen, printer] { chosen(printer.get()); });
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
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system)
        return;
    QPagedPaintDevice* device = system->Device(printer);
    const QImage shot = PrintImage();
    QPainter painter;
    if (!painter.begin(device)) {
        WriteLog(QStringLiteral("Kasboek printen: de printer kon niet worden gestart."), TLogType::Error);
        return;
    }
    PaintPrint(painter, device->width(), shot);
    painter.end();
}
