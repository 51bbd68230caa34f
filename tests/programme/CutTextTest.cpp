// The programme's own painted texts cut with "…" and whole under the pointer: a name in the series
// grid too long for its cell, and a tile's text half scrolled out of its view.
#include "core/MemTable.h"
#include "programme/day/uFrameCell.h"
#include "programme/uButtonGrid.h"
#include "tests/support/ToolTips.h"
#include "ui/ElidedLabel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Both tests use this as the text that does not fit: it is wider than the 120-pixel name column
// and wider than the visible part of the scroll view.
const QString kLong = QStringLiteral("Theaterabonnementsvoorstellingenreeks voor vaste bezoekers van het huis");

} // namespace

TEST(CutText, ASeriesNameTooLongForItsCellShowsWholeUnderThePointerAShortOneShowsNoTip)
{
    MemTable table;
    table.AddField("Name", TFieldKind::String, 200);
    table.AddField("MinimalCount", TFieldKind::Integer);
    table.Open();
    for (const QString& name : {kLong, QStringLiteral("Jazz")}) {
        table.Append();
        table.FieldByName("Name").SetAsString(name);
        table.FieldByName("MinimalCount").SetAsInteger(3);
        table.Post();
    }
    TButtonGrid grid;
    // Each column gives the field name, the header caption and the width in pixels. kLong
    // overflows the 120-pixel name column, while "Jazz" fits in it.
    grid.SetColumns({{QStringLiteral("Name"), QStringLiteral("Serie"), 120}, {QStringLiteral("MinimalCount"), QStringLiteral("Vereist"), 60}});
    grid.SetDataSet(&table);
    grid.resize(240, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QPoint longCell = grid.visualItemRect(grid.item(0, 0)).center();
    const QPoint shortCell = grid.visualItemRect(grid.item(1, 0)).center();
    EXPECT_EQ(CutWhole(grid.viewport(), longCell), kLong);
    EXPECT_EQ(ToolTipAt(grid.viewport(), longCell), kLong);
    // A name that fits gets neither a cut text nor a tooltip, so the grid adds tips only to cells
    // it elides.
    EXPECT_EQ(CutWhole(grid.viewport(), shortCell), QString());
    EXPECT_EQ(ToolTipAt(grid.viewport(), shortCell), QString());
}

TEST(CutText, ATileTextRunningUnderTheViewsEdgeEndsInAnEllipsisThere)
{
    QScrollArea box;
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* canvas = new QWidget;
    canvas->resize(1000, 60);
    auto* text = new TCellText(canvas);
    text->setText(kLong);
    // The label starts 150 pixels into the canvas and is 700 wide, so at scroll position 0 it runs
    // past the right edge of a view under 300 wide.
    text->setGeometry(150, 10, 700, 20);
    box.setWidget(canvas);
    box.resize(300, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // This is the width of the label's visible part at scroll position 0: the viewport width minus
    // the label's 150-pixel offset.
    const int inView = box.viewport()->width() - 150;
    // If kLong fitted in that part, nothing would be cut and the checks below would prove nothing.
    ASSERT_LT(inView, text->fontMetrics().horizontalAdvance(kLong));
    EXPECT_TRUE(text->ShownText().endsWith(QStringLiteral("…"))) << text->ShownText().toStdString();
    // The cut text, ellipsis included, fits in the visible part.
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->ShownText()), inView);
    // Scrolled into view, it shows whole.
    box.horizontalScrollBar()->setValue(box.horizontalScrollBar()->maximum());
    // At the maximum the view's right edge reaches the canvas's 1000-pixel end, past the label's
    // end at 850.
    EXPECT_EQ(text->ShownText(), kLong);
}
