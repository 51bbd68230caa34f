// The commit of the current order from the main window: the pay button, the chain of checks that runs
// before anything is sent (each with its own message, or a card dialog that runs the chain again once
// the cards are done), the "Bijpinnen" question, the commit itself and what its answer brings: the
// messages by order status, printing, pass printing and the reset for the next customer.
#include "shell/uFormMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "shell/uCommitOutput.h"
#include "ui/TQComponents.h"
#include "ui/uFormDialogBase.h"
#include "visitors/uDmCards.h"

#include <QFrame>
#include <QToolButton>

#include <memory>

namespace {

const QString kNoPaymentTypes = QStringLiteral(
    "Er zijn geen betaalwijzen actief voor deze kassa. Koppel in de backoffice minimaal 1 betaalwijze aan deze kassa.");
const QString kTotalsDiffer = QStringLiteral("Totaal bedrag klopt niet met meerdere betaalwijze");

QString MoneyText(const Currency& value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return Helpers::AddCurrencySymbol(value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator),
                                      fs.CurrencyString, fs.CurrencyFormat);
}

bool MemberFlag(const char* field)
{
    return HasRow(dmMain->TableMember) && dmMain->TableMember->Current().AsBoolean(QLatin1String(field));
}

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
    const QPoint at = btnLangETicket->mapTo(this, QPoint(0, 0));
    PopupEMailLangSelection->move(at.x(), qMax(0, at.y() - PopupEMailLangSelection->height()));
    PopupEMailLangSelection->raise();
    PopupEMailLangSelection->show();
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

void TfrmMain::DoCommitWithPreChecks(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket)
{
    QPointer<TfrmMain> self(this);
    // Runs the whole chain again with the flags of this start; the card dialogs and "Bijpinnen" call it.
    const auto again = [self, needAddressHardCopy, isTestTicket, sendMail, printTicket] {
        if (self)
            self->DoCommitWithPreChecks(needAddressHardCopy, isTestTicket, sendMail, printTicket);
    };
    const auto notPossible = [this](const QString& text) {
        ShowTextMessage(text, QStringLiteral("Niet mogelijk"), false, false, true, nullptr, nullptr, QString());
    };
    const auto unitCards = [&](TGiftCardKind kind, TExternalType type, const QString& caption) {
        IfrmScanUnitCards* dialog = TWorkAreaFactory::Current().FrmScanUnitCards(this);
        TfrmScanUnitCardsIsCompleted = again;
        dialog->CustomShow(kind, type, caption);
    };
    const auto charge = [&](TExternalType type, TGiftCardKind kind, const QString& caption) {
        IfrmGiftcardAutoCharge* dialog = TWorkAreaFactory::Current().FrmGiftcardAutoCharge(this);
        // After a failed charge the cashier presses pay again.
        GiftcardAutoChargeIsCompleted = [again](bool charged) {
            if (charged)
                again();
        };
        dialog->CustomShow(type, kind, caption);
    };

    // 1 to 4: nothing to commit, or nothing to commit with.
    if (frameOrderItems->PickingProduct()) {
        ShowSimpleMessage(QStringLiteral("Kies een product voor korting, breuk, promotie of eigen gebruik. Wil je dit "
                                         "niet? Verwijder dan de actie uit de transactie."));
        return;
    }
    if (!HasRow(dmMain->TableOrder) || !HasRow(dmMain->TableOrderDetails))
        return;
    if (!HasRow(dmMain->TablePaymentTypes)) {
        ShowSimpleMessage(kNoPaymentTypes);
        return;
    }
    // 5: the item limit over all lines.
    dmMain->OrderDetailCancelFilter();
    const int maxItems = dmMain->OrderMaxItems();
    if (dmMain->TableOrderDetails->RecordCount() > maxItems) {
        Helpers::PushStandardNotification(QStringLiteral("Maximaal te bestellen is: ") + QString::number(maxItems),
                                          TNotificationType::Error);
        return;
    }
    // 6: passes and quick visitors.
    if (!HasVisitorLoaded() && dmMain->HasPassProductInCart()) {
        notPossible(QStringLiteral("Een pas kan alleen op naam worden verkocht."));
        return;
    }
    if (LightVisitorLoaded() && HasOnAccountPayment()) {
        notPossible(QStringLiteral("Het is voor een snelle bezoeker niet mogelijk om op rekening te kopen."));
        return;
    }
    if (LightVisitorLoaded() && dmMain->HasPassProductInCart()) {
        notPossible(QStringLiteral("Het is voor een snelle bezoeker niet mogelijk een pas te kopen."));
        return;
    }
    // 7: a payment row for the chosen quick payment when there is none.
    AddPaymentTypeIfNone();
    // 8: a PIN payment on a desk whose terminal port is not set.
    if (dmMain->MemberHasPinAnPaymenttypesHasAPinPayment() && !dmMain->OrderIsPayed()
        && SettingText("PIN_COM_Port").trimmed().isEmpty() && AskCards(TCardQuestion::ExternalToChargeOrToRegister)) {
        notPossible(QStringLiteral("Dit is een pinkassa maar de com poort is niet gekoppeld.\n\nKies een andere "
                                   "betaalwijze of stel de correcte com poort in."));
        return;
    }
    // 9: rebooked tickets on cards.
    QString reason;
    if (!AskCards(TCardQuestion::ValidateRebook, &reason)) {
        notPossible(reason);
        return;
    }
    // 10 to 12: cards to redeem.
    if (AskCards(TCardQuestion::InterSolveCardsToRedeem)) {
        unitCards(TGiftCardKind::InterSolveCoupon, TExternalType::InterSolve, QStringLiteral("InterSolve kaart(en) invullen."));
        return;
    }
    if (AskCards(TCardQuestion::MuseaCardsToRedeem)) {
        unitCards(TGiftCardKind::InterSolveGiftCardMusea, TExternalType::InterSolve,
                  QStringLiteral("Museum kaart(en) invullen."));
        return;
    }
    if (AskCards(TCardQuestion::BGLCardsToRedeem)) {
        unitCards(TGiftCardKind::InterSolveBGL, TExternalType::InterSolve, QStringLiteral("BGL kaart(en) invullen."));
        return;
    }
    // 13: the payments against the order total.
    TotalVsDifferentPaymentTypesIsNotEqual();
    const Currency difAmount = dmMain->CurrentSumOrderPaymenTypes - dmMain->CurrentSumSelectedOrderDetails;
    if (difAmount < Currency() || (difAmount > Currency() && !IsInRole(TRolls::CanWithdrawExtraCash))) {
        Helpers::PushStandardNotification(kTotalsDiffer, TNotificationType::ErrorPopup);
        return;
    }
    if (difAmount > Currency() && !dmMain->TableOrder->Current().AsBoolean(QStringLiteral("PinConfirmed"))) {
        ShowTextMessage(QStringLiteral("Het totaal bedrag van de betaalwijzen is anders dan het totaal bedrag van de "
                                       "kaarten. Is bijpinnen / contant geld uitgeven de bedoeling?\n\n\n"
                                       "Uitgifte bedrag: ")
                            + MoneyText(difAmount),
                        QStringLiteral("Bijpinnen"), false, false, true,
                        [self, again, difAmount] {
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
                            payments->FieldByName(QStringLiteral("Amount")).SetAsCurrency(-difAmount);
                            payments->Post();
                            again();
                        },
                        [] {}, QStringLiteral("Bijpinnen / geld uitgeven"));
        return;
    }
    // 14 to 18: cards to register or to charge.
    if (AskCards(TCardQuestion::CinevilleAndNeedsToCharge)) {
        if (printTicket) {
            unitCards(TGiftCardKind::Cineville, TExternalType::Cineville, QStringLiteral("Cineville kaart(en) invullen."));
        } else {
            QString text = QStringLiteral("Een Cineville kaart kan alleen worden afgehaald en aangemeld als een printer "
                                          "is geselecteerd en Print aan staat.");
            if (!cbPrint->isEnabled())
                text += QStringLiteral("\n\nGa naar het Menu en kies een printer.");
            ShowSimpleMessage(text);
        }
        return;
    }
    if (AskCards(TCardQuestion::WalletAndNeedsToValidateUnitCards)) {
        unitCards(TGiftCardKind::ZelkopayAsUnit, TExternalType::StripCard, QStringLiteral("Strippenkaart(en) invullen."));
        return;
    }
    if (AskCards(TCardQuestion::WalletAndNeedsToChargeUnitCards)) {
        charge(TExternalType::StripCard, TGiftCardKind::ZelkopayAsUnit,
               QStringLiteral("Automatisch afwaarderen strippenkaarten."));
        return;
    }
    if (AskCards(TCardQuestion::DutchCinemaCardAndNeedsToChargeCard)) {
        charge(TExternalType::DutchCinemaCard, TGiftCardKind::BioscoopBon,
               QStringLiteral("Automatisch afwaarderen Digitale Bioscoopbon"));
        return;
    }
    if (AskCards(TCardQuestion::WalletAndNeedsToChargeWallet)) {
        charge(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet, QStringLiteral("Automatisch afwaarderen cadeaubon"));
        return;
    }
    DoCommit(needAddressHardCopy, isTestTicket, sendMail, printTicket);
}

// ---------------------------------------------------------------- the commit and its answer

void TfrmMain::btnDoTakePartialOrderClick()
{
    DoCommit(NeedAddressHardCopy(), IsTestTicket(), SendMail(), PrintTicket());
}

void TfrmMain::DoCommit(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket)
{
    if (printTicket) {
        QString blockedMessage;
        const QDateTime now = TClock::Now();
        MemTable* lines = dmMain->TableOrderDetails;
        if (lines->Active())
            for (int i = 0; i < lines->RecordCount(); ++i) {
                const TRecordView line = lines->Record(i);
                if (!line.AsBoolean(QStringLiteral("IsChecked")))
                    continue;
                const int minutes = line.AsInteger(QStringLiteral("MinutesBlockagePrinting"));
                const QDateTime start = line.AsDateTime(QStringLiteral("ShowDateTimeStart"));
                if (minutes <= 0 || !start.isValid() || start <= now || now.secsTo(start) / 60 <= minutes)
                    continue;
                QString text = TLangHelper::DoGetText(TLangRes::BlockagePrintingInMinutes);
                for (const QString& arg : {line.AsString(QStringLiteral("TicketTypeName")),
                                           line.AsString(QStringLiteral("OrderDetailGroupingTitle")),
                                           QString::number(minutes)})
                    text.replace(text.indexOf(QStringLiteral("%s")), 2, arg);
                blockedMessage += text + QStringLiteral("\r\r");
            }
        if (!blockedMessage.isEmpty()) {
            ShowTextMessage(blockedMessage, QString(), false, false, true, nullptr, nullptr, QString());
            return;
        }
    }
    if (AskCards(TCardQuestion::CinevilleAndNeedsToCharge) || AskCards(TCardQuestion::MuseaCardsToRedeem)
        || AskCards(TCardQuestion::BGLCardsToRedeem)) {
        DoCommitWithPreChecksHelper();
        return;
    }
    // After a lost answer the order's state is asked first: the cashier sees that this is going on.
    ShowBusyMask(false, dmMain->CommitOutcomeUnknown()
                            ? QStringLiteral("Controleren of de bestelling al is afgerond...")
                            : QString());
    QPointer<TfrmMain> self(this);
    // A callback while OrderCommit has not returned yet is a refusal decided there: nothing went out.
    auto underway = std::make_shared<bool>(true);
    dmMain->OrderCommit(printTicket, needAddressHardCopy, sendMail, isTestTicket, [self, underway](const TServerResult& result) {
        if (!self)
            return;
        // A refused second press leaves the mask of the commit under way.
        if (!dmMain->OrderCommitIsBusy())
            self->HideBusyMask();
        if (dmMain->OrderCommitFoundDone()) {
            // The back end had committed the order before: nothing was sent again. The order is loaded
            // as it stands now; its tickets are printed again through the order's actions.
            const int orderId = dmMain->LastCommitedOrderId;
            self->ShowTextMessage(QStringLiteral("De bestelling %1 was al afgerond; er is niets dubbel afgerekend.\n\n"
                                                 "De kaarten kunt u opnieuw afdrukken via \"Opnieuw afhalen\".")
                                      .arg(orderId),
                                  QStringLiteral("Bestelling afgerond"), false, false, true, nullptr, nullptr, QString());
            self->LoadOrderItems(orderId, nullptr);
            return;
        }
        if (result.HasError()) {
            // A back-end failure is shown by the central result display. A refusal decided here (a
            // commit already under way) never went out, so it is shown now.
            if (*underway && !result.Message.isEmpty())
                Helpers::PushStandardNotification(result.Message, result.NotificationType());
            if (dmMain->CommitOutcomeUnknown())
                self->ShowTextMessage(
                    QStringLiteral("Het antwoord van de server op de afronding is niet aangekomen. De bestelling kan "
                                   "toch zijn afgerond.\n\nDruk opnieuw op afrekenen: eerst wordt gecontroleerd of de "
                                   "bestelling al is afgerond. Er wordt niets dubbel afgerekend."),
                    QStringLiteral("Afronding onbekend"), false, false, true, nullptr, nullptr, QString());
            self->EnableDisableOrderDetailActionButtons();
            return;
        }
        const auto finish = [self] {
            if (!self)
                return;
            self->ResetTillora(false, false, false, false);
            if (!self->LayoutTicketTypeAndPayments->isHidden())
                self->ReloadShowStatus(nullptr);
            self->LoadShows(true, false);
        };
        try {
            const TRecordView answer = dmMain->ReqCommitOrder->Current();
            const bool hasAnswer = HasRow(dmMain->ReqCommitOrder);
            const int status = hasAnswer ? answer.AsInteger(QStringLiteral("TransactieStatus")) : -1;
            if (status == 0 || status == 1) {
                const QString text = result.Message.isEmpty() ? QStringLiteral("De kaarten zijn verwerkt.")
                                                              : QStringLiteral("Kaarten verwerkt. ") + result.Message;
                Helpers::PushStandardNotification(text, TNotificationType::Information);
                const bool hasInvoice = !answer.AsString(QStringLiteral("ClientDoc")).isEmpty();
                if (self->cbPrint->isChecked() || hasInvoice)
                    self->StartPrinting();
                else
                    Helpers::PushStandardNotification(text + QStringLiteral(" Niet geprint."),
                                                      TNotificationType::Information);
                self->ShowPassPrintingIfAny(answer.AsInteger(QStringLiteral("PassId")));
            } else if (status == 2) {
                Helpers::PushStandardNotification(QStringLiteral("Reservering gemaakt. ") + result.Message,
                                                  TNotificationType::Information);
                if (MemberFlag("HasReservationPopup")) {
                    self->ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
                    self->ShowSimpleMessage(QStringLiteral("Reserveringsnummer: R")
                                            + QString::number(answer.AsInteger(QStringLiteral("ReservationId"))));
                }
            }
        } catch (...) {
            finish();
            throw;
        }
        finish();
    });
    *underway = false;
    // No second press while the commit is under way.
    EnableDisableOrderDetailActionButtons();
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
