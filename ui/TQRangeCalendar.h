#pragma once
// TRangeCalendar: a month calendar on which the cashier clicks one date or drags over a range of
// days. It reports the first and the last selected date and whether any date is selected, and marks
// the days that have events.
#include <QDate>
#include <QSet>
#include <QWidget>

class QLabel;
class QToolButton;

class TRangeCalendar : public QWidget
{
    Q_OBJECT
public:
    explicit TRangeCalendar(QWidget* parent = nullptr);

    // The selection: one date or a range, first <= last.
    bool HasSelection() const { return fFirst.isValid(); }
    QDate FirstSelectedDate() const { return fFirst; }
    QDate LastSelectedDate() const { return fLast; }
    void SetSelection(QDate first, QDate last);   // swapped when given the wrong way round
    void ClearSelection();
    // The day the arrow keys move from.
    void SetCursorDate(QDate date) { fCursor = date; }
    QDate CursorDate() const { return fCursor; }

    // Days with events get a mark under their number.
    void SetEventDays(const QSet<QDate>& days);
    const QSet<QDate>& EventDays() const { return fEventDays; }
    bool IsEventDay(QDate date) const { return fEventDays.contains(date); }

    // The month on show.
    void SetCurrentPage(int year, int month);
    int YearShown() const { return fYear; }
    int MonthShown() const { return fMonth; }
    void ShowNextMonth();
    void ShowPreviousMonth();

    // Where a day of the page is drawn (empty when it is not on the page), and the day under a point.
    QRect DayRect(QDate date) const;
    QDate DateAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QToolButton* btnPrevMonth;
    QToolButton* btnNextMonth;
    QLabel* lblMonth;

signals:
    // The cashier finished choosing: a click (first == last), a drag or a key.
    void SelectionMade(QDate first, QDate last);
    void CurrentPageChanged(int year, int month);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDate FirstShownDay() const;   // the Monday on or before the first of the month
    QRect DaysArea() const;
    void Extend(QDate to);
    void UpdateTitle();

    int fYear;
    int fMonth;
    QDate fFirst;
    QDate fLast;
    QDate fAnchor;     // where the drag or the shift-selection started
    QDate fCursor;     // the day the keys move from
    bool fDragging = false;
    QSet<QDate> fEventDays;
};
