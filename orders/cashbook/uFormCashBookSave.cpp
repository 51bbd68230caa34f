// The cash book's save on OK and its print of what the dialog shows.
#include "orders/cashbook/uFormCashBook.h"

#include "core/GuardedRequest.h"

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

#include <utility>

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

bool TfrmCashBook::SaveOutcomeUnknown() const
{
    return fSaveGuard
           && fSaveGuard->InDoubt(IsNewRecord() ? TdmCashBook::NewBookSubject() : TdmCashBook::StoredBookSubject(Id));
}

void TfrmCashBook::DoCancel()
{
    // The doubt is the data layer's, not this dialog's: it stays, and the next save is looked up first.
    if (SaveOutcomeUnknown())
        if (TFormBase* owner = OwnerForm())
            owner->ShowTextMessage(DoubtKeptText(IsNewRecord()), QString(), false, false, true, nullptr, nullptr, QString());
    TDialogBase::DoCancel();
}

QString TfrmCashBook::DoubtKeptText(bool NewBook)
{
    return QStringLiteral("Het is nog niet bekend of het kasboek is bewaard. Dat blijft onthouden, ook na het afsluiten "
                          "van het programma: ")
           + (NewBook ? QStringLiteral("bij het volgende nieuwe kasboek wordt eerst gecontroleerd of het er al is.")
                      : QStringLiteral("bij het volgende bewaren van dit kasboek wordt eerst gecontroleerd of het al is "
                                       "bewaard."));
}

void TfrmCashBook::SaveCashBook(std::function<void(bool saved)> done)
{
    QPointer<TfrmCashBook> self(this);
    // A book never goes out with the revenue booked at another till than the one it names.
    if (ChosenTilloraId() != fFiguresTilloraId) {
        TillChosen();
        SaveNotSent(QStringLiteral("De omzet van de gekozen kassa is nog niet gelezen: er is niets verstuurd. De omzet "
                                   "wordt nu gelezen; controleer de cijfers en druk dan opnieuw op OK."),
                    true, done);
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
    dmCashBook->SetSaveCashBook(save);

    fSaving = true;
    ShowBusyMask(true, SaveOutcomeUnknown() ? QStringLiteral("Controleren of het kasboek al is bewaard...") : QString());
    const QString till = HasRow(TableTilloras.get()) ? TableTilloras->Current().AsString(QStringLiteral("name")) : QString();
    const TCashBookSent sent = dmCashBook->SentOfSave(till, save);
    // A save under an existing id overwrites that book: no other book is taken for it.
    if (!IsNewRecord()) {
        SendStoredSave(sent, std::move(done));
        return;
    }
    // A new book: the books already listed around its period are read first. Should its answer be lost,
    // its look-up passes them by, however alike: an earlier book of that till, period and counts is not
    // the one this save made.
    dmCashBook->ReadBooksBefore(sent, [self, sent, done](std::optional<QSet<int>> before) {
        if (!self)
            return;
        if (!before) {
            self->SaveNotSent(QStringLiteral("De kasboeken konden niet worden gelezen: er is niets verstuurd. "
                                             "Probeer het opnieuw."),
                              true, done);
            return;
        }
        TCashBookSent withBefore = sent;
        withBefore.Before = *before;
        self->SendNewSave(withBefore, done);
    });
}

void TfrmCashBook::SaveAnswered(const TServerResult& result, std::function<void(bool saved)> done)
{
    fSaving = false;
    HideBusyMask();
    const QString editOfFound = std::exchange(fEditOfFound, QString());
    // Only a confirmation closes the dialog; a refusal (its error flag alone too) keeps it open with the
    // back end's words, an answer that settles nothing with everything entered.
    const TExchangeOutcome outcome = tableReqSaveCashbook->ExchangeOutcome();
    if (outcome == TExchangeOutcome::Confirmed) {
        if (!editOfFound.isEmpty())
            Helpers::PushStandardNotification(
                QStringLiteral("Het kasboek was al bewaard: %1. Wat daarna is gewijzigd, is in dat kasboek bewaard.").arg(editOfFound),
                TNotificationType::Information);
        if (done)
            done(true);
        return;
    }
    const bool unknown = outcome == TExchangeOutcome::Unknown;
    ShowTextMessage(unknown && SaveOutcomeUnknown()
                        ? QStringLiteral("Het antwoord op het bewaren is niet aangekomen; het kasboek kan toch bewaard zijn. "
                                         "Bij de volgende OK wordt eerst gecontroleerd of het er al is.")
                    : unknown ? QStringLiteral("De server heeft het bewaren niet bevestigd; probeer het opnieuw.")
                              : QStringLiteral("Bewaren niet gelukt: ") + result.Message,
                    QString(), false, true, true, nullptr, nullptr, QString());
    if (done)
        done(false);
}

void TfrmCashBook::SaveNotSent(const QString& text, bool error, std::function<void(bool saved)> done)
{
    fSaving = false;
    HideBusyMask();
    ShowTextMessage(text, QString(), false, error, true, nullptr, nullptr, QString());
    if (done)
        done(false);
}

void TfrmCashBook::SendStoredSave(const TCashBookSent& sent, std::function<void(bool saved)> done)
{
    QPointer<TfrmCashBook> self(this);
    // Kept in the book of doubts under this book's id when its answer is lost: the book is read again
    // before its next save.
    fSaveGuard->Send(
        TGuardedSend{TdmCashBook::StoredBookSubject(Id), sent.ToJson(), {}},
        [self, done](const TServerResult& result) {
            if (self)
                self->SaveAnswered(result, done);
        },
        [self, done](TNotSent why, const TLookUpFind& find) {
            if (!self)
                return;
            switch (why) {
            case TNotSent::FoundDone:
                // The book holds what is saved now: saved, and nothing goes again.
                self->fSaving = false;
                self->HideBusyMask();
                Helpers::PushStandardNotification(
                    QStringLiteral("Het kasboek was al bewaard: %1. Er is niets opnieuw verstuurd.").arg(find.Named),
                    TNotificationType::Information);
                if (done)
                    done(true);
                return;
            case TNotSent::FoundOther:
                // Changed since the lost save was stored: the change goes as an edit of that book, which is
                // no longer in doubt.
                self->fSaving = false;
                self->HideBusyMask();
                self->fEditOfFound = find.Named;
                self->SaveCashBook(done);
                return;
            case TNotSent::NotKnown:
                self->SaveNotSent(find.Message.isEmpty()
                                      ? QStringLiteral("Het is nog niet bekend of het kasboek al is bewaard. Probeer het opnieuw.")
                                      : TGuardedRequest::NotSentText(why, find),
                                  true, done);
                return;
            case TNotSent::Busy:
            case TNotSent::NotWritten:
                self->SaveNotSent(TGuardedRequest::NotSentText(why, find), true, done);
                return;
            }
        });
}

void TfrmCashBook::SendNewSave(const TCashBookSent& sent, std::function<void(bool saved)> done)
{
    QPointer<TfrmCashBook> self(this);
    // A doubt found now is this dialog's own lost save (the cashier corrects it) or an earlier one's.
    const bool ownBefore = std::exchange(fSentNewHere, true);
    // Kept in the book of doubts when its answer is lost: looked up by what it sent before the next new book.
    fSaveGuard->Send(
        TGuardedSend{TdmCashBook::NewBookSubject(), sent.ToJson(), sent.BeforeJson()},
        [self, done](const TServerResult& result) {
            if (self)
                self->SaveAnswered(result, done);
        },
        [self, sent, ownBefore, done](TNotSent why, const TLookUpFind& find) {
            if (!self)
                return;
            self->fSaving = false;
            self->HideBusyMask();
            const auto message = [self](const QString& text, bool error = true) {
                self->ShowTextMessage(text, QString(), false, error, true, nullptr, nullptr, QString());
            };
            const std::optional<qint64> found = StrictWholeNumber(find.What, u"id");
            // An earlier dialog's lost save (before a restart too) of another till or period was stored as
            // its own book: this one is no correction of it. The look-up has settled it; this book goes
            // out as a new one, the found one named. In this dialog a changed till or period corrects it.
            if (why == TNotSent::FoundOther && found && *found > 0 && !ownBefore
                && !TdmCashBook::CorrectsFound(find.What, sent)) {
                Helpers::PushStandardNotification(
                    QStringLiteral("Het vorige kasboek was al bewaard: %1. Dit kasboek wordt als nieuw kasboek bewaard.")
                        .arg(find.Named),
                    TNotificationType::Information);
                self->SaveCashBook(done);
                return;
            }
            if ((why == TNotSent::FoundDone || why == TNotSent::FoundOther) && found && *found > 0) {
                // The lost save was stored: that is this book now.
                self->Id = int(*found);
                if (why == TNotSent::FoundDone) {
                    // What the cashier saves now is what it holds: nothing goes again.
                    message(QStringLiteral("Het kasboek was al bewaard: %1. Er is niets opnieuw verstuurd; "
                                           "het bewaarde kasboek wordt getoond.")
                                .arg(find.Named),
                            false);
                    self->DoLoadData();
                    if (done)
                        done(false);
                    return;
                }
                // Changed since (a count, the note, the period): the change goes as an edit of that book.
                self->fEditOfFound = find.Named;
                self->SaveCashBook(done);
                return;
            }
            if (why == TNotSent::NotKnown)
                message(find.Message.isEmpty()
                            ? QStringLiteral("Het is nog niet bekend of het kasboek al is bewaard. Probeer het opnieuw.")
                            : TGuardedRequest::NotSentText(why, find));
            else
                message(TGuardedRequest::NotSentText(why, find));
            if (done)
                done(false);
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
