// The PDF viewer against hand-made documents: paging, selection, links, broken and locked documents,
// printing (to PDF files, whose pages are counted and told apart by colour) and the system viewer.
#include "core/Helpers.h"
#include "shell/uFormPdfViewer.h"
#include "tests/shell/ShellFixture.h"
#include "ui/PrintModule.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Module files that cannot be loaded, named as the module: none at all, a file that is no library,
// and a library without the module's entry points.
struct TBrokenModule
{
    // Label passed to SCOPED_TRACE, so a failure names which of the three broken modules it came
    // from.
    const char* Name;
    // Path that the test's module provider returns in place of the usual module file.
    QString File;
};

// Builds the three unloadable cases inside dir, each named like the module. If the non-library
// file cannot be written it returns an empty list, and the callers' check for exactly three cases
// then stops the test.
QList<TBrokenModule> BrokenModules(const QTemporaryDir& dir, const QString& fileName)
{
    // A real file with the module's name, so loading fails on its contents rather than on a
    // missing path.
    const QString notALibrary = dir.filePath(fileName);
    QFile text(notALibrary);
    if (!text.open(QIODevice::WriteOnly))
        return {};
    text.write("geen bibliotheek");
    text.close();
    // The "missing" path points into a subfolder "weg/" that is never created, so no file can be
    // there. The "other library" is Qt's own Core library: it loads, but it has none of the
    // module's entry points.
    return {{"missing", dir.filePath(QStringLiteral("weg/") + fileName)},
            {"not a library", notALibrary},
            {"other library", QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6")}};
}

// Each test gets a fresh, shown host form. Every URL the viewer hands to the system is recorded in
// Opened instead of being opened.
class PdfViewer : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        InstallPdfViewer();
        // No link or system-viewer call leaves the test. Each URL is appended to Opened and
        // reported to the viewer as opened successfully.
        Helpers::SetUrlOpener([this](const QUrl& url) {
            Opened << url;
            return true;
        });
        Host = new TFormBase();
        Host->resize(1200, 900);
        Host->show();
        // The view's size and every mouse position depend on a mapped window, so the test stops if
        // the host is never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Host));
    }
    void TearDown() override
    {
        delete Host;
        Helpers::SetUrlOpener({});
        // Every static hook that a test may set is cleared here, so a replaced provider or printer
        // setup cannot carry over into the next test.
        TFrmPdfViewer::PrinterNamesProvider = nullptr;
        TFrmPdfViewer::PreparePrinter = nullptr;
        TFrmPdfViewer::ExternFolderProvider = nullptr;
        TFrmPdfViewer::PdfModuleProvider = nullptr;
        TPrintModule::ModuleProvider = nullptr;
        TFormBase::PdfDocumentOpener = nullptr;
        ShellTest::TearDown();
    }

    // Shows pdf through the host and returns the viewer child it created, or null if none
    // appeared. The default caption is the one the tests check as the window title.
    TFrmPdfViewer* Open(const QByteArray& pdf, const QString& caption = QStringLiteral("Factuur transactienummer: 7"))
    {
        Host->ShowPDFDocument(pdf, caption, 0);
        auto* v = Host->findChild<TFrmPdfViewer*>();
        // The short wait lets queued layout and rendering events run before the test looks at the
        // viewer.
        if (v)
            QTest::qWait(20);
        return v;
    }

    // The centre of the first character of `word` on the current page, in view pixels.
    static QPointF CharCentre(TFrmPdfViewer* v, const QString& word, int offset = 0)
    {
        // Searches the whole text of the current page. Offset moves to a later character of the
        // same match: for "Zelkora2026", offset 4 gives the centre of its fifth character.
        const QString text = v->Text(0, v->CharacterCount());
        const int i = int(text.indexOf(word));
        // An EXPECT rather than an ASSERT, since the helper returns a value. On a miss the failure
        // shows the word and the page text.
        EXPECT_GE(i, 0) << word.toStdString() << " not in " << text.toStdString();
        return v->CharacterViewRect(i + offset).center();
    }

    static void DoubleClick(TFrmPdfViewer* v, const QPointF& p)
    {
        // The point is in view pixels, so the double click goes to the page view widget, not to
        // the viewer form.
        QTest::mouseDClick(v->FPdfView, Qt::LeftButton, {}, p.toPoint());
    }

    TFormBase* Host = nullptr;
    QList<QUrl> Opened;
};

// Counts the pages of a printed PDF and the colour at the centre of each.
QList<QColor> PrintedPages(const QString& file)
{
    // Returns an empty list if the file cannot be opened or parsed. A missing engine also fails
    // the calling test, with the reason.
    QList<QColor> colours;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return colours;
    QString why;
    bool engineMissing = false;
    const auto doc = TFrmPdfViewer::ReadDocument(in.readAll(), &why, &engineMissing);
    EXPECT_FALSE(engineMissing) << why.toStdString();
    if (!doc)
        return colours;
    for (int i = 0; i < doc->PageCount(); ++i) {
        const QImage img = doc->Render(i, 18, 0);
        // Samples one pixel at the horizontal centre, three quarters of the way down each rendered
        // page.
        colours << img.pixelColor(img.width() / 2, img.height() * 3 / 4);
    }
    return colours;
}

// Sorts a colour into 1, 2 or 3 by its strong channel, or 0 for anything else. The checks run in
// order and the first match wins: (230, 40, 40) gives 1, and (40, 150, 230) gives 2 before the
// blue test is reached.
int Hue(const QColor& c)
{
    if (c.red() > 200 && c.green() < 80)
        return 1;
    if (c.green() > 100 && c.red() < 80)
        return 2;
    if (c.blue() > 200 && c.red() < 80)
        return 3;
    return 0;
}

// One hue per printed page, in page order. Three coloured pages printed once give {1, 2, 3}; an
// unreadable file gives an empty list.
QList<int> PageHues(const QString& file)
{
    QList<int> hues;
    for (const QColor& c : PrintedPages(file))
        hues << Hue(c);
    return hues;
}

} // namespace

TEST_F(PdfViewer, OnePageDocumentHasNoPagingButSavesAndPrints)
{
    TPdfPageSpec page;
    page.Texts << TPdfTextSpec{72, 100, QStringLiteral("E-Ticket 42")};
    auto* v = Open(MakePdf({page}));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Factuur transactienummer: 7"));
    EXPECT_EQ(v->SpeedButtonPageNumber->text(), QStringLiteral("1 of 1"));
    EXPECT_FALSE(v->SpeedButtonPageNumber->isEnabled());
    for (QWidget* b : {v->SpeedButtonFirstPage, v->SpeedButtonPreviousPage, v->SpeedButtonNextPage, v->SpeedButtonLastPage})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QWidget* b : {v->SpeedButtonSaveAs, v->SpeedButtonPrint, v->SpeedButtonPrintExtern})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // 612 x 792 points at the view's density.
    EXPECT_EQ(v->FPdfView->width(), qRound(612 * v->PixelsPerInch / 72));
    // At 96 pixels per inch this is 612 * 96 / 72 = 816 pixels wide and 792 * 96 / 72 = 1056 high.
    EXPECT_EQ(v->FPdfView->height(), qRound(792 * v->PixelsPerInch / 72));
}

TEST_F(PdfViewer, ThreePagesStepThroughWithTheButtons)
{
    auto* v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    // Each step clicks a button (none for the opening state), then checks the counter, the
    // first/previous buttons (back) and the next/last buttons (forward).
    struct Step { TTQButton* button; QString label; bool back; bool forward; };
    EXPECT_EQ(v->SpeedButtonPageNumber->text(), QStringLiteral("1 of 3"));
    EXPECT_TRUE(v->SpeedButtonPageNumber->isEnabled());
    const Step steps[] = {
        {nullptr, "1 of 3", false, true},
        {v->SpeedButtonNextPage, "2 of 3", true, true},
        {v->SpeedButtonLastPage, "3 of 3", true, false},
        {v->SpeedButtonPreviousPage, "2 of 3", true, true},
        {v->SpeedButtonFirstPage, "1 of 3", false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label.toStdString());
        if (s.button)
            QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(v->SpeedButtonPageNumber->text(), s.label);
        EXPECT_EQ(v->SpeedButtonFirstPage->isEnabled(), s.back);
        EXPECT_EQ(v->SpeedButtonPreviousPage->isEnabled(), s.back);
        EXPECT_EQ(v->SpeedButtonNextPage->isEnabled(), s.forward);
        EXPECT_EQ(v->SpeedButtonLastPage->isEnabled(), s.forward);
        // The shown page's own text must contain "Pagina " plus the counter's first digit, so the
        // counter and the rendered page agree.
        EXPECT_TRUE(v->Text(0, v->CharacterCount()).contains(QStringLiteral("Pagina ") + s.label.left(1)));
    }
}

TEST_F(PdfViewer, DoubleClickSelectsTheAsciiWordUnderTheMouse)
{
    TPdfPageSpec page;
    page.Texts << TPdfTextSpec{72, 100, QStringLiteral("Zaal Zelkora2026 open")}
               << TPdfTextSpec{72, 200, QString::fromLatin1("caf\xe9" "123 rij-stoel")};
    auto* v = Open(MakePdf({page}));
    ASSERT_TRUE(v);
    struct Case { const char* word; int offset; const char* selected; };
    // Each case gives the word to locate, the character within it to double-click and the text the
    // selection must hold.
    const Case cases[] = {
        {"Zelkora2026", 4, "Zelkora2026"},   // from the middle of a word with digits
        {"123", 1, "123"},                    // the accented letter before it ends the word
        {"caf", 0, "caf"},                    // and after it
        {"stoel", 2, "stoel"},                // a hyphen ends a word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        DoubleClick(v, CharCentre(v, QString::fromLatin1(c.word), c.offset));
        ASSERT_GE(v->SelectionStart, 0);
        // SelectionEnd is inclusive, so the length is End - Start + 1. For "123" starting at index
        // 10, End is 12 and the length is 3.
        EXPECT_EQ(v->Text(v->SelectionStart, v->SelectionEnd - v->SelectionStart + 1), QString::fromLatin1(c.selected));
        // A double click selects at once and must not leave drag-selection mode on.
        EXPECT_FALSE(v->Selecting);
    }
    // A page change drops the selection.
    DoubleClick(v, CharCentre(v, QStringLiteral("Zaal")));
    // The page-change handler is called directly; it must reset both ends to -1, meaning no
    // selection.
    v->FPdfViewPageChange();
    EXPECT_EQ(v->SelectionStart, -1);
    EXPECT_EQ(v->SelectionEnd, -1);
}

TEST_F(PdfViewer, DraggingCopiesTheTextBetweenTheFirstAndLastCharacterInEitherDirection)
{
    TPdfPageSpec page;
    page.Texts << TPdfTextSpec{72, 100, QStringLiteral("Rij 4 stoel 12 Grote zaal")};
    auto* v = Open(MakePdf({page}));
    ASSERT_TRUE(v);
    // The drag runs from the first letter of "stoel" to the fifth, and last, letter of "Grote".
    const QPoint from = CharCentre(v, QStringLiteral("stoel")).toPoint();
    const QPoint to = CharCentre(v, QStringLiteral("Grote"), 4).toPoint();
    // The same two points are dragged forwards and backwards; both must copy the text in reading
    // order.
    for (const auto& [a, b] : {std::pair{from, to}, std::pair{to, from}}) {
        QGuiApplication::clipboard()->clear();
        // The press is 30 pixels left of the start point; the expected text shows that this does
        // not widen the copied range.
        QTest::mousePress(v->FPdfView, Qt::LeftButton, {}, a + QPoint(-30, 0));
        QTest::mouseMove(v->FPdfView, a);
        // A midpoint move makes this a drag across the text rather than a jump between two points.
        QTest::mouseMove(v->FPdfView, (a + b) / 2);
        QTest::mouseMove(v->FPdfView, b);
        QTest::mouseRelease(v->FPdfView, Qt::LeftButton, {}, b);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("stoel 12 Grote"));
    }
    // A click without dragging over text copies nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("ongewijzigd"));
    // x 5 lies in the left margin and y 700 is far below the only text line, so no character is
    // under the click.
    QTest::mouseClick(v->FPdfView, Qt::LeftButton, {}, QPoint(5, 700));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ongewijzigd"));
}

TEST_F(PdfViewer, InternalLinksGoToTheirPageAndOnlyWebLinksLeaveTheProgram)
{
    QList<TPdfPageSpec> pages = ThreeColouredPages();
    // Link rectangles are in PDF points on the first page. The second "goto" targets page 9 of a
    // three-page document.
    pages[0].Links << TPdfLinkSpec{QRectF(50, 200, 100, 40), "goto", 3, {}}
                   << TPdfLinkSpec{QRectF(200, 200, 100, 40), "goto", 9, {}}
                   << TPdfLinkSpec{QRectF(50, 300, 100, 40), "uri", 0, "https://www.zelkora.nl/voorstelling?id=5"}
                   << TPdfLinkSpec{QRectF(200, 300, 100, 40), "launch", 0, "/bin/sh"}
                   << TPdfLinkSpec{QRectF(350, 300, 100, 40), "gotor", 0, "/etc/passwd"}
                   << TPdfLinkSpec{QRectF(50, 400, 100, 40), "uri", 0, "file:///etc/passwd"}
                   << TPdfLinkSpec{QRectF(200, 400, 100, 40), "uri", 0, "javascript:alert(1)"};
    // A plain-text address with no link annotation, ending in a full stop that belongs to the
    // sentence.
    pages[0].Texts << TPdfTextSpec{72, 600, QStringLiteral("Info: https://zelkora.nl/info."), 18};
    auto* v = Open(MakePdf(pages));
    ASSERT_TRUE(v);
    // Converts PDF points to view pixels: pixels per inch divided by the 72 points in an inch.
    const double s = v->PixelsPerInch / 72;
    const auto click = [&](double x, double y) {
        QTest::mouseClick(v->FPdfView, Qt::LeftButton, {}, QPointF(x * s, y * s).toPoint());
    };

    click(225, 220);   // beyond the last page
    // The link to page 9 leaves the viewer on page 1.
    EXPECT_EQ(v->PageNumber(), 1);
    for (auto [x, y] : {std::pair{225.0, 320.0}, {375.0, 320.0}, {75.0, 420.0}, {225.0, 420.0}})
        click(x, y);   // launch, remote file, file: and javascript: addresses
    // None of the launch, remote-file, file: or javascript: targets reached the URL opener.
    EXPECT_TRUE(Opened.isEmpty());

    // (75, 320) lies inside the web link's rectangle, from 50 to 150 across and 300 to 340 down.
    click(75, 320);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].toString(), QStringLiteral("https://www.zelkora.nl/voorstelling?id=5"));

    QTest::mouseClick(v->FPdfView, Qt::LeftButton, {}, CharCentre(v, QStringLiteral("zelkora.nl/info")).toPoint());
    ASSERT_EQ(Opened.size(), 2);
    // The address found in the text is opened without the trailing full stop.
    EXPECT_EQ(Opened[1].toString(), QStringLiteral("https://zelkora.nl/info"));

    // (75, 220) lies inside the rectangle of the link to page 3.
    click(75, 220);
    EXPECT_EQ(v->PageNumber(), 3);
    EXPECT_EQ(v->SpeedButtonPageNumber->text(), QStringLiteral("3 of 3"));
}

TEST_F(PdfViewer, BrokenAndLockedDocumentsLeaveAnEmptyViewerWithTheirMessage)
{
    struct Case { const char* name; QByteArray bytes; QString message; };
    const Case cases[] = {
        {"not a pdf", QByteArray("dit is geen pdf"), QStringLiteral("Fout bij laden PDF. Fout: ")},
        {"cut off", MakePdf(ThreeColouredPages()).left(40), QStringLiteral("Fout bij laden PDF. Fout: ")},
        {"password", MakePdf(ThreeColouredPages(), true), QStringLiteral("Geen ondersteuning voor passwords.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* v = Open(c.bytes);
        ASSERT_TRUE(v);
        // Exactly one message. For load errors its prefix is followed by the engine's reason, so
        // only the prefix is compared.
        const QStringList messages = Messages(v);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.message)) << messages[0].toStdString();
        // The viewer stays open but inactive, with a disabled view, disabled actions and an empty
        // page counter.
        EXPECT_FALSE(v->ViewActive());
        EXPECT_FALSE(v->FPdfView->isEnabled());
        for (QWidget* b : {v->SpeedButtonSaveAs, v->SpeedButtonPrint, v->SpeedButtonPrintExtern, v->SpeedButtonNextPage})
            EXPECT_FALSE(b->isEnabled());
        EXPECT_TRUE(v->SpeedButtonPageNumber->text().isEmpty());
        // Deleted so that the next case's Open, which takes the first viewer child it finds, sees
        // the new viewer.
        delete v;
    }
}

TEST_F(PdfViewer, AnEngineModuleThatCannotBeLoadedLeavesAnEmptyViewerWithItsMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<TBrokenModule> cases = BrokenModules(dir, QStringLiteral("libtillora_pdf.so"));
    ASSERT_EQ(cases.size(), 3);
    const QByteArray pdf = MakePdf(ThreeColouredPages());
    for (const TBrokenModule& c : cases) {
        SCOPED_TRACE(c.Name);
        // The provider is replaced for each case, and it is cleared after the loop so that later
        // loads use the usual module.
        TFrmPdfViewer::PdfModuleProvider = [&] { return c.File; };
        QString why;
        bool engineMissing = false;
        // An unloadable engine is reported through engineMissing with a non-empty reason, unlike a
        // broken document, which leaves the engine flag false.
        EXPECT_FALSE(TFrmPdfViewer::ReadDocument(pdf, &why, &engineMissing));
        EXPECT_TRUE(engineMissing);
        EXPECT_FALSE(why.isEmpty());

        auto* v = Open(pdf);
        ASSERT_TRUE(v);
        // The viewer shows one fixed message rather than the loader's reason.
        EXPECT_EQ(Messages(v), QStringList{QStringLiteral("De PDF-viewer kan niet worden geladen.")});
        EXPECT_FALSE(v->ViewActive());
        EXPECT_EQ(v->PageCount(), 0);
        for (QWidget* b : {v->SpeedButtonSaveAs, v->SpeedButtonPrint, v->SpeedButtonPrintExtern, v->SpeedButtonNextPage})
            EXPECT_FALSE(b->isEnabled());
        delete v;
    }

    // The engine from the usual place still opens the next document.
    TFrmPdfViewer::PdfModuleProvider = nullptr;
    auto* v = Open(pdf);
    ASSERT_TRUE(v);
    EXPECT_TRUE(Messages(v).isEmpty());
    EXPECT_TRUE(v->ViewActive());
    EXPECT_EQ(v->PageCount(), 3);
}

TEST_F(PdfViewer, DirectPrintUsesTheFirstPrinterWhoseNameContainsTheSetting)
{
    // Ticket printer type 1 turns on direct printing, and the setting is matched as part of a
    // printer name regardless of case. Of the three names, the second is the first that contains
    // it, so it wins over the exact lower-case "boca2" later in the list.
    SetSetting("PrinterTicketTypeId", 1);
    SetSetting("PrinterTicketName", QStringLiteral("boca"));
    TFrmPdfViewer::PrinterNamesProvider = [] {
        return QStringList{QStringLiteral("Kantoor_HP"), QStringLiteral("Kassa_BOCA_Lemur"), QStringLiteral("boca2")};
    };
    QTemporaryDir out;
    // Records the viewer's active printer name at the moment the printer is prepared.
    QString usedPrinter;
    const QString file = out.filePath("direct.pdf");
    // The viewer closes itself after printing. A QPointer turns null then, which the wait relies
    // on, and it also lets the hook read it safely before it is assigned.
    QPointer<TFrmPdfViewer> v;
    // Sends the print job to a PDF file, so its pages can be counted and told apart by colour.
    TFrmPdfViewer::PreparePrinter = [&](QPrinter& p) {
        usedPrinter = v ? v->ActivePrinterName : QString();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
    };
    v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->btnDirectPrinten->isVisible());
    EXPECT_EQ(v->lblPrinter->text(), QStringLiteral("Direct printer: boca"));
    QTest::mouseClick(v->btnDirectPrinten, Qt::LeftButton);
    ASSERT_TRUE(FakeWaitUntil([&] { return v.isNull(); }, milliseconds(20000)));
    EXPECT_EQ(usedPrinter, QStringLiteral("Kassa_BOCA_Lemur"));
    // All three pages, in order, printed once each.
    EXPECT_EQ(PageHues(file), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(NotificationTexts().contains(QStringLiteral("Print opdracht klaar")));
    // The busy mask shown during the job is gone once it ends.
    EXPECT_FALSE(Host->BusyMaskVisible());
}

TEST_F(PdfViewer, TheDirectPrintReadsThePrinterListOffTheMainThread)
{
    SetSetting("PrinterTicketTypeId", 1);
    SetSetting("PrinterTicketName", QStringLiteral("boca"));
    // A print system that takes its time to answer, as one with a network printer gone may.
    std::atomic<bool> onMainThread{true};
    TFrmPdfViewer::PrinterNamesProvider = [&] {
        // Records whether the printer list was read on the GUI thread.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // The 600 ms wait makes a blocked GUI thread easy to measure.
        std::this_thread::sleep_for(milliseconds(600));
        return QStringList{QStringLiteral("Kassa_BOCA_Lemur")};
    };
    QTemporaryDir out;
    TFrmPdfViewer::PreparePrinter = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out.filePath("direct.pdf"));
    };
    QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    QElapsedTimer clock;
    clock.start();
    // -1 means the timer never fired.
    qint64 timerFiredAt = -1;
    // This 100 ms timer can only fire on time if the event loop keeps running while the list is
    // read.
    QTimer::singleShot(100, [&] { timerFiredAt = clock.elapsed(); });
    QTest::mouseClick(v->btnDirectPrinten, Qt::LeftButton);
    // The click must return within 300 ms, although reading the list takes 600.
    EXPECT_LT(clock.elapsed(), 300) << "the click waited for the printer list";
    // The second press during the read must not start a second job, so only one "done"
    // notification may follow.
    QTest::mouseClick(v->btnDirectPrinten, Qt::LeftButton);   // a second press while the list is read
    ASSERT_TRUE(FakeWaitUntil([&] { return v.isNull(); }, milliseconds(20000)));
    EXPECT_FALSE(onMainThread.load());
    // The timer fired between 90 and 500 ms, well before the 600 ms read ended.
    EXPECT_GE(timerFiredAt, 90);
    EXPECT_LT(timerFiredAt, 500) << "the window kept turning while the list was read";
    EXPECT_EQ(NotificationTexts().count(QStringLiteral("Print opdracht klaar")), 1);
}

TEST_F(PdfViewer, DirectPrintWithoutAMatchingPrinterSaysSoAndStaysOpen)
{
    SetSetting("PrinterTicketTypeId", 1);
    TFrmPdfViewer::PrinterNamesProvider = [] { return QStringList{QStringLiteral("Kantoor_HP")}; };
    bool printed = false;
    TFrmPdfViewer::PreparePrinter = [&](QPrinter&) { printed = true; };
    // For both a name no printer has and an empty setting, the message quotes the setting, with
    // empty quotes for the empty one.
    for (const QString name : {QStringLiteral("Zebra"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        SetSetting("PrinterTicketName", name);
        QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
        ASSERT_TRUE(v);
        QTest::mouseClick(v->btnDirectPrinten, Qt::LeftButton);
        // The result is not checked here; the next line reports a message that never came.
        FakeWaitUntil([&] { return !Messages(v).isEmpty(); }, milliseconds(5000));
        EXPECT_EQ(Messages(v), QStringList{QStringLiteral("Ingestelde printer niet gevonden: '%1'. Ga in het menu naar "
                                                          "printers en selecteer een printer.").arg(name)});
        // The wait gives a delayed close a chance to happen before the test checks that the viewer
        // is still open.
        QTest::qWait(20);
        EXPECT_FALSE(v.isNull());
        EXPECT_FALSE(printed);
        delete v;
    }
}

TEST_F(PdfViewer, DirectPrintIsHiddenForOtherTicketPrinterTypes)
{
    // Any other ticket printer type hides both the direct print button and its printer label.
    SetSetting("PrinterTicketTypeId", 4);
    auto* v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->btnDirectPrinten->isVisible());
    EXPECT_FALSE(v->lblPrinter->isVisible());
}

TEST_F(PdfViewer, DialogPrintOfPagesTwoToThreeWithTwoCopies)
{
    struct Case { const char* name; bool collate; QList<int> pages; };
    const Case cases[] = {
        {"not collated: each page twice", false, {2, 2, 3, 3}},
        {"collated: the print system makes the copies", true, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        const QString file = out.filePath("dialog.pdf");
        QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
        ASSERT_TRUE(v);
        // Shared because PrintFromDialog takes the printer by shared pointer, and the test reads
        // its copy count afterwards.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        // Pages 2 to 3, two copies, as a user would pick them in the print dialog.
        printer->setPrintRange(QPrinter::PageRange);
        printer->setFromTo(2, 3);
        printer->setCopyCount(2);
        printer->setCollateCopies(c.collate);
        // Cleared so the second case cannot pass on the first case's notification.
        Notifications.clear();
        v->PrintFromDialog(printer);
        ASSERT_TRUE(FakeWaitUntil([&] { return v.isNull(); }, milliseconds(20000)));
        EXPECT_EQ(PageHues(file), c.pages);
        // Not collated, the viewer prints each page twice itself and sets the copy count to 1.
        // Collated keeps 2 for the print system, so the file holds each page once.
        EXPECT_EQ(printer->copyCount(), c.collate ? 2 : 1);
        EXPECT_TRUE(NotificationTexts().contains(QStringLiteral("Print opdracht klaar")));
    }
}

TEST_F(PdfViewer, ThePrintDialogOffersEveryPageAndCancellingPrintsNothing)
{
    bool printed = false;
    TFrmPdfViewer::PreparePrinter = [&](QPrinter&) { printed = true; };
    QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    QTest::mouseClick(v->SpeedButtonPrint, Qt::LeftButton);
    // The dialog is a child of the viewer. The QPointer guards against rejecting it deleting it.
    QPointer<QPrintDialog> dialog = v->findChild<QPrintDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->minPage(), 1);
    EXPECT_EQ(dialog->maxPage(), 3);
    EXPECT_EQ(dialog->printer()->fromPage(), 1);
    EXPECT_EQ(dialog->printer()->toPage(), 3);
    EXPECT_EQ(dialog->printer()->copyCount(), 1);
    // The dialog lets the user choose a page range.
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    dialog->reject();
    QTest::qWait(20);
    EXPECT_FALSE(v.isNull());
    // Cancelling leaves the viewer open and never prepares a printer.
    EXPECT_FALSE(printed);
}

TEST_F(PdfViewer, ExternHandsAPrivateUniqueCopyToTheSystemViewer)
{
    const QByteArray pdf = MakePdf(ThreeColouredPages());
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        QPointer<TFrmPdfViewer> v = Open(pdf);
        ASSERT_TRUE(v);
        QTest::mouseClick(v->SpeedButtonPrintExtern, Qt::LeftButton);
        // Deferred deletions are run so that the closed viewer is destroyed and its QPointer turns
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(FakeWaitUntil([&] { return v.isNull(); }, milliseconds(5000)));
        // Each press passes exactly one file URL to the system.
        ASSERT_EQ(Opened.size(), i + 1);
        files << Opened.last().toLocalFile();
    }
    EXPECT_NE(files[0], files[1]);   // twice within a second: two files
    for (const QString& f : files) {
        const QFileInfo info(f);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("zk-doc-extern-pass-")));
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".pdf")));
        // The folder holding the copy is readable by neither its group nor others.
        EXPECT_EQ(QFileInfo(info.path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The copy is byte for byte the document that was shown.
        EXPECT_EQ(file.readAll(), pdf);
    }
}

TEST_F(PdfViewer, ScreenshotOfAThreePageDocumentInBothThemes)
{
    QList<TPdfPageSpec> pages;
    for (int i = 1; i <= 3; ++i) {
        TPdfPageSpec p;
        p.Texts << TPdfTextSpec{72, 90, QStringLiteral("Factuur 2026-%1").arg(1040 + i), 28}
                << TPdfTextSpec{72, 140, QStringLiteral("Theater Zelkora - Grote zaal"), 16}
                << TPdfTextSpec{72, 180, QStringLiteral("2x Volwassene        EUR 45,00"), 14}
                << TPdfTextSpec{72, 200, QStringLiteral("1x Programmaboekje   EUR  4,50"), 14}
                << TPdfTextSpec{72, 240, QStringLiteral("Totaal               EUR 49,50"), 14}
                << TPdfTextSpec{72, 740, QStringLiteral("Pagina %1 van 3 - https://zelkora.nl").arg(i), 10};
        pages << p;
    }
    const QByteArray pdf = MakePdf(pages);
    // Each of the two style books is applied before the viewer opens, so the whole view is drawn
    // in it.
    for (const QString book : {QStringLiteral("sbDarkWaikawa"), QStringLiteral("sbLightWaikawa")}) {
        SCOPED_TRACE(book.toStdString());
        TStyles::ChosenThemeProvider = [book] { return book; };
        Host->LoadStyleBook();
        auto* v = Open(pdf, QStringLiteral("Factuur transactienummer: 1041"));
        ASSERT_TRUE(v);
        // Moves to page 2 and selects a word, so the screenshot shows paging and selection
        // together.
        v->SpeedButtonNextPageClick();
        DoubleClick(v, CharCentre(v, QStringLiteral("Grote")));
        QTest::qWait(50);
        const QString file = QStringLiteral("/tmp/b6-viewer-%1.png").arg(book);
        EXPECT_TRUE(Host->grab().save(file));
        // Deleted so that the next theme's Open finds the new viewer.
        delete v;
    }
    // Theme provider and style book are reset so that later tests start from the default look.
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ApplyStyleBook(QString());
}

// Printing needs the print module beside the program. Without it the cashier is told why, nothing is
// printed and the document stays open; the module from the usual place prints again afterwards.
TEST_F(PdfViewer, APrintModuleThatCannotBeLoadedSaysSoAndPrintsNothing)
{
    SetSetting("PrinterTicketTypeId", 1);
    SetSetting("PrinterTicketName", QStringLiteral("boca"));
    TFrmPdfViewer::PrinterNamesProvider = [] { return QStringList{QStringLiteral("Kassa_BOCA_Lemur")}; };
    bool printed = false;
    TFrmPdfViewer::PreparePrinter = [&](QPrinter&) { printed = true; };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<TBrokenModule> cases = BrokenModules(dir, QStringLiteral("libtillora_print.so"));
    ASSERT_EQ(cases.size(), 3);
    // The reason follows inside the parentheses, so only this prefix is compared.
    const QString said = QStringLiteral("Printen is niet mogelijk: de printmodule kan niet worden geladen (");
    for (const TBrokenModule& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintModule::ModuleProvider = [&] { return c.File; };
        QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
        ASSERT_TRUE(v);
        // Both the dialog print and the direct print must fail the same way. The casts give the
        // initializer list one element type.
        for (QWidget* button : {static_cast<QWidget*>(v->SpeedButtonPrint), static_cast<QWidget*>(v->btnDirectPrinten)}) {
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(FakeWaitUntil([&] { return !Messages(v).isEmpty(); }, milliseconds(5000)));
            const QStringList messages = Messages(v);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.first().startsWith(said)) << messages.first().toStdString();
            // No print dialog opens when the module cannot be loaded.
            EXPECT_FALSE(v->findChild<QPrintDialog*>());
            // The message dialogs are deleted so that the next button's check sees only its own
            // message.
            for (auto* d : v->findChildren<TSimpleTextDialog*>())
                delete d;
        }
        QTest::qWait(20);
        EXPECT_FALSE(v.isNull());
        EXPECT_FALSE(printed);
        // A failed print leaves no busy mask behind.
        EXPECT_FALSE(Host->BusyMaskVisible());
        delete v;
    }

    // The usual module is restored; printing must work again after the failed loads.
    TPrintModule::ModuleProvider = nullptr;
    QTemporaryDir out;
    TFrmPdfViewer::PreparePrinter = [&](QPrinter& p) {
        printed = true;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out.filePath("direct.pdf"));
    };
    QPointer<TFrmPdfViewer> v = Open(MakePdf(ThreeColouredPages()));
    ASSERT_TRUE(v);
    QTest::mouseClick(v->btnDirectPrinten, Qt::LeftButton);
    ASSERT_TRUE(FakeWaitUntil([&] { return v.isNull(); }, milliseconds(20000)));
    EXPECT_TRUE(printed);
    EXPECT_EQ(PageHues(out.filePath("direct.pdf")), (QList<int>{1, 2, 3}));
}
