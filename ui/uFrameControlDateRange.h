#pragma once
// TControlDateRange: a from-date and a to-date on two range calendars inside a pop-up; hands back the
// range with its display text. A click in the left calendar picks the from-date, one in the right
// calendar the to-date, and a drag over days in either picks both. The caller owns the frame and
// shows it again for every choice.
#include <QDate>
#include <QFrame>
#include <QPointer>
#include <QSet>
#include <functional>

class QLabel;
class TRangeCalendar;
class TTQButton;
class TTQButtonBottomBar;
class TTQToolbar;

class TControlDateRange : public QFrame
{
    Q_OBJECT
public:
    explicit TControlDateRange(QWidget* owner = nullptr);

    QPointer<QWidget> HotPopup;
    std::function<void(const QString& text, QDate from, QDate to)> OnOkay;
    std::function<void()> OnCancel;
    bool UseDefaultLastMonth = true;
    int MaxDaysDifference = -1;   // 0 or less: no limit

    QString GetDateRangeText() const;
    QDate FromDate() const { return fFrom; }
    QDate ToDate() const { return fTo; }
    // Sets both dates as they stand (no rule applied); each calendar shows the month of its date.
    void SetRange(QDate from, QDate to);
    // Days with events, marked on both calendars.
    void SetEventDays(const QSet<QDate>& days);

    void btnDateRangeOkClick();
    void btnDateRangeCancelClick();
    // A date picked in one calendar: the other date moves when the range would be wrong or too long.
    void CalendarFromDateSelected(QDate date);
    void CalendarToDateSelected(QDate date);
    // Days dragged over: the range from first to last; too long a range keeps its first day.
    void CalendarRangeSelected(QDate first, QDate last);

    QFrame* pnlDateRange;
    TTQToolbar* ToolbarDateRange;
    QLabel* lblDateRangeExplain;
    TRangeCalendar* CalendarFrom;
    TRangeCalendar* CalendarTo;
    TTQButtonBottomBar* BottomBarDateRange;
    TTQButton* btnDateRangeCancel;
    TTQButton* btnDateRangeOk;

private:
    void ClosePopup();
    void ShowRange();
    QDate fFrom;
    QDate fTo;
};

// Shows the frame in the pop-up (a widget with the Qt::Popup flag, normally).
void ShowDateRange(TControlDateRange* frame, QWidget* popup,
                   std::function<void(const QString& text, QDate from, QDate to)> onOkay,
                   std::function<void()> onCancel);
