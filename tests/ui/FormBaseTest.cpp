// Base form, dialog and message behaviour: masks, child dialogs, the load cycle and the answer paths.
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "ui/uFormDialogBase.h"
#include "ui/uFormSimpleTextDialog.h"
#include "ui/uFrameBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {

// Hands out the pending DeferredDelete events so objects queued with deleteLater are destroyed
// now. Then it runs any other posted work. Tests call it after closing a dialog and before they
// check that a QPointer has gone null or that the mask is down.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Shortens the static TFormBase::Timings for one scope and restores them when the scope ends, so
// later tests see the values they started with.
struct FastTimings
{
    // Member initialisers run before the constructor body, so this copy holds the timings as they
    // were before the two writes below.
    TFormBaseTimings saved = TFormBase::Timings;
    FastTimings()
    {
        // Sixty milliseconds before the title-bar progress appears, and five for the indicator,
        // keep the timing tests short.
        TFormBase::Timings.RequestBusyMs = 60;
        TFormBase::Timings.LoadingIndicatorMs = 5;
    }
    ~FastTimings() { TFormBase::Timings = saved; }
};

// Gives each test a fresh TFormBase of 800 by 600 that is shown and exposed, so geometry, childAt
// and focus act as they do on screen.
class BaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = new TFormBase();
        form->resize(800, 600);
        form->show();
        QVERIFY_HELPER();
    }
    void TearDown() override
    {
        // The QPointer is null if a test already destroyed the form, and deleting null does
        // nothing. The flush then frees children that were queued with deleteLater.
        delete form.data();
        FlushDeletes();
    }
    // Fails the test when the window is never exposed, because until then grabs and focus checks
    // are meaningless.
    void QVERIFY_HELPER() { ASSERT_TRUE(QTest::qWaitForWindowExposed(form)); }
    // A QPointer, so the fixture notices when the form has been destroyed elsewhere.
    QPointer<TFormBase> form;
};

// A dialog whose load ends only when the test says so, recording the order of its steps.
class TRecordingDialog : public TDialogBase
{
public:
    // Where each step records its name, in call order. When null nothing is recorded, and the
    // dialog otherwise behaves the same.
    std::vector<std::string>* log = nullptr;
    // When set, LoadData records itself but skips the inherited load, so the dialog stays in its
    // loading state until EndLoad is called.
    bool holdLoad = false;
    bool okDone = true;   // DoOk closes only when done
    // Records the call before it decides whether to hand over, so a held load still shows up in
    // the log.
    void LoadData() override
    {
        if (log)
            log->push_back("LoadData");
        if (!holdLoad)
            TDialogBase::LoadData();
    }
    // Runs the inherited LoadData, which the tests show is what ends a held load: LoadDataBusy
    // turns false and the buttons are enabled.
    void EndLoad() { TDialogBase::LoadData(); }
    // When okDone is false the inherited DoOk is skipped, and OkRefusedByDoOkKeepsTheDialogOpen
    // expects the dialog to stay.
    void DoOk() override
    {
        if (log)
            log->push_back("DoOk");
        if (okDone)
            TDialogBase::DoOk();
    }
    void DoCancel() override
    {
        if (log)
            log->push_back("DoCancel");
        TDialogBase::DoCancel();
    }
    // Exposes the protected EscapeKeyCanClose so a test can forbid Escape.
    void SetEscapeKeyCanClose(bool on) { EscapeKeyCanClose = on; }
};

// The lambdas capture the log by reference. The log must therefore outlive the dialog, and the
// tests flush its deletion before the log leaves scope.
void Wire(TDialogBase* dlg, std::vector<std::string>& log)
{
    dlg->OnOk = [&log] { log.push_back("OnOk"); };
    dlg->OnCancel = [&log] { log.push_back("OnCancel"); };
    dlg->OnBeforeClose = [&log] { log.push_back("OnBeforeClose"); };
}

// In a fresh process (no painting thread started yet): the dim over a whole window paints exactly the
// pixels of one translucent fill and starts no thread. Exits 0 when both hold.
[[noreturn]] void DimOfAWholeWindow()
{
    // _Exit skips destructors and atexit handlers, so stderr is flushed first or the reason could
    // be lost in the death-test child.
    auto fail = [](const char* why) {
        std::fprintf(stderr, "%s\n", why);
        std::fflush(nullptr);
        std::_Exit(1);
    };
    const QSize size(1280, 800);
    const QColor under(0x1f, 0x24, 0x33);
    // A parentless mask is rendered straight into an image, so no window, event loop or screen is
    // involved.
    TMaskPanel mask(nullptr);
    mask.resize(size);
    mask.SetMaskColor(QColor(0, 0, 0, 60));
    mask.SetOpacity(0.6);
    QImage painted(size, QImage::Format_ARGB32_Premultiplied);
    painted.fill(under);
    // On Linux each entry under /proc/self/task is one thread of the process. Comparing the counts
    // before and after render shows whether painting started any.
    const qsizetype threadsBefore = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    // The image is pre-filled with the under colour, so the mask paints over a known backdrop,
    // just as the expected image below does.
    mask.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const qsizetype threadsAfter = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    if (threadsAfter != threadsBefore)
        fail("painting the dim started threads");
    // The expected picture is the same backdrop with one rectangle of the mask colour at the mask
    // opacity. Colour alpha 60 of 255 times opacity 0.6 gives an effective coverage of roughly 36
    // of 255.
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(under);
    {
        QPainter painter(&expected);
        painter.setOpacity(0.6);
        painter.fillRect(expected.rect(), QColor(0, 0, 0, 60));
    }
    // QImage equality compares every pixel, so a mask that paints more than one fill, or paints in
    // pieces, fails here.
    if (painted != expected)
        fail("the dim differs from one translucent fill");
    std::fflush(nullptr);
    // Exits instead of returning, so control never returns to the test runner in the child and the
    // death test sees only this exit code.
    std::_Exit(0);
}

} // namespace

TEST(MaskPanelDeathTest, TheDimOfAWholeWindowIsOneFillsPixelsWithoutStartingThreads)
{
    // The threadsafe style re-runs the test binary in the child, so the child starts without the
    // threads an earlier test may have started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any stderr, so only the exit code decides. A failing child's
    // message still appears in the test output.
    EXPECT_EXIT(DimOfAWholeWindow(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A plain widget that fills itself with its palette's window colour and counts its paints.
class TPlainCounting : public QWidget
{
public:
    // WA_OpaquePaintEvent promises that the widget paints every pixel itself, which lets Qt skip
    // whatever lies beneath it.
    TPlainCounting(QWidget* parent, const QColor& colour) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
    }
    // Counts paint events; the test resets it to zero just before each grab.
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++Paints;
        QPainter(this).fillRect(rect(), palette().window());
    }
};

// Produces the colour the mask should show over a given backdrop by painting one pixel the same
// way the mask blends.
QColor Dimmed(const QColor& under, const QColor& mask, double opacity)
{
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(under);
    QPainter painter(&pixel);
    painter.setOpacity(opacity);
    painter.fillRect(pixel.rect(), mask);
    // The painter is ended before the pixel is read, so the fill has surely reached the image.
    painter.end();
    return pixel.pixelColor(0, 0);
}

} // namespace

// Over a plain backdrop (the login screen's) the dim is one opaque fill of the blended colour, and
// nothing under it is painted; without one it is the translucent dim over what lies under it.
TEST(MaskPanel, OverAPlainBackdropTheDimIsOneOpaqueFillAndNothingUnderItIsPainted)
{
    // In z-order, content is created first and so lies lowest; the backdrop covers it and the mask
    // lies on top of both.
    const QColor deep(0x12, 0x34, 0x56), backdropColour(0x1f, 0x24, 0x33), black(0, 0, 0);
    QWidget window;
    window.resize(400, 300);
    auto* content = new TPlainCounting(&window, deep);
    content->setGeometry(window.rect());
    auto* backdrop = new TPlainCounting(&window, backdropColour);
    backdrop->setGeometry(window.rect());
    auto* mask = new TMaskPanel(&window);
    mask->SetMaskColor(black);
    mask->SetOpacity(0.1);
    mask->setGeometry(window.rect());
    mask->SetPlainBackdrop(backdrop);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // backdropSeen is the expected WA_OpaquePaintEvent state of the mask, which is on only when
    // the mask stands over its plain backdrop. pixel is sampled at (20,20).
    struct Case { const char* name; std::function<void()> arrange; bool backdropSeen; QColor pixel; int backdropPaints, contentPaints; };
    // The cases run in order on the same widgets, and each arrange changes the state left by the
    // case before it. For example, raising the mask again undoes the raised backdrop.
    const Case cases[] = {
        {"mask over the backdrop", [] {}, true, Dimmed(backdropColour, black, 0.1), 0, 0},
        {"backdrop hidden", [&] { backdrop->hide(); }, false, Dimmed(deep, black, 0.1), 0, 1},
        {"backdrop shown again", [&] { backdrop->show(); }, true, Dimmed(backdropColour, black, 0.1), 0, 0},
        {"backdrop raised over the mask", [&] { backdrop->raise(); }, false, backdropColour, 1, 0},
        {"mask raised again", [&] { mask->raise(); }, true, Dimmed(backdropColour, black, 0.1), 0, 0},
        {"mask smaller than the backdrop", [&] { mask->setGeometry(10, 10, 200, 100); }, true,
         Dimmed(backdropColour, black, 0.1), 1, 0},
        {"mask larger than the backdrop", [&] { mask->setGeometry(window.rect()); backdrop->setGeometry(0, 0, 200, 300); },
         false, Dimmed(backdropColour, black, 0.1), 1, 1},
    };
    // In "mask larger than the backdrop" the backdrop shrinks to 200 wide. The mask no longer
    // stands only over it, so it is not opaque and content shows at the right. The sample at x=20
    // still lies over the backdrop, so it is the dimmed backdrop colour.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Lets the layout and visibility changes of the arrange step settle before counting
        // starts.
        QCoreApplication::processEvents();
        // Reset after processEvents, so only the paints made by grab are counted and any update
        // still pending from the arrange step is not.
        backdrop->Paints = content->Paints = 0;
        const QImage picture = window.grab().toImage();
        EXPECT_EQ(backdrop->Paints, c.backdropPaints);
        EXPECT_EQ(content->Paints, c.contentPaints);
        // (20,20) lies inside the mask in every case, including the 200 by 100 mask at (10,10).
        EXPECT_EQ(picture.pixelColor(20, 20), c.pixel);
        EXPECT_EQ(mask->testAttribute(Qt::WA_OpaquePaintEvent), c.backdropSeen);
    }
}

// The cases share the form in sequence, so the last one checks that a bare overlay shown after a
// spinner hides the box that the spinner created.
TEST_F(BaseFixture, BusyMaskShowsBoxAndTextOnlyWhenAnimated)
{
    struct Case { const char* name; bool animate; QString text; bool box; bool spinner; bool label; };
    const Case cases[] = {
        {"bare overlay hides its text", false, "Bezig...", false, false, false},
        {"spinner without text", true, "", true, true, false},
        {"spinner with text", true, "Laden", true, true, true},
        {"bare overlay after a spinner", false, "Bezig...", false, false, false},
    };
    // The box is made with the first spell that animates: before that there is none to see.
    const auto shown = [](const QWidget* w) { return w && w->isVisible(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->ShowBusyMask(c.animate, c.text);
        EXPECT_TRUE(form->MaskBusy->isVisible());
        EXPECT_EQ(shown(form->RectangleMask), c.box);
        EXPECT_EQ(shown(form->MaskAniIndicator), c.spinner);
        // The && keeps the call off a null indicator before any animated mask has created one.
        EXPECT_EQ(form->MaskAniIndicator && form->MaskAniIndicator->IsAnimating(), c.spinner);
        EXPECT_EQ(shown(form->lblMaskBusyText), c.label);
        if (c.box) {   // made late or not, the box stands in the middle of the mask
            QCoreApplication::processEvents();
            // QRect::center halves with integer division. For example, an 800-wide rect has centre
            // x 399, so a tolerance of one pixel absorbs odd and even sizes.
            const QPoint off = form->RectangleMask->geometry().center() - form->MaskBusy->rect().center();
            EXPECT_LE(off.manhattanLength(), 1) << off.x() << "," << off.y();
        }
        form->HideBusyMask();
        EXPECT_FALSE(form->MaskBusy->isVisible());
    }
}

TEST_F(BaseFixture, BusyMaskSwallowsClicksAndKeys)
{
    // The edit is laid at the top of pnlBase, clear of the close button, so that focus and clicks
    // can be checked separately.
    auto* edit = new QLineEdit(form->pnlBase);
    TQLayout::SetAlign(edit, TAlignLayout::Top);
    edit->show();
    int clicks = 0;
    QObject::connect(form->btnClose, &QToolButton::clicked, [&] { ++clicks; });
    edit->setFocus();
    form->ShowBusyMask(false, QString());
    // Maps a point 5 pixels into the close button into form coordinates, so childAt reports the
    // topmost widget at that spot.
    const QPoint onClose = form->btnClose->mapTo(form, QPoint(5, 5));
    QWidget* hit = form->childAt(onClose);
    // The mask itself or one of its children must be the topmost widget there; otherwise the click
    // below would test nothing.
    ASSERT_TRUE(hit == form->MaskBusy || form->MaskBusy->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(form, onClose));
    EXPECT_EQ(clicks, 0);
    // The mask takes the focus away from the edit, so the keys below go to the mask and not to the
    // edit.
    ASSERT_NE(form->focusWidget(), edit);
    QTest::keyClicks(form->focusWidget(), "abc");
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(form->isVisible());
    form->HideBusyMask();
    // With the mask gone, the same click reaches the button and the counter moves to one.
    QTest::mouseClick(form->btnClose, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Counts the Escape presses a control gets.
class TEscapeCounter : public QObject
{
public:
    // Escape key presses seen by the filtered object. The filter returns false, so every event
    // still reaches its target.
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++count;
        return false;
    }
};

TEST_F(BaseFixture, KeysTypedUnderTheBusyMaskFollowInOrderWhenItComesDownButEscape)
{
    auto* edit = new QLineEdit(form->pnlBase);
    TQLayout::SetAlign(edit, TAlignLayout::Top);
    edit->show();
    TEscapeCounter escapes;
    edit->installEventFilter(&escapes);
    edit->setFocus();
    form->ShowBusyMask(false, QString());
    // Sent to whichever widget has the focus under the mask, which is not the edit.
    QTest::keyClicks(form->focusWidget(), "ab");
    QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
    QTest::keyClicks(form->focusWidget(), "c");
    // A second request before the first ends keeps the keys for the last mask to come down.
    form->HideBusyMask();
    form->ShowBusyMask(false, QString());
    QTest::keyClicks(form->focusWidget(), "d");
    // Events are processed while the second mask is still up, so nothing may reach the edit yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), QString());
    form->HideBusyMask();
    // Not while the code that took the mask down still runs: after it.
    EXPECT_EQ(edit->text(), QString());
    QCoreApplication::processEvents();
    // The keys from both masks arrive in typing order, while the Escape between them never does,
    // as the zero count below confirms.
    EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
    EXPECT_EQ(escapes.count, 0);
    // Once delivered they are gone: the next mask starts empty.
    form->ShowBusyMask(false, QString());
    form->HideBusyMask();
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("abcd"));
}

// Typed keys are dropped when a message appears after the mask comes down, so a typed Return
// cannot answer the message before it is seen.
TEST_F(BaseFixture, KeysTypedUnderTheBusyMaskAreDroppedWhenADialogOpenedMeanwhile)
{
    auto* edit = new QLineEdit(form->pnlBase);
    TQLayout::SetAlign(edit, TAlignLayout::Top);
    edit->show();
    edit->setFocus();
    form->ShowBusyMask(false, QString());
    QTest::keyClicks(form->focusWidget(), "x");
    QTest::keyClick(form->focusWidget(), Qt::Key_Return);
    form->HideBusyMask();
    // The answer brought a message: the typed Enter must not close it unseen.
    form->ShowSimpleMessage(QStringLiteral("Fout"));
    // Two rounds give a replay that was queued after the message a chance to run, which must not
    // close the message or type into the edit.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_NE(form->OpenChildDialog(), nullptr);
    // The "x" was dropped as well, so the whole held input is discarded, not only the Return.
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(BaseFixture, TitleBarProgressAppearsOnlyAfterItsDelayAndRuns)
{
    FastTimings fast;
    TFormBase* f = new TFormBase();   // timings are read at creation
    f->show();
    f->ShowBusyMask(true, QString());
    // Twenty milliseconds is under the sixty of RequestBusyMs, so the indicator must still be
    // hidden.
    QTest::qWait(20);
    EXPECT_FALSE(f->LayoutLoadingIndicator->isVisible());
    f->HideBusyMask();
    // A wait well past sixty milliseconds shows that hiding the mask stopped the pending timer
    // rather than only delaying it.
    QTest::qWait(100);
    EXPECT_FALSE(f->LayoutLoadingIndicator->isVisible()) << "a mask taken down in time never shows it";

    f->ShowBusyMask(true, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->LayoutLoadingIndicator->isVisible(); }, 1000));
    // The value climbing to five shows that the bar moves, not just that it is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->ProgressBarLoadingIndicator->value() >= 5; }, 1000));
    // It wraps after its maximum of 30 and keeps going.
    f->ProgressBarLoadingIndicator->setValue(30);
    // After 30 the bar goes back to a low value. Three or less within the wait proves it wrapped
    // rather than stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->ProgressBarLoadingIndicator->value() <= 3; }, 1000));
    f->HideBusyMask();
    EXPECT_FALSE(f->LayoutLoadingIndicator->isVisible());
    // This form is not the fixture's, so the test frees it itself.
    delete f;
}

TEST_F(BaseFixture, OneHideEndsTwoShowsAndGivesTheFocusBack)
{
    auto* edit = new QLineEdit(form->pnlBase);
    TQLayout::SetAlign(edit, TAlignLayout::Top);
    edit->show();
    form->activateWindow();
    edit->setFocus();
    ASSERT_EQ(form->focusWidget(), edit);
    // Two shows followed by one hide: shows are not counted, so a single hide clears both.
    form->ShowBusyMask(true, "een");
    form->ShowBusyMask(false, "twee");
    form->HideBusyMask();
    EXPECT_FALSE(form->BusyMaskVisible());
    EXPECT_EQ(form->focusWidget(), edit) << "a barcode typed after the wait lands where it did before";
}

TEST_F(BaseFixture, DialogTitleBarProgressShowsButStandsStill)
{
    FastTimings fast;
    // ChildForm parents the dialog to the fixture form and raises the form's mask.
    auto* dlg = TFormBase::ChildForm<TDialogBase>(form);
    dlg->show();
    dlg->ShowBusyMask(false, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->LayoutLoadingIndicator->isVisible(); }, 1000));
    QTest::qWait(40);
    // With the same shortened timings, the form's bar has advanced within this long. The dialog's
    // bar appears but stays at zero.
    EXPECT_EQ(dlg->ProgressBarLoadingIndicator->value(), 0);
    dlg->Close();
}

TEST_F(BaseFixture, ModalMaskOpacitiesAndFirstOpacityStays)
{
    struct Case { TModalMaskOpacityMode mode; double opacity; };
    // Each mode maps to a fixed opacity: normal 0.1, none 0.0 and full 1.0, and a hide clears each
    // one.
    for (const Case c : {Case{TModalMaskOpacityMode::mmNormal, 0.1}, Case{TModalMaskOpacityMode::mmNone, 0.0},
                         Case{TModalMaskOpacityMode::mmFull, 1.0}}) {
        form->ShowFormModalMask(c.mode);
        EXPECT_TRUE(form->Mask->isVisible());
        EXPECT_DOUBLE_EQ(form->Mask->Opacity(), c.opacity);
        form->HideFormModalMask();
        EXPECT_FALSE(form->Mask->isVisible());
    }
    form->ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    // A second show while the mask is up keeps the first opacity, so it stays at 0.1 rather than
    // 1.0. The mask is left up for TearDown.
    form->ShowFormModalMask(TModalMaskOpacityMode::mmFull);
    EXPECT_DOUBLE_EQ(form->Mask->Opacity(), 0.1);
}

TEST_F(BaseFixture, ChildDialogRaisesMaskAndIsDeletedWithTheMaskDownWhenClosed)
{
    QPointer<TDialogBase> dlg = TFormBase::ChildForm<TDialogBase>(form);
    // ChildForm leaves the object name empty.
    EXPECT_TRUE(dlg->objectName().isEmpty());
    EXPECT_EQ(dlg->parentWidget(), form.data());
    EXPECT_TRUE(form->Mask->isVisible());
    EXPECT_DOUBLE_EQ(form->Mask->Opacity(), 0.1);
    dlg->show();
    // The dialog is a child widget inside the form, not a window of its own.
    EXPECT_FALSE(dlg->isWindow());
    // The dialog lies over the mask and takes the clicks.
    const QPoint centre = dlg->geometry().center();
    EXPECT_EQ(form->childAt(centre)->window(), form.data());
    // Adds the offsets of the bottom bar and pnlBase to reach the button's centre in dialog
    // coordinates, then maps it to form coordinates to find the topmost widget there.
    QWidget* hit = form->childAt(dlg->mapTo(form, dlg->btnYes->geometry().center() + dlg->TQButtonBottomBar1->pos()
                                                        + dlg->pnlBase->pos()));
    EXPECT_TRUE(dlg->isAncestorOf(hit));
    QTest::mouseClick(dlg->btnYes, Qt::LeftButton);
    // The dialog is only queued for deletion when its click is handled, so the mask stays up until
    // the flush below.
    EXPECT_TRUE(form->Mask->isVisible()) << "freed only once the click is handled";
    FlushDeletes();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_FALSE(form->Mask->isVisible());
}

// A dialog opened from another one can outlive it (payment selection's "OK + Betalen" opens the card
// charge, then closes): the form stays masked until the last dialog over it has gone, whichever closes
// first and whoever asks the mask down meanwhile.
TEST_F(BaseFixture, TheMaskStaysUntilTheLastDialogOverTheFormHasGone)
{
    for (const bool firstOpenedClosesFirst : {true, false}) {
        SCOPED_TRACE(firstOpenedClosesFirst ? "the first opened closes first" : "the last opened closes first");
        QPointer<TDialogBase> a = TFormBase::ChildForm<TDialogBase>(form);
        a->show();
        QPointer<TDialogBase> b = TFormBase::ChildForm<TDialogBase>(form);
        b->show();
        QPointer<TDialogBase> first = firstOpenedClosesFirst ? a : b;
        QPointer<TDialogBase> last = firstOpenedClosesFirst ? b : a;
        // Closing one of two dialogs must leave the mask up, whichever of the two was opened
        // first.
        first->Close();
        FlushDeletes();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(form->Mask->isVisible()) << "a dialog is still open over the form";
        // While a dialog is still open over the form, an explicit hide request does not take the
        // mask down.
        form->HideFormModalMask();
        EXPECT_TRUE(form->Mask->isVisible()) << "nor does an explicit request take it down";
        // A click beside the dialog that is left lands on the mask, not on the form.
        QPoint beside(2, form->height() - 3);
        ASSERT_FALSE(last->geometry().contains(beside));
        EXPECT_EQ(form->childAt(beside), form->Mask);
        last->Close();
        FlushDeletes();
        EXPECT_TRUE(last.isNull());
        EXPECT_FALSE(form->Mask->isVisible()) << "the last dialog takes it down";
    }
    // A dialog freed without being closed counts no more either.
    QPointer<TDialogBase> dropped = TFormBase::ChildForm<TDialogBase>(form);
    dropped->show();
    // Freed with delete rather than closed: the mask comes down at once, without a flush.
    delete dropped.data();
    EXPECT_FALSE(form->Mask->isVisible());
}

TEST_F(BaseFixture, DialogDefaults)
{
    auto* dlg = TFormBase::ChildForm<TDialogBase>(form);
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QString("Configuratie"));
    EXPECT_EQ(dlg->lblTitle->text(), QString("Configuratie"));
    EXPECT_EQ(dlg->btnYes->text(), QString("OK"));
    EXPECT_EQ(dlg->btnNo->text(), QString("Annuleren"));
    EXPECT_EQ(dlg->btnYes->size(), QSize(120, 40));
    EXPECT_EQ(dlg->size(), QSize(430, 445));
    EXPECT_EQ(dlg->minimumSize(), QSize(430, 400));
    // The maximum height leaves 50 pixels of the dialog's screen unused.
    EXPECT_EQ(dlg->maximumHeight(), dlg->screen()->geometry().height() - 50);
    EXPECT_EQ(dlg->TQButtonBottomBar1->height(), 60);
    // Compares the left edges in dialog coordinates, so the buttons' different parents do not
    // matter.
    EXPECT_GT(dlg->btnYes->mapTo(dlg, QPoint()).x(), dlg->btnNo->mapTo(dlg, QPoint()).x()) << "OK at the right";
    // Dialogs fade their content during a load by default, as
    // LoadCycleCoversTheDialogUntilTheInheritedLoadEnds relies on.
    EXPECT_TRUE(dlg->DataLoadHideShow);
    dlg->Close();
}

// A dialog that learns what it asks while it loads sets its title after it showed: the title on screen
// is that one, whole (the dialog widens for it where its owner has room), while it loads and after.
// A form that put a text of its own in its title label keeps it when its window title changes.
TEST_F(BaseFixture, ATitleSetAfterTheDialogShowedIsTheTitleOnScreen)
{
    const QString question = QStringLiteral("Geselecteerde items van deze bestelling verwijderen, met alle kaarten erbij?");
    struct Case { const char* name; bool holdLoad; };
    // The title is set either while the load is held or after a load that ends at once, so both
    // paths must show it.
    for (const Case c : {Case{"while it loads", true}, Case{"once loaded", false}}) {
        SCOPED_TRACE(c.name);
        auto* dlg = TFormBase::ChildForm<TRecordingDialog>(form);
        dlg->holdLoad = c.holdLoad;
        dlg->show();
        ASSERT_EQ(dlg->lblTitle->text(), QStringLiteral("Configuratie"));
        // The title changes only after show; the label must follow it.
        dlg->setWindowTitle(question);
        if (c.holdLoad)
            dlg->EndLoad();
        QCoreApplication::processEvents();
        // The title label must be a TElidedLabel to read what is actually drawn, which can be
        // shorter than its text.
        auto* title = dynamic_cast<TElidedLabel*>(dlg->lblTitle);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), question);
        EXPECT_EQ(title->ShownText(), question) << "whole, not cut";
        // The dialog may widen for a long title, but it must stay within its owner's rectangle.
        EXPECT_TRUE(form->rect().contains(QRect(dlg->pos(), dlg->size())));
        dlg->setWindowTitle(QStringLiteral("Terugboeken"));
        EXPECT_EQ(title->text(), QStringLiteral("Terugboeken"));
        dlg->Close();
        FlushDeletes();
    }

    // A title label that says something else than the window title stays as its form set it.
    form->lblTitle->setText(QStringLiteral("Kassa: Kassa 1 - Gebruiker: Demo"));
    // Only the window title changes here; the label holds a different text and must keep it.
    form->setWindowTitle(QStringLiteral("Tillora"));
    EXPECT_EQ(form->lblTitle->text(), QStringLiteral("Kassa: Kassa 1 - Gebruiker: Demo"));
}

TEST_F(BaseFixture, LoadCycleCoversTheDialogUntilTheInheritedLoadEnds)
{
    std::vector<std::string> log;
    auto* dlg = TFormBase::ChildForm<TRecordingDialog>(form);
    dlg->log = &log;
    dlg->holdLoad = true;
    Wire(dlg, log);
    dlg->show();
    // Only LoadData has run; no answer callback fired on show.
    EXPECT_EQ(log, (std::vector<std::string>{"LoadData"}));
    EXPECT_TRUE(dlg->LoadDataBusy());
    EXPECT_FALSE(dlg->btnYes->isEnabled());
    EXPECT_FALSE(dlg->btnNo->isEnabled());
    // The content is fully transparent while the load runs.
    EXPECT_DOUBLE_EQ(dlg->ContentOpacity(), 0.0);
    EXPECT_TRUE(dlg->BusyMaskVisible());
    EXPECT_FALSE(dlg->RectangleMask && dlg->RectangleMask->isVisible()) << "no spinner, no text while a dialog loads";
    // A second load request while one is running is ignored, so the log does not grow.
    dlg->DoLoadData();
    EXPECT_EQ(log.size(), 1u) << "a second load is ignored";
    QTest::keyClick(dlg, Qt::Key_Escape);
    EXPECT_EQ(log.size(), 1u) << "Escape is ignored during a load";

    dlg->EndLoad();
    EXPECT_FALSE(dlg->LoadDataBusy());
    EXPECT_TRUE(dlg->btnYes->isEnabled());
    EXPECT_DOUBLE_EQ(dlg->ContentOpacity(), 1.0);
    EXPECT_FALSE(dlg->BusyMaskVisible());
    // After the load, focus lands on OK, so Return answers without a click.
    EXPECT_TRUE(dlg->btnYes->hasFocus());
    dlg->Close();
}

TEST_F(BaseFixture, AnswerPathsRunInTheirOrder)
{
    struct Case { const char* name; std::function<void(TRecordingDialog*)> act; std::vector<std::string> expected; };
    // Each path has its own order. OK and the cancel button run Do* before OnBeforeClose and the
    // callback; Escape fires OnCancel before DoCancel; the title-bar close skips DoCancel
    // entirely.
    const Case cases[] = {
        {"OK", [](TRecordingDialog* d) { QTest::mouseClick(d->btnYes, Qt::LeftButton); },
         {"LoadData", "DoOk", "OnBeforeClose", "OnOk"}},
        {"cancel button", [](TRecordingDialog* d) { QTest::mouseClick(d->btnNo, Qt::LeftButton); },
         {"LoadData", "DoCancel", "OnBeforeClose", "OnCancel"}},
        {"Escape", [](TRecordingDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
         {"LoadData", "OnCancel", "DoCancel", "OnBeforeClose"}},
        {"title-bar close", [](TRecordingDialog* d) { QTest::mouseClick(d->btnClose, Qt::LeftButton); },
         {"LoadData", "OnCancel", "OnBeforeClose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log lives only in this iteration. The dialog is flushed before the log is destroyed,
        // so its callbacks never outlive it.
        std::vector<std::string> log;
        QPointer<TRecordingDialog> dlg = TFormBase::ChildForm<TRecordingDialog>(form);
        dlg->log = &log;
        Wire(dlg, log);
        dlg->show();
        c.act(dlg);
        FlushDeletes();
        EXPECT_EQ(log, c.expected);
        EXPECT_TRUE(dlg.isNull());
        // Every answer path ends with the dialog freed and the form's mask down.
        EXPECT_FALSE(form->Mask->isVisible());
    }
}

TEST_F(BaseFixture, OkRefusedByDoOkKeepsTheDialogOpen)
{
    std::vector<std::string> log;
    // Not wired, so OnOk is unset and only DoOk decides whether the dialog closes.
    QPointer<TRecordingDialog> dlg = TFormBase::ChildForm<TRecordingDialog>(form);
    dlg->log = &log;
    dlg->okDone = false;
    dlg->show();
    QTest::mouseClick(dlg->btnYes, Qt::LeftButton);
    FlushDeletes();
    ASSERT_FALSE(dlg.isNull()) << "without OnOk a refusing DoOk keeps the dialog";
    EXPECT_TRUE(dlg->isVisible());
    dlg->Close();
    FlushDeletes();
}

TEST_F(BaseFixture, EscapeDoesNothingWhenTheDialogForbidsIt)
{
    std::vector<std::string> log;
    QPointer<TRecordingDialog> dlg = TFormBase::ChildForm<TRecordingDialog>(form);
    dlg->log = &log;
    Wire(dlg, log);
    dlg->SetEscapeKeyCanClose(false);
    dlg->show();
    // With Escape forbidden, neither the Do* steps nor any callback runs; the log keeps only
    // LoadData.
    QTest::keyClick(dlg, Qt::Key_Escape);
    FlushDeletes();
    EXPECT_FALSE(dlg.isNull());
    EXPECT_EQ(log, (std::vector<std::string>{"LoadData"}));
    dlg->Close();
    FlushDeletes();
}

// ---------------------------------------------------------------- text messages

namespace {
// Returns the last direct TSimpleTextDialog child of the form, or null when none is left, which is
// how the tests check that a message was freed.
TSimpleTextDialog* LastMessage(TFormBase* form)
{
    const auto list = form->findChildren<TSimpleTextDialog*>(QString(), Qt::FindDirectChildrenOnly);
    return list.isEmpty() ? nullptr : list.last();
}
} // namespace

TEST_F(BaseFixture, TextMessageBreaksLinesAndShowsItsFlags)
{
    // Both "<br>" and "</br>" become line breaks in the memo, as the plain text below shows.
    form->ShowTextMessage("Eerste<br>tweede</br>derde", "Let op", true, true, false, nullptr, nullptr, QString());
    TSimpleTextDialog* msg = LastMessage(form);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->MemoText->toPlainText(), QString("Eerste\ntweede\nderde"));
    EXPECT_EQ(msg->lblTitle->text(), QString("Let op"));
    EXPECT_TRUE(msg->MemoText->font().bold());
    EXPECT_TRUE(msg->ErrorFrame());
    EXPECT_FALSE(msg->SVG2LinkedImage1->isVisible());
    // No cancel callback was passed, so the second button stays hidden.
    EXPECT_FALSE(msg->btnNo->isVisible()) << "no cancel button without a cancel callback";
    // Default OK text keeps the button at 120 wide; the longer text in
    // TextMessageCallbacksAndOkText gets 180.
    EXPECT_EQ(msg->btnYes->width(), 120);
    EXPECT_TRUE(form->Mask->isVisible());
    QTest::keyClick(msg, Qt::Key_Escape);   // closes silently
    FlushDeletes();
    EXPECT_EQ(LastMessage(form), nullptr);
    EXPECT_FALSE(form->Mask->isVisible());
}

TEST_F(BaseFixture, SimpleMessageHasIconNoFrameAndNoCancel)
{
    // The simple form has no title, no bold text and no error frame, but it shows the icon.
    form->ShowSimpleMessage("Klaar.");
    TSimpleTextDialog* msg = LastMessage(form);
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(msg->lblTitle->text().isEmpty());
    EXPECT_FALSE(msg->MemoText->font().bold());
    EXPECT_FALSE(msg->ErrorFrame());
    EXPECT_TRUE(msg->SVG2LinkedImage1->isVisible());
    EXPECT_FALSE(msg->btnNo->isVisible());
    QTest::mouseClick(msg->btnYes, Qt::LeftButton);
    FlushDeletes();
    EXPECT_EQ(LastMessage(form), nullptr);
}

TEST_F(BaseFixture, TextMessageCallbacksAndOkText)
{
    int ok = 0, cancel = 0;
    // Passes both callbacks and its own OK text, so the cancel button shows and OK is wider.
    form->ShowTextMessage("Doorgaan?", "Vraag", false, false, true, [&] { ++ok; }, [&] { ++cancel; }, "Ja, doorgaan");
    TSimpleTextDialog* msg = LastMessage(form);
    ASSERT_NE(msg, nullptr);
    EXPECT_TRUE(msg->btnNo->isVisible());
    EXPECT_EQ(msg->btnYes->text(), QString("Ja, doorgaan"));
    EXPECT_EQ(msg->btnYes->width(), 180);
    QTest::mouseClick(msg->btnNo, Qt::LeftButton);
    FlushDeletes();
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(ok, 0);

    // An empty OK text. The callbacks are captured by reference into counters that outlive each
    // message.
    form->ShowTextMessage("Nog eens?", "", false, false, true, [&] { ++ok; }, [&] { ++cancel; }, "");
    msg = LastMessage(form);
    // The title-bar close counts as a cancel and fires the cancel callback.
    QTest::mouseClick(msg->btnClose, Qt::LeftButton);
    FlushDeletes();
    EXPECT_EQ(cancel, 2) << "the title-bar close answers cancel";

    form->ShowTextMessage("En nu?", "", false, false, true, [&] { ++ok; }, [&] { ++cancel; }, "");
    QTest::mouseClick(LastMessage(form)->btnYes, Qt::LeftButton);
    FlushDeletes();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 2);
}

// A question that asks for "Ja" or "Nee" has keys that say so; each key, and closing, answers as its
// word says.
TEST_F(BaseFixture, AQuestionsKeysCarryTheWordsItAsksFor)
{
    // Escape, the close button and Nee all reach the no callback; only Ja reaches yes.
    struct Case { const char* name; std::function<void(TSimpleTextDialog*)> answer; int yes; int no; };
    const Case cases[] = {
        {"Ja", [](TSimpleTextDialog* m) { QTest::mouseClick(m->btnYes, Qt::LeftButton); }, 1, 0},
        {"Nee", [](TSimpleTextDialog* m) { QTest::mouseClick(m->btnNo, Qt::LeftButton); }, 0, 1},
        {"close", [](TSimpleTextDialog* m) { QTest::mouseClick(m->btnClose, Qt::LeftButton); }, 0, 1},
        {"Escape", [](TSimpleTextDialog* m) { QTest::keyClick(m, Qt::Key_Escape); }, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int yes = 0, no = 0;
        form->ShowQuestion("\"Ja\" vergeet de afwaardering; \"Nee\" laat haar staan.", "Vraag", [&] { ++yes; },
                           [&] { ++no; });
        TSimpleTextDialog* msg = LastMessage(form);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->btnYes->text(), QString("Ja"));
        EXPECT_EQ(msg->btnNo->text(), QString("Nee"));
        EXPECT_TRUE(msg->btnNo->isVisible());
        // Both keys get the same width, whatever their words.
        EXPECT_EQ(msg->btnYes->width(), msg->btnNo->width());
        c.answer(msg);
        FlushDeletes();
        EXPECT_EQ(yes, c.yes);
        EXPECT_EQ(no, c.no);
        EXPECT_EQ(LastMessage(form), nullptr);
    }

    // Other words where the question asks for them.
    form->ShowQuestion("Bijpinnen?", "", [] {}, nullptr, "Bijpinnen", "Terug");
    TSimpleTextDialog* msg = LastMessage(form);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->btnYes->text(), QString("Bijpinnen"));
    EXPECT_EQ(msg->btnNo->text(), QString("Terug"));
    EXPECT_TRUE(msg->btnNo->isVisible()) << "a question always offers its second answer";
    msg->Close();
    FlushDeletes();
}

// A question names its answers in its text ("Bij \"Niets versturen\" blijft ..."): their keys show those
// words whole at the window's least size, side by side within the message.
TEST_F(BaseFixture, AQuestionsKeysShowTheirWordsWhole)
{
    // Sets the form to the window's least size stated in the comment, so the keys are checked
    // where room is tightest.
    form->resize(1024, 600);
    struct Case { const char* yes; const char* no; };
    const Case cases[] = {
        {"Wijzigen", "Niets versturen"},
        {"Opnieuw afronden", "Niets versturen"},
        {"Ja", "Nee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.no);
        form->ShowQuestion(QStringLiteral("Bij \"%1\" gebeurt er niets.").arg(QLatin1String(c.no)), QString(), [] {}, [] {},
                           QLatin1String(c.yes), QLatin1String(c.no));
        TSimpleTextDialog* msg = LastMessage(form);
        ASSERT_NE(msg, nullptr);
        // Gives the message time to lay out and elide its keys before they are measured.
        QTest::qWait(50);
        for (TTQButton* key : {msg->btnYes, msg->btnNo}) {
            SCOPED_TRACE(key->text().toStdString());
            // IsElided reports whether the key draws a shortened text; the message prints what it
            // drew instead.
            EXPECT_FALSE(key->IsElided()) << key->ShownText().toStdString();
            EXPECT_TRUE(msg->rect().contains(QRect(key->mapTo(msg, QPoint(0, 0)), key->size())));
        }
        const QRect yes(msg->btnYes->mapTo(msg, QPoint(0, 0)), msg->btnYes->size());
        const QRect no(msg->btnNo->mapTo(msg, QPoint(0, 0)), msg->btnNo->size());
        // Both rectangles are in message coordinates, so the keys must sit side by side without
        // overlap.
        EXPECT_FALSE(yes.intersects(no));
        msg->Close();
        FlushDeletes();
    }
}

TEST_F(BaseFixture, CopyTakesTheSelectionOrElseTheWholeText)
{
    form->ShowTextMessage("Regel een<br>regel twee", "", false, false, true, nullptr, nullptr, "");
    TSimpleTextDialog* msg = LastMessage(form);
    ASSERT_NE(msg, nullptr);
    // With nothing selected, the whole plain text is copied, with the break turned into a newline.
    QTest::mouseClick(msg->btnCopyToClipboard, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Regel een\nregel twee"));
    QTextCursor cursor = msg->MemoText->textCursor();
    // In "Regel een" the letters e, e and n sit at positions 6 to 8, so the anchor at 6 and the
    // cursor at 9 select "een".
    cursor.setPosition(6);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    msg->MemoText->setTextCursor(cursor);
    QTest::mouseClick(msg->btnCopyToClipboard, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("een"));
    // Closed without a flush; TearDown frees it.
    msg->Close();
}

// ---------------------------------------------------------------- frames and roles

TEST_F(BaseFixture, FrameForwardsMasksToItsOwnerFormAndSurvivesWithoutOne)
{
    auto* tab = new QWidget(form->pnlBase);
    // The owner form is passed explicitly and the tab is the parent, so the frame is not a direct
    // child of the form.
    auto* frame = new TframeBase(form, tab);
    EXPECT_EQ(frame->GetOwnerForm(), form.data());
    frame->ShowBusyMask(false, QString());
    EXPECT_TRUE(form->BusyMaskVisible());
    frame->HideBusyMask();
    // A full modal mask requested through the frame lands on the owner form with opacity 1.0.
    frame->ShowFormModalMask(TModalMaskOpacityMode::mmFull);
    EXPECT_DOUBLE_EQ(form->Mask->Opacity(), 1.0);
    frame->HideFormModalMask();
    EXPECT_FALSE(form->Mask->isVisible());

    QWidget plain;
    // With no owner form, the frame's mask calls must not crash.
    TframeBase orphan(&plain);
    EXPECT_EQ(orphan.GetOwnerForm(), nullptr);
    orphan.ShowBusyMask(true, "x");   // logged, nothing else
    orphan.HideFormModalMask();
}

TEST_F(BaseFixture, RoleCheckIsInjected)
{
    // With no RoleCheck installed, IsInRole answers false for every role.
    EXPECT_FALSE(form->IsInRole(TRolls::Sale)) << "no check installed grants nothing";
    TFormBase::RoleCheck = [](TRolls r) { return r == TRolls::Sale; };
    EXPECT_TRUE(form->IsInRole(TRolls::Sale));
    EXPECT_FALSE(form->IsInRole(TRolls::Terugboeken));
    // RoleCheck is static and shared by every form, so it is cleared to keep later tests from
    // inheriting it. EXPECT failures do not stop the test, so this line still runs.
    TFormBase::RoleCheck = nullptr;
}

// A repaint inside a dialog's content (a scan's answer, a list refilled) paints the content and stops
// there: not the dialog's panel, the owner's dimmed mask and the owner's window beneath it. The content
// still shows the panel's own colour in either style book; while it is faded out for a load it is
// see-through again.
TEST_F(BaseFixture, ADialogsContentRepaintsWithoutWhatLiesBeneathInItsPanelsColour)
{
    // Counts paint events sent to the watched objects. It is installed on the application, which
    // sees the events of every object.
    struct TPaints : QObject
    {
        QSet<QObject*> Beneath;
        int Count = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The comparison adds one for each matching paint and zero for any other event.
            Count += e->type() == QEvent::Paint && Beneath.contains(o);
            return false;
        }
    };
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        std::vector<std::string> log;
        QPointer<TRecordingDialog> dlg = TFormBase::ChildForm<TRecordingDialog>(form);
        dlg->log = &log;
        dlg->holdLoad = true;
        // The label gives the content something of its own to paint.
        new QLabel(QStringLiteral("Inhoud"), dlg->LayoutContent);
        dlg->show();
        TPaints paints;
        // These lie under the content: the form's mask, the form's panel and the dialog's panel.
        paints.Beneath = {form->Mask, form->pnlBase, dlg->pnlBase};
        const QColor panel = dlg->pnlBase->palette().color(QPalette::Window);
        // The panel colour must be opaque, or comparing it with a grabbed pixel would depend on
        // what lies under it.
        ASSERT_EQ(panel.alpha(), 255);
        // Runs pending events first, so only the synchronous repaint below is counted. The filter
        // is installed just around that repaint.
        const auto repaintContent = [&] {
            QCoreApplication::processEvents();
            qApp->installEventFilter(&paints);
            paints.Count = 0;
            dlg->LayoutContent->repaint();
            qApp->removeEventFilter(&paints);
            return paints.Count;
        };
        const auto contentPixel = [&] {
            const QImage picture = form->grab().toImage();
            QWidget* content = dlg->LayoutContent;
            // Samples 3 pixels in from the content's bottom-right corner, mapped into the form's
            // grab.
            return picture.pixelColor(content->mapTo(form, QPoint(content->width() - 3, content->height() - 3)));
        };

        ASSERT_TRUE(dlg->LoadDataBusy());
        // While the content is transparent for the load, its repaint must also paint what lies
        // under it.
        EXPECT_GT(repaintContent(), 0) << "faded out for the load, the content shows what lies beneath";
        dlg->EndLoad();
        EXPECT_EQ(repaintContent(), 0);
        EXPECT_EQ(contentPixel(), panel);
        // A second load fades the content again, so the repaint reaches beneath once more.
        dlg->DoLoadData();
        EXPECT_GT(repaintContent(), 0) << "loading again";
        dlg->EndLoad();
        EXPECT_EQ(repaintContent(), 0);
        EXPECT_EQ(contentPixel(), panel);
        dlg->Close();
        // Close only queues the deletion, so the test waits until the pointer drops.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 2000));
    }
    // An empty name restores the default style book for later tests.
    TStyles::Instance().ApplyStyleBook(QString());
}

// A dialog laid over the whole window hides what lies under its solid panel: the window beneath and
// its dim are painted only where they show (the panel's rounded corners, a panel that is not solid),
// and the window looks just as when everything is painted one over the other.
TEST_F(BaseFixture, NothingUnderADialogsSolidPanelIsPaintedAndTheWindowLooksTheSame)
{
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        QPointer<TRecordingDialog> dlg = TFormBase::ChildForm<TRecordingDialog>(form);
        dlg->show();
        QCoreApplication::processEvents();
        // The dialog is laid over the whole form, so its centre covers the form's centre.
        dlg->setGeometry(form->rect());
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->Mask->isVisible());
        const QPoint centre = form->rect().center();
        auto* news = new QLabel(dlg->LayoutContent);   // changes with each case: the dialog is repainted
        news->setGeometry(10, 10, 300, 30);
        news->show();

        struct Case { const char* name; QString panelSheet; bool solid; };
        const Case cases[] = {
            {"solid panel", QString(), true},
            {"see-through panel", QStringLiteral("background-color: rgba(255, 255, 255, 90);"), false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // An empty sheet leaves the panel solid; the rgba sheet makes it see-through.
            dlg->pnlBase->setStyleSheet(c.panelSheet);
            news->setText(QString::fromLatin1(c.name));
            QCoreApplication::processEvents();
            EXPECT_EQ(dlg->SolidArea().contains(centre), c.solid);
            // The (1,1) point sits under the rounded corner and is never part of the solid area.
            EXPECT_FALSE(dlg->SolidArea().contains(QPoint(1, 1)));
            // What under the dialog is painted on its repaint.
            struct TBeneath : QObject
            {
                QSet<QObject*> Watched;
                QRegion Painted;
                bool eventFilter(QObject* o, QEvent* e) override
                {
                    if (e->type() == QEvent::Paint && Watched.contains(o))
                        Painted += static_cast<QPaintEvent*>(e)->region().translated(static_cast<QWidget*>(o)->pos());
                    return false;
                }
            } beneath;
            beneath.Watched = {form->Mask, form->pnlBase};
            qApp->installEventFilter(&beneath);
            dlg->repaint();
            qApp->removeEventFilter(&beneath);
            // The centre is painted beneath only when the panel is not solid. The corner at (1,1)
            // always is painted.
            EXPECT_EQ(beneath.Painted.contains(centre), !c.solid);
            EXPECT_TRUE(beneath.Painted.contains(QPoint(1, 1))) << "under the rounded corner";
            // What is on the screen, not a fresh rendering: that one paints everything anyway.
            const auto onScreen = [&] { return form->screen()->grabWindow(form->winId()).toImage(); };
            const QImage seen = onScreen();
            dlg->repaint();
            // A second repaint gives the same screen pixels, so skipping what lies beneath leaves
            // no stale remains.
            EXPECT_EQ(onScreen(), seen) << "a second repaint comes out the same";

            // The same window with the dim painted in full: under an opacity of one the dialog paints
            // the same pixels, but it is no solid cover for the dim any more.
            auto* effect = new QGraphicsOpacityEffect(dlg);
            effect->setOpacity(1.0);
            dlg->setGraphicsEffect(effect);
            // With an effect set, the dialog reports no solid area, so the repaint below paints
            // the dim and window in full.
            ASSERT_TRUE(dlg->SolidArea().isEmpty());
            form->repaint();
            const QImage expected = onScreen();
            // The effect is removed once the reference grab is taken, so the next case starts
            // without it.
            dlg->setGraphicsEffect(nullptr);
            EXPECT_EQ(seen.format(), expected.format());
            ASSERT_EQ(seen.size(), expected.size());
            int differ = 0;
            QPoint first(-1, -1);
            // Counts differing pixels and records the first one; differ++ == 0 is true only for
            // the first difference.
            for (int y = 0; y < seen.height(); ++y)
                for (int x = 0; x < seen.width(); ++x)
                    if (seen.pixel(x, y) != expected.pixel(x, y) && differ++ == 0)
                        first = QPoint(x, y);
            EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y() << " "
                                 << qPrintable(seen.pixelColor(first).name(QColor::HexArgb)) << " against "
                                 << qPrintable(expected.pixelColor(first).name(QColor::HexArgb));
        }
        // Clears the sheet the last case set, so the next style book starts from a solid panel.
        dlg->pnlBase->setStyleSheet(QString());
        dlg->Close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 2000));
    }
    TStyles::Instance().ApplyStyleBook(QString());
}
