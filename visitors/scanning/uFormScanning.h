#pragma once
// TfrmScanning: door scanning "USB Scannen". A scanner types each code into the input and ends it
// with Enter; the code goes to the barcode-scan service and its answer fills the large coloured
// status panel: the service's line for the scanner, a title, an optional sub-line and the ticket's
// details. The input takes the focus back every second, so a scanner can type at any moment. From a
// scanned ticket "Open deze transactie" loads its order in the main window; the main window's
// function keys still work (they close this window).
#include "core/BarcodeStatus.h"
#include "ui/uFormDialogBase.h"
#include "visitors/scanning/ScanResults.h"

#include <QDateTime>
#include <QHash>
#include <QList>

class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;
class TBarcodeScanClient;
class TScanStatusPanel;

class TfrmScanning : public TDialogBase
{
    Q_OBJECT
public:
    // The interval of the focus timer; tests shorten it.
    static inline int FocusIntervalMs = 1000;
    // The service's address for windows opened from now on; empty: the configured one (tests).
    static inline QString BaseUrlOverride;

    explicit TfrmScanning(QWidget* parent = nullptr);
    ~TfrmScanning() override;

    // Enter in the input: the code is checked and sent; the input is emptied in every case.
    void BarcodeEntered();
    // Sends one trimmed code; an empty one does nothing.
    void ProcessBarcode(const QString& code);
    // Shows an answer of the service (status 200 with the status JSON); any other answer shows the
    // failure in the panel and in a "Probleem" message.
    void ProcessTicketStatus(int statusCode, const QByteArray& body);
    void btnGotoOrderClick();

    TBarcodeProcessingResultGroup Group() const { return fGroup; }
    const QList<TScanDetailRow>& DetailRows() const { return fRows; }
    TBarcodeScanClient* ScanClient() const { return fClient; }

    quint32 StatusBackgroundColor = 0;
    quint32 StatusForegroundColor = 0;
    int _hotOrderId = 0;
    QString _hotbarcode;
    QString ScanResultMessage;
    QString ScanResultSubMessage;

    QLabel* ImageIcon;
    QLabel* lblScanIn;
    QLineEdit* _lblBarcodeValue;
    TTQButton* btnGotoOrder;
    QFrame* _tblStatusValue;
    QLabel* lblOutputForScanner;
    QLabel* _lblStatusTitle;
    QLabel* _lblSubStatusTitle;
    QWidget* LayoutMessageContainer;
    QWidget* LayoutTemplate;
    QTimer* TimerSetFocus;

protected:
    void FormShow() override;
    void FormClose() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One detail row: made once after the template, then filled again for every answer.
    struct TDetailRow
    {
        QWidget* Layout;
        QLabel* lblName;
        QLabel* lblValue;
    };

    void ShowStatusPanel();
    void ShowProblem(const QString& text);
    // The scanned code's failure, in the panel and in a "Probleem" message.
    void ShowFailure(const QString& text);
    void ClearStatus();
    // A new code came in: the previous scan's answer leaves the panel, and its answer still under
    // way will not come back to it. Returns the new scan's serial.
    quint64 NewScan();
    void Present(const TScanPresentation& p);
    void ApplyGroupColours(TBarcodeProcessingResultGroup group);
    void ShowRows(const QList<TScanDetailRow>& rows);
    TDetailRow MakeRow();

    TBarcodeScanClient* fClient;
    QVBoxLayout* fRowsLayout;
    TScanStatusPanel* fStatusPanel;   // _tblStatusValue
    QList<TDetailRow> nameValueList;   // every row made so far; the first fRows.size() are shown
    QList<TScanDetailRow> fRows;
    TBarcodeProcessingResultGroup fGroup = TBarcodeProcessingResultGroup::SystemError;
    // Counts the codes that came in: only the answer to the latest one may fill the panel.
    quint64 fScanSerial = 0;
    // The codes whose scan lost its answer (or whose answer letting them in was never shown), with the
    // moment that scan went out: the next "Kaartje al gescand" for the code may be that scan's doing.
    QHash<QString, QDateTime> fLostScans;
    void RememberLostScan(const QString& code, const QDateTime& sent);
};
