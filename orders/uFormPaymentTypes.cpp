/*
 * Lets the cashier choose payment types for the open order and edit its payment rows, which live
 * in dmMain->TableOrderPaymentTypes. A type button appends a row for the amount still open. Wallet
 * and cinema types then ask for a card barcode, look the card up through dmCards, and store the
 * card's details on the row or remove the row. After each change Validate recomputes the totals
 * and decides whether OK and "OK + Betalen" may be pressed; RefreshGrid redraws the grid from the
 * table, and SetCardPanelVisibility shows the card of the current row. Wiping rows first goes
 * through the card-at-stake question, and the dialog closes itself when another order opens or the
 * sale is reset.
 */
#include "orders/uFormPaymentTypes.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "orders/uCardPaymentsAtStake.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "ui/OutsideCaption.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kCardNotUsable = QStringLiteral("Let op: deze kaart is niet (meer) bruikbaar.");
// Validate compares the label's text with this to know the message is its own, and hides it once
// no invalid card remains.
const QString kRemoveInvalidCard = QStringLiteral("Verwijder de ongeldige kaart.");

// Column indices of the payment grid, in the order of the header labels set in the constructor.
enum TPaymentColumn { colDelete, colName, colBarcode, colAmount };

// Turns an ARGB colour into a stylesheet colour; name() gives #rrggbb, so the alpha is dropped.
QString ColorStyle(TAlphaColor color)
{
    return QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name());
}
}

TfrmPaymentTypes::TfrmPaymentTypes(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("frmPaymentTypes"));
    setWindowTitle(QStringLiteral("Kies betaalwijze(n)"));
    resize(640, 683);   // a card's 16-digit code and its expiry whole in the grid and the card's panel

    // btnNo is hidden, and btnCommitOrder is added to the right of the bottom bar in its place.
    btnNo->hide();
    btnCommitOrder = new TTQButton(TQButtonBottomBar1);
    btnCommitOrder->setObjectName(QStringLiteral("btnCommitOrder"));
    btnCommitOrder->setText(QStringLiteral("OK + Betalen"));
    TStyles::SetStyleLookup(btnCommitOrder, QStringLiteral("OKspeedbuttonstyle"));
    TQLayout::SetAlign(btnCommitOrder, TAlignLayout::Right);
    TQLayout::SetMargins(btnCommitOrder, QMargins(5, 0, 0, 0));
    connect(btnCommitOrder, &QToolButton::clicked, this, [this] { btnCommitOrderClick(); });
    // Realigns the bar so the button just added takes its place.
    TQButtonBottomBar1->DoRealign();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);

    auto* toolbar = new QHBoxLayout();
    btnClear = new TTQButton(LayoutContent);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    static_cast<TTQButton*>(btnClear)->SetTQButtonType(TTQButtonType::btToolButtonLarge);
    btnClear->setText(QStringLiteral("\u2715"));
    btnClear->setToolTip(QStringLiteral("Alles wissen"));
    connect(btnClear, &QToolButton::clicked, this, [this] { btnClearClick(); });
    btnEditAmount = new TTQButton(LayoutContent);
    btnEditAmount->setObjectName(QStringLiteral("btnEditAmount"));
    static_cast<TTQButton*>(btnEditAmount)->SetTQButtonType(TTQButtonType::btToolButtonLarge);
    btnEditAmount->setText(QStringLiteral("\u270E"));
    btnEditAmount->setToolTip(QStringLiteral("Bedrag wijzigen"));
    connect(btnEditAmount, &QToolButton::clicked, this, [this] { btnEditAmountClick(); });
    _lblTotal = new QLabel(LayoutContent);
    _lblTotal->setObjectName(QStringLiteral("_lblTotal"));
    toolbar->addWidget(btnClear);
    toolbar->addWidget(btnEditAmount);
    toolbar->addStretch(1);
    toolbar->addWidget(_lblTotal);
    content->addLayout(toolbar);

    VertScrollBox1 = new QScrollArea(LayoutContent);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    VertScrollBox1->setWidgetResizable(true);
    auto* buttonsHost = new QWidget(VertScrollBox1);
    fButtonsLayout = new QVBoxLayout(buttonsHost);
    fButtonsLayout->setSpacing(10);
    // The stretch stays last: BuildPaymentTypeButtons inserts each button before it (at count() -
    // 1), so the buttons stay packed at the top.
    fButtonsLayout->addStretch(1);
    VertScrollBox1->setWidget(buttonsHost);
    content->addWidget(VertScrollBox1, 2);

    lblMessage = new QLabel(LayoutContent);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblMessage->setWordWrap(true);
    TStyles::SetStyleLookup(lblMessage, QStringLiteral("_labelSignalStyle"));
    content->addWidget(lblMessage);
    BuildKeptCharges(content);

    DataGridOrderPayments = new QTableWidget(0, 4, LayoutContent);
    DataGridOrderPayments->setObjectName(QStringLiteral("DataGridOrderPayments"));
    DataGridOrderPayments->setHorizontalHeaderLabels(
        {QStringLiteral("Wissen"), QStringLiteral("Betaalwijze"), QStringLiteral("Barcode"), QStringLiteral("Bedrag")});
    DataGridOrderPayments->horizontalHeaderItem(colAmount)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DataGridOrderPayments->setColumnWidth(colDelete, 120);
    DataGridOrderPayments->setColumnWidth(colName, 150);
    DataGridOrderPayments->setColumnWidth(colBarcode, 170);
    DataGridOrderPayments->setColumnWidth(colAmount, 104);
    // The payment type's name takes the grid's room beyond the other columns; a name longer than that
    // ends in "…" and shows whole as the cell's tooltip.
    DataGridOrderPayments->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
    DataGridOrderPayments->setItemDelegateForColumn(colName, new TTQGridDelegate(DataGridOrderPayments));
    DataGridOrderPayments->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGridOrderPayments->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGridOrderPayments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGridOrderPayments->setAlternatingRowColors(true);
    DataGridOrderPayments->setWordWrap(true);
    DataGridOrderPayments->verticalHeader()->hide();
    DataGridOrderPayments->verticalHeader()->setDefaultSectionSize(uCommon::Row_Height);
    DataGridOrderPayments->horizontalHeader()->setFixedHeight(uCommon::Row_Height);
    // Moving the grid's current row moves the table's record, which the card panel, the amount key
    // and the delete action work on.
    connect(DataGridOrderPayments, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { GridCurrentRowChanged(row); });
    // A click in the amount column opens the amount keypad for that row, as the pencil key does.
    connect(DataGridOrderPayments, &QTableWidget::cellClicked, this, [this](int, int column) {
        if (column == colAmount)
            btnEditAmountClick();
    });
    content->addWidget(DataGridOrderPayments, 2);

    LayoutCardTotals = new QWidget(LayoutContent);
    LayoutCardTotals->setObjectName(QStringLiteral("LayoutCardTotals"));
    auto* card = new QGridLayout(LayoutCardTotals);
    auto caption = [&](const QString& text, int row, int column) {
        card->addWidget(new QLabel(text, LayoutCardTotals), row, column);
    };
    auto value = [&](int row, int column) {
        auto* l = new TElidedLabel(LayoutCardTotals);   // the card's remarks and code come from outside
        card->addWidget(l, row, column);
        return l;
    };
    caption(QStringLiteral("Huidige balans:"), 0, 0);
    lblCardCurrentBalance = value(0, 1);
    caption(QStringLiteral("Herlaadbaar:"), 0, 2);
    lblCardIsReloadable = value(0, 3);
    caption(QStringLiteral("Is geactiveerd:"), 1, 0);
    lblCardIsActivated = value(1, 1);
    caption(QStringLiteral("Opmerkingen:"), 1, 2);
    lblExtraInfo = value(1, 3);
    caption(QStringLiteral("Expiratie datum:"), 2, 0);
    lblCardExpiration = value(2, 1);
    caption(QStringLiteral("Barcode:"), 2, 2);
    lblCardBarcode = value(2, 3);
    // Lets the masked code be selected with the mouse for copying.
    lblCardBarcode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card->setColumnMinimumWidth(0, 150);
    card->setColumnMinimumWidth(1, 100);
    card->setColumnMinimumWidth(2, 100);
    // The values share what is left, so an expiry with its time and a long card code show whole.
    card->setColumnStretch(1, 1);
    card->setColumnStretch(3, 1);
    content->addWidget(LayoutCardTotals);
    // Hidden until a card row is current; SetCardPanelVisibility decides whether it shows.
    LayoutCardTotals->hide();

    if (dmMain) {
        // Payments that dmMain adds by itself revalidate and redraw this dialog; the destructor
        // clears both hooks, so dmMain never calls into a destroyed dialog.
        dmMain->OnOrderPaymentAdded = [this] {
            Validate();
            RefreshGrid();
        };
        dmMain->OnOrderPaymentAddedError = [this](const QString& text) { ShowMessage(text); };
    }

    // The rows shown are those of the sale the dialog was opened for. Once the desk opens an order (also
    // the same one again, as after it was found paid) or resets the sale, they are no longer what the
    // till holds: "OK + Betalen" would commit what the back end has already settled. The dialog goes.
    const auto saleGone = [this] {
        // Closes only while the dialog is shown; a hidden dialog has no stale rows on screen.
        if (!isHidden())
            Close();
    };
    fOrderOpenedSubscription = TMsg::Subscribe<TOrderIdMessage>([saleGone](const TOrderIdMessage&) { saleGone(); });
    fSaleResetSubscription = TMsg::Subscribe<TTilloraIsReset>([saleGone](const TTilloraIsReset&) { saleGone(); });
}

TfrmPaymentTypes::~TfrmPaymentTypes()
{
    // Removing the subscriptions and the dmMain hooks keeps messages and payment callbacks from
    // reaching a destroyed dialog.
    TMsg::UnSubscribe<TOrderIdMessage>(fOrderOpenedSubscription);
    TMsg::UnSubscribe<TTilloraIsReset>(fSaleResetSubscription);
    if (dmMain) {
        dmMain->OnOrderPaymentAdded = nullptr;
        dmMain->OnOrderPaymentAddedError = nullptr;
    }
    fButtons.clear();
}

// Stores the type to add on opening; LoadData appends a payment of it when an order is open and
// the id is above 0.
void TfrmPaymentTypes::CustomShow(int PaymentTypeId, const QString& Name)
{
    fInitialPaymentTypeId = PaymentTypeId;
    fInitialPaymentTypeName = Name;
    show();
}

// An empty text only hides the label, so callers can pass a message that may be empty straight
// through.
void TfrmPaymentTypes::ShowMessage(const QString& text)
{
    lblMessage->hide();
    if (!text.isEmpty()) {
        lblMessage->setText(text);
        lblMessage->show();
    }
}

bool TfrmPaymentTypes::HasPaymentRows() const
{
    return dmMain && HasRow(dmMain->TableOrderPaymentTypes);
}

bool TfrmPaymentTypes::HasOrder() const
{
    // An order counts as open when it has an id above 0, or when it has order lines even without
    // an id.
    return dmMain && (dmMain->TableOrderId() > 0 || HasRow(dmMain->TableOrderDetails));
}

// Order matters: buttons first, then Validate sets the OK keys, the grid and kept charges are
// drawn, the initial payment is added, and only then does the base's LoadData run, whose enabling
// of OK is overridden afterwards.
void TfrmPaymentTypes::LoadData()
{
    BuildPaymentTypeButtons();
    Validate();
    SetCardPanelVisibility();
    lblMessage->hide();
    // A card payment of nothing, come in by another road, says why the OK keys are off.
    if (!fWithoutAmountShown.isEmpty())
        ShowMessage(fWithoutAmountShown);
    RefreshGrid();
    RefreshKeptCharges();
    // Opened on an empty desk (for the charges of orders committed without them): nothing to pay, only
    // those to close.
    if (!HasOrder())
        ShowMessage(QStringLiteral("Er staat geen bestelling open: hier sluit u alleen kaartafwaarderingen van afgeronde "
                                   "bestellingen af."));
    else if (fInitialPaymentTypeId > 0)
        AddPayment(fInitialPaymentTypeId, fInitialPaymentTypeName);
    // The base enables OK; what the last validation decided holds.
    const bool commit = btnCommitOrder->isEnabled();
    TDialogBase::LoadData();
    // Without an order OK only closes the dialog.
    const bool ok = commit || !HasOrder();
    btnYes->setEnabled(ok);
    // Example: with no order, Validate leaves commit false because it requires HasOrder, ok
    // becomes true, and OK only closes the dialog.
    btnCommitOrder->setEnabled(commit);
    // OK takes the keys when it may be pressed. Else the dialog itself does, so that Enter answers
    // nothing until a way to pay is chosen: a disabled OK would hand them on to the close key.
    if (ok)
        btnYes->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Rebuilds the type buttons from TablePaymentTypes on each load; deleteLater keeps the old buttons
// alive until control returns to the event loop.
void TfrmPaymentTypes::BuildPaymentTypeButtons()
{
    for (QToolButton* b : fButtons)
        b->deleteLater();
    fButtons.clear();
    if (!dmMain || !dmMain->TablePaymentTypes->Active())
        return;
    MemTable* types = dmMain->TablePaymentTypes;
    const bool hasWaitingList = MemberFlag(QStringLiteral("HasWaitingList"));
    for (int i = 0; i < types->RecordCount(); ++i) {
        const auto row = types->Record(i);
        const int id = row.AsInteger(QStringLiteral("id"));
        // Future-type payments are left out, except the waiting-list type when the member has a
        // waiting list.
        if (TdmMain::PaymentIsInFutureType(id) && !(id == uCommon::WAITINGLIST_ID && hasWaitingList))
            continue;
        auto* button = new QToolButton(VertScrollBox1->widget());
        button->setObjectName(QStringLiteral("btnPaymentType%1").arg(id));
        OutsideCaption::Set(button, row.AsString(QStringLiteral("name")));
        // The type id rides on the Tag property; PaymentTypeButtonClick reads it back.
        button->setProperty("Tag", id);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(44);
        connect(button, &QToolButton::clicked, this, [this, button] { PaymentTypeButtonClick(button); });
        // Without an open order no payment can be added, so the buttons are shown disabled.
        button->setEnabled(HasOrder());
        fButtonsLayout->insertWidget(fButtonsLayout->count() - 1, button);
        fButtons.append(button);
    }
}

// Posts an edit still open on the payment table so totals and commits see it. Adding a payment,
// editing an amount and both OK keys call this first.
void TfrmPaymentTypes::SavePendingEdit()
{
    MemTable* t = dmMain->TableOrderPaymentTypes;
    if (t->Active() && (t->State() == TDataSetState::dsEdit || t->State() == TDataSetState::dsInsert))
        t->Post();
}

void TfrmPaymentTypes::PaymentTypeButtonClick(QToolButton* button)
{
    SavePendingEdit();
    Validate();
    AddPayment(button->property("Tag").toInt(), OutsideCaption::Shown(button->text()));
}

// The new row takes the amount still open: with selected lines of 30,00 and payments of 20,00 it
// gets 10,00. When more is paid than owed, the row gets a negative amount.
void TfrmPaymentTypes::AddPayment(int paymentTypeId, const QString& name)
{
    const Currency open = dmMain->CurrentSumSelectedOrderDetails - dmMain->CurrentSumOrderPaymenTypes;
    MemTable* t = dmMain->TableOrderPaymentTypes;
    TGiftCardKind kind = TGiftCardKind::None;
    // Bound views stay quiet while the row is built; EnableControls follows the post.
    t->DisableControls();
    if (!t->Active())
        t->Open();
    t->Append();
    t->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(paymentTypeId);
    t->FieldByName(QStringLiteral("Amount")).SetAsCurrency(open);
    const int cinemaType = MemberInt(QStringLiteral("CardCinemaPaymentTypeId"));
    if (dmMain->PaymenTypeIsOfWalletType(paymentTypeId)) {
        // ExternalTypeId 2 marks a wallet row and 10 a cinema row. CardAnswer writes the same
        // values, and the card panel shows for both.
        t->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(2);
        kind = TGiftCardKind::ZelkopayAsWallet;
    } else if (cinemaType > 0 && cinemaType == paymentTypeId) {
        t->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(10);
        kind = TGiftCardKind::BioscoopBon;
    }
    t->Post();
    // The Id is read after Post; it finds the row in the barcode dialog's callbacks, which may run
    // while another row is current.
    const int rowId = t->Current().AsInteger(QStringLiteral("Id"));
    t->EnableControls();
    dmMain->SetHotPaymentTypeId(paymentTypeId);
    lblMessage->hide();
    RefreshGrid();
    SetCardPanelVisibility();
    // Only card kinds ask for a barcode; for any other type the payment is complete here.
    if (kind != TGiftCardKind::None)
        AskCard(kind, name, rowId);
}

bool TfrmPaymentTypes::LocateRow(int rowId)
{
    MemTable* t = dmMain->TableOrderPaymentTypes;
    return t->Active() && t->Locate(QStringLiteral("Id"), rowId);
}

// Opens the barcode dialog for the card row rowId. The scanned code is looked up asynchronously,
// and CardAnswer handles the answer and closes the dialog.
void TfrmPaymentTypes::AskCard(TGiftCardKind kind, const QString& paymentName, int rowId)
{
    auto* dialog = TFormBase::ChildForm<TformGetBarcode>(this);
    fBarcodeDialog = dialog;
    dialog->GiftCardKind = kind;
    dialog->SetTitle(paymentName);
    lblMessage->hide();
    LayoutCardTotals->hide();
    // Closing the dialog takes away the payment made for this card when no card was stored on it;
    // the row is found by its Id, whatever row is current by then.
    QPointer<TfrmPaymentTypes> self(this);
    dialog->OnBeforeClose = [self, rowId] {
        if (!self || !dmMain || !self->LocateRow(rowId))
            return;
        // Trace: on a good scan CardAnswer writes ExternalRef1 and then closes the dialog, so the
        // row survives; on a refusal the dialog closes with no code on the row, and the row is
        // removed here.
        if (dmMain->TableOrderPaymentTypes->Current().AsString(QStringLiteral("ExternalRef1")).isEmpty()) {
            dmMain->TableOrderPaymentTypes->Delete();
            self->Validate();
            self->RefreshGrid();
            self->SetCardPanelVisibility();
        }
    };
    // The code is trimmed before it is looked up and stored, so the duplicate check and kept
    // charges compare the same text.
    dialog->OnGetBarcode = [this, kind, rowId](const QString& code) {
        const QString barcode = code.trimmed();
        if (fBarcodeDialog)
            fBarcodeDialog->ShowBusyMask(true, QStringLiteral("Contact maken met externe server."));
        // With no card module an error answer is made up here, so CardAnswer's error path shows it
        // and closes the dialog, which removes the row.
        if (!dmCards) {
            TServerResult missing;
            missing.Message = QStringLiteral("De kaartgegevens zijn niet beschikbaar.");
            missing.SetNotificationType(TNotificationType::Error);
            CardAnswer(kind, barcode, rowId, missing);
            return;
        }
        QPointer<TfrmPaymentTypes> self(this);
        dmCards->GetGiftCardInfo(kind, barcode, true, [self, kind, barcode, rowId](const TServerResult& result) {
            if (self)
                self->CardAnswer(kind, barcode, rowId, result);
        });
    };
    dialog->show();
}

// Refuses on any error, on any message or when no card info is found. A wallet card must belong to
// a known card type with no amount per unit. A kept unconfirmed charge of the same card is settled
// instead of adding a row, a second wallet row with the same code is refused, and so is an amount
// the refusal rule rejects. Only after all that are the card's details written to the row.
void TfrmPaymentTypes::CardAnswer(TGiftCardKind kind, const QString& barcode, int rowId, const TServerResult& result)
{
    SetCardPanelVisibility();
    auto closeBarcodeDialog = [this] {
        if (fBarcodeDialog) {
            fBarcodeDialog->HideBusyMask();
            fBarcodeDialog->close();
        }
    };
    MemTable* t = dmMain->TableOrderPaymentTypes;
    // A non-empty message counts as failure even without the error flag.
    if (result.HasError() || !result.Message.isEmpty() || !HasRow(dmCards ? dmCards->TableCardInfo : nullptr)) {
        const QString text = result.Message.isEmpty() ? QStringLiteral("De kaart is niet gevonden.") : result.Message;
        if (fBarcodeDialog) {
            fBarcodeDialog->lblMessage->setText(text);
            fBarcodeDialog->lblMessage->show();
        }
        // The barcode dialog closes at once, so the message stays visible here too.
        ShowMessage(text);
        closeBarcodeDialog();
        return;
    }
    // The row may have been wiped or cleared while the lookup ran; then nothing is written.
    if (!LocateRow(rowId)) {
        closeBarcodeDialog();
        return;
    }
    const auto cardRow = dmCards->TableCardInfo->Current();
    int externalType = 0;
    if (kind == TGiftCardKind::ZelkopayAsWallet) {
        externalType = 2;
        MemTable* types = dmCards->TableAvailableCardTypes;
        const int typeId = cardRow.AsInteger(QStringLiteral("typeId"));
        // Stays -1 when the card's typeId is not among the available card types or that table is
        // closed; when the id appears more than once, the last match wins.
        int amountPerUnit = -1;
        if (types->Active()) {
            for (int i = 0; i < types->RecordCount(); ++i)
                if (types->Record(i).AsInteger(QStringLiteral("Id")) == typeId)
                    amountPerUnit = types->Record(i).AsInteger(QStringLiteral("amountPerUnit"));
        }
        if (amountPerUnit < 0) {
            // The payment name is read from the row before the row is deleted.
            ShowMessage(QStringLiteral("De kaart voor: '") + t->Current().AsString(QStringLiteral("PaymentName"))
                        + QStringLiteral("' is niet gevonden"));
            t->Delete();
            Validate();
            RefreshGrid();
            closeBarcodeDialog();
            return;
        }
        // Any amount per unit of 1 or more is refused with the punch-card message; only 0 passes.
        if (amountPerUnit >= 1) {
            ShowMessage(QStringLiteral(
                "Probeert u een strippenkaart te scannen? U dient een cadeaukaart of wallet hier te scannen."));
            t->Delete();
            Validate();
            RefreshGrid();
            closeBarcodeDialog();
            return;
        }
    } else if (kind == TGiftCardKind::BioscoopBon) {
        externalType = 10;
    }
    // A charge of this very card that waits (its payment restored, its outcome not known) is settled
    // by this card: no second row.
    if (SettleKeptChargeOfCardAdded(barcode, rowId, result))
        return;
    // Wallet rows only: another row (a different Id) with ExternalTypeId 2 and the same trimmed
    // code refuses this scan. The new row has no code yet, so OnBeforeClose removes it when the
    // dialog closes.
    if (kind == TGiftCardKind::ZelkopayAsWallet && LocateRow(rowId)) {
        for (int i = 0; i < t->RecordCount(); ++i) {
            const auto other = t->Record(i);
            if (other.AsInteger(QStringLiteral("Id")) != rowId && other.AsInteger(QStringLiteral("ExternalTypeId")) == 2
                && other.AsString(QStringLiteral("ExternalRef1")).trimmed() == barcode) {
                ShowMessage(QStringLiteral("Een kaart met dezelfde barcode kan maar 1 keer worden toegevoegd."));
                closeBarcodeDialog();
                return;
            }
        }
    }
    // Finds the record anew before it is read and edited below.
    if (!LocateRow(rowId)) {
        closeBarcodeDialog();
        return;
    }
    // What the row would hold: the open amount, cut to the card's balance. Nothing is no payment.
    if (const QString refused = CardPaymentWithoutAmountRefusal(barcode, t->Current().AsCurrency(QStringLiteral("Amount")),
                                                                cardRow.AsCurrency(QStringLiteral("currentBalance")));
        !refused.isEmpty()) {
        t->Delete();
        Validate();
        RefreshGrid();
        SetCardPanelVisibility();
        closeBarcodeDialog();
        ShowMessage(refused);
        return;
    }
    t->Edit();
    t->FieldByName(QStringLiteral("ExternalTypeId")).SetAsInteger(externalType);
    t->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(barcode);
    t->FieldByName(QStringLiteral("CardCurrentBalance"))
        .SetAsCurrency(cardRow.AsCurrency(QStringLiteral("currentBalance")));
    // Activated is the inverse of needsActivation, and ExternalIsOK takes cardIsUsable; Validate
    // and the grid use that flag to mark a card that may not be used.
    t->FieldByName(QStringLiteral("CardIsActivated")).SetAsBoolean(!cardRow.AsBoolean(QStringLiteral("needsActivation")));
    t->FieldByName(QStringLiteral("ExternalIsOK")).SetAsBoolean(cardRow.AsBoolean(QStringLiteral("cardIsUsable")));
    t->FieldByName(QStringLiteral("CardExpiration")).SetValue(cardRow.Value(QStringLiteral("validUntil")));
    t->FieldByName(QStringLiteral("CardIsReloadable")).SetAsBoolean(cardRow.AsBoolean(QStringLiteral("isRechargable")));
    t->FieldByName(QStringLiteral("CardText")).SetAsString(cardRow.AsString(QStringLiteral("message")));
    t->Post();
    RefreshGrid();
    SetCardPanelVisibility();
    const QDateTime validUntil = cardRow.Value(QStringLiteral("validUntil")).toDateTime();
    // A validUntil that cannot be read counts as not expired. An expired or not yet activated card
    // still keeps its row, and the warning comes after the barcode dialog closes.
    const bool expired = validUntil.isValid() && validUntil < QDateTime::currentDateTime();
    closeBarcodeDialog();
    if (expired || cardRow.AsBoolean(QStringLiteral("needsActivation")))
        ShowSimpleMessage(kCardNotUsable);
}

// OK needs a zero difference (or the CanWithdrawExtraCash role), no unusable card and no card
// payment without an amount; "OK + Betalen" also needs no kept charges and an open order.
void TfrmPaymentTypes::Validate()
{
    if (!dmMain)
        return;
    dmMain->OrderCalcTotals();
    const Currency difference = dmMain->CurrentSumSelectedOrderDetails - dmMain->CurrentSumOrderPaymenTypes;
    bool ok = false;
    // A card that may not be used blocks both OK buttons, whatever the difference.
    bool invalidCard = false;
    MemTable* t = dmMain->TableOrderPaymentTypes;
    if (t->Active())
        for (int i = 0; i < t->RecordCount(); ++i) {
            const auto row = t->Record(i);
            // Only a card row that has a code and was found not usable counts; a card row still
            // waiting for its code does not block.
            if (row.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && !row.AsString(QStringLiteral("ExternalRef1")).isEmpty()
                && !row.AsBoolean(QStringLiteral("ExternalIsOK")))
                invalidCard = true;
        }
    if (difference != Currency()) {
        ok = IsInRole(TRolls::CanWithdrawExtraCash);
        // Money still owed is named so, with the amount that is still to come in; only money that goes
        // out to the customer is "Uitbetalen". Neither carries a minus sign.
        _lblTotal->setText(difference > Currency()
                               ? QStringLiteral("Nog te verrekenen: ") + difference.ToDutch(true)
                               : QStringLiteral("Uitbetalen / verrekenen: ") + (Currency() - difference).ToDutch(true));
        // Example: lines of 30,00 with payments of 35,00 give a difference of -5,00, so the label
        // reads "Uitbetalen / verrekenen: " with 5,00 in the error colour.
        _lblTotal->setStyleSheet(ColorStyle(Helpers::GetFontColorError()));
    } else {
        ok = true;
        _lblTotal->setText(QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true));
        _lblTotal->setStyleSheet(ColorStyle(Helpers::GetFontColorGood()));
    }
    const QString withoutAmount = CardPaymentsWithoutAmountText();
    if (invalidCard) {
        ok = false;
        ShowMessage(kRemoveInvalidCard);
    } else if (!withoutAmount.isEmpty()) {
        ok = false;
        ShowMessage(withoutAmount);
    } else if (lblMessage->text() == kRemoveInvalidCard || lblMessage->text() == fWithoutAmountShown) {
        lblMessage->hide();
    }
    // Remembered so the next call, and LoadData, know which text came from here.
    fWithoutAmountShown = withoutAmount;
    btnYes->setEnabled(ok);
    // An order with a card charge kept unsettled is not committed until it is settled; without an order
    // there is nothing to commit.
    btnCommitOrder->setEnabled(ok && !HasKeptCharges() && HasOrder());
    const bool rows = HasPaymentRows();
    btnClear->setEnabled(rows);
    btnEditAmount->setEnabled(rows);
}

namespace {
std::optional<TUnsettledCardCharge> UnsettledChargeOfRow(const TRecordView& row);
} // namespace

void TfrmPaymentTypes::SetCardPanelVisibility()
{
    bool visible = false;
    if (HasPaymentRows()) {
        // The panel follows the current row: it shows only for wallet (2) and cinema (10) rows.
        const int external = dmMain->TableOrderPaymentTypes->Current().AsInteger(QStringLiteral("ExternalTypeId"));
        visible = external == 2 || external == 10;
    }
    // Fades in only when the panel goes from hidden to shown, not on each move between card rows.
    if (visible && !LayoutCardTotals->isVisibleTo(this)) {
        auto* effect = new QGraphicsOpacityEffect(LayoutCardTotals);
        LayoutCardTotals->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", LayoutCardTotals);
        fade->setDuration(200);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    LayoutCardTotals->setVisible(visible);
    if (visible) {
        const auto row = dmMain->TableOrderPaymentTypes->Current();
        // Whether the charge went through is not known, so neither is the balance: the one read before the
        // charge is not shown as if it held.
        lblCardCurrentBalance->setText(UnsettledChargeOfRow(row)
                                           ? QStringLiteral("niet bekend (afwaardering niet bevestigd)")
                                           : row.AsCurrency(QStringLiteral("CardCurrentBalance")).ToDutch(true));
        lblCardIsReloadable->setText(row.AsBoolean(QStringLiteral("CardIsReloadable")) ? QStringLiteral("Ja")
                                                                                      : QStringLiteral("Nee"));
        lblCardIsActivated->setText(row.AsBoolean(QStringLiteral("CardIsActivated")) ? QStringLiteral("Ja")
                                                                                    : QStringLiteral("Nee"));
        lblExtraInfo->setText(row.AsString(QStringLiteral("ExtraInfo")));
        const QDateTime expiry = row.Value(QStringLiteral("CardExpiration")).toDateTime();
        // Dutch day name, date and time; an expiry that is not valid leaves the field blank.
        lblCardExpiration->setText(expiry.isValid() ? QLocale(QLocale::Dutch).toString(expiry, QStringLiteral("ddd dd-MM-yyyy HH:mm"))
                                                    : QString());
        // The code is shown masked, as it is in the grid.
        lblCardBarcode->setText(TdmCards::MaskedCode(row.AsString(QStringLiteral("ExternalRef1"))));
    }
}

// Rebuilds every row from the table, with a new Wissen button for each row. fRefreshing keeps the
// current-cell changes this causes from moving the table's record, and the grid is then put on the
// table's RecNo (at least 0).
void TfrmPaymentTypes::RefreshGrid()
{
    if (!dmMain)
        return;
    MemTable* t = dmMain->TableOrderPaymentTypes;
    fRefreshing = true;
    const int rows = t->Active() ? t->RecordCount() : 0;
    DataGridOrderPayments->setRowCount(rows);
    const QColor error = QColor::fromRgba(Helpers::GetFontColorError());
    for (int i = 0; i < rows; ++i) {
        const auto row = t->Record(i);
        auto* del = new QToolButton(DataGridOrderPayments);
        del->setObjectName(QStringLiteral("btnDeletePaymenttypeRow"));
        del->setText(QStringLiteral("Wissen"));
        // The button carries the row's index; btnDeletePaymenttypeRowClick turns it into the row's
        // Id before asking.
        connect(del, &QToolButton::clicked, this, [this, i] { btnDeletePaymenttypeRowClick(i); });
        DataGridOrderPayments->setCellWidget(i, colDelete, del);
        // A card-type row (ExternalTypeId 1 or more) not marked ExternalIsOK is drawn in the error
        // colour.
        const bool invalid = row.AsInteger(QStringLiteral("ExternalTypeId")) >= 1 && !row.AsBoolean(QStringLiteral("ExternalIsOK"));
        auto cell = [&](int column, const QString& text, Qt::Alignment alignment) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(alignment | Qt::AlignVCenter);
            if (invalid)
                item->setForeground(error);
            DataGridOrderPayments->setItem(i, column, item);
        };
        cell(colName, row.AsString(QStringLiteral("PaymentName")), Qt::AlignLeft);
        cell(colBarcode, TdmCards::MaskedCode(row.AsString(QStringLiteral("ExternalRef1"))), Qt::AlignLeft);
        cell(colAmount, row.AsCurrency(QStringLiteral("Amount")).ToDutch(true), Qt::AlignRight);
    }
    if (rows > 0)
        DataGridOrderPayments->setCurrentCell(std::max(0, t->RecNo()), colName);
    fRefreshing = false;
}

void TfrmPaymentTypes::GridCurrentRowChanged(int row)
{
    // Ignored during RefreshGrid and for the -1 row that an emptied grid reports.
    if (fRefreshing || !HasPaymentRows() || row < 0)
        return;
    dmMain->TableOrderPaymentTypes->SetRecNo(row);
    SetCardPanelVisibility();
}

namespace {

// The charge of this payment row kept with its outcome not known.
std::optional<TUnsettledCardCharge> UnsettledChargeOfRow(const TRecordView& row)
{
    // A row without a trimmed code, or not of a card type, never has one; otherwise dmCards is
    // asked by order id, row Id and code.
    const QString card = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
    if (!dmCards || !dmMain || card.isEmpty() || row.AsInteger(QStringLiteral("ExternalTypeId")) <= 0)
        return std::nullopt;
    return dmCards->UnsettledCharge(dmMain->TableOrderId(),
                                    TUnsettledCardCharge::PaymentRow(row.AsInteger(QStringLiteral("Id"))), card);
}

} // namespace

// The amount is fixed when the row was charged (ExtenalIsComplete) or its charge is unconfirmed;
// the keypad is refused in both cases.
bool TfrmPaymentTypes::PaymentAmountIsFixed(const TRecordView& row)
{
    return row.AsBoolean(QStringLiteral("ExtenalIsComplete")) || UnsettledChargeOfRow(row).has_value();
}

void TfrmPaymentTypes::ShowFixedAmountRefusal(const TRecordView& row)
{
    const QString card = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
    // The unconfirmed-charge text wins unless the row is marked complete; otherwise the text
    // depends on whether the row has a card code.
    if (const std::optional<TUnsettledCardCharge> unsettled = UnsettledChargeOfRow(row);
        unsettled && !row.AsBoolean(QStringLiteral("ExtenalIsComplete"))) {
        lblMessage->setText(QStringLiteral("Het afwaarderen van %1 van kaart %2 is niet bevestigd: dat bedrag ligt vast. Bij "
                                           "afrekenen wordt eerst het saldo van de kaart opgevraagd; er wordt niet dubbel "
                                           "afgewaardeerd.")
                                .arg(CardMoneyText(unsettled->Amount), TdmCards::MaskedCode(card)));
        lblMessage->show();
        return;
    }
    lblMessage->setText(
        card.isEmpty()
            ? QStringLiteral("Deze betaling is al voldaan: het bedrag van %1 ligt vast.")
                  .arg(row.AsCurrency(QStringLiteral("Amount")).ToDutch(true))
            : QStringLiteral("Van kaart %1 is %2 afgewaardeerd: dat bedrag ligt vast. Klopt de betaling niet, wis haar dan "
                             "en boek het bedrag in Zelkora terug.")
                  .arg(TdmCards::MaskedCode(card), row.AsCurrency(QStringLiteral("Amount")).ToDutch(true)));
    lblMessage->show();
}

void TfrmPaymentTypes::btnEditAmountClick()
{
    if (!HasPaymentRows())
        return;
    SavePendingEdit();
    const auto row = dmMain->TableOrderPaymentTypes->Current();
    const int rowId = row.AsInteger(QStringLiteral("Id"));
    const QString name = row.AsString(QStringLiteral("PaymentName"));
    // Checked before the keypad opens and again on its commit, since a charge can become confirmed
    // while the keypad is open.
    if (PaymentAmountIsFixed(row)) {
        ShowFixedAmountRefusal(row);
        return;
    }
    auto* keypad = TFormBase::ChildForm<TfrmEditNumber>(this);
    fEditNumberDialog = keypad;
    keypad->InitCurrencyInput(name, row.AsCurrency(QStringLiteral("Amount")));
    keypad->setWindowTitle(QStringLiteral("Verander het bedrag van betaalwijze: ") + name);
    // The row is found again by Id; when it is gone meanwhile, the amount is ignored.
    keypad->OnCommitAmount = [this, rowId](Currency amount) {
        if (!dmMain || !LocateRow(rowId))
            return;
        MemTable* t = dmMain->TableOrderPaymentTypes;
        // Charged while the keypad was open: what moved is what counts.
        if (PaymentAmountIsFixed(t->Current())) {
            ShowFixedAmountRefusal(t->Current());
            return;
        }
        // A card payment moves money or is no payment: it keeps its amount.
        const TRecordView row = t->Current();
        const QString card = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
        // Example: a card row of 10,00 set to 0,00 is refused and keeps 10,00; a row without a
        // card may take any amount, zero or negative too.
        if (row.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && !card.isEmpty() && amount <= Currency()) {
            ShowMessage(QStringLiteral("Een betaling met kaart %1 moet meer dan %2 zijn; wis de betaling als de kaart niet "
                                       "wordt gebruikt.")
                            .arg(TdmCards::MaskedCode(card), CardMoneyText(Currency())));
            return;
        }
        t->Edit();
        t->FieldByName(QStringLiteral("Amount")).SetAsCurrency(amount);
        t->Post();
        RefreshGrid();
    };
    keypad->show();
}

// The table moves to the clicked index, and its Id is what the drop works on, so the row deleted
// after the question is the one asked about even if the grid changed meanwhile.
void TfrmPaymentTypes::btnDeletePaymenttypeRowClick(int row)
{
    if (!HasPaymentRows())
        return;
    MemTable* t = dmMain->TableOrderPaymentTypes;
    // An index outside the table leaves the current record as it is.
    if (row >= 0 && row < t->RecordCount())
        t->SetRecNo(row);
    const int rowId = t->Current().AsInteger(QStringLiteral("Id"));
    // A card charged for this row, or whose charge was not confirmed, is not wiped without a word. An
    // unconfirmed charge stays kept by order and card, so scanning the card again settles it first.
    QPointer<TfrmPaymentTypes> self(this);
    DropCardPaymentsAfterAsking(this, TCardPaymentDrop::Row, rowId, [self, rowId] {
        if (!self || !dmMain || !self->LocateRow(rowId))
            return;
        dmMain->TableOrderPaymentTypes->Delete();
        self->Validate();
        self->RefreshGrid();
        self->SetCardPanelVisibility();
        // A charge not confirmed whose row went now waits in the list above the payments.
        self->RefreshKeptCharges();
        self->ShowPaymentsInTheOrder();
    });
}

// After the question, the payment table is closed and opened again, and the messages, totals,
// grid, card panel and kept charges are redrawn.
void TfrmPaymentTypes::btnClearClick()
{
    QPointer<TfrmPaymentTypes> self(this);
    DropCardPaymentsAfterAsking(this, TCardPaymentDrop::AllPayments, 0, [self] {
        if (!self || !dmMain)
            return;
        self->lblMessage->hide();
        MemTable* t = dmMain->TableOrderPaymentTypes;
        t->Close();
        t->Open();
        self->Validate();
        self->RefreshGrid();
        self->SetCardPanelVisibility();
        self->RefreshKeptCharges();
        self->ShowPaymentsInTheOrder();
    });
}

void TfrmPaymentTypes::ShowPaymentsInTheOrder()
{
    // The order's payment block behind the dialog shows the rows as they are now, also when the dialog
    // is then closed without OK.
    TMsg::Send(TBindCardMessage{});
}

// Posts a pending edit and announces the payments so the order's payment block shows them, then
// closes without committing.
void TfrmPaymentTypes::DoOk()
{
    SavePendingEdit();
    TMsg::Send(TBindCardMessage{});
    TDialogBase::DoOk();
}

// Like OK, but asks for the current order to be committed; Validate enables this key only without
// kept charges and with an open order.
void TfrmPaymentTypes::btnCommitOrderClick()
{
    SavePendingEdit();
    TMsg::Send(TCommitCurrentOrderMessage{});
    TDialogBase::DoOk();
}
