// The date-range pop-up: presets, the rule that keeps the range valid, and its text.
#include "core/Clock.h"
#include "ui/TQComponents.h"
#include "ui/TQRangeCalendar.h"
#include "ui/uFrameControlDateRange.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {
// Tests the date-range pop-up and the range calendar it is built from. The DateRange helper holds
// an owner widget, a Qt::Popup frame and a TControlDateRange, and its Show hands frame and pop-up
// to ShowDateRange, recording the reported text and dates on OK or counting a cancel. Tests fix
// the clock with TClockOverride, then pick dates through the calendar slots, the arrow keys or a
// simulated mouse drag. The checks cover the last-month preset, the reported text, and the rule
// that the date not just picked moves to keep from no later than to and within MaxDaysDifference.
struct DateRange
{
    // The pop-up and the control frame are both created as children of this owner, so each test's
    // helper cleans them up when it goes out of scope.
    QWidget owner;
    QFrame* popup = new QFrame(&owner, Qt::Popup);
    TControlDateRange* frame = new TControlDateRange(&owner);
    QString text;
    QDate from, to;
    int cancels = 0;
    // The OK callback overwrites text, from and to; a cancel only increments cancels, so text
    // stays empty after a cancel, as the second test checks.
    void Show()
    {
        ShowDateRange(frame, popup, [this](const QString& t, QDate f, QDate e) { text = t; from = f; to = e; },
                      [this] { ++cancels; });
    }
    // Calls the selection slots directly, as a calendar click would, so the range rule can be
    // tested without mouse events.
    void PickFrom(QDate d) { frame->CalendarFromDateSelected(d); }
    void PickTo(QDate d) { frame->CalendarToDateSelected(d); }
};
} // namespace

TEST(DateRange, PresetsTheLastMonthAndReportsTheRangeText)
{
    // With the clock at 1 March 2024 the last-month preset gives 1 February to 1 March, so the two
    // calendars open on months 2 and 3.
    TClockOverride clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    DateRange r;
    r.Show();
    EXPECT_TRUE(r.popup->isVisible());
    EXPECT_EQ(r.popup->size(), r.frame->size());
    EXPECT_EQ(r.frame->FromDate(), QDate(2024, 2, 1));
    EXPECT_EQ(r.frame->ToDate(), QDate(2024, 3, 1));
    EXPECT_EQ(r.frame->CalendarFrom->MonthShown(), 2);
    EXPECT_EQ(r.frame->CalendarTo->MonthShown(), 3);
    QTest::mouseClick(r.frame->btnDateRangeOk, Qt::LeftButton);
    EXPECT_FALSE(r.popup->isVisible());
    // The text is day-month-two-digit-year without leading zeros, with two spaces before the
    // slash.
    EXPECT_EQ(r.text, QString("1-2-24  / 1-3-24"));
    EXPECT_EQ(r.from, QDate(2024, 2, 1));
    EXPECT_EQ(r.to, QDate(2024, 3, 1));
}

TEST(DateRange, WithoutTheMonthPresetTheLastChoiceStays)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    DateRange r;
    // With the preset off, the range set before Show survives the opening instead of being
    // replaced by the last month.
    r.frame->UseDefaultLastMonth = false;
    r.frame->SetRange(QDate(2023, 5, 5), QDate(2023, 5, 9));
    r.Show();
    EXPECT_EQ(r.frame->FromDate(), QDate(2023, 5, 5));
    EXPECT_EQ(r.frame->CalendarTo->LastSelectedDate(), QDate(2023, 5, 9));
    QTest::mouseClick(r.frame->btnDateRangeCancel, Qt::LeftButton);
    EXPECT_EQ(r.cancels, 1);
    EXPECT_TRUE(r.text.isEmpty());
}

TEST(DateRange, TheDateNotJustPickedIsMoved)
{
    struct Case { const char* name; int maxDays; bool pickFrom; QDate picked; QDate from, to; };
    const QDate f(2024, 1, 10), t(2024, 1, 20);
    // Worked example with a cap of 31: picking 19 February as to-date pulls from to 19 January,
    // and picking 11 December 2023 as from-date pulls to to 11 January 2024. A cap of 0 or -1
    // imposes no limit, so a pick that keeps the order leaves the other date alone.
    const Case cases[] = {
        {"from after to pulls to", -1, true, QDate(2024, 1, 25), QDate(2024, 1, 25), QDate(2024, 1, 25)},
        {"to before from pulls from", -1, false, QDate(2024, 1, 5), QDate(2024, 1, 5), QDate(2024, 1, 5)},
        {"max 31: to 40 days on pulls from", 31, false, QDate(2024, 2, 19), QDate(2024, 1, 19), QDate(2024, 2, 19)},
        {"max 31: from 40 days back pulls to", 31, true, QDate(2023, 12, 11), QDate(2023, 12, 11), QDate(2024, 1, 11)},
        {"no cap for 0", 0, false, QDate(2024, 6, 1), f, QDate(2024, 6, 1)},
        {"no cap for -1", -1, true, QDate(2023, 1, 1), QDate(2023, 1, 1), t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateRange r;
        r.frame->MaxDaysDifference = c.maxDays;
        r.frame->SetRange(f, t);
        if (c.pickFrom)
            r.PickFrom(c.picked);
        else
            r.PickTo(c.picked);
        EXPECT_EQ(r.frame->FromDate(), c.from);
        EXPECT_EQ(r.frame->ToDate(), c.to);
        // Both calendars show the range.
        for (TRangeCalendar* cal : {r.frame->CalendarFrom, r.frame->CalendarTo}) {
            EXPECT_EQ(cal->FirstSelectedDate(), c.from);
            EXPECT_EQ(cal->LastSelectedDate(), c.to);
        }
    }
}

TEST(DateRange, AKeyboardPickFollowsTheSameRule)
{
    DateRange r;
    r.frame->MaxDaysDifference = 31;
    r.frame->SetRange(QDate(2024, 1, 10), QDate(2024, 1, 20));
    // Each Key_Up moves the selection one week back, so 20 January becomes 6 January. That is
    // before the from-date of 10 January, so the from-date is pulled to 6 January as well.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(r.frame->CalendarTo, Qt::Key_Up);   // two weeks back: before the from-date
    EXPECT_EQ(r.frame->ToDate(), QDate(2024, 1, 6));
    EXPECT_EQ(r.frame->FromDate(), QDate(2024, 1, 6));
}

namespace {
void Drag(TRangeCalendar* cal, QDate from, QDate to)
{
    const QPoint a = cal->DayRect(from).center(), b = cal->DayRect(to).center();
    // An empty day rectangle means the day is not on the current page; asserting this first keeps
    // the drag from pressing at a meaningless point.
    ASSERT_FALSE(cal->DayRect(from).isEmpty());
    ASSERT_FALSE(cal->DayRect(to).isEmpty());
    QTest::mousePress(cal, Qt::LeftButton, {}, a);
    // Four intermediate moves are built by hand so the left button is reported as held, letting
    // the calendar track the drag across the days.
    for (int i = 1; i <= 4; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(a + (b - a) * i / 4), cal->mapToGlobal(QPointF(a + (b - a) * i / 4)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cal, &move);
    }
    QTest::mouseRelease(cal, Qt::LeftButton, {}, b);
}
} // namespace

TEST(RangeCalendar, DraggingOverDaysSelectsThatRangeAndAClickOneDay)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    TRangeCalendar cal;
    cal.resize(280, 240);
    cal.show();
    // Shows March 2024 so every day dragged or clicked below has a rectangle on the page.
    cal.SetCurrentPage(2024, 3);
    EXPECT_FALSE(cal.HasSelection());
    QList<QPair<QDate, QDate>> made;
    QObject::connect(&cal, &TRangeCalendar::SelectionMade, [&](QDate f, QDate l) { made << qMakePair(f, l); });

    Drag(&cal, QDate(2024, 3, 3), QDate(2024, 3, 6));
    EXPECT_TRUE(cal.HasSelection());
    EXPECT_EQ(cal.FirstSelectedDate(), QDate(2024, 3, 3));
    EXPECT_EQ(cal.LastSelectedDate(), QDate(2024, 3, 6));
    // SelectionMade fires only on release, not on each move of the drag.
    ASSERT_EQ(made.size(), 1);   // reported once, when the drag ends
    EXPECT_EQ(made.last(), qMakePair(QDate(2024, 3, 3), QDate(2024, 3, 6)));

    Drag(&cal, QDate(2024, 3, 14), QDate(2024, 3, 11));   // backwards gives the same order
    EXPECT_EQ(cal.FirstSelectedDate(), QDate(2024, 3, 11));
    EXPECT_EQ(cal.LastSelectedDate(), QDate(2024, 3, 14));

    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.DayRect(QDate(2024, 3, 25)).center());
    EXPECT_EQ(cal.FirstSelectedDate(), QDate(2024, 3, 25));
    EXPECT_EQ(cal.LastSelectedDate(), QDate(2024, 3, 25));
}

TEST(RangeCalendar, AnEventDayIsMarked)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    TRangeCalendar cal;
    cal.resize(280, 240);
    cal.show();
    cal.SetCurrentPage(2024, 3);
    const QDate eventDay(2024, 3, 12), plainDay(2024, 3, 13);
    // The grabs before and after marking are compared pixel by pixel inside one day's rectangle,
    // so only a change on the event day counts.
    const QImage before = cal.grab().toImage();
    cal.SetEventDays({eventDay});
    EXPECT_TRUE(cal.IsEventDay(eventDay));
    const QImage after = cal.grab().toImage();
    auto differs = [&](QDate d) {
        const QRect r = cal.DayRect(d);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differs(eventDay));
    EXPECT_FALSE(differs(plainDay));
}

TEST(DateRange, ADragInEitherCalendarPicksBothDatesWithinTheLimit)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 20), QTime(10, 0)));
    DateRange r;
    r.Show();
    r.frame->SetRange(QDate(2024, 3, 1), QDate(2024, 3, 20));
    // A drag in the to-calendar sets both ends, and the from-calendar mirrors the same range.
    Drag(r.frame->CalendarTo, QDate(2024, 3, 3), QDate(2024, 3, 6));
    EXPECT_EQ(r.frame->FromDate(), QDate(2024, 3, 3));
    EXPECT_EQ(r.frame->ToDate(), QDate(2024, 3, 6));
    EXPECT_EQ(r.frame->CalendarFrom->FirstSelectedDate(), QDate(2024, 3, 3));
    EXPECT_EQ(r.frame->CalendarFrom->LastSelectedDate(), QDate(2024, 3, 6));

    // With a cap of 2 days, a drag from 10 to 15 March is cut back to 10 to 12 March.
    r.frame->MaxDaysDifference = 2;
    Drag(r.frame->CalendarFrom, QDate(2024, 3, 10), QDate(2024, 3, 15));
    EXPECT_EQ(r.frame->FromDate(), QDate(2024, 3, 10));
    EXPECT_EQ(r.frame->ToDate(), QDate(2024, 3, 12));
    QTest::mouseClick(r.frame->btnDateRangeOk, Qt::LeftButton);
    EXPECT_EQ(r.text, QString("10-3-24  / 12-3-24"));

    // Event days are marked on both calendars.
    r.frame->SetEventDays({QDate(2024, 3, 8)});
    EXPECT_TRUE(r.frame->CalendarFrom->IsEventDay(QDate(2024, 3, 8)));
    EXPECT_TRUE(r.frame->CalendarTo->IsEventDay(QDate(2024, 3, 8)));
}
