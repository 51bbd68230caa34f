// TfrmPaymentTypes: the card charges kept unsettled for the open order whose payment or line no longer
// carries their card (one still on its row is settled by the charge at the commit). Each is listed
// above the payments; the order is not committed while one is left. The cashier settles one by scanning its card
// (the look-up tells whether the charge went through: if so it becomes a charged payment of the order,
// carried by the commit and never charged again; if not it is forgotten) or, after checking in Zelkora,
// by confirming that nothing was charged or that it was returned. Below them stand the charges whose
// order the back end committed without their payment (of any order): each shown for what it is, closed
// by the cashier once the money is settled in Zelkora.
#include "orders/uFormPaymentTypes.h"

#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "orders/uCardPaymentsAtStake.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::vector<TUnsettledCardCharge> KeptOfOpenOrder()
{
    if (!dmCards || !dmMain || dmMain->TableOrderId() <= 0)
        return {};
    return dmCards->UnsettledChargesToSettle(dmMain->TableOrderId());
}

// The card as its look-up (`cardRow`, of dmCards->TableCardInfo) shows it, written on the payment row
// `t` is editing, for the card panel.
void WriteCardOnRow(MemTable* t, const TRecordView& cardRow, const Currency& balance)
{
    t->FieldByName(QStringLiteral("CardCurrentBalance")).SetAsCurrency(balance);
    t->FieldByName(QStringLiteral("CardIsActivated")).SetAsBoolean(!cardRow.AsBoolean(QStringLiteral("needsActivation")));
    t->FieldByName(QStringLiteral("CardExpiration")).SetValue(cardRow.Value(QStringLiteral("validUntil")));
    t->FieldByName(QStringLiteral("CardIsReloadable")).SetAsBoolean(cardRow.AsBoolean(QStringLiteral("isRechargable")));
}

// A line of the list: the charge as text, its keys (AddKeptRowKey) after it.
QWidget* NewKeptRow(QWidget* parent, const QString& name, const TUnsettledCardCharge& charge)
{
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(TdmCards::UnsettledChargeText(charge), row);
    text->setObjectName(QStringLiteral("lblKeptCharge"));
    text->setWordWrap(true);
    h->addWidget(text, 1);
    return row;
}

// A key at the end of a line of the list.
TTQButton* AddKeptRowKey(QWidget* row, const QString& name, const QString& caption)
{
    auto* key = new TTQButton(row);
    key->setObjectName(name);
    key->setText(caption);
    row->layout()->addWidget(key);
    return key;
}

} // namespace

void TfrmPaymentTypes::BuildKeptCharges(QVBoxLayout* content)
{
    LayoutKeptCharges = new QFrame(LayoutContent);
    LayoutKeptCharges->setObjectName(QStringLiteral("LayoutKeptCharges"));
    auto* layout = new QVBoxLayout(LayoutKeptCharges);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("Niet-bevestigde kaartafwaarderingen: deze bestelling wordt pas afgerond als "
                                              "elke afwaardering is afgehandeld."),
                               LayoutKeptCharges);
    caption->setObjectName(QStringLiteral("lblKeptChargesCaption"));
    caption->setWordWrap(true);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    TStyles::SetStyleLookup(caption, QStringLiteral("_labelSignalStyle"));
    layout->addWidget(caption);
    fKeptRows = new QVBoxLayout();
    fKeptRows->setSpacing(4);
    layout->addLayout(fKeptRows);
    content->addWidget(LayoutKeptCharges);
    LayoutKeptCharges->hide();
}

bool TfrmPaymentTypes::HasKeptCharges() const
{
    return !KeptOfOpenOrder().empty();
}

void TfrmPaymentTypes::RefreshKeptCharges()
{
    if (!LayoutKeptCharges)
        return;
    while (QLayoutItem* item = fKeptRows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const std::vector<TUnsettledCardCharge> kept = KeptOfOpenOrder();
    const std::vector<TUnsettledCardCharge> committedWithout =
        dmCards ? dmCards->CommittedWithoutPayment() : std::vector<TUnsettledCardCharge>();
    if (auto* caption = LayoutKeptCharges->findChild<QLabel*>(QStringLiteral("lblKeptChargesCaption")))
        caption->setText(!kept.empty() ? QStringLiteral("Niet-bevestigde kaartafwaarderingen: deze bestelling wordt pas "
                                                        "afgerond als elke afwaardering is afgehandeld.")
                                       : QStringLiteral("Kaartafwaarderingen van afgeronde bestellingen: verreken het "
                                                        "bedrag in Zelkora en sluit de afwaardering daarna af."));
    for (const TUnsettledCardCharge& charge : kept) {
        QWidget* row = NewKeptRow(LayoutKeptCharges, QStringLiteral("KeptCharge"), charge);
        if (charge.IsPayment()) {
            auto* scan = AddKeptRowKey(row, QStringLiteral("btnKeptChargeScan"), QStringLiteral("Kaart scannen"));
            connect(scan, &QToolButton::clicked, this, [this, charge] { ScanKeptCharge(charge); });
        }
        auto* checked = AddKeptRowKey(row, QStringLiteral("btnKeptChargeChecked"), QStringLiteral("Gecontroleerd"));
        connect(checked, &QToolButton::clicked, this, [this, charge] { ConfirmKeptCharge(charge); });
        fKeptRows->addWidget(row);
    }
    for (const TUnsettledCardCharge& charge : committedWithout) {
        QWidget* row = NewKeptRow(LayoutKeptCharges, QStringLiteral("KeptChargeCommittedWithout"), charge);
        auto* close = AddKeptRowKey(row, QStringLiteral("btnKeptChargeClose"), QStringLiteral("Afsluiten"));
        connect(close, &QToolButton::clicked, this, [this, charge] {
            QPointer<TfrmPaymentTypes> self(this);
            ShowQuestion(
                TdmCards::CloseCommittedWithoutQuestion(charge), QStringLiteral("Afgerond zonder deze kaartbetaling"),
                [self, charge] {
                    if (!self || !dmCards)
                        return;
                    dmCards->CloseCommittedWithoutPayment(charge.Id);
                    self->KeptChargesChanged();
                },
                nullptr);
        });
        fKeptRows->addWidget(row);
    }
    LayoutKeptCharges->setVisible(!kept.empty() || !committedWithout.empty());
}

void TfrmPaymentTypes::ConfirmKeptCharge(const TUnsettledCardCharge& charge)
{
    QPointer<TfrmPaymentTypes> self(this);
    ShowQuestion(
        TdmCards::CheckInZelkoraQuestion(charge), QStringLiteral("Afwaardering niet bevestigd"),
        [self, charge] {
            if (!self || !dmCards)
                return;
            self->WriteLogKept(QStringLiteral("Niet-bevestigde afwaardering (%1) na controle in Zelkora vervallen.")
                             .arg(TdmCards::UnsettledChargeText(charge)));
            dmCards->ForgetUnsettledCharge(charge.OrderId, charge.Id);
            self->KeptChargesChanged();
        },
        nullptr);
}

void TfrmPaymentTypes::ScanKeptCharge(const TUnsettledCardCharge& charge)
{
    const QString kept = TdmCards::KeptCardText(charge);
    // Kept without a check of its code (by an earlier version): no scan can tell its card.
    if (charge.CodeCheck.isEmpty()) {
        ShowMessage(QStringLiteral("Van deze afwaardering is alleen het einde van de kaartcode bewaard (%1): welke kaart "
                                   "het was, is niet vast te stellen. Controleer in Zelkora en kies daarna "
                                   "\"Gecontroleerd\".")
                        .arg(kept));
        return;
    }
    auto* dialog = TFormBase::ChildForm<TformGetBarcode>(this);
    fBarcodeDialog = dialog;
    dialog->GiftCardKind = TGiftCardKind(charge.Kind);
    dialog->SetTitle(QStringLiteral("Kaart %1 opvragen").arg(kept));
    lblMessage->hide();
    QPointer<TfrmPaymentTypes> self(this);
    dialog->OnGetBarcode = [self, charge, kept](const QString& typed) {
        if (!self || !dmCards)
            return;
        const QString code = typed.trimmed();
        // Another card, whatever its last four: the record is not its, and it is not looked up here.
        if (!TdmCards::CodeMatchesCharge(charge, code)) {
            if (self->fBarcodeDialog) {
                self->fBarcodeDialog->lblMessage->setText(QStringLiteral("Dit is niet de kaart van deze afwaardering "
                                                                         "(kaart %1, %2).")
                                                              .arg(kept, CardMoneyText(charge.Amount)));
                self->fBarcodeDialog->lblMessage->show();
            }
            return;
        }
        if (self->fBarcodeDialog)
            self->fBarcodeDialog->ShowBusyMask(true, QStringLiteral("Contact maken met externe server."));
        dmCards->TableCardInfo->Close();
        dmCards->GetGiftCardInfo(TGiftCardKind(charge.Kind), code, true, [self, charge, code](const TServerResult& result) {
            if (self)
                self->KeptChargeLookedUp(charge, code, result);
        });
    };
    dialog->show();
}

void TfrmPaymentTypes::KeptChargeLookedUp(const TUnsettledCardCharge& charge, const QString& code,
                                          const TServerResult& result, int carrierRowId)
{
    if (fBarcodeDialog) {
        fBarcodeDialog->HideBusyMask();
        fBarcodeDialog->close();
    }
    const QString card = TdmCards::MaskedCode(code);
    const bool found = !result.HasError() && HasRow(dmCards->TableCardInfo);
    const std::optional<TCardSnapshot> now = found ? dmCards->ChargeSnapshot() : std::nullopt;
    switch (WhatBecameOf(charge, now)) {
    case TChargeOutcome::Done: {
        // Charged: the order gets the payment at the amount charged (whatever the card holds now), marked
        // charged, so the commit carries it as it is; the row that still carries the card becomes it.
        // Its record stays, confirmed, until that commit is.
        const TRecordView cardRow = dmCards->TableCardInfo->Current();
        const int rowId = carrierRowId > 0 ? carrierRowId : AppendChargedPayment(charge, code, now->Balance);
        MemTable* t = dmMain->TableOrderPaymentTypes;
        if (t->Locate(QStringLiteral("Id"), rowId)) {
            t->DisableControls();
            t->Edit();
            t->FieldByName(QStringLiteral("Amount")).SetAsCurrency(charge.Amount);
            t->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(true);
            WriteCardOnRow(t, cardRow, now->Balance);
            t->Post();
            t->EnableControls();
        }
        WriteLogKept(QStringLiteral("Niet-bevestigde afwaardering (%1) was gelukt: als betaling toegevoegd.")
                         .arg(TdmCards::UnsettledChargeText(charge)));
        TUnsettledCardCharge confirmed = charge;
        confirmed.Code = code;
        confirmed.Row = TUnsettledCardCharge::PaymentRow(rowId);
        dmCards->NoteChargeConfirmed(confirmed, charge.Amount, now->Balance, charge.Id);
        KeptChargesChanged();
        ShowMessage(QStringLiteral("Kaart %1 was al met %2 afgewaardeerd: die betaling staat nu bij de betalingen en wordt "
                                   "niet opnieuw afgewaardeerd.")
                        .arg(card, CardMoneyText(charge.Amount)));
        return;
    }
    case TChargeOutcome::NotDone:
        WriteLogKept(QStringLiteral("Niet-bevestigde afwaardering (%1) was niet gelukt: vervallen.")
                         .arg(TdmCards::UnsettledChargeText(charge)));
        dmCards->ForgetUnsettledCharge(charge.OrderId, charge.Id);
        // The row that carries the card stays, to be charged at the commit, showing the card as it is.
        if (carrierRowId > 0 && LocateRow(carrierRowId)) {
            const TRecordView cardRow = dmCards->TableCardInfo->Current();
            MemTable* t = dmMain->TableOrderPaymentTypes;
            t->Edit();
            WriteCardOnRow(t, cardRow, now->Balance);
            t->Post();
        }
        KeptChargesChanged();
        ShowMessage(QStringLiteral("Kaart %1 is niet afgewaardeerd; de afwaardering van %2 is vervallen.")
                        .arg(card, CardMoneyText(charge.Amount)));
        return;
    case TChargeOutcome::Unknown: break;
    }
    QString why;
    if (!found)
        why = QStringLiteral("De kaart kon niet worden opgevraagd: %1")
                  .arg(result.Message.isEmpty() ? QStringLiteral("de kaart is niet gevonden.") : result.Message);
    else if (!charge.Before)
        why = QStringLiteral("Het saldo van de kaart vóór het afwaarderen is niet bekend.");
    else
        why = QStringLiteral("Het saldo van de kaart is %1; vóór het afwaarderen was het %2.")
                  .arg(CardMoneyText(now->Balance), CardMoneyText(charge.Before->Balance));
    // One still on its row is settled by the charge at the commit, which looks the card up first; one
    // listed above waits for "Gecontroleerd".
    ShowMessage(why
                + (carrierRowId > 0
                       ? QStringLiteral(" Controleer kaart %1 in Zelkora voordat u afrekent; er wordt niet dubbel "
                                        "afgewaardeerd.")
                       : QStringLiteral(" Controleer kaart %1 in Zelkora en kies daarna \"Gecontroleerd\"."))
                      .arg(card));
}

bool TfrmPaymentTypes::SettleKeptChargeOfCardAdded(const QString& code, int rowId, const TServerResult& result)
{
    if (!dmCards || !dmMain)
        return false;
    const QString card = TdmCards::MaskedCode(code);
    const auto dropNewRow = [this, rowId] {
        if (LocateRow(rowId)) {
            dmMain->TableOrderPaymentTypes->Delete();
            RefreshGrid();
        }
    };
    // A payment restored for a charge of this very card, waiting for its scan: the card added is that
    // scan. Nothing is charged and no second row is made.
    if (const int waiting = dmCards->PaymentAwaitingScanOf(code); waiting > 0) {
        if (fBarcodeDialog) {
            fBarcodeDialog->HideBusyMask();
            fBarcodeDialog->close();
        }
        dropNewRow();
        QString why;
        if (dmCards->TakeScannedCardCode(waiting, code, why)) {
            WriteLogKept(QStringLiteral("Kaart %1 opnieuw toegevoegd: gescand voor haar afgewaardeerde betaling.").arg(card));
            // The card as just looked up, for the card panel.
            if (LocateRow(waiting) && HasRow(dmCards->TableCardInfo)) {
                const TRecordView cardRow = dmCards->TableCardInfo->Current();
                MemTable* p = dmMain->TableOrderPaymentTypes;
                p->Edit();
                WriteCardOnRow(p, cardRow, cardRow.AsCurrency(QStringLiteral("currentBalance")));
                p->Post();
            }
            KeptChargesChanged();
            ShowMessage(QStringLiteral("Kaart %1 is gescand voor haar afgewaardeerde betaling; er wordt niet opnieuw "
                                       "afgewaardeerd.")
                            .arg(card));
        } else {
            KeptChargesChanged();
            ShowMessage(why);
        }
        return true;
    }
    // A row that still carries this very card with a charge whose outcome is not known: the look-up just
    // made settles it on that row, as "Kaart scannen" does.
    MemTable* t = dmMain->TableOrderPaymentTypes;
    const int orderId = dmMain->TableOrderId();
    for (int i = 0; t->Active() && i < t->RecordCount(); ++i) {
        const TRecordView r = t->Record(i);
        const int id = r.AsInteger(QStringLiteral("Id"));
        if (id == rowId || r.AsInteger(QStringLiteral("ExternalTypeId")) <= 0 || r.AsBoolean(QStringLiteral("ExtenalIsComplete"))
            || r.AsString(QStringLiteral("ExternalRef1")).trimmed() != code)
            continue;
        const QString row = TUnsettledCardCharge::PaymentRow(id);
        const std::optional<TUnsettledCardCharge> unknown = dmCards->UnsettledCharge(orderId, row, code);
        if (!unknown || unknown->Row != row)
            continue;
        dropNewRow();
        KeptChargeLookedUp(*unknown, code, result, id);
        KeptChargesChanged();
        return true;
    }
    // One kept for this very card whose row went: as "Kaart scannen".
    std::optional<TUnsettledCardCharge> kept;
    for (const TUnsettledCardCharge& c : KeptOfOpenOrder())
        if (c.IsPayment() && TdmCards::CodeMatchesCharge(c, code))
            kept = c;
    if (!kept)
        return false;
    const bool found = !result.HasError() && HasRow(dmCards->TableCardInfo);
    const std::optional<TCardSnapshot> now = found ? dmCards->ChargeSnapshot() : std::nullopt;
    if (WhatBecameOf(*kept, now) == TChargeOutcome::NotDone) {
        // Not charged: it goes, and the card is added as any card.
        WriteLogKept(QStringLiteral("Niet-bevestigde afwaardering (%1) was niet gelukt: vervallen.")
                         .arg(TdmCards::UnsettledChargeText(*kept)));
        dmCards->ForgetUnsettledCharge(kept->OrderId, kept->Id);
        RefreshKeptCharges();
        return false;
    }
    // Charged, or not to be told: the row just made for the card goes; what the look-up says decides,
    // as for "Kaart scannen".
    dropNewRow();
    KeptChargeLookedUp(*kept, code, result);
    KeptChargesChanged();
    return true;
}

void TfrmPaymentTypes::KeptChargesChanged()
{
    Validate();
    RefreshGrid();
    SetCardPanelVisibility();
    RefreshKeptCharges();
}

void TfrmPaymentTypes::WriteLogKept(const QString& text) const
{
    WriteLog(text, TLogType::Warning);
}
