#pragma once
// TFrmPdfViewer: shows a PDF the back end sent (e-tickets, invoices, pass templates): paging, text
// selection copied to the clipboard, links, save as, printing through the print dialog or directly on
// the configured ticket printer, and hand-over to the system's own viewer. Opened through
// TFormBase::ShowPDFDocument once InstallPdfViewer has run.
#include "pdfview/PdfEngine.h"
#include "ui/uFormDialogBase.h"


#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IPrintSystem;
class QLabel;
class QPainter;
class QPrinter;
struct TPrintRun;
class QScrollArea;
class TTQButton;
class QFrame;

enum class TRotation { ro0, ro90, ro180, ro270 };

class TFrmPdfViewer;

// The page view: paints the rendered page and the selection, passes mouse events to the viewer.
class TFPdfView : public QWidget
{
    Q_OBJECT
public:
    explicit TFPdfView(TFrmPdfViewer* viewer, QWidget* parent);
    QImage Page;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TFrmPdfViewer* fViewer;
};

class TFrmPdfViewer : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFrmPdfViewer(QWidget* parent = nullptr);
    ~TFrmPdfViewer() override;

    // The system's printers by name, read off the main thread; tests replace the list. Empty: the
    // system's own.
    static inline std::function<QStringList()> PrinterNamesProvider;
    // Called on every printer just before a job starts (tests send the job to a PDF file).
    static inline std::function<void(QPrinter&)> PreparePrinter;
    // Where "PDF Extern" puts its files; the default is a private temporary folder.
    static inline std::function<QString()> ExternFolderProvider;
    // The PDF engine module to load instead of the usual places (tests point it at a broken one).
    static inline std::function<QString()> PdfModuleProvider;
    // A second folder to look in after the program's own (test programs only; empty in the program).
    static inline QString PdfModuleTestFolder;

    // Reads a PDF document with the PDF engine, loading the engine's module on first use. nullptr with
    // the reason in `why` when the module cannot be loaded or the bytes are no readable PDF; `engineMissing`
    // tells the two apart.
    static std::unique_ptr<IPdfDocument> ReadDocument(const QByteArray& bytes, QString* why, bool* engineMissing);

    void CustomShow(const QByteArray& bytes, const QString& caption, TRotation rotation);
    void OpenPDF(const QByteArray& bytes);

    // Page state (what the view component reports).
    bool ViewActive() const { return fActive; }
    int PageNumber() const { return fPageNumber; }
    int PageCount() const;
    void SetPageNumber(int page);

    // Text of the current page, by character index.
    int CharacterCount() const { return int(fChars.size()); }
    QChar Character(int index) const;
    QString Text(int start, int count) const;
    QRectF CharacterViewRect(int index) const;   // view pixels
    // The character at a view position (pixels), within tol points; -1 for none.
    int CharacterIndexAtPos(double x, double y, double tolX, double tolY) const;
    // A web address written in the page text under the position; -1 for none.
    int WebLinkAtPos(double x, double y) const;
    QString WebLink(int index) const;
    int LinkAnnotationAtPos(double x, double y) const;
    TPdfLinkAnnotation LinkAnnotation(int index) const;

    // Mouse handling on the page (view pixels).
    void FPdfViewMouseDown(const QPointF& pos, bool doubleClick);
    void FPdfViewMouseMove(const QPointF& pos);
    void FPdfViewMouseUp();
    void FPdfViewPageChange();
    void Zoom();

    void SpeedButtonFirstPageClick();
    void SpeedButtonPreviousPageClick();
    void SpeedButtonNextPageClick();
    void SpeedButtonLastPageClick();
    void SpeedButtonSaveAsClick();
    void SpeedButtonPrintClick();
    void SpeedButtonPrintDirectClick();
    // Prints every page on the first of names that holds the configured direct printer.
    void PrintDirectOn(const QStringList& names);
    void SpeedButtonPrintExternClick();
    void DoDialogPrint();
    // Prints pages from..to, each page `copies` times, on the printer; runs page by page through the
    // event loop and closes the viewer when done.
    void PrintPages(std::shared_ptr<QPrinter> printer, int fromPage, int toPage, int copies, const QString& doneText);
    // What the print dialog's OK does with the printer it set up: range, copies and collation.
    void PrintFromDialog(std::shared_ptr<QPrinter> printer);
    // Renders one page onto the printer's current sheet.
    void DoPrint(QPainter& painter, const IPrintSystem& system, QPrinter& printer, int pageNumber);
    // Saves the document to a file; false when it could not be written.
    bool SaveTo(const QString& fileName) const;
    QString ExternFileName() const;    // the last file handed to the system viewer

    bool Selecting = false;
    int SelectionStart = -1;
    int SelectionEnd = -1;
    double PixelsPerInch = 96;
    QString fDirectPrintername;
    QString ActivePrinterName;   // the printer direct printing chose
    TRotation DefaultPrintRotation = TRotation::ro0;

    // Components.
    QFrame* ToolBar;
    TTQButton* SpeedButtonSaveAs;
    TTQButton* SpeedButtonFirstPage;
    TTQButton* SpeedButtonPreviousPage;
    TTQButton* SpeedButtonPageNumber;
    TTQButton* SpeedButtonNextPage;
    TTQButton* SpeedButtonLastPage;
    TTQButton* SpeedButtonPrint;
    TTQButton* SpeedButtonPrintExtern;
    TTQButton* btnDirectPrinten;
    QLabel* lblPrinter;
    QScrollArea* ScrollBox;
    TFPdfView* FPdfView;

    // Page layout helpers (view pixels <-> page points, with the view's rotation).
    QPointF ViewToPage(const QPointF& pos) const;
    QRectF PageToView(const QRectF& rect) const;

private:
    struct TWebLink
    {
        int Start = 0;
        int End = 0;   // inclusive
        QString Url;
    };

    void SetButtonsEnabled(bool on);
    void LoadPage();
    void OpenLink(const QString& target);
    QSizeF PageSizePoints() const;
    QString JobTitle() const;
    void PrintNext(std::shared_ptr<TPrintRun> run);

    std::unique_ptr<IPdfDocument> FPdf;
    QByteArray fBytes;
    bool fActive = false;
    bool fFindingPrinter = false;   // the printer list is being read for a direct print
    int fPageNumber = 0;
    QList<TPdfChar> fChars;
    QList<TWebLink> fWebLinks;
    QList<TPdfLinkAnnotation> fLinks;
    QString fExternFile;
};

// Installs the viewer as TFormBase's PDF opener.
void InstallPdfViewer();
