// The demo's Saturday in the day view (F3), through the window: every show of the day has a tile of
// its own, "De Gruffalo" too; "Straattheater" stands in a row of its own hall ("Buitenpodium", which the
// programme holds but the preload does not) and "Nachtfilm" in a column of its own time ("23:30"),
// not on top of the shows of the first row or column. The Gruffalo's tile, clicked, makes it the
// current show; the timeline (F10) gives the outdoor stage a row of its own as well. At the least
// size (1024 x 600), the start size (1200 x 760) and on a large screen (1920 x 1080), in both
// themes, with screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uCommon.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/day/uFrameShowPerDay.h"
#include "programme/day/uRotatedLabel.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace {

class EndToEndDayViewEveryShow : public TDemoDeskE2eFixture
{
protected:
    // The day view, on the matrix tab or on the timeline's.
    TframeOneDay* Day() const { return w->findChild<TframeOneDay*>(); }
    // The tiles of the matrix, or of the timeline.
    QList<TfrmCell*> Cells(bool timeline = false) const
    {
        QList<TfrmCell*> cells;
        if (Day())
            for (const auto& cell : timeline ? Day()->FrameSchedule()->Cells() : Day()->FrameMatrix()->Cells())
                cells << cell.get();
        return cells;
    }
    TfrmCell* Tile(const QString& title, bool timeline = false) const
    {
        for (TfrmCell* cell : Cells(timeline))
            if (cell->lblTitle->text() == title)
                return cell;
        return nullptr;
    }
    // The hall label of a tile's row and the time slot over its column; on the timeline the hall
    // label beside the tile's middle.
    QString HallOf(TfrmCell* cell) const
    {
        for (const auto& l : Day()->FrameMatrix()->LocationLabels())
            if (l->geometry().top() == cell->geometry().top())
                return l->Text();
        return {};
    }
    QString TimelineHallOf(TfrmCell* cell) const
    {
        const QPoint middle = cell->mapTo(w, QPoint(0, cell->height() / 2));
        for (const auto& l : Day()->FrameSchedule()->LocationLabels()) {
            const QRect r(l->mapTo(w, QPoint(0, 0)), l->size());
            if (middle.y() >= r.top() && middle.y() <= r.bottom())
                return l->Text();
        }
        return {};
    }
    // No tile lies over another: each show is there to see and to click.
    static void ExpectNoTileOverAnother(const QList<TfrmCell*>& cells)
    {
        for (TfrmCell* cell : cells)
            for (TfrmCell* other : cells)
                if (other != cell)
                    EXPECT_FALSE(cell->geometry().intersects(other->geometry()))
                        << cell->lblTitle->text().toStdString() << " / " << other->lblTitle->text().toStdString();
    }
    QString SlotOf(TfrmCell* cell) const
    {
        for (QLabel* l : Day()->FrameMatrix()->HeaderItems())
            if (l->geometry().left() == cell->geometry().left())
                return l->text();
        return {};
    }
};

} // namespace

TEST_F(EndToEndDayViewEveryShow, TheDemosSaturdayShowsEveryShowInAPlaceOfItsOwn)
{
    QApplication::setActiveWindow(w);
    const QDate today = QDate::currentDate();
    const QDate saturday = today.addDays((6 - today.dayOfWeek() + 7) % 7);
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(200);
        const QString tag = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());

        Key(Qt::Key_F3);
        ASSERT_TRUE(Step("the day view", [&] { return w->ActiveLeftTab() == w->TabItemMatrix && Idle() && Day(); }));
        // To Saturday with the arrow, one play day at a time.
        for (int guard = 0; Day()->cmbToday->date() != saturday && guard < 8; ++guard) {
            const QDate next = Day()->cmbToday->date().addDays(Day()->cmbToday->date() < saturday ? 1 : -1);
            const int loads = CountRequests("/shows");
            Click(Day()->cmbToday->date() < saturday ? static_cast<QWidget*>(Day()->bntNextDay)
                                                     : static_cast<QWidget*>(Day()->bntPrevDay));
            ASSERT_TRUE(Step("the next day", [&] {
                return CountRequests("/shows") > loads && Idle() && Day()->cmbToday->date() == next;
            }));
        }
        ASSERT_TRUE(Step("Saturday's shows", [&] { return Tile("Nachtfilm") && Tile("Straattheater") && Idle(); }));

        const QList<TfrmCell*> cells = Cells();
        ExpectNoTileOverAnother(cells);
        QStringList titles;
        for (TfrmCell* cell : cells)
            titles << cell->lblTitle->text();
        EXPECT_TRUE(titles.contains(QStringLiteral("De Gruffalo"))) << titles.join(u'|').toStdString();
        EXPECT_EQ(HallOf(Tile("Straattheater")), QStringLiteral("Buitenpodium"));
        EXPECT_EQ(SlotOf(Tile("Nachtfilm")), QStringLiteral("23:30"));
        EXPECT_EQ(HallOf(Tile("Nachtfilm")), QStringLiteral("Kleine Zaal"));
        ASSERT_NE(Tile("De Gruffalo"), nullptr);
        EXPECT_EQ(HallOf(Tile("De Gruffalo")), QStringLiteral("Kleine Zaal"));
        EXPECT_EQ(SlotOf(Tile("De Gruffalo")), QStringLiteral("Middag"));
        E2eShotsInBothThemes(QStringLiteral("day-view-saturday") + tag, w);

        // The last column (the night's film) brought into view with the bar, as the cashier does.
        TframeMatrix* matrix = Day()->FrameMatrix();
        if (matrix->ScrollBarBottom->isVisible()) {
            matrix->ScrollBarBottom->setValue(matrix->ScrollBarBottom->maximum());
            QTest::qWait(100);
        }
        TfrmCell* night = Tile("Nachtfilm");
        const QRect shown(matrix->ScrollBoxMatrix->viewport()->mapTo(w, QPoint(0, 0)), matrix->ScrollBoxMatrix->viewport()->size());
        EXPECT_TRUE(shown.intersects(QRect(night->mapTo(w, QPoint(0, 0)), night->size())));
        E2eShotsInBothThemes(QStringLiteral("day-view-saturday-night") + tag, w);

        // The Gruffalo's tile makes its show the current one.
        if (matrix->ScrollBarBottom->isVisible())
            matrix->ScrollBarBottom->setValue(0);
        TfrmCell* gruffalo = Tile("De Gruffalo");
        const int asked = CountRequests("/ShowStatus");
        Click(gruffalo->btnCellTemplate);
        ASSERT_TRUE(Step("the Gruffalo's status", [&] {
            return uCommon::CurrentShowId == gruffalo->ShowId && CountRequests("/ShowStatus") > asked && Idle();
        }));

        // The timeline (F10) of the same day: the outdoor stage has a row of its own there too.
        Key(Qt::Key_F10);
        ASSERT_TRUE(Step("the timeline", [&] {
            return w->ActiveLeftTab() == w->TabItemSchedule && Idle() && Tile("Straattheater", true);
        }));
        QTest::qWait(150);
        ExpectNoTileOverAnother(Cells(true));
        EXPECT_EQ(Cells(true).size(), cells.size());
        EXPECT_EQ(TimelineHallOf(Tile("Straattheater", true)), QStringLiteral("Buitenpodium"));
        EXPECT_EQ(TimelineHallOf(Tile("De Gruffalo", true)), QStringLiteral("Kleine Zaal"));
        E2eShotsInBothThemes(QStringLiteral("day-view-saturday-timeline") + tag, w);
    }
}
