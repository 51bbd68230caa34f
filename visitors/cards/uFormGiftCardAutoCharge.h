#pragma once
// TfrmGiftcardAutoCharge: charges the order's cards at the back end as the last step before a commit:
// the national cinema vouchers and wallet cards used as payments, or the strip cards accepted on ticket
// lines. One card at a time, each started when the answers of the one before are in (all on the main
// thread, nothing waits): the card is looked up (its balance before the charge), then charged. A
// payment or line is marked charged only after an answer that confirms the charge, and the
// continuation is called once: true when every card was charged, false after the first failure.
// Every charge is kept on disk (TdmCards) from before its request goes out: confirmed, it stays until
// the commit that carries it is confirmed. A charge is never sent twice blind: after a lost or
// unconfirming answer it is kept as unknown, and the next run looks the card up and lets its balance
// decide.
#include "core/Currency.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"
#include "visitors/CardAnswers.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MemTable;
class QLabel;
class QScrollArea;
class TRESTResponse;
class TZKRestRequest;

class TfrmGiftcardAutoCharge : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmGiftcardAutoCharge(QWidget* parent = nullptr);
    ~TfrmGiftcardAutoCharge() override;

    void CustomShow(TExternalType externalType, TGiftCardKind kind, const QString& caption);
    void LoadData() override;

    QScrollArea* VertScrollBox = nullptr;
    QLabel* lblStatus = nullptr;
    // What the dialog waits for while a card is charged: the card and the amount.
    QLabel* lblWaiting = nullptr;

    // The continuation (the main window's GiftcardAutoChargeIsCompleted): called once per run, with
    // true when every card was charged and false after a failure.
    std::function<void(bool)> OnCompleted;

private:
    void DoAutoChargeAllOpenWalletCards();
    void DoAutoChargeAllOpenZKWalletUnitCards();
    // Charges the next open row, or ends the run when none is left.
    void ChargeNext();
    // A charge of this card for this order that is already on record goes on the row instead of a new one.
    void RestoreChargeMade(const TUnsettledCardCharge& made);
    // An unsettled earlier charge of this row: the card's balance now decides.
    void SettleEarlierCharge(const TUnsettledCardCharge& earlier, const std::optional<TCardSnapshot>& now,
                             const QString& lookUpError);
    // Charges kept unsettled for this card on other orders, and a file of them that could not be read:
    // the cashier is asked before the card is charged.
    void CheckElsewhereThenCharge(const std::optional<TCardSnapshot>& now);
    void AskBeforeCharging(const QString& question, const std::optional<TCardSnapshot>& now,
                           std::function<void()> checked);
    void SendCharge(const std::optional<TCardSnapshot>& before);
    void ChargeAnswered(const TRESTResponse& response, const QString& transportError);
    void MarkCharged(const Currency& charged, const Currency& before, const Currency& after);
    void KeepUnsettled();
    // The record of the charge in flight, as kept on disk.
    TUnsettledCardCharge ChargeRecord() const;
    void Fail(const QString& message);
    void Finish(bool charged);

    TGiftCardKind fGiftCardKind = TGiftCardKind::None;
    TExternalType fExternalType = TExternalType::NoExternal;
    bool fCharging = false;
    bool fPayments = false;                   // payments, or strip lines
    std::unique_ptr<MemTable> fCursor;        // shares the rows of the main order table
    std::vector<quint64> fOpen;               // bookmarks of the rows still to charge, in order
    std::size_t fNext = 0;
    QString fBarcode;
    QString fRow;                             // the row's key for the unsettled charges
    int fOrderId = 0;
    Currency fAmount;
    int fPaymentTypeId = 0;                   // payments: the row's payment type
    std::optional<TCardSnapshot> fBefore;     // the card just before the charge in flight
    int fAmountPerUnit = 0;                   // strip lines: cents per strip
    TZKRestRequest* fRequest = nullptr;
};
