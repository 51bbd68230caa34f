#pragma once
// TfrmCashBook ("Kasboek"): one till's cash book for one period. The cashier counts the drawer at the
// start and at the end, enters the revenue counted per payment type, and sees the differences against
// what the back end booked for that till and period. A new cash book (id below 1) starts on the
// current play day at the logged-in till; a stored one keeps its period. OK saves, the print button
// prints what the dialog shows.
#include "core/Currency.h"
#include "orders/cashbook/uDmCashBook.h"
#include "ui/uFormDialogBase.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class MemTable;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPrinter;
class QTimeEdit;
class QWidget;
class TTQButton;
class TTQGrid;
class TZKRestFDMemTable;
class TGuardedRequest;

class TfrmCashBook : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmCashBook(QWidget* parent = nullptr);
    ~TfrmCashBook() override;

    // The denominations counted, largest first (0,02 and 0,01 are carried but never counted).
    static const QList<TCashDenomination>& Denominations();

    // Sets the cash book (below 1: a new one) and shows the dialog.
    void CustomShow(int id);
    void LoadData() override;
    void DoOk() override;
    bool IsNewRecord() const { return Id < 1; }

    void RecalculateKasbook();
    void CalculateBeginNumbers();
    void CalculateEndNumbers();
    void CalculateKasTotalNumbers();
    void CalculateTotals();
    void LoadAccounts(std::function<void()> proc);
    // Reads the revenue the back end booked at the chosen till in the period; `refill` builds the grid's
    // rows again (the counted revenue of a new book goes empty), else the counted revenue stays.
    void LoadOrderPaymentTypesDone(std::function<void()> proc, bool refill = true);
    // The id of the till chosen in the combo box; empty when none.
    QString ChosenTilloraId() const;
    void MatchAccountWithCashBook();
    void SetInitValues();
    void SetDateTimes();

    // Saving: the completion gets whether the back end accepted the cash book. After a save of a new
    // cash book whose answer was lost, the cash books are read first for what that save sent (its till,
    // its period, its counts), whatever the screen says by then: the book found is that book, opened
    // here, and nothing new goes out; a book is never made a second time.
    // Found with other counts, period or note than are entered now, the entry goes as an edit of it.
    // A stored book's save (an overwrite) whose answer was lost: that book is read again first; holding
    // what the save sent, nothing goes out again (a change made since goes as its edit).
    void SaveCashBook(std::function<void(bool saved)> done);
    // This book's save is in doubt (a new book's: any new book's of this desk).
    bool SaveOutcomeUnknown() const;
    // Cancel: a save in doubt is kept (by the data layer) and said so.
    void DoCancel() override;
    static QString DoubtKeptText(bool NewBook);
    // The payment-type list of the save: one object per payment-type row, in the grid's order.
    QString GetCashBookOrderPaymentTypes() const;

    // Printing: asks for a printer, then prints the dialog's content on it.
    void btnPrintClick();
    // The picture a print shows: the content area, a grey negative in the dark theme.
    QImage PrintImage() const;
    // Prints the content area on an already chosen printer.
    void PrintTo(QPrinter& printer);
    // Draws the picture of the dialog on a page `pageWidth` wide: from (50, 50), pageWidth - 100
    // wide, its height in proportion.
    static void PaintPrint(QPainter& painter, int pageWidth, const QImage& shot);
    static QRectF PrintRect(int pageWidth, const QSize& shot);
    // Every pixel becomes the grey 255 - (b + g + r) / 3 in all three channels; alpha stays.
    static void InvertColor(QImage& image);
    // Shows the printer choice; calls `chosen` with the printer when the cashier confirms. The
    // default opens the system's print dialog without waiting for it; tests put their own in.
    static inline std::function<void(TfrmCashBook* dialog, std::function<void(QPrinter*)> chosen)> PrinterChooser;

    // Opening the "Omzet KAS" editor of a grid row (1-based grid row, as the grid counts).
    void EditAmountOfRow(int gridRow);
    // The amount editor of the grid (visible while an amount is typed).
    QLineEdit* AmountEditor() const { return fAmountEditor; }

    // ---- data: the cash book's data module and its tables
    int Id = -1;
    TdmCashBook* dmCashBook;
    TZKRestFDMemTable* TableCashbook;
    MemTable* TableAccount;                      // "bedrijfsleider": the cash book's employee
    MemTable* TableTillora;                      // "tillora": the cash book's till
    MemTable* TablecashBookOrderPaymentTypes;    // stored revenue per payment type
    TZKRestFDMemTable* TableAccounts;            // the venue's employees
    std::unique_ptr<MemTable> TableTilloras;     // a cursor of its own on the venue's tills
    TZKRestFDMemTable* TablePaymentTypesDone;    // revenue booked by the back end per payment type
    MemTable* TablePaymentTypes;                 // the grid's rows
    TZKRestFDMemTable* tableReqSaveCashbook;

    // ---- controls
    QDateEdit* DateFrom;
    QTimeEdit* TimeFrom;
    QDateEdit* DateTo;
    QTimeEdit* TimeTo;
    QComboBox* _cmbAccounts;
    QComboBox* _cmbTilloras;
    QCheckBox* cbAfgedragen;
    TTQButton* btnRefresh;
    TTQButton* btnPrint;
    QList<QLineEdit*> EditBegin;                 // in the order of Denominations()
    QList<QLineEdit*> EditEind;
    QList<QLabel*> LabelTotalBegin;
    QList<QLabel*> LabelTotalEind;
    QLabel* lblKasBegin;
    QLabel* lblKasEind;
    QLabel* lblCalcKasOmzet;
    TTQGrid* gridPaymentTypes;
    TTQButton* btnPaymentTypesThisTillora;
    TTQButton* btnPaymentTypesAllTillora;
    QLineEdit* EditKasBedrag;
    QLabel* lblKasverschilBegin;
    QLabel* lblKasverschilEind;
    QWidget* LayoutKasverschileEind;
    QLabel* lblTheoretischeOmzet;
    QWidget* LayoutTheoOmzet;
    QLabel* lblOmzet;
    QPlainTextEdit* MemoNotities;
    QLabel* lblPrint;
    QWidget* LayoutPrintArea;                    // the counts, the payment types and the totals

    QDateTime FromDateTime() const { return fFromDateTime; }
    QDateTime ToDateTime() const { return fToDateTime; }
    bool LoadFailed() const { return fLoadFailed; }
    // The till whose booked revenue the grid shows (its id; empty before any was read).
    QString FiguresTilloraId() const { return fFiguresTilloraId; }

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sends the save as set up: a new book's with what it sent and the books listed before it.
    void SendNewSave(const TCashBookSent& sent, std::function<void(bool saved)> done);
    void SendStoredSave(const TCashBookSent& sent, std::function<void(bool saved)> done);
    // The save went nowhere: the busy mask down, `text` shown (as an error or not), done(false).
    void SaveNotSent(const QString& text, bool error, std::function<void(bool saved)> done);
    void SaveAnswered(const TServerResult& result, std::function<void(bool saved)> done);
    void BuildControls();
    // The totals' column beside the payment types, or under them where the dialog is too narrow.
    void PlaceTotals(bool beside);
    bool TotalsFitBeside(int width) const;
    void BuildTables();
    void FillPaymentTypes();
    void FinishLoad(bool ok);
    void ShowRecord();                            // cash-book fields into the controls
    void CountEdited(QLineEdit* edit);
    void KasBedragLeft();
    void NotesLeft();
    void ShowMoneyLabels();
    void BindPaymentGrid();
    void PaymentGridRow(int gridRow);
    void PaymentTypesButtonClick(bool all);
    // Another till chosen: its revenue is read before anything else can be done.
    void TillChosen();
    void CommitAmountEditor();
    void CloseAmountEditor();
    void FillAccountsCombo();
    void FillTillorasCombo();
    int PaymentTypeRowOfGridRow(int gridRow) const;
    Currency FieldMoney(const char* field) const;

    QDateTime fFromDateTime;
    QDateTime fToDateTime;
    bool fLoadFailed = false;
    bool fFillingCombos = false;
    bool fSaving = false;
    QString fFiguresTilloraId;                    // the till whose booked revenue the grid shows
    std::unique_ptr<TGuardedRequest> fSaveGuard;        // the save, through the book of doubts
    bool fSentNewHere = false;                          // this dialog sent a new book's save before
    QString fEditOfFound;                          // the found book an edit goes to, named for the cashier
    int fAmountEditorRow = -1;                    // TablePaymentTypes view row being edited
    QLineEdit* fAmountEditor = nullptr;
    static constexpr int kTotalsWidth = 270;
    QGridLayout* fBody = nullptr;
    QWidget* fCounts = nullptr;
    QWidget* fMiddle = nullptr;
    QWidget* fRight = nullptr;
    bool fTotalsBeside = true;
};
