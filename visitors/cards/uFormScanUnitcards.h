#pragma once
// TfrmScanUnitCards: the card scan at the commit. For each order line of one card kind (strip card,
// Cineville, InterSolve coupon, museum or BGL card) the cashier scans or types the card's code; the
// dialog looks the card up, checks it against the line and, for the external kinds, registers the
// visit or redeems the card at once. It works on a cursor of its own over the rows of the main order
// lines, so what it writes into a line is what the commit sends. OK hands back to the main window
// (OnCompleted), which runs its commit checks again; Cancel undoes what the dialog put in the lines.
#include "core/Currency.h"
#include "core/ServerResult.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"
#include "visitors/CardAnswers.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class MemTable;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;

class TfrmScanUnitCards : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmScanUnitCards(QWidget* parent = nullptr);
    ~TfrmScanUnitCards() override;

    static constexpr int MAX_TICKS = 5;
    // Grid columns.
    enum TColumn { colRemove, colAction, colBarcode, colTicketType, colVoucher, colStart, colTitle, colOk, colMessage };

    void CustomShow(TGiftCardKind kind, TExternalType externalType, const QString& caption);
    void LoadData() override;
    void DoOk() override;
    void DoCancel() override;

    // The continuation (the main window's TfrmScanUnitCardsIsCompleted), called when the cashier confirms.
    std::function<void()> OnCompleted;
    // Fetches the card photo (https only, no client headers); tests put their own in.
    static inline std::function<void(const QString& url, std::function<void(const QByteArray&)> done)> PhotoLoader;

    TGiftCardKind GiftCardKind = TGiftCardKind::None;
    TExternalType ExternalType = TExternalType::NoExternal;

    // The lines of the kind, newest first; shares the rows of the main order lines.
    MemTable* TableOrderDetailsClone() const { return fLines.get(); }
    int LineCount() const;
    // The code cell, action and removal buttons and voucher choice of a line (grid row).
    QLineEdit* EditBarcode(int row) const;
    QToolButton* ActionButton(int row) const;
    QToolButton* RemoveButton(int row) const;
    QComboBox* VoucherCombo(int row) const;
    // Makes a line the current one, as a click in its row does.
    void SelectLine(int row);

    // The steps, for the buttons and for tests.
    void ValidateCard(bool moveOn);
    void btnValideerClick(int row);
    void btnRemoveFromListClick(int row);
    void VoucherChosen(int row, const QString& voucherId);

    QTableWidget* GridTickets = nullptr;
    QStackedWidget* TabControlCards = nullptr;
    QWidget* TabItemStripCard = nullptr;
    QWidget* TabItemCineville = nullptr;
    QWidget* TabItemInterSolve = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblStripName = nullptr;
    QLabel* lblStripBirthDay = nullptr;
    QLabel* lblStripDescription = nullptr;
    QLabel* lblStripUnitsLeft = nullptr;
    QLabel* lblStripActivated = nullptr;
    QLabel* lblStripRechargable = nullptr;
    QLabel* lblStripValidUntil = nullptr;
    QLabel* lblCinevilleName = nullptr;
    QLabel* lblCinevilleBirthDay = nullptr;
    QLabel* imageCineville = nullptr;
    QLabel* lblInterSolveNameCaption = nullptr;
    QLabel* lblInterSolveName = nullptr;
    QLabel* lblInterSolveUsable = nullptr;
    QLabel* lblInterSolveActivated = nullptr;
    QToolButton* btnAutoClose = nullptr;
    QTimer* TimerAutoClose = nullptr;
    int AutoCloseTick() const { return fAutoCloseTick; }

private:
    void BuildGrid();
    // keepCode: leaves the code cell as typed (the cashier is typing in it).
    void RefreshRow(int row, bool keepCode = false);
    void RefreshAllRows();
    void GrowToColumns();
    void FocusBarcode(int row);
    void PostPendingEdits();
    bool IsExternalKind() const;
    bool AllLinesAccepted() const;
    void UpdateOk();
    bool LocateLine(quint64 bookmark);
    void WriteLine(const std::function<void(MemTable&)>& write);

    void CardInfoAnswer(const TServerResult& result, const QString& code, bool moveOn, quint64 line);
    void CheckStripCard(bool moveOn);
    void RegisterVisit(const QString& code, bool moveOn);
    void VisitAnswer(const TServerResult& result, const QString& reference, bool moveOn, quint64 line);
    // True when an earlier redemption settled the line (or left it unknown): nothing is sent then.
    bool SettleEarlierRedemption(const TUnsettledCardCharge& earlier, const TUnsettledCardCharge& now, bool moveOn);
    // lost: no whole answer came back; else why the answer settles nothing.
    void RedemptionAnswerLost(const TUnsettledCardCharge& redemption, quint64 line, bool lost, const QString& why);
    void UnRegisterVisit(const QString& code);
    void UnRedeemControls();
    bool CardAmountTotalValidated();
    void SaveCardInfoResultInDetail(const QString& text, bool refused, const QString& reference);
    void MoveOn(bool moveOn);
    void StartCountDownAutoCloseProcedure();
    void TimerAutoCloseTimer();
    void ShowPhoto(const QString& url);
    void Proceed();

    std::unique_ptr<MemTable> fLines;
    int fAutoCloseTick = 0;
    bool fRefreshingAll = false;
    bool fShowWarningForPartialTakeTicket = false;
    QString fInterSolveGiftCardMuseaCardToBeActivated;
    bool fRefreshing = false;
};
