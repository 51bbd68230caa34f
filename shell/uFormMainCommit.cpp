// The commit of the current order from the main window: the pay button, the chain of checks that runs
// before anything is sent (each with its own message, or a card dialog that runs the chain again once
// the cards are done), the "Bijpinnen" question, the commit itself and what its answer brings: the
// messages by order status, printing, pass printing and the reset for the next customer.
#include "shell/uFormMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uSaleRules.h"
#include "core/uTranslatorHelp.h"
#include "shell/uCommitOutput.h"
#include "ui/TQComponents.h"
#include "ui/uFormDialogBase.h"
#include "ui/uFormSimpleTextDialog.h"
#include "ui/Styles.h"
#include "visitors/uDmCards.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace {

QString SettingText(const char* field)
{
    if (!dmHelper || !HasRow(&dmHelper->TableSettings))
        return {};
    return dmHelper->TableSettings.FieldByName(QLatin1String(field)).AsString();
}

// A quick visitor (without full details) is loaded.
bool LightVisitorLoaded()
{
    return HasRow(dmMain->TableVisitor) && dmMain->TableVisitor->Current().AsBoolean(QStringLiteral("IsLightUser"));
}

// The order is paid on account: a payment row of the invoice type.
bool HasOnAccountPayment()
{
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    if (!HasRow(payments))
        return false;
    for (int i = 0; i < payments->RecordCount(); ++i)
        if (payments->Record(i).AsInteger(QStringLiteral("PaymentTypeId")) == uCommon::INVOICE_ID)
            return true;
    return false;
}

// A question asked before money may move again: the key that keeps everything as it is has the focus
// and answers Escape; Enter presses only the key that has the focus. A third key, when named, stands
// between the two.
class TMoneyQuestion : public TSimpleTextDialog
{
public:
    explicit TMoneyQuestion(QWidget* parent = nullptr) : TSimpleTextDialog(parent)
    {
        EnterPressesDefault = false;
        btnCopyToClipboard->hide();
        btnOther = new TTQButton(TQButtonBottomBar1);
        btnOther->setObjectName(QStringLiteral("btnOther"));
        TStyles::SetStyleLookup(btnOther, QStringLiteral("buttonstyle"));
        TQLayout::SetAlign(btnOther, TAlignLayout::Right);
        TQLayout::SetMargins(btnOther, QMargins(5, 0, 0, 0));
        btnOther->hide();
        connect(btnOther, &QToolButton::clicked, this, [this] {
            const std::function<void()> onOther = OnOther;
            Close();
            if (onOther)
                onOther();
        });
    }

    // Opens the question over `owner`: `onYes` and `onOther` (when named) on their keys; the key that
    // keeps (and Escape, and closing) runs `onKeep`.
    static void Ask(TFormBase* owner, const QString& text, const QString& caption, const QString& yesText,
                    std::function<void()> onYes, const QString& otherText, std::function<void()> onOther,
                    const QString& keepText, std::function<void()> onKeep)
    {
        auto* dialog = ChildForm<TMoneyQuestion>(owner);
        dialog->SetMemoText(text);
        dialog->setWindowTitle(caption);
        dialog->SVG2LinkedImage1->setVisible(true);
        dialog->btnYes->setText(yesText);
        dialog->btnYes->SetTQButtonType(TTQButtonType::btLargeButton);
        dialog->btnNo->setText(keepText);
        dialog->btnNo->show();
        if (!otherText.isEmpty()) {
            dialog->btnOther->setText(otherText);
            dialog->btnOther->SetTQButtonType(TTQButtonType::btLargeButton);
            dialog->btnOther->show();
            dialog->OnOther = std::move(onOther);
        }
        dialog->resize(qMax(dialog->width(), otherText.isEmpty() ? 544 : 640), dialog->height());
        dialog->OnOk = std::move(onYes);
        dialog->OnCancel = onKeep ? std::move(onKeep) : std::function<void()>([] {});
        dialog->show();
    }

    TTQButton* btnOther = nullptr;
    std::function<void()> OnOther;

protected:
    QWidget* FirstFocus() const override { return btnNo; }
};

// While a commit or a look-up of the order is under way, a new press starts nothing (no card is
// charged, no mask put up): the data module refuses it and logs that, and the cashier reads that one
// refusal. True when it was refused.
bool CommitHeldWhileBusy()
{
    if (!dmMain->OrderCommitIsBusy())
        return false;
    dmMain->OrderCommit(false, false, false, false, [](const TServerResult& refused) {
        if (!refused.Message.isEmpty())
            Helpers::PushStandardNotification(refused.Message, refused.NotificationType());
    });
    return true;
}

} // namespace

// ---------------------------------------------------------------- option toggles

bool TfrmMain::PrintTicket() const
{
    return cbPrint->isChecked() && !cbPrint->isHidden();
}

bool TfrmMain::NeedAddressHardCopy() const
{
    return cbPrintAddress->isChecked() && !cbPrintAddress->isHidden();
}

bool TfrmMain::SendMail() const
{
    return cbSendMail->isChecked() && !cbSendMail->isHidden();
}

bool TfrmMain::IsTestTicket() const
{
    return cbTest->isChecked() && !cbTest->isHidden();
}

void TfrmMain::cbPrintClick()
{
    if (cbPrint->isChecked())
        cbSendMail->setChecked(false);
    fUserUncheckPrintButton = !cbPrint->isChecked();
    fUserPushedEmailButton = false;
}

void TfrmMain::cbSendMailClick()
{
    if (cbSendMail->isChecked())
        cbPrint->setChecked(false);
    fUserPushedEmailButton = cbSendMail->isChecked();
    fUserUncheckPrintButton = false;
}

void TfrmMain::btnLangETicketClick()
{
    FitEMailLangSelection();
    const QPoint at = btnLangETicket->mapTo(this, QPoint(0, 0));
    // Above the key, kept inside the window where the key sits near its right edge.
    const int x = qMax(0, qMin(at.x(), width() - PopupEMailLangSelection->width()));
    PopupEMailLangSelection->move(x, qMax(0, at.y() - PopupEMailLangSelection->height()));
    PopupEMailLangSelection->raise();
    PopupEMailLangSelection->show();
}

// The language pop-up as high as the keys it shows, their names whole: measured again when it opens, as
// the venue's languages and the style book decide which keys show and how high they are.
void TfrmMain::FitEMailLangSelection()
{
    const QMargins m = TQLayout::Margins(PopupEMailLangSelectionElasticLayout);
    int width = PopupEMailLangSelection->width() - m.left() - m.right();
    for (TTQButton* key : {btnEmailDutch, btnEmailEnglish, btnEmailGerman, btnEmailFrench, btnEmailSpanish})
        if (!key->isHidden())
            width = qMax(width, key->sizeHint().width());
    PopupEMailLangSelectionElasticLayout->setFixedWidth(width);
    PopupEMailLangSelectionElasticLayout->move(m.left(), m.top());
    // Elastic: the keys stacked at their own heights, the layout as high as they are together.
    PopupEMailLangSelectionElasticLayout->SetIsElastic(true);
    PopupEMailLangSelectionElasticLayout->DoRealign();
    PopupEMailLangSelection->resize(width + m.left() + m.right(),
                                    PopupEMailLangSelectionElasticLayout->height() + m.top() + m.bottom());
}

// ---------------------------------------------------------------- the card module's answers

bool TfrmMain::AskCards(TCardQuestion question, QString* reason) const
{
    if (CardAnswers)
        if (const std::optional<bool> answer = CardAnswers(question, reason))
            return *answer;
    if (!dmCards)
        return question == TCardQuestion::ValidateRebook;
    switch (question) {
    case TCardQuestion::ExternalToChargeOrToRegister: return dmCards->MemberHasExternalToChargeOrToRegister();
    case TCardQuestion::InterSolveCardsToRedeem: return dmCards->MemberHasInterSolveCardsToRedeem();
    case TCardQuestion::MuseaCardsToRedeem: return dmCards->MemberHasMuseaCardsToRedeem();
    case TCardQuestion::BGLCardsToRedeem: return dmCards->MemberHasBGLCardsToRedeem();
    case TCardQuestion::CinevilleAndNeedsToCharge: return dmCards->MemberHasCinevilleAndNeedsToCharge();
    case TCardQuestion::WalletAndNeedsToValidateUnitCards: return dmCards->MemberHasWalletAndNeedsToValidateUnitCards();
    case TCardQuestion::WalletAndNeedsToChargeUnitCards: return dmCards->MemberHasWalletAndNeedsToChargeUnitCards();
    case TCardQuestion::DutchCinemaCardAndNeedsToChargeCard:
        return dmCards->MemberHasDutchCinemaCardAndNeedsToChargeCard();
    case TCardQuestion::WalletAndNeedsToChargeWallet: return dmCards->MemberHasWalletAndNeedsToChargeWallet();
    case TCardQuestion::ValidateRebook: {
        QString why;
        const bool valid = dmCards->ValidateRebookTicketsOnExternals(why);
        if (reason)
            *reason = why;
        return valid;
    }
    }
    return false;
}

TCommitCardAnswers TfrmMain::CommitCardAnswers() const
{
    using Q = TCardQuestion;
    TCommitCardAnswers cards;
    cards.ExternalToChargeOrToRegister = AskCards(Q::ExternalToChargeOrToRegister);
    cards.RebookValid = AskCards(Q::ValidateRebook, &cards.RebookReason);
    cards.InterSolveCardsToRedeem = AskCards(Q::InterSolveCardsToRedeem);
    cards.MuseaCardsToRedeem = AskCards(Q::MuseaCardsToRedeem);
    cards.BGLCardsToRedeem = AskCards(Q::BGLCardsToRedeem);
    cards.CinevilleAndNeedsToCharge = AskCards(Q::CinevilleAndNeedsToCharge);
    cards.WalletAndNeedsToValidateUnitCards = AskCards(Q::WalletAndNeedsToValidateUnitCards);
    cards.WalletAndNeedsToChargeUnitCards = AskCards(Q::WalletAndNeedsToChargeUnitCards);
    cards.DutchCinemaCardAndNeedsToChargeCard = AskCards(Q::DutchCinemaCardAndNeedsToChargeCard);
    cards.WalletAndNeedsToChargeWallet = AskCards(Q::WalletAndNeedsToChargeWallet);
    return cards;
}

// ---------------------------------------------------------------- the pay button and the checks

void TfrmMain::btnCommitOrderClick()
{
    if (dmMain->CurrentTilloraMode == TTilloraMode::AfhalenReservering) {
        DoCommitWithPreChecksHelper();
        return;
    }
    if (dmMain->SomeCartItemsAreUnchecked()) {
        QPointer<TfrmMain> self(this);
        ShowTextMessage(TLangHelper::DoGetText(TLangRes::ConfirmNotAllItemsAreSelected),
                        TLangHelper::DoGetText(TLangRes::AreYouSure), true, false, true,
                        [self] {
                            if (self)
                                self->DoCommitWithPreChecksHelper();
                        },
                        nullptr, QString());
        return;
    }
    DoCommitWithPreChecksHelper();
}

void TfrmMain::DoCommitWithPreChecksHelper()
{
    DoCommitWithPreChecks(NeedAddressHardCopy(), IsTestTicket(), SendMail(), PrintTicket());
}

bool TfrmMain::TotalVsDifferentPaymentTypesIsNotEqual()
{
    dmMain->OrderCalcTotals();
    const MemTable* payments = dmMain->TableOrderPaymentTypes;
    const int currentType =
        HasRow(payments) ? payments->Current().AsInteger(QStringLiteral("PaymentTypeId")) : 0;
    return dmMain->CurrentSumSelectedOrderDetails != dmMain->CurrentSumOrderPaymenTypes
           && currentType != uCommon::RESERVATION_ID;
}

void TfrmMain::DoCommitWithPreChecks(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket,
                                     bool samePress)
{
    if (!samePress)
        fCommitPress = {};
    if (CommitHeldWhileBusy())
        return;
    // A card payment kept unsettled waits for the cashier before anything else is charged.
    if (KeptCardChargesHoldCommit(true))
        return;
    // The last commit's answer was lost: nothing is charged for this one before the order's state is
    // known. Paid or not known: the commit, on that same answer, says what stands, and no check moves
    // money. One press asks once: the chain run again within it goes on from what was found.
    if (dmMain->CommitOutcomeUnknown()) {
        const auto go = [needAddressHardCopy, isTestTicket, sendMail, printTicket](TfrmMain* main, TOrderState found) {
            if (found == TOrderState::Committed || found == TOrderState::NotKnown)
                main->DoCommit(needAddressHardCopy, isTestTicket, sendMail, printTicket, true);
            else
                main->CommitChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket);
        };
        if (samePress && fCommitPress.Found) {
            go(this, *fCommitPress.Found);
            return;
        }
        QPointer<TfrmMain> self(this);
        dmMain->LookUpCommitInDoubt([self, go](TOrderState found) {
            if (!self)
                return;
            self->fCommitPress.Found = found;
            go(self, found);
        });
        return;
    }
    CommitChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket);
}

void TfrmMain::CommitChecks(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket)
{
    QPointer<TfrmMain> self(this);
    // Runs the whole chain again with the flags of this start; the card dialogs and "Bijpinnen" call it.
    const auto again = [self, needAddressHardCopy, isTestTicket, sendMail, printTicket] {
        if (self)
            self->DoCommitWithPreChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket, true);
    };
    // A restored card payment goes out with its card's code: its card is scanned before a new card is
    // charged, so no money moves for a commit that cannot go on yet.
    if (ScanRestoredCardPayments(again))
        return;
    // A rebook onto a cheaper sale pays the difference back: its type and amount are confirmed first.
    if (RebookRefundHoldsCommit(again))
        return;

    // The limit counts every line, unfiltered.
    if (!frameOrderItems->PickingProduct() && HasRow(dmMain->TableOrder) && HasRow(dmMain->TableOrderDetails)
        && HasRow(dmMain->TablePaymentTypes))
        dmMain->OrderDetailCancelFilter();
    TCommitOrderFacts order;
    order.PickingProduct = frameOrderItems->PickingProduct();
    order.HasOrder = HasRow(dmMain->TableOrder);
    order.HasOrderLines = HasRow(dmMain->TableOrderDetails);
    order.HasDeskPaymentTypes = HasRow(dmMain->TablePaymentTypes);
    order.OrderLineCount = order.HasOrderLines ? dmMain->TableOrderDetails->RecordCount() : 0;
    order.MaxItems = dmMain->OrderMaxItems();
    order.VisitorLoaded = HasVisitorLoaded();
    order.QuickVisitor = LightVisitorLoaded();
    order.PassProductInCart = dmMain->HasPassProductInCart();
    order.OnAccountPayment = HasOnAccountPayment();

    const TCommitCheck check = FirstStoppingCommitCheck(order, [&] {
        AddPaymentTypeIfNone();
        TotalVsDifferentPaymentTypesIsNotEqual();   // for its recalculation of the totals
        TCommitPaymentFacts payment;
        payment.PinPaymentToComplete = dmMain->MemberHasPinAnPaymenttypesHasAPinPayment() && !dmMain->OrderIsPayed();
        payment.PinComPort = SettingText("PIN_COM_Port");
        payment.OrderTotal = dmMain->CurrentSumSelectedOrderDetails;
        payment.PaymentTotal = dmMain->CurrentSumOrderPaymenTypes;
        payment.MayWithdrawExtraCash = IsInRole(TRolls::CanWithdrawExtraCash);
        payment.PinConfirmed = dmMain->TableOrder->Current().AsBoolean(QStringLiteral("PinConfirmed"));
        payment.PrintTicket = printTicket;
        payment.PrintSelectable = cbPrint->isEnabled();
        payment.Cards = CommitCardAnswers();
        return payment;
    });

    switch (check.Dialog) {
    case TCommitCheckDialog::None:
        // Every check ran, for the state this press's look-up found (none without a lost answer).
        if (!check.Stops())
            DoCommit(needAddressHardCopy, isTestTicket, sendMail, printTicket, false, fCommitPress.Found);
        return;
    case TCommitCheckDialog::Message:
        ShowSimpleMessage(check.Text);
        return;
    case TCommitCheckDialog::NotPossible:
        ShowTextMessage(check.Text, check.Caption, false, false, true, nullptr, nullptr, QString());
        return;
    case TCommitCheckDialog::Notification:
        Helpers::PushStandardNotification(check.Text, check.NotificationType);
        return;
    case TCommitCheckDialog::UnitCards: {
        IfrmScanUnitCards* dialog = TWorkAreaFactory::Current().FrmScanUnitCards(this);
        TfrmScanUnitCardsIsCompleted = again;
        dialog->CustomShow(check.CardKind, check.ExternalType, check.Caption);
        return;
    }
    case TCommitCheckDialog::AutoCharge: {
        // A run of this press said every card was charged, and the check asks again: running it once more
        // would charge nothing new and come back here without end.
        if (fCommitPress.ChargesRun.contains(int(check.Kind))) {
            const QString what = check.Caption.endsWith(u'.') ? check.Caption.chopped(1) : check.Caption;
            WriteLog(QStringLiteral("Afrekenen: het afwaarderen (%1) van bestelling %2 is afgerond, maar de controle vraagt er "
                                    "opnieuw om; er wordt niets opnieuw afgewaardeerd.")
                         .arg(what)
                         .arg(dmMain->TableOrderId()),
                     TLogType::Warning);
            ShowTextMessage(QStringLiteral("Het afwaarderen van de kaarten is afgelopen, maar bestelling %1 vraagt nog om "
                                           "afwaarderen (%2). Er is niets opnieuw afgewaardeerd en de bestelling is niet "
                                           "afgerond.\n\nControleer de kaarten bij de betaalwijzen en druk daarna opnieuw op "
                                           "afrekenen.")
                                .arg(dmMain->TableOrderId())
                                .arg(what),
                            QStringLiteral("Afrekenen wacht"), false, false, true, nullptr, nullptr, QString());
            return;
        }
        fCommitPress.ChargesRun.insert(int(check.Kind));
        IfrmGiftcardAutoCharge* dialog = TWorkAreaFactory::Current().FrmGiftcardAutoCharge(this);
        // After a failed charge the cashier presses pay again.
        GiftcardAutoChargeIsCompleted = [again](bool charged) {
            if (charged)
                again();
        };
        dialog->CustomShow(check.ExternalType, check.CardKind, check.Caption);
        return;
    }
    case TCommitCheckDialog::ExtraCash: {
        const Currency extraCash = check.ExtraCash;
        ShowTextMessage(check.Text, check.Caption, false, false, true,
                        [self, again, extraCash] {
                            if (!self || !HasRow(dmMain->TableOrder))
                                return;
                            dmMain->TableOrder->Edit();
                            dmMain->TableOrder->FieldByName(QStringLiteral("PinConfirmed")).SetAsBoolean(true);
                            dmMain->TableOrder->Post();
                            MemTable* payments = dmMain->TableOrderPaymentTypes;
                            if (!payments->Active())
                                payments->Open();
                            payments->Append();
                            payments->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(1);
                            payments->FieldByName(QStringLiteral("Amount")).SetAsCurrency(-extraCash);
                            payments->Post();
                            again();
                        },
                        [] {}, QStringLiteral("Bijpinnen / geld uitgeven"));
        return;
    }
    }
}

// ---------------------------------------------------------------- the commit and its answer

void TfrmMain::btnDoTakePartialOrderClick()
{
    DoCommit(NeedAddressHardCopy(), IsTestTicket(), SendMail(), PrintTicket());
}

void TfrmMain::DoCommit(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket, bool samePress,
                        std::optional<TOrderState> checkedAt)
{
    if (CommitHeldWhileBusy())
        return;
    // What the card checks left unsettled (a strip line's charge is settled by its card dialog) waits too.
    if (KeptCardChargesHoldCommit(false))
        return;
    if (printTicket) {
        const QString blockedMessage = PrintingBlockageMessage(*dmMain->TableOrderDetails, TClock::Now());
        if (!blockedMessage.isEmpty()) {
            ShowTextMessage(blockedMessage, QString(), false, false, true, nullptr, nullptr, QString());
            return;
        }
    }
    // Cards still to register go back to the checks; but not after this press's look-up found the order
    // paid or could not tell: then nothing goes out, and the commit says so on that same answer.
    const bool decidedByLookUp = samePress && dmMain->CommitOutcomeUnknown() && fCommitPress.Found
                                 && (*fCommitPress.Found == TOrderState::Committed
                                     || *fCommitPress.Found == TOrderState::NotKnown);
    if (!decidedByLookUp
        && (AskCards(TCardQuestion::CinevilleAndNeedsToCharge) || AskCards(TCardQuestion::MuseaCardsToRedeem)
            || AskCards(TCardQuestion::BGLCardsToRedeem))) {
        DoCommitWithPreChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket, samePress);
        return;
    }
    // A restored card payment goes out with its card's code: the card is scanned first.
    {
        QPointer<TfrmMain> self(this);
        if (ScanRestoredCardPayments([self, needAddressHardCopy, isTestTicket, sendMail, printTicket, samePress, checkedAt] {
                if (self)
                    self->DoCommit(needAddressHardCopy, isTestTicket, sendMail, printTicket, samePress, checkedAt);
            }))
            return;
    }
    // After a lost answer the order's state is asked first: the cashier sees that this is going on.
    ShowBusyMask(false, dmMain->CommitOutcomeUnknown()
                            ? QStringLiteral("Controleren of de bestelling al is afgerond...")
                            : QString());
    QPointer<TfrmMain> self(this);
    // A callback while OrderCommit has not returned yet is a refusal decided there: nothing went out.
    auto underway = std::make_shared<bool>(true);
    const int committing = dmMain->TableOrderId();
    // After a lost answer the data module looks the order up again when this press's look-up is old; a
    // commit goes out then only when these checks ran for the state it finds.
    dmMain->OrderCommit(printTicket, needAddressHardCopy, sendMail, isTestTicket, [self, underway, committing, needAddressHardCopy, isTestTicket, sendMail, printTicket](const TServerResult& result) {
        // The commit that carries the order's card charges is confirmed: their records go. One found done
        // by the look-up may not have carried them: the order, loaded again below, settles each against
        // its committed payments.
        if (!result.HasError() && !dmMain->OrderCommitFoundDone() && !dmMain->CommitOutcomeUnknown() && committing > 0
            && dmCards)
            dmCards->OrderCommitConfirmed(committing);
        if (!self)
            return;
        // A refused second press leaves the mask of the commit under way.
        if (!dmMain->OrderCommitIsBusy())
            self->HideBusyMask();
        // The sale is over: the header names the order just committed (the label last showed the order
        // a line was last added to, which need not be this one: a kept order reopened and paid as is).
        const auto finish = [self](int committedId) {
            if (self)
                self->EndSaleAfterCommit(committedId);
        };
        if (dmMain->OrderCommitFoundDone()) {
            // The look-up found the order already as this commit asks (paid, or reserved): nothing was sent
            // again. The sale is over, so the till is reset as after any commit (the next order starts
            // without this one's payments); then the order is loaded as it stands now and the cashier reads
            // what it is.
            const int orderId = dmMain->LastCommitedOrderId;
            finish(orderId);
            self->ShowTextMessage(dmMain->OrderCommitFoundText(), dmMain->OrderCommitFoundCaption(), false, false, true,
                                  nullptr, nullptr, QString());
            self->LoadOrderAfterAsking(orderId, nullptr, true);
            return;
        }
        if (result.HasError() && dmMain->CommitDoubtNeedsCashier()) {
            // The look-up cannot tell: the cashier checks in Zelkora and says. The pay key is back for
            // when the cashier answers later.
            self->HideBusyMask();
            self->EnableDisableOrderDetailActionButtons();
            // Nothing that sends has the focus: Enter and Escape keep the order and the doubt. Committing
            // again says so and asks once more, with what it costs when the order was paid after all.
            TMoneyQuestion::Ask(
                self,
                result.Message
                    + QStringLiteral("\n\n\"Al afgerond\": de bestelling is betaald; er gaat niets opnieuw uit.\n"
                                     "\"Opnieuw afronden\": de bestelling is nog open; de afronding en de betalingen gaan "
                                     "opnieuw uit.\n"
                                     "\"Later\": er gaat niets uit; de bestelling blijft staan.\n\n"
                                     "Is bestelling %1 in Zelkora al afgerond?")
                          .arg(committing),
                QStringLiteral("Afronding onbekend"), QStringLiteral("Al afgerond"),
                [self, committing, finish] {
                    dmMain->CommitDoubtAnsweredByCashier(committing, true);
                    if (!self)
                        return;
                    finish(committing);
                    // Loaded again as it stands: its kept card charges are settled against its payments.
                    self->LoadOrderItems(committing, nullptr);
                },
                QStringLiteral("Opnieuw afronden"),
                [self, committing, needAddressHardCopy, isTestTicket, sendMail, printTicket] {
                    if (!self)
                        return;
                    TMoneyQuestion::Ask(
                        self,
                        QStringLiteral("Bestelling %1 wordt opnieuw afgerond: de afronding en de betalingen gaan opnieuw "
                                       "naar Zelkora. Is de bestelling daar toch al betaald, dan wordt ze twee keer "
                                       "betaald.\n\nKies \"Opnieuw afronden\" alleen als u in Zelkora hebt gezien dat "
                                       "bestelling %1 nog open is (niet betaald).")
                            .arg(committing),
                        QStringLiteral("Opnieuw afronden"), QStringLiteral("Opnieuw afronden"),
                        [self, committing, needAddressHardCopy, isTestTicket, sendMail, printTicket] {
                            dmMain->CommitDoubtAnsweredByCashier(committing, false);
                            if (!self)
                                return;
                            // Another order on the till meanwhile: its payments are not this order's.
                            if (dmMain->TableOrderId() != committing) {
                                self->ShowTextMessage(
                                    QStringLiteral("De kassa toont nu een andere bestelling: bestelling %1 is niet "
                                                   "opnieuw afgerond. Open bestelling %1 en druk opnieuw op afrekenen.")
                                        .arg(committing),
                                    QStringLiteral("Opnieuw afronden"), false, false, true, nullptr, nullptr, QString());
                                return;
                            }
                            // Sent as any commit is: every check runs first (the cards charged, the payment
                            // added when none, the totals), so what goes out is what the till shows.
                            self->DoCommitWithPreChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket);
                        },
                        QString(), nullptr, QStringLiteral("Niet afronden"), nullptr);
                },
                QStringLiteral("Later"), nullptr);
            return;
        }
        if (result.HasError()) {
            // A back-end failure is shown by the central result display. A refusal decided here (a
            // commit already under way) never went out, so it is shown now.
            if (*underway && !result.Message.isEmpty())
                Helpers::PushStandardNotification(result.Message, result.NotificationType());
            // Only a commit that went out can have lost its answer; a refusal decided here says itself.
            if (!*underway && dmMain->CommitOutcomeUnknown())
                self->ShowTextMessage(
                    QStringLiteral("Het antwoord van de server op de afronding is niet aangekomen of bevestigt de "
                                   "afronding niet. De bestelling kan toch zijn afgerond.\n\nDruk opnieuw op afrekenen: eerst wordt gecontroleerd of de "
                                   "bestelling al is afgerond. Er wordt niets dubbel afgerekend."),
                    QStringLiteral("Afronding onbekend"), false, false, true, nullptr, nullptr, QString());
            self->EnableDisableOrderDetailActionButtons();
            return;
        }
        try {
            const TRecordView answer = dmMain->ReqCommitOrder->Current();
            const bool hasAnswer = HasRow(dmMain->ReqCommitOrder);
            const int status = hasAnswer ? answer.AsInteger(QStringLiteral("TransactieStatus")) : -1;
            const bool hasInvoice = hasAnswer && !answer.AsString(QStringLiteral("ClientDoc")).isEmpty();
            const int reservationId = hasAnswer ? answer.AsInteger(QStringLiteral("ReservationId")) : 0;
            const TCommitAnswerOutcome outcome = CommitAnswerOutcome(status, result.Message, self->cbPrint->isChecked(),
                                                                     hasInvoice, MemberFlag("HasReservationPopup"),
                                                                     reservationId);
            if (!outcome.Notification.isEmpty())
                Helpers::PushStandardNotification(outcome.Notification, TNotificationType::Information);
            if (outcome.Print)
                self->StartPrinting();
            else if (!outcome.NotPrinted.isEmpty())
                Helpers::PushStandardNotification(outcome.NotPrinted, TNotificationType::Information);
            if (outcome.Processed)
                self->ShowPassPrintingIfAny(answer.AsInteger(QStringLiteral("PassId")));
            if (!outcome.ReservationNumber.isEmpty()) {
                self->ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
                self->ShowSimpleMessage(outcome.ReservationNumber);
            }
        } catch (...) {
            finish(committing);
            throw;
        }
        finish(committing);
    }, checkedAt);
    *underway = false;
    // No second press while the commit is under way.
    EnableDisableOrderDetailActionButtons();
}

void TfrmMain::EndSaleAfterCommit(int committedId)
{
    ResetTillora(false, false, false, false);
    if (committedId > 0)
        SetLastOrderLabel(committedId);
    if (!LayoutTicketTypeAndPayments->isHidden())
        ReloadShowStatus(nullptr);
    LoadShows(true, false);
}

void TfrmMain::StartPrinting()
{
    PrintCommitOutput();
}

void TfrmMain::ShowPassPrintingIfAny(int tempPassId)
{
    if (tempPassId < 1)
        return;
    IPassPrinting* printing = TWorkAreaFactory::Current().PassPrinting(this);
    printing->TempPassId = tempPassId;
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    QPointer<TfrmMain> self(this);
    printing->Dialog()->OnBeforeClose = [self] {
        if (self)
            self->HideFormModalMask();
    };
    printing->Dialog()->show();
}
