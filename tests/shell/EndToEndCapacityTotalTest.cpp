// Through the window against the demo venue: the capacity grid of the seated rehearsal shows its
// "Totaal" column whole (every rank's "capacity / free / not free (reserved) (busy)") at the least size
// (1024 x 600), the start size (1200 x 760) and on a large screen (1920 x 1080), in both themes, with
// screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "ui/TQGrids.h"

#include <QScrollBar>


namespace {

class EndToEndCapacityTotal : public TDemoDeskE2eFixture
{
};

} // namespace

TEST_F(EndToEndCapacityTotal, TheTotalColumnOfTheSeatedRehearsalIsWhole)
{
    QTest::qWait(200);
    ASSERT_TRUE(ClickTheRehearsalInTheList());
    TTQGrid* grid = w->GridCapacities;
    ASSERT_TRUE(Step("the rehearsal's capacities show", [&] {
        return uCommon::CurrentShowTitle == Named("Open repetitie") && grid->isVisible() && grid->RowCount() > 1 && Idle();
    }));
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        QTest::qWait(400);   // the window laid out again at its new size
        EXPECT_FALSE(grid->verticalScrollBar()->isVisible()) << "every rank's row shows";
        const int total = grid->ColumnCount() - 1;
        ASSERT_TRUE(grid->ColumnHeader(total).startsWith(QStringLiteral("Totaal")));
        for (int row = 1; row < grid->RowCount(); ++row) {
            const QString text = grid->Cells(total, row);
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.contains(QStringLiteral(" / "))) << "capacity / free / not free";
            EXPECT_FALSE(text.contains(QChar(0x2026)));
            // Whole: its text fits the column, and the column lies inside the grid's view.
            const int whole = grid->fontMetrics().horizontalAdvance(text) + 12;
            EXPECT_GE(grid->columnWidth(total), whole);
            EXPECT_LE(grid->columnViewportPosition(total) + whole, grid->viewport()->width()) << "in view";
        }
        E2eInBothThemes([&] { E2eShot(QStringLiteral("capacity-total-%1x%2").arg(size.width()).arg(size.height()), w); });
    }
}
