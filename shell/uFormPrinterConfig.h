#pragma once
// Printer settings of this workstation: the printer type for tickets and for shop receipts, the
// system printer or network address to use, the payment terminal's printer, and test prints.
// TfrPrinters is the frame; TfrmPrinterConfig ("Keuze printer") the dialog that hosts it.
#include "ui/uFormDialogBase.h"
#include "ui/uFrameBase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
struct TSystemPrinter;

class TfrPrinters : public TframeBase
{
    Q_OBJECT
public:
    explicit TfrPrinters(QObject* owner = nullptr, QWidget* parent = nullptr);

    // What the frame reads of the venue; the main window may replace them. By default from the main
    // data module when there is one (else false).
    static inline std::function<bool()> ExternalPinTerminalCheck;
    static inline std::function<bool()> BarRegisterModuleCheck;
    // The system's printers; runs off the main thread. Empty: the print queue's list.
    static inline std::function<QList<TSystemPrinter>()> SystemPrintersProvider;

    // The test print bytes for a printer type.
    static QByteArray TestPrintText(int printerType);

    void Init();
    void SavePrinterSettings();
    void SendTestPrint(int printerType, const QString& printerName);

    void btnNoTicketPrinterClick(QAbstractButton* button);
    void btnHorecaNoPrinterClick(QAbstractButton* button);
    void btnPrintTicketTestClick();
    void btnPrintHorecaTestClick();
    void btnPrintPinClick();

    // True once the system's printers have been put into the lists.
    bool PrinterListsLoaded() const { return fPrinterListsLoaded; }

    quint8 fTicketPrinterType = 0;
    quint8 fHorecaPrinterType = 0;

    QGroupBox* GroupTickets;
    QGroupBox* GroupHoreca;
    QButtonGroup* TicketTypes;
    QButtonGroup* HorecaTypes;
    QRadioButton* btnNoTicketPrinter;
    QRadioButton* btnETicket;
    QRadioButton* btnBonPrinter;
    QRadioButton* btnBocaNetwork;
    QRadioButton* btnBoca;
    QRadioButton* btnTicketsAdyen;
    QToolButton* btnTicketsPin;
    QRadioButton* btnHorecaNoPrinter;
    QRadioButton* btnPrinterHorecaBon;
    QRadioButton* btnHorecaAdyen;
    QToolButton* btnHorecaPin;
    QWidget* LayoutTicketPrinter;
    QLabel* lblTicketPrinter;
    QComboBox* cmbTicketPrinterSelection;
    QWidget* LayoutHorecaPrinter;
    QLabel* lblHorecaPrinter;
    QComboBox* cmbHorecaPrinterSelection;
    QWidget* LayoutIpAddress;
    QLineEdit* tbIpAdres;
    QLineEdit* tbIpPort;
    QToolButton* btnPrintTicketTest;
    QToolButton* btnPrintHorecaTest;

private:
    void FillPrinterLists(const QList<TSystemPrinter>& printers);
    QString Setting(const char* name) const;
    bool fPrinterListsLoaded = false;
    int fInitGeneration = 0;
};

class TfrmPrinterConfig : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmPrinterConfig(QWidget* parent = nullptr);
    // The one way out is "Sluiten": Escape and the title bar's close do what it does, so a typed
    // address is never left unsaved beside a type that was saved at once.
    void DoOk() override;
    void DoCancel() override;
    void btnCloseClick() override;

    TfrPrinters* frPrinters;

protected:
    void FormShow() override;
};
