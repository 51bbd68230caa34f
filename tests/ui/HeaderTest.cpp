// The column header bar: sort cycle and sort string, multi-sort, resizing, drag to reorder.
#include "ui/TQHeader.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QMouseEvent>
#include <QPixmap>

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The event carries the local and the matching global position and is sent directly, with no
    // event loop.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Press and release at x = 10, halfway down, with the same modifiers on both.
void Click(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPoint p(10, w->height() / 2);
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
}

// A plain coloured square, so that each sort image is a distinct icon.
QIcon Swatch(Qt::GlobalColor c)
{
    QPixmap pm(20, 20);
    pm.fill(c);
    return QIcon(pm);
}

// Two items, A and B, on a 600-pixel header. updates records each sort string the header
// announces.
struct HeaderFixture : ::testing::Test
{
    TTQHeader header;
    TTQHeaderItem* a = nullptr;
    TTQHeaderItem* b = nullptr;
    QStringList updates;

    void SetUp() override
    {
        header.resize(600, 30);
        // The images are picked by index: 0 for ascending and 1 for descending.
        header.SetSortImageList({Swatch(Qt::red), Swatch(Qt::blue), Swatch(Qt::green)});
        // The second argument is the field name that goes into the sort string; an item without
        // one is tested below.
        a = header.AddItem("A", "A");
        b = header.AddItem("B", "B");
        header.show();
        // Set after the items are added, so that only announcements from the tests are recorded.
        header.OnHeaderSortUpdate = [this](const QString& s) { updates << s; };
    }
};

} // namespace

TEST_F(HeaderFixture, ThreeClicksCycleAscendingDescendingNone)
{
    // The expected state after each successive click on A.
    struct Step { THeaderSortOrder order; int image; bool pressed; const char* sort; };
    const Step steps[] = {
        {THeaderSortOrder::sohAscending, 0, true, "A;"},
        {THeaderSortOrder::sohDescending, 1, true, "A DESC;"},
        {THeaderSortOrder::sohNone, -1, false, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sort);
        Click(a);
        EXPECT_EQ(a->ColumnSort(), s.order);
        EXPECT_EQ(a->SortImageIndex(), s.image);
        EXPECT_EQ(a->isChecked(), s.pressed);
        // The sort glyph shows exactly when the item is pressed.
        EXPECT_EQ(a->SortOrderGlyph()->isVisible(), s.pressed);
        EXPECT_EQ(header.SortOrderString(), s.sort);
    }
    // Each click is announced once, including the return to no sort.
    EXPECT_EQ(updates, (QStringList{"A;", "A DESC;", ""}));
}

TEST_F(HeaderFixture, PlainClickOnAnotherItemResetsTheFirst)
{
    Click(a);
    Click(b);
    // A plain click on B resets A to no sort, with no image and not pressed.
    EXPECT_EQ(a->ColumnSort(), THeaderSortOrder::sohNone);
    EXPECT_EQ(a->SortImageIndex(), -1);
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(header.SortOrderString(), "B;");
}

TEST_F(HeaderFixture, CtrlClicksBuildAMultiSortInClickOrder)
{
    Click(a);
    // Ctrl-clicks add to the sort without resetting others; B goes ascending and then descending.
    Click(b, Qt::ControlModifier);
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(header.SortOrderString(), "A;B DESC;");

    // A cycled back to none stays in the list but contributes nothing.
    Click(a, Qt::ControlModifier);
    Click(a, Qt::ControlModifier);
    EXPECT_EQ(header.SortOrderString(), "B DESC;");
    // A keeps its place in the list ahead of B, although it no longer sorts.
    EXPECT_EQ(header.SortedItems(), (QList<TTQHeaderItem*>{a, b}));
    EXPECT_FALSE(b->ControlKeyIsDown);   // cleared after each click
}

TEST_F(HeaderFixture, ItemWithoutFieldNameChangesLookButNotTheString)
{
    auto* c = header.AddItem("C");
    Click(c);
    EXPECT_EQ(c->SortImageIndex(), 0);
    EXPECT_TRUE(c->isChecked());
    // With no field name the item looks sorted but adds nothing to the sort string.
    EXPECT_EQ(header.SortOrderString(), "");
}

TEST_F(HeaderFixture, SortChangesWhileLoadingAreNotAnnounced)
{
    // Changes made while loading update the sort string but are not announced.
    header.SetLoading(true);
    a->SetHeaderSortOrder(THeaderSortOrder::sohAscending);
    header.SetLoading(false);
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_EQ(header.SortOrderString(), "A;");
}

TEST(Header, ClosingItemFillsTheRowAndNeverSorts)
{
    TTQHeader header;
    header.resize(300, 30);
    header.show();
    int clicks = 0;
    // Counts only clicks on the closing item.
    header.OnItemClick = [&](TTQHeaderItem* item) { clicks += item == header.LastItem(); };
    // A header with no items added still has one item, the closing item, filling the full 300 by
    // 30.
    ASSERT_EQ(header.GetCount(), 1);
    TTQHeaderItem* last = header.LastItem();
    EXPECT_EQ(last->geometry(), QRect(0, 0, 300, 30));
    Click(last);
    Click(last);
    EXPECT_EQ(last->ColumnSort(), THeaderSortOrder::sohNone);
    EXPECT_FALSE(last->isChecked());
    EXPECT_EQ(header.SortOrderString(), "");
    // Both clicks reach OnItemClick, although the item never changes its sort.
    EXPECT_EQ(clicks, 2);   // the click event still fires
}

TEST_F(HeaderFixture, ClosingItemStaysLastAndTakesTheRest)
{
    a->resize(100, 30);
    b->resize(150, 30);
    // Realigning lays the items out left to right: A over 0 to 100 and B over 100 to 250, leaving
    // the closing item the rest of the 600 pixels.
    header.DoRealign();
    EXPECT_EQ(header.GetHeaderItem(header.GetCount() - 1), header.LastItem());
    EXPECT_EQ(b->x(), 100);
    EXPECT_EQ(header.LastItem()->geometry(), QRect(250, 0, 350, 30));

    b->resize(700, 30);
    header.DoRealign();
    // B alone overruns the 600 pixels, so the closing item shrinks to width 0.
    EXPECT_EQ(header.LastItem()->width(), 0);
}

TEST_F(HeaderFixture, ResizingBelowTheStartGivesMinimalWidth)
{
    a->resize(120, 30);
    header.DoRealign();
    QStringList resized;
    header.OnHeaderItemResized = [&](TTQHeaderItem* item) { resized << item->text(); };
    TTQHeaderGrip* grip = b->LeftGrip();   // b's left strip resizes a
    SendMouse(grip, QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton, Qt::LeftButton);
    // The pointer moves 40 pixels left of the header's start, past A's left edge, and A ends at
    // the minimal width of 50 with B following it.
    SendMouse(grip, QEvent::MouseMove, grip->mapFrom(&header, QPoint(-40, 5)), Qt::NoButton, Qt::LeftButton);
    SendMouse(grip, QEvent::MouseButtonRelease, {1, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(a->width(), 50);
    EXPECT_EQ(b->x(), 50);
    // One resize is announced, naming A.
    EXPECT_EQ(resized, QStringList{"A"});

    // OnResizeItem may change the width; the first item's left strip resizes nothing.
    header.OnResizeItem = [](QObject*, float& w) { w = 77; };
    TTQHeaderGrip* right = a->RightGrip();
    SendMouse(right, QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(right, QEvent::MouseMove, {30, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(a->width(), 77);
    SendMouse(right, QEvent::MouseButtonRelease, {1, 5}, Qt::LeftButton, Qt::NoButton);
    const int before = a->width();
    // The first item has no neighbour on its left, so its left strip leaves A's width as it was.
    TTQHeaderGrip* firstLeft = a->LeftGrip();
    SendMouse(firstLeft, QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(firstLeft, QEvent::MouseMove, {200, 5}, Qt::NoButton, Qt::LeftButton);
    SendMouse(firstLeft, QEvent::MouseButtonRelease, {200, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(a->width(), before);
}

TEST_F(HeaderFixture, DragNeedsMoreThanThreeUnitsAndNeverLandsOnTheClosingItem)
{
    a->resize(100, 30);
    b->resize(100, 30);
    header.DoRealign();
    QList<QPair<int, int>> moves;
    header.OnRealignItem = [&](QObject*, int from, int to) { moves << qMakePair(from, to); };

    // Presses at (10, 10), moves by travel to start or not start a drag, then moves to and
    // releases at a point given in header coordinates.
    auto dragTo = [&](TTQHeaderItem* item, QPoint headerPos, int travel) {
        const QPoint start(10, 10);
        SendMouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        SendMouse(item, QEvent::MouseMove, start + QPoint(travel, 0), Qt::NoButton, Qt::LeftButton);
        SendMouse(item, QEvent::MouseMove, item->mapFrom(&header, headerPos), Qt::NoButton, Qt::LeftButton);
        SendMouse(item, QEvent::MouseButtonRelease, item->mapFrom(&header, headerPos), Qt::LeftButton, Qt::NoButton);
    };

    // Three units of travel is still a click: it sorts and moves nothing.
    SendMouse(a, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(a, QEvent::MouseMove, {13, 10}, Qt::NoButton, Qt::LeftButton);
    SendMouse(a, QEvent::MouseButtonRelease, {13, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(a->ColumnSort(), THeaderSortOrder::sohAscending);

    // With A over 0 to 100 and B over 100 to 200, x = 400 lies on the closing item, which refuses
    // the drop.
    dragTo(a, {400, 10}, 4);   // onto the closing item: refused
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_FALSE(header.LastItem()->DragOver(a));

    // x = 150 lies on B, so A moves from index 0 to 1 and takes B's old x position of 100.
    dragTo(a, {150, 10}, 4);   // onto b
    EXPECT_EQ(moves, (QList<QPair<int, int>>{{0, 1}}));
    EXPECT_EQ(header.IndexOf(a), 1);
    EXPECT_EQ(a->ColumnSort(), THeaderSortOrder::sohAscending);   // a drag is no click
    EXPECT_EQ(a->x(), 100);

    // With reordering off no item allows a drag, so even 10 units of travel moves nothing.
    header.SetDragReorder(false);
    EXPECT_FALSE(b->AllowDrag());
    dragTo(b, {150, 10}, 10);
    EXPECT_EQ(moves.size(), 1);
}

TEST_F(HeaderFixture, FilterButtonFollowsTheFlag)
{
    EXPECT_TRUE(a->FilterButton()->isVisible());
    // Disabling the filter hides its button and shrinks the text's right margin to 4.
    a->SetColumnFilterEnabled(false);
    EXPECT_FALSE(a->FilterButton()->isVisible());
    EXPECT_EQ(a->TextRightMargin(), 4);
    // The closing item never shows a filter button.
    EXPECT_FALSE(header.LastItem()->FilterButton()->isVisible());
}
