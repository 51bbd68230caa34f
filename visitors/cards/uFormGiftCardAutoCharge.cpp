/*
 * Charges the cards of the current order's open card payments or strip lines one at a time through
 * the back end's ChargeGiftCard, and lists each charge made in lblStatus. LoadData picks the rows
 * by card kind and keeps their bookmarks on a cloned cursor. ChargeNext then either takes back a
 * charge already made, or reads the card's balance and then settles an unsettled earlier charge,
 * asks the cashier, or sends the charge. Each sent charge is noted with dmCards first, then
 * confirmed, forgotten or kept unsettled by its answer. MarkCharged moves on; Fail and Finish end
 * the run.
 */
#include "visitors/cards/uFormGiftCardAutoCharge.h"

#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows the balance as a count of strips of centsPerStrip cents each, written with the program's
// own separators.
QString StripsText(const Currency& balance, int centsPerStrip)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return StripCountText(balance, centsPerStrip, fs.DecimalSeparator, fs.ThousandSeparator);
}

} // namespace

// lblStatus sits in a scroll area so a long list of charges scrolls. Both labels take plain text,
// so a card's text is never read as markup.
TfrmGiftcardAutoCharge::TfrmGiftcardAutoCharge(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmGiftcardAutoCharge"));
    resize(520, 420);
    btnNo->hide();
    if (btnClose)
        btnClose->hide();
    auto* layout = new QVBoxLayout(LayoutContent);
    layout->setContentsMargins(8, 8, 8, 8);
    VertScrollBox = new QScrollArea(LayoutContent);
    VertScrollBox->setObjectName(QStringLiteral("VertScrollBox"));
    VertScrollBox->setWidgetResizable(true);
    lblStatus = new QLabel(VertScrollBox);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblStatus->setWordWrap(true);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setText(QString());
    VertScrollBox->setWidget(lblStatus);
    lblWaiting = new QLabel(LayoutContent);
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblWaiting->setWordWrap(true);
    lblWaiting->setTextFormat(Qt::PlainText);
    lblWaiting->hide();
    layout->addWidget(lblWaiting);
    layout->addWidget(VertScrollBox);
}

TfrmGiftcardAutoCharge::~TfrmGiftcardAutoCharge() = default;

// LoadData reads the kind and the external type, so both are set here before show.
void TfrmGiftcardAutoCharge::CustomShow(TExternalType externalType, TGiftCardKind kind, const QString& caption)
{
    setWindowTitle(caption);
    fGiftCardKind = kind;
    fExternalType = externalType;
    DataLoadHideShow = false;
    show();
}

void TfrmGiftcardAutoCharge::LoadData()
{
    // A LoadData during a run returns at once, so fOpen and fNext are not built again while a
    // charge is out.
    if (fCharging)
        return;
    // BioscoopBon and ZelkopayAsWallet charge the order's card payments, ZelkopayAsUnit charges
    // strip lines, and any other kind gets only the base load.
    switch (fGiftCardKind) {
    case TGiftCardKind::BioscoopBon:
    case TGiftCardKind::ZelkopayAsWallet: DoAutoChargeAllOpenWalletCards(); return;
    case TGiftCardKind::ZelkopayAsUnit: DoAutoChargeAllOpenZKWalletUnitCards(); return;
    default: TDialogBase::LoadData(); return;
    }
}

void TfrmGiftcardAutoCharge::DoAutoChargeAllOpenWalletCards()
{
    fPayments = true;
    // Works on a clone with its filter off, so the table's own position and filter stay as they
    // are and rows it filters out are still seen. The loop applies the condition written above by
    // hand.
    fCursor = dmMain->TableOrderPaymentTypes->CloneCursor();
    fCursor->SetFiltered(false);
    const int type = int(fExternalType);
    // "(ExternalIsOK = True) and (ExtenalIsComplete = false) and (ExternalTypeId = n) and (Amount > 0)"
    for (int i = 0; i < fCursor->RecordCount(); ++i) {
        const TRecordView row = fCursor->Record(i);
        if (row.AsBoolean(QStringLiteral("ExternalIsOK")) && !row.AsBoolean(QStringLiteral("ExtenalIsComplete"))
            && row.AsInteger(QStringLiteral("ExternalTypeId")) == type && row.AsCurrency(QStringLiteral("Amount")) > Currency()) {
            // The row must be current for GetBookmark to mark it.
            fCursor->SetRecNo(i);
            fOpen.push_back(fCursor->GetBookmark());
        }
    }
    // Set before ChargeNext, because a look-up answer is dropped while fCharging is false.
    fCharging = true;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::DoAutoChargeAllOpenZKWalletUnitCards()
{
    fPayments = false;
    fCursor = dmMain->TableOrderDetails->CloneCursor();
    fCursor->SetFiltered(false);
    // The strip lines the commit's check counts: a line the rebook guard marked is never charged.
    const TCardLineFilter lines = dmCards->StripLinesToCharge();
    for (int i = 0; i < fCursor->RecordCount(); ++i)
        if (lines.Predicate(fCursor->Record(i))) {
            fCursor->SetRecNo(i);
            fOpen.push_back(fCursor->GetBookmark());
        }
    fCharging = true;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::ChargeNext()
{
    // Bookmarks are taken in order from fNext. An empty list, or one whose rows are all gone, ends
    // the run at once through Finish(true).
    while (fNext < fOpen.size() && !fCursor->GotoBookmark(fOpen[fNext]))
        ++fNext;   // a row gone meanwhile is not charged
    if (fNext >= fOpen.size()) {
        Finish(true);
        return;
    }
    const TRecordView row = fCursor->Current();
    fBarcode = row.AsString(QStringLiteral("ExternalRef1"));
    // The order id comes from the main order table, not from the row.
    fOrderId = dmMain->TableOrderId();
    if (fPayments) {
        fAmount = row.AsCurrency(QStringLiteral("Amount"));
        fPaymentTypeId = row.AsInteger(QStringLiteral("PaymentTypeId"));
        // fRow names the row in the unsettled records: a payment by its Id, a strip line by its
        // OrderItemId.
        fRow = TUnsettledCardCharge::PaymentRow(row.AsInteger(QStringLiteral("Id")));
    } else {
        // One strip per line, whatever the line's count.
        fAmountPerUnit = row.AsInteger(QStringLiteral("InternalCardAmountPerUnit"));
        // InternalCardAmountPerUnit is in cents, so 250 charges 2.50.
        fAmount = Currency::FromCents(fAmountPerUnit);
        fRow = TUnsettledCardCharge::LineRow(row.AsInteger(QStringLiteral("OrderItemId")));
    }
    // The cashier reads what is waited for, however long the back end takes.
    lblWaiting->setText(QStringLiteral("Kaart %1 wordt afgewaardeerd met %2 voor bestelling %3. Een ogenblik geduld...")
                            .arg(TdmCards::MaskedCode(fBarcode),
                                 fPayments ? CardMoneyText(fAmount) : QStringLiteral("1 strip"))
                            .arg(fOrderId));
    lblWaiting->show();
    // A code that fails the check is refused before anything is noted or sent.
    if (!TdmCards::CodeIsPrintableAscii(fBarcode)) {
        Fail(QString::fromLatin1(TdmCards::InvalidCodeMessage));
        return;
    }
    // Looks for an earlier charge for this order, row and card that was never settled. Only when
    // there is none is a charge already made taken back.
    const std::optional<TUnsettledCardCharge> earlier = dmCards->UnsettledCharge(fOrderId, fRow, fBarcode);
    // This card was charged for this order already (a payment that did not come back with the order):
    // that charge comes back on the row, the card is not charged again.
    if (!earlier)
        if (const std::optional<TUnsettledCardCharge> made = dmCards->ChargeAlreadyMade(fOrderId, fRow, fBarcode)) {
            RestoreChargeMade(*made);
            return;
        }
    // The card's balance before the charge: what tells, should the answer get lost, whether the charge
    // took place. A card row of an earlier look-up must not stand in for this card's.
    dmCards->TableCardInfo->Close();
    QPointer<TfrmGiftcardAutoCharge> self(this);
    // An answer that comes after the run ended, or after the dialog is gone, is dropped. A failed
    // look-up leaves no snapshot. The look-up text only counts for an earlier charge with no
    // snapshot: the server's message, else whether the card row came back.
    dmCards->GetGiftCardInfo(fGiftCardKind, fBarcode, false, [self, earlier](const TServerResult& result) {
        if (!self || !self->fCharging)
            return;
        const std::optional<TCardSnapshot> now =
            result.HasError() ? std::nullopt : dmCards->ChargeSnapshot();
        if (earlier)
            self->SettleEarlierCharge(*earlier, now,
                                      result.HasError()               ? result.Message
                                      : HasRow(dmCards->TableCardInfo) ? QStringLiteral("het antwoord noemt geen saldo.")
                                                                       : QStringLiteral("de kaart is niet gevonden."));
        else
            self->CheckElsewhereThenCharge(now);
    });
}

// Logs a warning, moves the charge onto this row and lists it as charged. The before-balance is
// the one kept, else it is worked back: after 7.50 and amount 2.50 give 10.00. A missing
// after-balance counts as 0.
void TfrmGiftcardAutoCharge::RestoreChargeMade(const TUnsettledCardCharge& made)
{
    WriteLog(QStringLiteral("Afwaarderen: kaart %1 is al met %2 afgewaardeerd voor bestelling %3; die betaling komt terug.")
                 .arg(TdmCards::MaskedCode(fBarcode), Helpers::CurrencyToRestString(made.Amount))
                 .arg(fOrderId),
             TLogType::Warning);
    dmCards->TakeChargeOntoRow(made, fRow);
    // The payment is what was charged, fixed, as after a restart.
    if (fPayments && fCursor->GotoBookmark(fOpen[fNext])) {
        fCursor->Edit();
        fCursor->FieldByName(QStringLiteral("Amount")).SetAsCurrency(made.Amount);
        fCursor->Post();
    }
    const Currency after = made.After.value_or(Currency());
    MarkCharged(made.Amount, made.Before ? made.Before->Balance : after + made.Amount, after);
}

// After a Yes, the checked step runs and dmCards is asked again, so several questions can come in
// turn. The charge goes only when none is left, with the balance read before the first question.
void TfrmGiftcardAutoCharge::CheckElsewhereThenCharge(const std::optional<TCardSnapshot>& now)
{
    if (std::optional<TCheckBeforeCharging> check = dmCards->CheckBeforeCharging(fOrderId, fBarcode, now)) {
        AskBeforeCharging(check->Question, now, check->Checked);
        return;
    }
    SendCharge(now);
}

// Yes runs checked and checks again; No ends the run with a message that nothing was charged. Both
// answers are dropped when the dialog is gone or the run ended meanwhile.
void TfrmGiftcardAutoCharge::AskBeforeCharging(const QString& question, const std::optional<TCardSnapshot>& now,
                                               std::function<void()> checked)
{
    QPointer<TfrmGiftcardAutoCharge> self(this);
    const QString text = question
                         + QStringLiteral("\n\nBij \"Ja\" wordt kaart %1 nu met %2 afgewaardeerd voor bestelling %3.")
                               .arg(TdmCards::MaskedCode(fBarcode), CardMoneyText(fAmount))
                               .arg(fOrderId);
    ShowQuestion(
        text, QStringLiteral("Afwaardering niet bevestigd"),
        [self, now, checked] {
            if (!self || !self->fCharging)
                return;
            checked();
            self->CheckElsewhereThenCharge(now);
        },
        [self] {
            if (self && self->fCharging)
                self->Fail(QStringLiteral("Er is niets afgewaardeerd. Controleer de kaart in Zelkora en druk daarna "
                                          "opnieuw op afrekenen."));
        });
}

void TfrmGiftcardAutoCharge::SettleEarlierCharge(const TUnsettledCardCharge& earlier,
                                                 const std::optional<TCardSnapshot>& now, const QString& lookUpError)
{
    // Done means the earlier charge took place: it is confirmed on its own row with its
    // before-balance and time, listed with its amount, and no new charge goes. NotDone: it is
    // forgotten and this row is charged as new. Unknown falls through to the message below, and
    // nothing is sent.
    switch (WhatBecameOf(earlier, now, fAmount, earlier.VoucherId)) {
    case TChargeOutcome::Done:
        WriteLog(QStringLiteral("Afwaarderen: kaart %1 was al afgewaardeerd (saldo %2 -> %3).")
                     .arg(TdmCards::MaskedCode(fBarcode), Helpers::CurrencyToRestString(earlier.Before->Balance),
                          Helpers::CurrencyToRestString(now->Balance)),
                 TLogType::Info);
        // Money that moved: kept, now on this row, until the commit that carries it is confirmed.
        {
            TUnsettledCardCharge record = ChargeRecord();
            record.Before = earlier.Before;
            record.At = earlier.At;
            dmCards->NoteChargeConfirmed(record, earlier.Amount, now->Balance, earlier.Row);
        }
        MarkCharged(earlier.Amount, earlier.Before->Balance, now->Balance);
        return;
    case TChargeOutcome::NotDone:
        WriteLog(QStringLiteral("Afwaarderen: kaart %1 was nog niet afgewaardeerd.").arg(TdmCards::MaskedCode(fBarcode)),
                 TLogType::Info);
        dmCards->ForgetUnsettledCharge(earlier.OrderId, earlier.Row);
        CheckElsewhereThenCharge(now);
        return;
    case TChargeOutcome::Unknown: break;
    }
    // The reason shown is the look-up's error when the card could not be read, else the missing
    // before-balance, else both balances side by side.
    QString why;
    if (!now)
        why = QStringLiteral("De kaart kon niet worden opgevraagd: ") + lookUpError;
    else if (!earlier.Before)
        why = QStringLiteral("Het saldo van de kaart vóór het afwaarderen is niet bekend.");
    else
        why = QStringLiteral("Het saldo van de kaart is %1; vóór het afwaarderen was het %2.")
                  .arg(CardMoneyText(now->Balance), CardMoneyText(earlier.Before->Balance));
    Fail(QStringLiteral("Het antwoord op een eerdere afwaardering van %1 is niet aangekomen, en het is niet vast te "
                        "stellen of die is gelukt. %2\n\nEr is niets afgewaardeerd. Controleer in Zelkora of deze kaart "
                        "voor bestelling %3 al met %1 is afgewaardeerd voordat u verder gaat.")
             .arg(CardMoneyText(earlier.Amount), why)
             .arg(fOrderId));
}

void TfrmGiftcardAutoCharge::SendCharge(const std::optional<TCardSnapshot>& before)
{
    // Kept first, so that ChargeRecord carries it as the before-balance of the record noted below.
    fBefore = before;
    // The request is built once per dialog and reused; its parameters are filled again for each
    // charge.
    if (!fRequest) {
        fRequest = new TZKRestRequest(this);
        fRequest->setObjectName(QStringLiteral("restRequest"));
        fRequest->Method = TRESTRequestMethod::rmGET;
        fRequest->Resource = QStringLiteral("ChargeGiftCard");
        fRequest->SetClient(dmMain->RESTClientMain);
        fRequest->Params().AddHeader(QStringLiteral("cardType"));
        fRequest->Params().AddRawHeader(QStringLiteral("cardIdentifier"), TRestRawFormat::rfText);
        fRequest->Params().AddHeader(QStringLiteral("orderId"));
        fRequest->Params().AddRawHeader(QStringLiteral("moneyToCharge"), TRestRawFormat::rfText);
    }
    fRequest->Params().ParameterByName(QStringLiteral("cardType")).Value = QString::number(int(fGiftCardKind));
    fRequest->Params().ParameterByName(QStringLiteral("cardIdentifier")).Value = fBarcode;
    fRequest->Params().ParameterByName(QStringLiteral("orderId")).Value = QString::number(fOrderId);
    fRequest->Params().ParameterByName(QStringLiteral("moneyToCharge")).Value = Helpers::CurrencyToRestString(fAmount);
    WriteLog(QStringLiteral("Afwaarderen: kaart %1, %2").arg(TdmCards::MaskedCode(fBarcode), Helpers::CurrencyToRestString(fAmount)),
             TLogType::Info);
    // On disk before it goes: should the program stop before the answer is in, the next run knows. What
    // cannot be written first does not go.
    if (!dmCards->NoteChargeSent(ChargeRecord())) {
        Fail(dmCards->ChargeNotWrittenText() + QStringLiteral(" Er is niets afgewaardeerd."));
        return;
    }
    QPointer<TfrmGiftcardAutoCharge> self(this);
    // The answer is dropped when the dialog is gone; the record noted before sending stays with
    // dmCards.
    fRequest->ExecuteAsync([self](const TRESTResponse& response, const QString& error) {
        if (self)
            self->ChargeAnswered(response, error);
    });
}

void TfrmGiftcardAutoCharge::ChargeAnswered(const TRESTResponse& response, const QString& transportError)
{
    if (!transportError.isEmpty()) {
        // Sent, but no whole answer came back (or one the transport would not take): the back end may
        // have charged the card.
        if (response.AnswerLost || response.StatusCode > 0) {
            // The charge is kept as unsettled, not forgotten, so the next run of ChargeNext finds
            // it as the earlier charge and settles it by the card's balance.
            KeepUnsettled();
            Fail(transportError
                 + QStringLiteral("\n\nHet antwoord van de server is niet aangekomen; de kaart kan toch zijn afgewaardeerd. "
                                  "Druk opnieuw op afrekenen: eerst wordt het saldo van de kaart opgevraagd, er wordt "
                                  "niet dubbel afgewaardeerd."));
            return;
        }
        // It never left: nothing can have been charged.
        dmCards->ForgetUnsettledCharge(fOrderId, fRow);
        Fail(transportError);
        return;
    }
    // Judges the reply against the amount that was asked.
    const TChargeResult result = TChargeResult::FromReply(response.RawBytes, response.StatusCode, fAmount);
    switch (result.Verdict) {
    case TChargeVerdict::Charged:
        // The record is confirmed with the amount and balance the reply gives, and the status
        // lists the reply's before and after balances.
        dmCards->NoteChargeConfirmed(ChargeRecord(), result.chargeAmount, result.currentBalance);
        MarkCharged(result.chargeAmount, result.prevBalance, result.currentBalance);
        return;
    case TChargeVerdict::Refused:
        // Nothing was charged, so the record noted before sending is dropped.
        dmCards->ForgetUnsettledCharge(fOrderId, fRow);
        Fail(result.message);
        return;
    case TChargeVerdict::Unconfirmed:
        KeepUnsettled();
        Fail(result.message
             + QStringLiteral("\n\nDe kaart kan toch zijn afgewaardeerd. Bij de volgende poging wordt eerst het saldo van "
                              "de kaart opgevraagd; er wordt niet dubbel afgewaardeerd."));
        return;
    }
}

void TfrmGiftcardAutoCharge::KeepUnsettled()
{
    dmCards->NoteUnsettledCharge(ChargeRecord());
}

// This is what NoteChargeSent and the settling calls store. The code is trimmed, and Before is the
// balance SendCharge kept.
TUnsettledCardCharge TfrmGiftcardAutoCharge::ChargeRecord() const
{
    TUnsettledCardCharge charge;
    charge.OrderId = fOrderId;
    charge.Row = fRow;
    charge.Code = fBarcode.trimmed();
    charge.Amount = fAmount;
    charge.Kind = int(fGiftCardKind);
    charge.PaymentTypeId = fPaymentTypeId;
    charge.Before = fBefore;
    return charge;
}

void TfrmGiftcardAutoCharge::MarkCharged(const Currency& charged, const Currency& before, const Currency& after)
{
    const QString card = TdmCards::MaskedCode(fBarcode);
    QString status;
    // Payments show the amount and both balances; strip lines show only the balances, as strip
    // counts.
    if (fPayments) {
        status = QStringLiteral("Afwaardering kaart: %1 \nAfwaardering: %2 \nVorig: %3 \nNieuw: %4 \n\n")
                     .arg(card, CardMoneyText(charged), CardMoneyText(before), CardMoneyText(after));
    } else {
        status = QStringLiteral("Afwaardering kaart: %1 \nVorig: %2 \nNieuw: %3 \n\n")
                     .arg(card, StripsText(before, fAmountPerUnit), StripsText(after, fAmountPerUnit));
    }
    // A row that is gone meanwhile is not marked, but the charge is still listed and the run goes
    // on.
    if (fCursor->GotoBookmark(fOpen[fNext])) {
        fCursor->Edit();
        fCursor->FieldByName(fPayments ? QStringLiteral("ExtenalIsComplete") : QStringLiteral("InternalCardIsComplete"))
            .SetAsBoolean(true);
        // The card panel shows the card as it is now, not as it was before the charge.
        if (fPayments)
            fCursor->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(after);
        fCursor->Post();
    }
    lblStatus->setText(lblStatus->text() + status);
    lblStatus->adjustSize();
    // Moves to the next bookmark, so each charge starts the next one until Finish.
    ++fNext;
    ChargeNext();
}

void TfrmGiftcardAutoCharge::Fail(const QString& message)
{
    WriteLog(QStringLiteral("Afwaarderen mislukt: kaart %1: %2").arg(TdmCards::MaskedCode(fBarcode), message), TLogType::Error);
    // The message is shown and the run ends at once with Finish(false); only the dialog's own
    // closing waits for the cashier.
    auto* dialog = ChildForm<TSimpleTextDialog>(this);
    dialog->SetMemoText(QStringLiteral("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: \"")
                        + TdmCards::MaskedCode(fBarcode) + QStringLiteral("\"\n\n") + message);
    dialog->setWindowTitle(QString());
    dialog->SetMemoBold(false);
    dialog->SetErrorFrame(false);
    dialog->SVG2LinkedImage1->setVisible(true);
    // Once the message is closed: with nothing charged in this run the dialog has nothing to show and
    // goes with it; otherwise it stays, listing what was charged, until the cashier closes it with OK
    // (the keys are this dialog's again and Enter presses OK).
    QPointer<TfrmGiftcardAutoCharge> self(this);
    dialog->OnBeforeClose = [self] {
        // Deferred by one turn of the event loop, so it acts after the message has closed. By then
        // the dialog may be gone or hidden.
        QTimer::singleShot(0, self, [self] {
            if (!self || !self->isVisible())
                return;
            if (self->lblStatus->text().isEmpty()) {
                self->close();
                return;
            }
            if (self->btnYes->isEnabled())
                self->btnYes->setFocus(Qt::OtherFocusReason);
        });
    };
    dialog->show();
    Finish(false);
}
// Clears the run's state, does the base load, and calls OnCompleted with whether the run ended
// without failing.
void TfrmGiftcardAutoCharge::Finish(bool charged)
{
    lblWaiting->hide();
    lblWaiting->clear();
    fCharging = false;
    fCursor.reset();
    fOpen.clear();
    TDialogBase::LoadData();
    if (auto done = OnCompleted) {
        OnCompleted = nullptr;   // once per run
        done(charged);
    }
}
