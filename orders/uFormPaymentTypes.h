#pragma once
// TfrmPaymentTypes "Kies betaalwijze(n)": pays the selected lines of the order with one or more payment
// types. It keeps no payments of its own: they are the rows of TdmMain.TableOrderPaymentTypes, which the
// commit sends as the order's payments. Wallet and cinema-voucher payments are tied to a scanned card
// looked up on the server.
#include "core/ServerResult.h"
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"
#include "visitors/CardAnswers.h"

#include <QList>
#include <QPointer>

class QFrame;
class QLabel;
class QScrollArea;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
#include "visitors/uFormScanBarcode.h"
#include "ui/uFormEditNumber.h"

class TRecordView;

class TfrmPaymentTypes : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmPaymentTypes(QWidget* parent = nullptr);
    ~TfrmPaymentTypes() override;

    // Stores the payment type to add when the dialog loads and shows the dialog (not modal).
    void CustomShow(int PaymentTypeId, const QString& Name);

    void LoadData() override;
    void DoOk() override;

    // Handlers.
    void PaymentTypeButtonClick(QToolButton* button);
    void btnCommitOrderClick();
    void btnClearClick();
    void btnEditAmountClick();
    void btnDeletePaymenttypeRowClick(int row);
    void GridCurrentRowChanged(int row);

    // Re-checks the totals and what may be pressed; run after every saved payment row.
    void Validate();
    void SetCardPanelVisibility();

    QToolButton* btnCommitOrder;
    QToolButton* btnClear;
    QToolButton* btnEditAmount;
    QLabel* _lblTotal;
    QScrollArea* VertScrollBox1;
    QLabel* lblMessage;
    QTableWidget* DataGridOrderPayments;
    QWidget* LayoutCardTotals;
    QLabel* lblCardCurrentBalance;
    QLabel* lblCardIsReloadable;
    QLabel* lblCardIsActivated;
    QLabel* lblExtraInfo;
    QLabel* lblCardExpiration;
    QLabel* lblCardBarcode;
    // The card charges kept unsettled for the open order (uFormPaymentTypesKept.cpp).
    QFrame* LayoutKeptCharges = nullptr;

    const QList<QToolButton*>& Buttons() const { return fButtons; }
    // The dialogs this one opened last (tests drive them).
    TformGetBarcode* BarcodeDialog() const { return fBarcodeDialog.data(); }
    TfrmEditNumber* EditNumberDialog() const { return fEditNumberDialog.data(); }

private:
    void BuildPaymentTypeButtons();
    void AddPayment(int paymentTypeId, const QString& name);
    void AskCard(TGiftCardKind kind, const QString& paymentName, int rowId);
    void CardAnswer(TGiftCardKind kind, const QString& barcode, int rowId, const TServerResult& result);
    void SavePendingEdit();
    void ShowMessage(const QString& text);
    void RefreshGrid();
    void ShowPaymentsInTheOrder();
    bool LocateRow(int rowId);
    bool HasPaymentRows() const;
    // An order (or lines) on the desk: without one the dialog only closes kept charges of orders
    // committed without them.
    bool HasOrder() const;
    void BuildKeptCharges(QVBoxLayout* content);
    bool HasKeptCharges() const;
    void RefreshKeptCharges();
    void ScanKeptCharge(const TUnsettledCardCharge& charge);
    void ConfirmKeptCharge(const TUnsettledCardCharge& charge);
    // A charged row's amount is what moved, and so is that of a row whose charge went out without an
    // answer that settles it (what may have moved): the pencil and the keypad leave it as it is.
    static bool PaymentAmountIsFixed(const TRecordView& row);
    void ShowFixedAmountRefusal(const TRecordView& row);
    // What the look-up of a kept charge's card says of it; settled onto `carrierRowId` when a row still
    // carries the card, else onto a payment of its own.
    void KeptChargeLookedUp(const TUnsettledCardCharge& charge, const QString& code, const TServerResult& result,
                            int carrierRowId = 0);
    // A card added again (a payment type's key) while a charge of this very card for this order waits:
    // beside a restored payment waiting for its scan it is that scan; beside a row whose charge is not
    // known, or after its row went, the look-up just made settles it as "Kaart scannen" does. True when it
    // took the road over (the new row goes); false when the card is added as any card.
    bool SettleKeptChargeOfCardAdded(const QString& code, int rowId, const TServerResult& result);
    void KeptChargesChanged();
    void WriteLogKept(const QString& text) const;

    QList<QToolButton*> fButtons;
    int fInitialPaymentTypeId = -1;
    QString fInitialPaymentTypeName;
    QVBoxLayout* fButtonsLayout = nullptr;
    QPointer<TformGetBarcode> fBarcodeDialog;
    QPointer<TfrmEditNumber> fEditNumberDialog;
    bool fRefreshing = false;
    // The refusal of a card payment without amount last shown, so that it goes once the payment does.
    QString fWithoutAmountShown;
    QVBoxLayout* fKeptRows = nullptr;
    int fOrderOpenedSubscription = -1;
    int fSaleResetSubscription = -1;
};
