/*
 * Runs one card payment on the payment terminal for the order's payment row that is meant for the
 * terminal and not yet complete, then shows how it went. StartPinTerminal refreshes the order
 * fields of the shared context, finds that row and hands its amount to the terminal client
 * together with an attempt number. The client's answer comes back through a callback into
 * PaymentFinished. On success PaymentFinished marks the row complete, calls IsCompleted and
 * closes; on failure it shows the reason and a retry button. While fRunning is set, cancel and
 * close are ignored; while fOutcomeUnknown is set, no new payment starts until the receipt button
 * clears it.
 */
#include "orders/terminal/uFormPinExternal.h"

#include "core/Logging.h"
#include "ui/TQComponents.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QToolButton>

namespace {

// A row counts as open when it is flagged for the pin terminal and its completion flag is still
// false; the flag name is spelled exactly as PaymentFinished writes it back.
bool IsOpenTerminalPayment(const TRecordView& r)
{
    return r.AsBoolean(QStringLiteral("IsForPinTerminal")) && !r.AsBoolean(QStringLiteral("ExtenalIsComplete"));
}

} // namespace

// The context is copied once here. The key, name and terminal UID given to the client below come
// from this copy; later starts refresh only its order and printer fields.
TFormPinExternal::TFormPinExternal(QWidget* parent)
    : TDialogBase(parent), fContext(CurrentTerminalContext())
{
    setWindowTitle(QStringLiteral("Pin transactie"));
    // The base dialog's confirm and close buttons are never used here; btnNo is the only way out,
    // and it is shown only after a failure.
    btnYes->hide();
    btnClose->hide();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    lblStatus = new QLabel(LayoutContent);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    QFont big = lblStatus->font();
    big.setPixelSize(22);
    big.setBold(true);
    lblStatus->setFont(big);
    content->addWidget(lblStatus);

    lblReason = new QLabel(LayoutContent);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setAlignment(Qt::AlignCenter);
    lblReason->setWordWrap(true);
    // The terminal's words are shown as they came, never as markup.
    lblReason->setTextFormat(Qt::PlainText);
    content->addWidget(lblReason);
    content->addStretch(1);

    btnRetryPayment = new TTQButton(LayoutContent);
    btnRetryPayment->setObjectName(QStringLiteral("btnRetryPayment"));
    btnRetryPayment->SetTQButtonType(TTQButtonType::btLargeButton);
    btnRetryPayment->setText(QStringLiteral("Opnieuw"));
    content->addWidget(btnRetryPayment, 0, Qt::AlignHCenter);
    btnReceiptChecked = new TTQButton(LayoutContent);
    btnReceiptChecked->setObjectName(QStringLiteral("btnReceiptChecked"));
    btnReceiptChecked->SetTQButtonType(TTQButtonType::btExtraLargeButton);
    btnReceiptChecked->setText(QStringLiteral("Bon gecontroleerd: niet betaald"));
    {
        // Its caption is longer than a large button holds, and buttons draw it in bold.
        QFont bold = btnReceiptChecked->font();
        bold.setBold(true);
        // The width is the larger of the current width and the bold caption's advance plus 48 px.
        // For example, a caption advancing 260 px gives a width of 308 unless the button is
        // already wider.
        btnReceiptChecked->setFixedWidth(
            qMax(btnReceiptChecked->width(), QFontMetrics(bold).horizontalAdvance(btnReceiptChecked->text()) + 48));
    }
    content->addWidget(btnReceiptChecked, 0, Qt::AlignHCenter);
    content->addStretch(1);
    connect(btnRetryPayment, &QToolButton::clicked, this, [this] { StartPinTerminal(); });
    // This button does not start a payment itself; it only lifts the block in StartPinTerminal and
    // enables the retry button.
    connect(btnReceiptChecked, &QToolButton::clicked, this, [this] {
        fOutcomeUnknown = false;
        btnReceiptChecked->hide();
        btnRetryPayment->setEnabled(true);
    });

    // Everything starts hidden. StartPinTerminal shows only the status line, and PaymentFinished
    // shows the rest on failure.
    btnRetryPayment->hide();
    btnReceiptChecked->hide();
    lblStatus->hide();
    lblReason->hide();
    fAttempt = 0;
    // The client is parented to the dialog, so Qt deletes it together with the dialog.
    fAdyenTerminalPayment = new TAdyenTerminalPayment(fContext.AdyenApiKey.trimmed(), fContext.TilloraName,
                                                      fContext.ExternalPinUID.trimmed(), this);
}

// Returns the record index of the first open row, not a field value. It returns -1 when the table
// is absent, inactive or has no open row.
int TFormPinExternal::FindOpenTerminalPayment() const
{
    MemTable* table = fContext.OrderPaymentTypes;
    if (!table || !table->Active())
        return -1;
    for (int i = 0; i < table->RecordCount(); ++i) {
        const TRecordView row = table->Record(i);
        if (IsOpenTerminalPayment(row))
            return i;
    }
    return -1;
}

void TFormPinExternal::StartPinTerminal()
{
    // After a lost answer the terminal may have been paid: no new payment before the receipt is checked.
    if (fRunning || fOutcomeUnknown)
        return;
    lblStatus->hide();
    lblReason->hide();
    btnRetryPayment->hide();
    btnReceiptChecked->hide();
    // Without btnNo, the running payment cannot be abandoned from the dialog.
    btnNo->hide();

    // The order and the printer settings as they are now; the client keeps the terminal it was made for.
    const TTerminalContext now = CurrentTerminalContext();
    fContext.OrderId = now.OrderId;
    fContext.OrderPaymentTypes = now.OrderPaymentTypes;
    fContext.PrinterTicketTypeId = now.PrinterTicketTypeId;
    fContext.PrinterHorecaTypeId = now.PrinterHorecaTypeId;

    const int row = FindOpenTerminalPayment();
    // No open row is not treated as an error: the opener is told the payment is complete and the
    // dialog closes.
    if (row < 0) {
        WriteLog(QStringLiteral("Payment not found."), TLogType::Warning);
        if (IsCompleted)
            IsCompleted(true);
        Close();
        return;
    }
    const TRecordView payment = fContext.OrderPaymentTypes->Record(row);
    // The Id is kept rather than the index, so that PaymentFinished can locate the row again.
    fPaymentRowId = payment.AsInteger(QStringLiteral("Id"));
    const Currency amount = payment.AsCurrency(QStringLiteral("Amount"));
    // The first start sends attempt 1 and each retry sends one more; the counter is never reset
    // while the dialog lives.
    ++fAttempt;
    lblStatus->setText(QStringLiteral("Betaling actief: ") + amount.ToDutch(true, 2));
    lblStatus->show();

    // While the payment runs the dialog cannot be left: the terminal is waiting for the cardholder.
    fRunning = true;
    EscapeKeyCanClose = false;
    // If the dialog is destroyed before the terminal answers, the guarded pointer is null and the
    // answer is dropped.
    QPointer<TFormPinExternal> self(this);
    fAdyenTerminalPayment->SendOrder(QString::number(fContext.OrderId), fAttempt, amount, fContext.PosHandlesReceipt(),
                                     [self](const TTerminalOrderStatus& status) {
                                         if (self)
                                             self->PaymentFinished(status);
                                     });
}

void TFormPinExternal::PaymentFinished(const TTerminalOrderStatus& status)
{
    // Both flags are cleared before anything else, so either outcome lets the cashier leave again.
    fRunning = false;
    EscapeKeyCanClose = true;
    if (status.Status == TTerminalOrderResultStatus::torFailure) {
        WriteLog(status.Reason + QStringLiteral(". ") + status.AdditionalResponse, TLogType::Error);
        fOutcomeUnknown = status.OutcomeUnknown;
        if (fOutcomeUnknown) {
            WriteLog(QStringLiteral("Uitkomst van de pinbetaling onbekend: het antwoord van de pinterminal is niet aangekomen."),
                     TLogType::Warning);
            lblStatus->setText(QStringLiteral("Uitkomst van de betaling onbekend."));
            // What the terminal did say (another amount, another order, a partial payment) comes first.
            const QString said = status.Reason.trimmed();
            // A reason such as "Amount mismatch" is placed above the fixed explanation, with a
            // blank line between them; an empty or blank reason leaves only the explanation.
            lblReason->setText((said.isEmpty() ? QString() : said + QStringLiteral("\n\n"))
                               + QStringLiteral(
                                   "De pinterminal heeft deze betaling niet bevestigd en niet geweigerd; de betaling kan "
                                   "toch gelukt zijn. Controleer de laatste bon van de pinterminal. Start alleen een nieuwe "
                                   "betaling als daarop geen geslaagde betaling staat."));
        } else {
            lblStatus->setText(QStringLiteral("Aansturen PIN terminal mislukt."));
            lblReason->setText(status.Reason);
        }
        lblStatus->show();
        lblReason->show();
        btnNo->show();
        // When the outcome is unknown, retry stays disabled and the receipt button is the only way
        // to enable it.
        btnRetryPayment->setEnabled(!fOutcomeUnknown);
        btnRetryPayment->show();
        btnReceiptChecked->setVisible(fOutcomeUnknown);
        return;
    }

    // Without a table, the success path still logs, reports completion and closes, but marks no
    // row.
    if (MemTable* table = fContext.OrderPaymentTypes) {
        table->DisableControls();
        // The row the payment was made for, found again by its id (the table may have moved).
        const bool found = table->Locate(QStringLiteral("Id"), fPaymentRowId);
        // If the Id is no longer present, nothing is marked, yet the payment is still reported
        // complete.
        if (found) {
            table->Edit();
            table->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(true);
            table->Post();
        }
        table->EnableControls();
    }
    WriteLog(QStringLiteral("Aansturen PIN gelukt."), TLogType::Info);
    if (IsCompleted)
        IsCompleted(true);
    Close();
}

void TFormPinExternal::DoCancel()
{
    // While a payment runs, cancelling does nothing; btnCloseClick below applies the same rule to
    // closing.
    if (fRunning)
        return;
    TDialogBase::DoCancel();
}

void TFormPinExternal::btnCloseClick()
{
    if (fRunning)
        return;
    TDialogBase::btnCloseClick();
}
