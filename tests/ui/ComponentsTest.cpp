// Button sizes, tool-bar size choice and pop-up, elastic containers.
#include "ui/TQComponents.h"
#include "ui/Styles.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

TEST(TQButton, SizesFollowTheType)
{
    struct Case { TTQButtonType type; int width; int height; };
    const Case cases[] = {
        {TTQButtonType::btNormalButton, 120, 40},         {TTQButtonType::btLargeButton, 180, 40},
        {TTQButtonType::btExtraLargeButton, 240, 40},     {TTQButtonType::btToolButtonSmall, 40, 33},
        {TTQButtonType::btToolButtonMedium, 60, 33},      {TTQButtonType::btToolButtonLarge, 80, 33},
        {TTQButtonType::btToolButtonExtraLarge, 100, 33}, {TTQButtonType::btToolButtonXExtraLarge, 160, 33},
        {TTQButtonType::tqPlainType, 77, 33},             {TTQButtonType::tqImageAboveNormal, 77, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TTQButton b;
        b.SetTQButtonType(TTQButtonType::tqPlainType);   // release the constructor's size
        b.resize(77, 33);
        b.SetTQButtonType(c.type);
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(b.height(), c.height);
    }
    TTQButton fresh;
    EXPECT_EQ(fresh.size(), QSize(120, 40));
    EXPECT_EQ(fresh.TQButtonType(), TTQButtonType::btNormalButton);
}

TEST(TQButton, AnimatedResizeFadesInOnlyOnScreen)
{
    TQComponentTimings saved = TQTimings;
    TQTimings.ButtonFadeInMs = 40;
    QWidget host;
    auto* b = new TTQButton(&host);
    b->SetUseAnimation(true);
    b->SetTQButtonType(TTQButtonType::btLargeButton);   // not on screen: no fade
    EXPECT_DOUBLE_EQ(b->Opacity(), 1.0);
    host.show();
    b->SetTQButtonType(TTQButtonType::btExtraLargeButton);
    EXPECT_EQ(b->width(), 240);
    EXPECT_DOUBLE_EQ(b->Opacity(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->Opacity() >= 1.0; }, 1000));
    TQTimings = saved;
}

namespace {
struct Bar
{
    QWidget host;
    TTQToolbar* bar;
    std::vector<TTQButton*> buttons;
    explicit Bar(int width, int count, QMargins margins = {})
    {
        host.resize(width, 200);
        bar = new TTQToolbar(&host);
        bar->resize(width, 50);
        for (int i = 0; i < count; ++i) {
            auto* b = new TTQButton(bar);
            TQLayout::SetAlign(b, TAlignLayout::Left);
            TQLayout::SetMargins(b, margins);
            buttons.push_back(b);
        }
    }
};
} // namespace

TEST(TQToolbar, PicksTheButtonSizeByItsRoom)
{
    struct Case { const char* name; int width; int count; QMargins margins; TTQButtonType min, max, expected; };
    const Case cases[] = {
        // 480 available does not exceed the 80 sum of 480: medium.
        {"exactly the 80 sum", 500, 6, {}, TTQButtonType::btToolButtonSmall, TTQButtonType::btToolButtonXExtraLarge,
         TTQButtonType::btToolButtonMedium},
        {"one more pixel", 501, 6, {}, TTQButtonType::btToolButtonSmall, TTQButtonType::btToolButtonXExtraLarge,
         TTQButtonType::btToolButtonLarge},
        {"margins count", 501, 6, {1, 0, 0, 0}, TTQButtonType::btToolButtonSmall,
         TTQButtonType::btToolButtonXExtraLarge, TTQButtonType::btToolButtonMedium},
        {"clamped to the maximum", 2000, 6, {}, TTQButtonType::btToolButtonSmall, TTQButtonType::btToolButtonMedium,
         TTQButtonType::btToolButtonMedium},
        {"raised to the minimum", 100, 6, {}, TTQButtonType::btToolButtonLarge, TTQButtonType::btToolButtonXExtraLarge,
         TTQButtonType::btToolButtonLarge},
        {"crossed limits: the maximum wins", 100, 6, {}, TTQButtonType::btToolButtonExtraLarge,
         TTQButtonType::btToolButtonMedium, TTQButtonType::btToolButtonMedium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b(c.width, c.count, c.margins);
        b.bar->SetMinimalButtonType(c.min);
        b.bar->SetMaximalButtonType(c.max);
        b.bar->SetAutoSelectButtonType(true);
        for (TTQButton* button : b.buttons)
            EXPECT_EQ(button->TQButtonType(), c.expected);
    }
}

TEST(TQToolbar, HiddenButtonsDoNotCountButFollowTheChoice)
{
    Bar b(500, 7);
    b.buttons[6]->hide();
    b.bar->SetMaximalButtonType(TTQButtonType::btToolButtonXExtraLarge);
    b.bar->SetAutoSelectButtonType(true);
    EXPECT_EQ(b.buttons[6]->TQButtonType(), TTQButtonType::btToolButtonMedium);
}

TEST(TQToolbar, ResponsivePopupHeightAndScrollBars)
{
    struct Case { int count; int height; bool scroll; };
    for (const Case c : {Case{12, 444, true}, Case{3, 164, false}}) {
        SCOPED_TRACE(c.count);
        Bar b(300, c.count);
        b.host.show();
        b.bar->SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeResponsive);
        ASSERT_NE(b.bar->ResponsivePopup(), nullptr);
        EXPECT_EQ(b.bar->ResponsivePopup()->height(), c.height);
        EXPECT_EQ(b.bar->ResponsiveListBox()->count(), c.count);
        EXPECT_EQ(b.bar->ResponsiveListBox()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.scroll);
        ASSERT_NE(b.bar->ResponsiveModeButton(), nullptr);
        EXPECT_FALSE(b.bar->isAncestorOf(b.buttons[0]));

        b.bar->SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeNormal);
        EXPECT_EQ(b.bar->ResponsivePopup(), nullptr);
        EXPECT_EQ(b.bar->ResponsiveModeButton(), nullptr);
        for (TTQButton* button : b.buttons)
            EXPECT_EQ(button->parentWidget(), b.bar);
    }
}

TEST(TQToolbar, GoesResponsiveWhenTooNarrowAndBackWhenWideAgain)
{
    Bar b(300, 6);   // 6 x 120 does not fit in 280
    b.host.show();
    b.bar->SetUseResponsive(true);
    EXPECT_EQ(b.bar->ToolbarMode(), TTQToolbarMode::TTQToolbarModeResponsive);
    EXPECT_EQ(b.bar->ResponsiveTriggerWidth(), 720);
    b.bar->ButtonClickShowResponsivePanel();
    EXPECT_TRUE(b.bar->ResponsivePopup()->isVisible());
    b.bar->CloseResponsivePopUp();
    EXPECT_FALSE(b.bar->ResponsivePopup()->isVisible());

    b.bar->resize(800, 50);
    b.bar->DoRealign();
    EXPECT_EQ(b.bar->ToolbarMode(), TTQToolbarMode::TTQToolbarModeNormal);

    // A second switch reuses the controls remembered the first time.
    auto* extra = new TTQButton(b.bar);
    TQLayout::SetAlign(extra, TAlignLayout::Left);
    extra->show();
    b.bar->SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeResponsive);
    EXPECT_EQ(b.bar->ResponsiveControls().size(), 6u);
    EXPECT_EQ(extra->parentWidget(), b.bar);
}

TEST(ElasticLayout, FollowsItsChildrenOnlyInItsFreeDirection)
{
    struct Case { const char* name; TAlignLayout align; bool followsWidth; bool followsHeight; };
    const Case cases[] = {
        {"top: height only", TAlignLayout::Top, false, true},
        {"left: width only", TAlignLayout::Left, true, false},
        {"unaligned: both", TAlignLayout::None, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(600, 600);
        auto* layout = new TElasticLayout(&host);
        TQLayout::SetAlign(layout, c.align);
        layout->resize(300, 300);
        layout->setContentsMargins(5, 5, 5, 5);
        auto* child = new QWidget(layout);
        child->setGeometry(5, 5, 100, 40);
        TQLayout::SetMargins(child, QMargins(0, 0, 0, 10));
        auto* filler = new QWidget(layout);
        TQLayout::SetAlign(filler, TAlignLayout::Client);   // does not count
        layout->SetIsElastic(true);
        EXPECT_EQ(layout->width(), c.followsWidth ? 110 : 300);
        EXPECT_EQ(layout->height(), c.followsHeight ? 60 : 300);
    }
}

TEST(ElasticLayout, WithoutChildrenOnlyThePaddingIsLeft)
{
    TElasticPanel panel;
    panel.setContentsMargins(4, 3, 4, 3);
    panel.SetIsElastic(true);
    EXPECT_EQ(panel.size(), QSize(8, 6));
}

// A box on a page not yet shown makes no pop-up list; once shown it is the same box as one that made
// its list at once: the same size for its longest item in the book's font, the same list font.
TEST(ListWhenShown, ABoxNotYetShownMakesNoListAndOnceShownMatchesAPlainBox)
{
    QWidget screen;
    screen.setStyleSheet(TStyles::StyleSheetText(QStringLiteral("dark")));
    auto* page = new QWidget(&screen);   // as the login's user page: shown later
    auto* layout = new QVBoxLayout(page);
    page->hide();
    const auto box = [&](bool late) {
        auto* b = new QComboBox(page);
        b->addItems({QStringLiteral("Kassa Hal"), QStringLiteral("Kassa met een heel lange naam voor de zaal")});
        b->sizeHint();   // measured before the book reached it, as a dialog sizing itself would
        if (late)
            TListWhenShown::Install(b);
        layout->addWidget(b);
        return b;
    };
    QComboBox* plain = box(false);
    QComboBox* late = box(true);
    const auto lists = [](QComboBox* b) { return b->findChildren<QAbstractItemView*>().size(); };

    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_EQ(lists(plain), 1);
    EXPECT_EQ(lists(late), 0);

    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(lists(late), 1);
    EXPECT_EQ(late->font().pixelSize(), 13);
    EXPECT_EQ(late->sizeHint(), plain->sizeHint());
    EXPECT_EQ(late->view()->font(), plain->view()->font());
    EXPECT_EQ(late->width(), plain->width());
}

// A child's place is read by its container whenever it arranges its children: a later change of the
// alignment or the margins arranges them again, and a widget that is gone leaves nothing behind.
TEST(Placement, AChangeArrangesTheChildrenAgainAndAGoneWidgetLeavesNothing)
{
    QWidget host;
    host.resize(400, 300);
    TRealignHook hook(&host, [&] { TQLayout::ArrangeChildren(&host); });
    auto* child = new QWidget(&host);
    child->resize(50, 40);
    TQLayout::SetAlign(child, TAlignLayout::Top);
    host.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return child->geometry() == QRect(0, 0, 400, 40); }, 1000));
    QTest::qWait(50);   // whatever the first arrangement set going is over

    // Nothing else moves: the change itself must bring the new arrangement (the full height at the left).
    TQLayout::SetAlign(child, TAlignLayout::Left);
    EXPECT_TRUE(QTest::qWaitFor([&] { return child->geometry() == QRect(0, 0, 400, 300); }, 1000));
    TQLayout::SetMargins(child, QMargins(5, 6, 0, 7));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child->geometry() == QRect(5, 6, 400, 287); }, 1000));
    EXPECT_EQ(TQLayout::Margins(child), QMargins(5, 6, 0, 7));

    // Whatever address the allocator hands out next, a new widget has no place yet.
    for (int i = 0; i < 20; ++i) {
        auto* placed = new QWidget;
        TQLayout::SetAlign(placed, TAlignLayout::Client);
        TQLayout::SetMargins(placed, QMargins(1, 1, 1, 1));
        delete placed;
        const std::unique_ptr<QWidget> fresh(new QWidget);
        EXPECT_EQ(TQLayout::Align(fresh.get()), TAlignLayout::None);
        EXPECT_EQ(TQLayout::Margins(fresh.get()), QMargins());
    }
}

// Texts side by side share a room: all they want where it holds them, else the widest give way to an
// equal share, none below its least; where the leasts fit, the widths never fill more than the room
// (a wide text's least is kept back before the others take their share).
TEST(TQLayout, SharedWidthsKeepEveryLeastAndStayInTheRoom)
{
    struct Case { const char* name; QList<int> wanted, least; int room; QList<int> widths; };
    const Case cases[] = {
        {"room for all", {67, 130, 180}, {67, 20, 88}, 400, {67, 130, 180}},
        {"the widest narrow first", {40, 100, 200}, {10, 10, 10}, 200, {40, 80, 80}},
        {"a later least kept back", {67, 130, 180}, {67, 20, 88}, 181, {67, 26, 88}},
        {"only the leasts fit", {67, 130, 180}, {67, 20, 88}, 175, {67, 20, 88}},
        {"not even the leasts", {67, 130, 180}, {67, 20, 88}, 100, {67, 20, 88}},
        {"a pixel over goes to the widest", {100, 100, 100}, {0, 0, 0}, 10, {3, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> widths = TQLayout::SharedWidths(c.wanted, c.least, c.room);
        EXPECT_EQ(widths, c.widths);
        int total = 0, leasts = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], c.least[i]);
            total += widths[i];
            leasts += c.least[i];
        }
        if (leasts <= c.room)
            EXPECT_LE(total, c.room);
    }
}
