// The date-range pop-up: presets, the rule that keeps the range valid, and its text.
#include "core/Clock.h"
#include "ui/TQComponents.h"
#include "ui/uFrameControlDateRange.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QTest>

namespace {
struct DateRange
{
    QWidget owner;
    QFrame* popup = new QFrame(&owner, Qt::Popup);
    TControlDateRange* frame = new TControlDateRange(&owner);
    QString text;
    QDate from, to;
    int cancels = 0;
    void Show()
    {
        ShowDateRange(frame, popup, [this](const QString& t, QDate f, QDate e) { text = t; from = f; to = e; },
                      [this] { ++cancels; });
    }
    void PickFrom(QDate d)
    {
        frame->CalendarFrom->setSelectedDate(d);
        frame->CalendarFromDateSelected();
    }
    void PickTo(QDate d)
    {
        frame->CalendarTo->setSelectedDate(d);
        frame->CalendarToDateSelected();
    }
};
} // namespace

TEST(DateRange, PresetsTheLastMonthAndReportsTheRangeText)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    DateRange r;
    r.Show();
    EXPECT_TRUE(r.popup->isVisible());
    EXPECT_EQ(r.popup->size(), r.frame->size());
    EXPECT_EQ(r.frame->CalendarFrom->selectedDate(), QDate(2024, 2, 1));
    EXPECT_EQ(r.frame->CalendarTo->selectedDate(), QDate(2024, 3, 1));
    QTest::mouseClick(r.frame->btnDateRangeOk, Qt::LeftButton);
    EXPECT_FALSE(r.popup->isVisible());
    EXPECT_EQ(r.text, QString("1-2-24  / 1-3-24"));
    EXPECT_EQ(r.from, QDate(2024, 2, 1));
    EXPECT_EQ(r.to, QDate(2024, 3, 1));
}

TEST(DateRange, WithoutTheMonthPresetTheLastChoiceStays)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    DateRange r;
    r.frame->UseDefaultLastMonth = false;
    r.frame->CalendarFrom->setSelectedDate(QDate(2023, 5, 5));
    r.frame->CalendarTo->setSelectedDate(QDate(2023, 5, 9));
    r.Show();
    EXPECT_EQ(r.frame->CalendarFrom->selectedDate(), QDate(2023, 5, 5));
    QTest::mouseClick(r.frame->btnDateRangeCancel, Qt::LeftButton);
    EXPECT_EQ(r.cancels, 1);
    EXPECT_TRUE(r.text.isEmpty());
}

TEST(DateRange, TheDateNotJustPickedIsMoved)
{
    struct Case { const char* name; int maxDays; bool pickFrom; QDate picked; QDate from, to; };
    const QDate f(2024, 1, 10), t(2024, 1, 20);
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
        r.frame->CalendarFrom->setSelectedDate(f);
        r.frame->CalendarTo->setSelectedDate(t);
        if (c.pickFrom)
            r.PickFrom(c.picked);
        else
            r.PickTo(c.picked);
        EXPECT_EQ(r.frame->CalendarFrom->selectedDate(), c.from);
        EXPECT_EQ(r.frame->CalendarTo->selectedDate(), c.to);
    }
}

TEST(DateRange, AKeyboardPickFollowsTheSameRule)
{
    DateRange r;
    r.frame->MaxDaysDifference = 31;
    r.frame->CalendarFrom->setSelectedDate(QDate(2024, 1, 10));
    r.frame->CalendarTo->setSelectedDate(QDate(2024, 1, 20));
    r.frame->CalendarTo->setFocus();
    QWidget* view = r.frame->CalendarTo->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(view, Qt::Key_Up);   // two weeks back: before the from-date
    EXPECT_EQ(r.frame->CalendarTo->selectedDate(), QDate(2024, 1, 6));
    EXPECT_EQ(r.frame->CalendarFrom->selectedDate(), QDate(2024, 1, 6));
}
