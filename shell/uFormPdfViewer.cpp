/*
 * Shows a PDF held in memory in a dialog, one page at a time, and lets the user page, select text,
 * follow links, save, open the file in the system viewer or print it. TFrmPdfViewer owns the
 * opened document (FPdf), its raw bytes and the current page's characters and links. TFPdfView
 * draws the rendered page and passes its mouse events back to the form. OpenPDF must succeed
 * before anything else acts, because fActive gates most methods. Each page change runs LoadPage,
 * then FPdfViewPageChange, which re-renders through Zoom. Printing renders pages one at a time
 * from a shared TPrintRun, with the event loop running between pages.
 */
#include "shell/uFormPdfViewer.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "shell/uPrintJobs.h"
#include "ui/ModuleFile.h"
#include "ui/PrintModule.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The colour a selection is painted in ($8080C0F0: alpha 0x80 over a light blue).
const QColor kSelectionColour = QColor::fromRgba(0x8080C0F0);
// Pages are rendered for the printer at no more than this density; the printer scales them up.
constexpr double kMaxPrintDpi = 300.0;

// Only ASCII digits and letters count, so a double-click word stops at accented letters, hyphens
// and punctuation as well as at spaces.
bool IsWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Hands the rotation's integer value to the renderer as its count of quarter turns.
int QuarterTurns(TRotation r)
{
    return static_cast<int>(r);
}

// Accepts only an address that parses in strict mode with an http or https scheme and a non-empty
// host. Leading and trailing spaces are ignored.
bool IsWebAddress(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Adds a small, fixed-height toolbar button to the parent's layout, so the parent must already
// have a layout. The button starts disabled until a document is loaded.
TTQButton* ToolButton(QWidget* parent, const char* name, const QString& hint, const QString& text)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setText(text);
    b->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    b->setFixedHeight(40);
    b->setEnabled(false);
    parent->layout()->addWidget(b);
    return b;
}

// Builds a right-aligned bottom-bar button with a 5-pixel left margin. It starts disabled and is
// not added to any layout here.
TTQButton* BarButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(b, TAlignLayout::Right);
    TQLayout::SetMargins(b, QMargins(5, 0, 0, 0));
    b->setEnabled(false);
    return b;
}

} // namespace

// Holds the state of one print job while its pages are sent one per event-loop turn. Each
// scheduled step shares ownership of it.
struct TPrintRun
{
    // The print system that supplied the printer and gives the paint device for each page.
    const IPrintSystem* System = nullptr;
    std::shared_ptr<QPrinter> Printer;
    std::unique_ptr<QPainter> Painter;
    // The page numbers to print, in order, with a page repeated once for each copy printed here.
    QList<int> Pages;
    // Index into Pages of the next page to print.
    int Next = 0;
    QString DoneText;
};

// ---------------------------------------------------------------- TFPdfView

TFPdfView::TFPdfView(TFrmPdfViewer* viewer, QWidget* parent) : QWidget(parent), fViewer(viewer)
{
    setObjectName(QStringLiteral("FPdfView"));
    // Mouse tracking sends move events without a pressed button, so the cursor can change over
    // links and text.
    setMouseTracking(true);
    // Stays disabled until a document has loaded, which also stops the selection from being
    // painted.
    setEnabled(false);
}

void TFPdfView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The rendered image is stretched to the widget's rectangle. Zoom sizes the widget from the
    // page size at the same density as the render, so the scaling is close to one.
    if (!Page.isNull())
        p.drawImage(rect(), Page);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // A selection needs both ends set. Start may come after end when the user drags backwards.
    if (!isEnabled() || fViewer->SelectionStart < 0 || fViewer->SelectionEnd < 0)
        return;
    const int from = qMin(fViewer->SelectionStart, fViewer->SelectionEnd);
    const int to = qMax(fViewer->SelectionStart, fViewer->SelectionEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(kSelectionColour);
    // One rectangle is painted per character, clipped to the current page's character count.
    for (int i = from; i <= to && i < fViewer->CharacterCount(); ++i)
        p.drawRect(fViewer->CharacterViewRect(i));
}

// Only the left button starts a selection or follows a link.
void TFPdfView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        fViewer->FPdfViewMouseDown(event->position(), false);
}

void TFPdfView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        fViewer->FPdfViewMouseDown(event->position(), true);
}

void TFPdfView::mouseMoveEvent(QMouseEvent* event)
{
    fViewer->FPdfViewMouseMove(event->position());
}

void TFPdfView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        fViewer->FPdfViewMouseUp();
}

// ---------------------------------------------------------------- TFrmPdfViewer

TFrmPdfViewer::TFrmPdfViewer(QWidget* parent) : TDialogBase(parent)
{
    setObjectName(QStringLiteral("FrmPdfViewer"));
    setWindowTitle(QStringLiteral("PDF document"));
    resize(960, 653);
    // The yes button is hidden in the constructor, so this dialog shows only its own bar buttons.
    DataLoadHideShow = false;
    btnYes->hide();

    SpeedButtonPrint = BarButton(TQButtonBottomBar1, "SpeedButtonPrint", QStringLiteral("Printen"));
    SpeedButtonPrintExtern = BarButton(TQButtonBottomBar1, "SpeedButtonPrintExtern", QStringLiteral("PDF Extern"));
    btnDirectPrinten = BarButton(TQButtonBottomBar1, "btnDirectPrinten", QStringLiteral("Direct printen"));
    lblPrinter = new QLabel(TQButtonBottomBar1);
    lblPrinter->setObjectName(QStringLiteral("lblPrinter"));
    TQLayout::SetAlign(lblPrinter, TAlignLayout::Left);
    TQLayout::SetMargins(lblPrinter, QMargins(10, 0, 0, 0));
    lblPrinter->setMinimumWidth(300);
    // Each bar button is wired to its click handler. Direct printing is shown or hidden later, in
    // CustomShow.
    connect(SpeedButtonPrint, &QToolButton::clicked, this, [this] { SpeedButtonPrintClick(); });
    connect(SpeedButtonPrintExtern, &QToolButton::clicked, this, [this] { SpeedButtonPrintExternClick(); });
    connect(btnDirectPrinten, &QToolButton::clicked, this, [this] { SpeedButtonPrintDirectClick(); });

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(4);

    ToolBar = new QFrame(LayoutContent);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    auto* bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(4);
    content->addWidget(ToolBar);
    SpeedButtonSaveAs = ToolButton(ToolBar, "SpeedButtonSaveAs", QStringLiteral("Save As"), QString());
    SpeedButtonSaveAs->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButtonFirstPage = ToolButton(ToolBar, "SpeedButtonFirstPage", QStringLiteral("First Page"), QStringLiteral("\u00AB"));
    SpeedButtonPreviousPage =
        ToolButton(ToolBar, "SpeedButtonPreviousPage", QStringLiteral("Previous Page"), QStringLiteral("\u2039"));
    SpeedButtonPageNumber = ToolButton(ToolBar, "SpeedButtonPageNumber", QStringLiteral("Select Page"), QStringLiteral("0 of 0"));
    SpeedButtonPageNumber->SetTQButtonType(TTQButtonType::btNormalButton);
    SpeedButtonNextPage = ToolButton(ToolBar, "SpeedButtonNextPage", QStringLiteral("Next Page"), QStringLiteral("\u203A"));
    SpeedButtonLastPage = ToolButton(ToolBar, "SpeedButtonLastPage", QStringLiteral("Last Page"), QStringLiteral("\u00BB"));
    bar->addStretch(1);
    connect(SpeedButtonSaveAs, &QToolButton::clicked, this, [this] { SpeedButtonSaveAsClick(); });
    connect(SpeedButtonFirstPage, &QToolButton::clicked, this, [this] { SpeedButtonFirstPageClick(); });
    connect(SpeedButtonPreviousPage, &QToolButton::clicked, this, [this] { SpeedButtonPreviousPageClick(); });
    connect(SpeedButtonNextPage, &QToolButton::clicked, this, [this] { SpeedButtonNextPageClick(); });
    connect(SpeedButtonLastPage, &QToolButton::clicked, this, [this] { SpeedButtonLastPageClick(); });

    ScrollBox = new QScrollArea(LayoutContent);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The page widget keeps the size that Zoom sets, and the scroll area scrolls it rather than
    // shrinking it to fit.
    ScrollBox->setWidgetResizable(false);
    content->addWidget(ScrollBox, 1);
    FPdfView = new TFPdfView(this, ScrollBox);
    ScrollBox->setWidget(FPdfView);

    DefaultPrintRotation = TRotation::ro0;
    // 96 is used only when the screen gives no positive logical density.
    PixelsPerInch = 96;
    if (QScreen* s = screen(); s && s->logicalDotsPerInch() > 0)
        PixelsPerInch = s->logicalDotsPerInch();
}

TFrmPdfViewer::~TFrmPdfViewer() = default;

// Reads the direct-print settings, lays out the bottom bar, loads the document and shows the form
// even when loading failed.
void TFrmPdfViewer::CustomShow(const QByteArray& bytes, const QString& caption, TRotation rotation)
{
    setWindowTitle(caption);
    // Settings are read only when the helper exists and its settings table is open and not empty.
    // Otherwise there is no direct printer name and the ticket type is 0.
    const bool settings = dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty();
    fDirectPrintername = settings ? dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterTicketName")).AsString()
                                  : QString();
    const int ticketType =
        settings ? dmHelper->TableSettings.FieldByName(QStringLiteral("PrinterTicketTypeId")).AsInteger() : 0;
    // Direct printing is offered only for ticket type 1. The label shows the configured printer
    // name.
    if (ticketType == 1) {
        lblPrinter->setText(QStringLiteral("Direct printer: ") + fDirectPrintername);
        lblPrinter->show();
        btnDirectPrinten->show();
    } else {
        lblPrinter->hide();
        btnDirectPrinten->hide();
    }
    // The bottom bar must be realigned because the label and button were just shown or hidden.
    TQButtonBottomBar1->DoRealign();
    DefaultPrintRotation = rotation;
    OpenPDF(bytes);
    show();
}

void TFrmPdfViewer::SetButtonsEnabled(bool on)
{
    for (QWidget* b : {static_cast<QWidget*>(SpeedButtonSaveAs), static_cast<QWidget*>(SpeedButtonPrint),
                       static_cast<QWidget*>(SpeedButtonPrintExtern), static_cast<QWidget*>(btnDirectPrinten)})
        b->setEnabled(on);
}

// Clears all state from any earlier document first, so a failed load leaves an empty, disabled
// viewer.
void TFrmPdfViewer::OpenPDF(const QByteArray& bytes)
{
    Selecting = false;
    SelectionStart = -1;
    SelectionEnd = -1;
    SetButtonsEnabled(false);
    for (QWidget* b : {SpeedButtonFirstPage, SpeedButtonPreviousPage, SpeedButtonPageNumber, SpeedButtonNextPage,
                       SpeedButtonLastPage})
        b->setEnabled(false);
    SpeedButtonPageNumber->setText(QString());
    FPdfView->setEnabled(false);
    fActive = false;
    fPageNumber = 0;
    FPdf.reset();
    fBytes.clear();
    fChars.clear();
    fLinks.clear();
    fWebLinks.clear();
    FPdfView->Page = QImage();

    // The byte count is logged before anything is parsed.
    WriteLog(QStringLiteral("Starting load PDF bytes length:") + QString::number(bytes.size()), TLogType::Warning);

    QString why;
    bool engineMissing = false;
    std::unique_ptr<IPdfDocument> doc = ReadDocument(bytes, &why, &engineMissing);
    // A missing PDF module and unreadable bytes are reported with different messages. Both leave
    // fActive false.
    if (engineMissing) {
        WriteLog(QStringLiteral("PDF-module niet geladen: ") + why, TLogType::Error);
        ShowSimpleMessage(QStringLiteral("De PDF-viewer kan niet worden geladen."));
        return;
    }
    if (!doc) {
        const QString message = QStringLiteral("Het bestand is geen PDF-document of het is beschadigd.");
        WriteLog(QStringLiteral("Fout:") + message, TLogType::Error);
        ShowSimpleMessage(QStringLiteral("Fout bij laden PDF. Fout: ") + message);
        return;
    }
    // A locked document first gets the message that passwords are not supported, then the form
    // tries to open it without one.
    if (doc->IsLocked()) {
        ShowSimpleMessage(QStringLiteral("Geen ondersteuning voor passwords."));
        // Only a document without a user password opens this way; no password is asked.
        if (!doc->UnlockWithoutPassword())
            return;
    }
    // A document with no pages is refused, since every page method works from page 1.
    if (doc->PageCount() < 1) {
        const QString message = QStringLiteral("Het document heeft geen pagina's.");
        WriteLog(QStringLiteral("Fout:") + message, TLogType::Error);
        ShowSimpleMessage(QStringLiteral("Fout bij laden PDF. Fout: ") + message);
        return;
    }
    // The document, bytes and active state are set only after every check passed. Page 1 is then
    // loaded and the buttons are refreshed.
    FPdf = std::move(doc);
    fBytes = bytes;
    fActive = true;
    fPageNumber = 1;
    FPdfView->setEnabled(true);
    LoadPage();
    FPdfViewPageChange();
    // The scroll reset is queued so that it runs after the resized page widget has been laid out.
    QTimer::singleShot(0, this, [this] {
        ScrollBox->horizontalScrollBar()->setValue(0);
        ScrollBox->verticalScrollBar()->setValue(0);
    });
}

// Sets *engineMissing to true only when no module with the open function can be found. A null
// result with it false means the module did not accept the bytes.
std::unique_ptr<IPdfDocument> TFrmPdfViewer::ReadDocument(const QByteArray& bytes, QString* why, bool* engineMissing)
{
    *engineMissing = false;
    // Static, so whatever ModuleFile::Find stores in it lasts across every document opened in this
    // process.
    static ModuleFile::TLoaded loaded;
    static const ModuleFile::TSpec spec{TILLORA_PDF_VERSION_SYMBOL, TILLORA_PDF_OPEN_SYMBOL, kPdfEngineInterfaceVersion,
                                        "PDF-module"};
    // A provider, when set, replaces the usual candidate file list with the single file it
    // returns.
    const QStringList files = PdfModuleProvider ? QStringList{PdfModuleProvider()}
                                                : ModuleFile::Candidates(QStringLiteral(TILLORA_PDF_MODULE_NAME), PdfModuleTestFolder);
    const auto open = reinterpret_cast<TPdfOpenFn>(ModuleFile::Find(loaded, files, spec, why));
    if (!open) {
        *engineMissing = true;
        return nullptr;
    }
    // The returned object is owned by the caller. A null from the open function gives an empty
    // pointer.
    return std::unique_ptr<IPdfDocument>(open(bytes));
}

// Returns 0 when no document is held.
int TFrmPdfViewer::PageCount() const
{
    return FPdf ? FPdf->PageCount() : 0;
}

void TFrmPdfViewer::SetPageNumber(int page)
{
    // Ignores an inactive viewer, pages outside 1..PageCount and the page already shown. Previous
    // on page 1 and Next on the last page do nothing.
    if (!fActive || page < 1 || page > PageCount() || page == fPageNumber)
        return;
    fPageNumber = page;
    LoadPage();
    FPdfViewPageChange();
}

// Page numbers are 1-based here and 0-based in the document interface. An empty size means no page
// is current.
QSizeF TFrmPdfViewer::PageSizePoints() const
{
    if (!FPdf || fPageNumber < 1)
        return {};
    return FPdf->PageSize(fPageNumber - 1);
}

// Reads the current page's characters, web addresses and link annotations.
void TFrmPdfViewer::LoadPage()
{
    // Clearing first means a missing document leaves no characters or links from an earlier page.
    fChars.clear();
    fLinks.clear();
    fWebLinks.clear();
    if (!FPdf || fPageNumber < 1)
        return;
    // Each character adds one QChar to the text, so a match position in the text is also an index
    // into fChars.
    fChars = FPdf->Characters(fPageNumber - 1);
    QString text;
    for (const TPdfChar& c : fChars)
        text.append(c.Ch);
    static const QRegularExpression web(QStringLiteral("https?://[^\\s<>\"]+"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = web.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QString url = m.captured(0);
        while (!url.isEmpty() && QStringLiteral(".,;:)]}'").contains(url.back()))
            url.chop(1);
        // Start and End are inclusive character indices. For example, a 13-character URL starting
        // at index 4 gets End 16.
        fWebLinks.append({int(m.capturedStart(0)), int(m.capturedStart(0) + url.size() - 1), url});
    }
    // The link annotations are read separately from the text-found web addresses. Both are
    // hit-tested on a click.
    fLinks = FPdf->Links(fPageNumber - 1);
}

void TFrmPdfViewer::FPdfViewPageChange()
{
    // Sets the navigation state from the current page. For example, page 1 of 3 enables Next and
    // Last but not First and Previous.
    if (fActive) {
        const int page = fPageNumber;
        const int count = PageCount();
        SpeedButtonFirstPage->setEnabled(page > 1);
        SpeedButtonPreviousPage->setEnabled(page > 1);
        // The page-number button is enabled only for a document with more than one page.
        SpeedButtonPageNumber->setEnabled(count > 1);
        SpeedButtonPageNumber->setText(QStringLiteral("%1 of %2").arg(page).arg(count));
        SpeedButtonNextPage->setEnabled(page < count);
        SpeedButtonLastPage->setEnabled(page < count);
        SetButtonsEnabled(true);
    } else {
        for (QWidget* b : {SpeedButtonFirstPage, SpeedButtonPreviousPage, SpeedButtonPageNumber, SpeedButtonNextPage,
                           SpeedButtonLastPage})
            b->setEnabled(false);
        SetButtonsEnabled(false);
        SpeedButtonPageNumber->setText(QString());
    }
    // Any selection is dropped, because its indices referred to the characters of the previous
    // page.
    Selecting = false;
    SelectionStart = -1;
    SelectionEnd = -1;
    Zoom();
    FPdfView->update();
}

// Resizes the page widget and renders the current page at screen density. It does nothing before a
// document is active.
void TFrmPdfViewer::Zoom()
{
    if (!fActive)
        return;
    QSizeF points = PageSizePoints();
    // A quarter or three-quarter turn swaps width and height.
    if (DefaultPrintRotation == TRotation::ro90 || DefaultPrintRotation == TRotation::ro270)
        points.transpose();
    // Points are 1/72 inch. For example, an A4 page of 595 x 842 points at 96 dpi gives 793 x 1123
    // pixels, or 1123 x 793 when turned a quarter.
    const QSize pixels(qRound(points.width() * PixelsPerInch / 72.0), qRound(points.height() * PixelsPerInch / 72.0));
    FPdfView->resize(pixels);
    FPdfView->Page = FPdf->Render(fPageNumber - 1, PixelsPerInch, QuarterTurns(DefaultPrintRotation));
}

// ---- geometry

QPointF TFrmPdfViewer::ViewToPage(const QPointF& pos) const
{
    // Maps a view pixel back to unrotated page points. It undoes the scale first and then the
    // rotation, and is the inverse of PageToView.
    const double s = PixelsPerInch / 72.0;
    const QSizeF size = PageSizePoints();
    const double x = pos.x() / s;
    const double y = pos.y() / s;
    switch (DefaultPrintRotation) {
    case TRotation::ro90: return {y, size.height() - x};
    case TRotation::ro180: return {size.width() - x, size.height() - y};
    case TRotation::ro270: return {size.width() - y, x};
    default: return {x, y};
    }
}

QRectF TFrmPdfViewer::PageToView(const QRectF& rect) const
{
    // Maps a rectangle in page points to view pixels by rotating, then scaling, both corners.
    const double s = PixelsPerInch / 72.0;
    const QSizeF size = PageSizePoints();
    const auto map = [&](const QPointF& p) -> QPointF {
        switch (DefaultPrintRotation) {
        case TRotation::ro90: return {(size.height() - p.y()) * s, p.x() * s};
        case TRotation::ro180: return {(size.width() - p.x()) * s, (size.height() - p.y()) * s};
        case TRotation::ro270: return {p.y() * s, (size.width() - p.x()) * s};
        default: return {p.x() * s, p.y() * s};
        }
    };
    // Normalized because rotation can swap the corners, which would otherwise give a negative
    // width or height.
    return QRectF(map(rect.topLeft()), map(rect.bottomRight())).normalized();
}

QChar TFrmPdfViewer::Character(int index) const
{
    return index >= 0 && index < fChars.size() ? fChars.at(index).Ch : QChar();
}

// The start is raised to 0, but the end stays at start + count. A negative start therefore returns
// fewer characters.
QString TFrmPdfViewer::Text(int start, int count) const
{
    QString text;
    for (int i = qMax(0, start); i < start + count && i < fChars.size(); ++i)
        text.append(fChars.at(i).Ch);
    return text;
}

QRectF TFrmPdfViewer::CharacterViewRect(int index) const
{
    // Characters without a box, or outside the page's list, give an empty rectangle, so painting
    // skips them.
    if (index < 0 || index >= fChars.size() || fChars.at(index).Box.isNull())
        return {};
    return PageToView(fChars.at(index).Box);
}

// The tolerances widen each character box in page points. The first matching character in page
// order wins when boxes overlap.
int TFrmPdfViewer::CharacterIndexAtPos(double x, double y, double tolX, double tolY) const
{
    if (!fActive)
        return -1;
    const QPointF p = ViewToPage(QPointF(x, y));
    for (int i = 0; i < fChars.size(); ++i) {
        const QRectF& b = fChars.at(i).Box;
        if (!b.isNull() && b.adjusted(-tolX, -tolY, tolX, tolY).contains(p))
            return i;
    }
    return -1;
}

int TFrmPdfViewer::WebLinkAtPos(double x, double y) const
{
    // A web address is hit only when the pointer is exactly over one of its characters, with no
    // tolerance.
    const int c = CharacterIndexAtPos(x, y, 0, 0);
    if (c < 0)
        return -1;
    for (int i = 0; i < fWebLinks.size(); ++i)
        if (c >= fWebLinks.at(i).Start && c <= fWebLinks.at(i).End)
            return i;
    return -1;
}

QString TFrmPdfViewer::WebLink(int index) const
{
    return index >= 0 && index < fWebLinks.size() ? fWebLinks.at(index).Url : QString();
}

int TFrmPdfViewer::LinkAnnotationAtPos(double x, double y) const
{
    if (!fActive)
        return -1;
    // Annotation areas are tested in page points, after the same rotation mapping as characters.
    const QPointF p = ViewToPage(QPointF(x, y));
    for (int i = 0; i < fLinks.size(); ++i)
        if (fLinks.at(i).Area.contains(p))
            return i;
    return -1;
}

TPdfLinkAnnotation TFrmPdfViewer::LinkAnnotation(int index) const
{
    return index >= 0 && index < fLinks.size() ? fLinks.at(index) : TPdfLinkAnnotation();
}

// ---- mouse

void TFrmPdfViewer::OpenLink(const QString& target)
{
    // A document may only send the cashier to a web page, never start a program or open a file.
    if (!IsWebAddress(target)) {
        WriteLog(QStringLiteral("Link in PDF niet geopend: ") + target, TLogType::Warning);
        return;
    }
    // The trimmed address is passed on, matching the form that IsWebAddress checked.
    Helpers::OSExecute(target.trimmed());
}

void TFrmPdfViewer::FPdfViewMouseDown(const QPointF& pos, bool doubleClick)
{
    if (!fActive)
        return;
    // Positions are rounded to whole pixels before any hit test.
    const double x = qRound(pos.x());
    const double y = qRound(pos.y());
    // Text web addresses take precedence over link annotations, and both take precedence over
    // starting a selection.
    const int web = WebLinkAtPos(x, y);
    if (web >= 0) {
        OpenLink(WebLink(web));
        return;
    }
    // Only link annotations that point within this document change page, and only to a page that
    // exists. Remote-document and launch actions are only logged.
    const int link = LinkAnnotationAtPos(x, y);
    if (link >= 0) {
        const TPdfLinkAnnotation a = LinkAnnotation(link);
        switch (a.Action) {
        case TPdfLinkAction::acUri:
            OpenLink(a.Uri);
            break;
        case TPdfLinkAction::acGotoRemote:
        case TPdfLinkAction::acLaunch:
            WriteLog(QStringLiteral("Link in PDF niet geopend: ") + a.Uri, TLogType::Warning);
            break;
        default:
            if (a.PageNumber >= 1 && a.PageNumber <= PageCount())
                SetPageNumber(a.PageNumber);
            break;
        }
        return;
    }
    // A double-click selects the word under the pointer. Starting from the hit character, it moves
    // out in both directions while the neighbours are word characters.
    if (doubleClick) {
        Selecting = false;
        int start = CharacterIndexAtPos(x, y, 2, 2);
        int end = start;
        // With no character within 2 points of the pointer, both ends stay -1 and nothing is
        // selected.
        if (start >= 0) {
            while (start > 0 && IsWordChar(Character(start - 1)))
                --start;
            while (end < CharacterCount() - 1 && IsWordChar(Character(end + 1)))
                ++end;
        }
        SelectionStart = start;
        SelectionEnd = end;
        FPdfView->update();
        return;
    }
    // A single click clears the selection. The start is taken from the first character the drag
    // reaches, not from the press point.
    Selecting = true;
    SelectionStart = -1;
    SelectionEnd = -1;
    FPdfView->update();
}

void TFrmPdfViewer::FPdfViewMouseMove(const QPointF& pos)
{
    if (!fActive)
        return;
    const double x = qRound(pos.x());
    const double y = qRound(pos.y());
    const int c = CharacterIndexAtPos(x, y, 2, 2);
    // The cursor shows a hand over a link only when no drag is in progress, an I-beam over text,
    // and an arrow elsewhere.
    if (!Selecting && (WebLinkAtPos(x, y) >= 0 || LinkAnnotationAtPos(x, y) >= 0))
        FPdfView->setCursor(Qt::PointingHandCursor);
    else if (c >= 0)
        FPdfView->setCursor(Qt::IBeamCursor);
    else
        FPdfView->setCursor(Qt::ArrowCursor);
    // The selection grows only while dragging over a character. Moving across gaps keeps the last
    // end.
    if (!Selecting || c < 0)
        return;
    bool changed = false;
    // The first character reached after the press fixes the start. Later moves change only the
    // end, and the view repaints only on a change.
    if (SelectionStart < 0) {
        SelectionStart = c;
        changed = true;
    }
    if (SelectionEnd != c) {
        SelectionEnd = c;
        changed = true;
    }
    if (changed)
        FPdfView->update();
}

void TFrmPdfViewer::FPdfViewMouseUp()
{
    if (!Selecting)
        return;
    Selecting = false;
    // The selection is copied when the drag ends, with both ends included. For example, ends 7 and
    // 3 copy Text(3, 5).
    if (SelectionStart >= 0 && SelectionEnd >= 0) {
        const int from = qMin(SelectionStart, SelectionEnd);
        const int to = qMax(SelectionStart, SelectionEnd);
        // A click with no drag leaves both ends at -1, so the clipboard is not touched.
        QGuiApplication::clipboard()->setText(Text(from, to - from + 1));
    }
}

// ---- paging

void TFrmPdfViewer::SpeedButtonFirstPageClick() { SetPageNumber(1); }
// SetPageNumber refuses page 0 and pages past the end, so these need no checks of their own.
void TFrmPdfViewer::SpeedButtonPreviousPageClick() { SetPageNumber(fPageNumber - 1); }
void TFrmPdfViewer::SpeedButtonNextPageClick() { SetPageNumber(fPageNumber + 1); }
void TFrmPdfViewer::SpeedButtonLastPageClick() { SetPageNumber(PageCount()); }

// ---- files

bool TFrmPdfViewer::SaveTo(const QString& fileName) const
{
    // An empty byte array means no document has loaded, and nothing is written.
    if (fBytes.isEmpty())
        return false;
    QFile file(fileName);
    // Truncate replaces any existing file completely.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Succeeds only if every byte was written and closing reported no error, which catches
    // failures when the data is flushed.
    const bool ok = file.write(fBytes) == fBytes.size();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

void TFrmPdfViewer::SpeedButtonSaveAsClick()
{
    // The dialog is opened window-modal and deletes itself when closed. Saving happens only on the
    // file it reports.
    auto* dialog = new QFileDialog(this, QStringLiteral("Save As"), QStringLiteral("document.pdf"),
                                   QStringLiteral("PDF file (*.pdf);;All files( *.*)"));
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(QStringLiteral("document.pdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        if (!SaveTo(file))
            ShowSimpleMessage(QStringLiteral("Het document kon niet worden opgeslagen: ") + file);
    });
    dialog->open();
}

QString TFrmPdfViewer::ExternFileName() const
{
    return fExternFile;
}

void TFrmPdfViewer::SpeedButtonPrintExternClick()
{
    // A provider, when set, chooses the folder. Otherwise the temp-document folder is used.
    const QString folder = ExternFolderProvider ? ExternFolderProvider() : TempDocumentFolder();
    // A unique name in a private folder: the system viewer may still hold an earlier file open.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("zk-doc-extern-pass-")
                                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                              + QStringLiteral("-XXXXXX.pdf")));
    // The file must outlive this object, so the external viewer can still open it after the
    // function returns.
    file.setAutoRemove(false);
    // An empty folder, a failed open or a short write removes the partial file and keeps the form
    // open.
    if (folder.isEmpty() || !file.open() || file.write(fBytes) != fBytes.size()) {
        file.remove();
        ShowSimpleMessage(QStringLiteral("Het document kon niet worden opgeslagen voor de PDF-viewer."));
        return;
    }
    file.close();
    // The real name, with XXXXXX filled in, is kept for ExternFileName. The form closes once the
    // viewer has been started.
    fExternFile = file.fileName();
    Helpers::OSExecute(fExternFile);
    Close();
}

// ---- printing

QString TFrmPdfViewer::JobTitle() const
{
    // The document's Title metadata names the print job. The window caption is used when the title
    // is missing or empty.
    const QString title = FPdf ? FPdf->Info(QStringLiteral("Title")) : QString();
    return title.isEmpty() ? windowTitle() : title;
}

void TFrmPdfViewer::SpeedButtonPrintDirectClick()
{
    // fFindingPrinter stops a second click from starting a second lookup while one is running.
    if (!fActive || fFindingPrinter)
        return;
    // A set provider replaces the print system's printer list.
    std::function<QStringList()> provider = PrinterNamesProvider;
    if (!provider) {
        const IPrintSystem* system = TPrintModule::SystemFor(this);
        if (!system)
            return;
        provider = [system] { return system->PrinterNames(); };
    }
    // The print system may take its time to list the printers: it is asked off the main thread, and
    // the print goes on when the list is in.
    fFindingPrinter = true;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    // The result may arrive after the form is gone. The guarded pointer is checked before any
    // member is touched.
    QPointer<TFrmPdfViewer> self(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [self, watcher] {
        watcher->deleteLater();
        if (!self)
            return;
        self->fFindingPrinter = false;
        if (self->fActive)
            self->PrintDirectOn(watcher->result());
    });
    // The provider is copied into the worker task and runs on the thread pool. The result is read
    // in the finished handler on the main thread.
    watcher->setFuture(QtConcurrent::run([provider] { return provider(); }));
}

void TFrmPdfViewer::PrintDirectOn(const QStringList& names)
{
    // Matching is a case-insensitive substring test, and the first listed printer that matches
    // wins. For example, "kitchen" matches "Kitchen Printer 2".
    const QString wanted = fDirectPrintername.toLower();
    QString found;
    // A blank name names no printer.
    if (!wanted.trimmed().isEmpty()) {
        for (const QString& name : names) {
            if (name.toLower().contains(wanted)) {
                found = name;
                break;
            }
        }
    }
    if (found.isEmpty()) {
        ShowSimpleMessage(QStringLiteral("Ingestelde printer niet gevonden: '%1'. Ga in het menu naar printers en "
                                         "selecteer een printer.")
                              .arg(fDirectPrintername));
        return;
    }
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system)
        return;
    // The matched full name is recorded, and every page is printed once on that printer.
    ActivePrinterName = found;
    PrintPages(system->NewPrinter(found), 1, PageCount(), 1, QStringLiteral("Print opdracht klaar"));
}

void TFrmPdfViewer::SpeedButtonPrintClick()
{
    DoDialogPrint();
}

void TFrmPdfViewer::DoDialogPrint()
{
    if (!fActive)
        return;
    // The printer is created with no name. The shared pointer is captured in the callback, so it
    // lives until the callback runs.
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system)
        return;
    auto printer = system->NewPrinter(QString());
    system->OpenPrintDialog(printer, this, PageCount(), this, [this, printer] { PrintFromDialog(printer); });
}

void TFrmPdfViewer::PrintFromDialog(std::shared_ptr<QPrinter> printer)
{
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system || !printer)
        return;
    const TPrintChoice choice = system->Choice(*printer);
    // Without a page range, all pages from 1 to PageCount are printed.
    const int from = choice.PageRange ? choice.FromPage : 1;
    const int to = choice.PageRange ? choice.ToPage : PageCount();
    // When collated, one pass is printed and the copy count stays with the print system. Otherwise
    // each page is repeated here. For example, three uncollated copies of pages 1-2 print
    // 1,1,1,2,2,2.
    const int copies = choice.Collate ? 1 : choice.Copies;
    // Copies printed here one by one must not be multiplied again by the print system.
    if (!choice.Collate)
        system->SetCopyCount(*printer, 1);
    PrintPages(printer, from, to, copies, QStringLiteral("Print opdracht klaar."));
}

void TFrmPdfViewer::PrintPages(std::shared_ptr<QPrinter> printer, int fromPage, int toPage, int copies,
                               const QString& doneText)
{
    const IPrintSystem* system = TPrintModule::SystemFor(this);
    if (!system || !printer)
        return;
    // The run is shared, so each queued PrintNext step keeps it alive until the last page is sent.
    auto run = std::make_shared<TPrintRun>();
    run->System = system;
    run->Printer = std::move(printer);
    run->DoneText = doneText;
    // The range is clamped to 1..PageCount. A range with no pages leaves the list empty, and
    // PrintNext goes straight to the done notice.
    for (int page = qMax(1, fromPage); page <= qMin(PageCount(), toPage); ++page)
        for (int c = 0; c < qMax(1, copies); ++c)
            run->Pages.append(page);
    system->NameJob(*run->Printer, JobTitle());
    if (PreparePrinter)
        PreparePrinter(*run->Printer);
    // The busy mask stays up until PrintNext finishes or the printer fails to open.
    ShowBusyMask(false, QString());
    PrintNext(run);
}

void TFrmPdfViewer::PrintNext(std::shared_ptr<TPrintRun> run)
{
    // The painter is begun once, on the first step, and only when there are pages. If it fails to
    // open, the job stops with a message.
    if (!run->Painter && !run->Pages.isEmpty()) {
        run->Painter = std::make_unique<QPainter>();
        if (!run->Painter->begin(run->System->Device(*run->Printer))) {
            run->Painter.reset();
            HideBusyMask();
            WriteLog(QStringLiteral("Printen mislukt: de printer kon niet worden geopend."), TLogType::Error);
            ShowSimpleMessage(QStringLiteral("Printen mislukt: de printer kon niet worden geopend."));
            return;
        }
    }
    if (run->Next < run->Pages.size()) {
        // Every page after the first starts a new sheet, since begin already supplies the first.
        if (run->Next > 0)
            run->System->Device(*run->Printer)->newPage();
        DoPrint(*run->Painter, *run->System, *run->Printer, run->Pages.at(run->Next));
        ++run->Next;
        // The next page is queued rather than looped, so the event loop runs between pages.
        QTimer::singleShot(0, this, [this, run] { PrintNext(run); });
        return;
    }
    // Ending the painter completes the job. The form then notifies the user and closes.
    if (run->Painter)
        run->Painter->end();
    run->Painter.reset();
    WriteLog(QStringLiteral("Done printing page"), TLogType::Info);
    HideBusyMask();
    Helpers::PushStandardNotification(run->DoneText, TNotificationType::Information);
    Close();
}

void TFrmPdfViewer::DoPrint(QPainter& painter, const IPrintSystem& system, QPrinter& printer, int pageNumber)
{
    // Page numbers outside the document are skipped silently.
    if (!FPdf || pageNumber < 1 || pageNumber > FPdf->PageCount())
        return;
    const int resolution = system.Resolution(printer);
    // The target is the printable area in device pixels at the printer's resolution. The page is
    // drawn from its origin.
    const QRect target = system.Device(printer)->pageLayout().paintRectPixels(resolution);
    const QRect paint(0, 0, target.width(), target.height());
    WriteLog(QStringLiteral("Rendering page (w x h):%1x%2").arg(paint.width()).arg(paint.height()), TLogType::Info);
    QSizeF points = FPdf->PageSize(pageNumber - 1);
    if (DefaultPrintRotation == TRotation::ro90 || DefaultPrintRotation == TRotation::ro270)
        points.transpose();
    // The render density is capped at 300 dpi and at the printer's resolution, then lowered
    // further to what fits the printable area.
    const double dpi = qMin(kMaxPrintDpi, double(resolution));
    // For example, at 600 dpi a 4800-pixel-wide area and a 595-point page give 4800*72/595 =
    // 580.8, capped to 300.
    const double xres = qMin(dpi, paint.width() * 72.0 / points.width());
    const double yres = qMin(dpi, paint.height() * 72.0 / points.height());
    // The larger of the two densities is used, so neither side is rendered below what fills its
    // dimension. drawImage then scales the image onto the whole printable rectangle.
    const QImage image = FPdf->Render(pageNumber - 1, qMax(xres, yres), QuarterTurns(DefaultPrintRotation));
    painter.drawImage(paint, image);
}

void InstallPdfViewer()
{
    // Installs the handler that other forms use to show a PDF. The viewer comes from ChildForm of
    // the owner.
    TFormBase::PdfDocumentOpener = [](TFormBase* owner, const QByteArray& bytes, const QString& caption, int rotation) {
        auto* viewer = TFormBase::ChildForm<TFrmPdfViewer>(owner);
        // The rotation is clamped to 0..3 before the cast. For example, 5 becomes 3 and -1 becomes
        // 0.
        viewer->CustomShow(bytes, caption, static_cast<TRotation>(qBound(0, rotation, 3)));
    };
}
