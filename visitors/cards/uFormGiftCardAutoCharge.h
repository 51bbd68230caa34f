#pragma once
// TfrmGiftcardAutoCharge: charges the order's cards at the back end as the last step before a commit:
// the national cinema vouchers and wallet cards used as payments, or the strip cards accepted on ticket
// lines. One charge at a time, each started when the answer of the one before is in (all on the main
// thread, nothing waits); a payment or line is marked charged only after its good answer, and the
// continuation is called once: true when every card was charged, false
// after the first failure. A charge is never sent twice: one lost in transport ends the run.
#include "core/Currency.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MemTable;
class QLabel;
class QScrollArea;
class TZKRestRequest;

// The answer of one charge.
struct TChargeResult
{
    Currency chargeAmount;
    Currency prevBalance;
    Currency currentBalance;
    bool hasError = false;
    bool hasMessage = false;
    QString message;

    // Reads a reply body; an unreadable one is an error result saying so.
    static TChargeResult FromReply(const QByteArray& body, int httpStatus);
};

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

    // The continuation (the main window's GiftcardAutoChargeIsCompleted): called once per run, with
    // true when every card was charged and false after a failure.
    std::function<void(bool)> OnCompleted;

private:
    void DoAutoChargeAllOpenWalletCards();
    void DoAutoChargeAllOpenZKWalletUnitCards();
    // Charges the next open row, or ends the run when none is left.
    void ChargeNext();
    void ChargeAnswered(const QByteArray& body, int httpStatus, const QString& transportError);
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
    Currency fAmount;
    int fAmountPerUnit = 0;                   // strip lines: cents per strip
    TZKRestRequest* fRequest = nullptr;
};
