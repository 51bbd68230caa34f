/*
 * A QCalendarWidget that keeps its own first and last date beside the calendar's single selection
 * and paints each day of that range in the highlight colours. A filter on the month view's
 * viewport records the date under a left press. A left release over a date sets the range between
 * the two dates and emits RangeChanged. Keyboard selections and SelectRange feed the same range,
 * and fSetting and fReleasing stop the calendar's own selectionChanged from overwriting a range
 * just set. Repaint rebuilds every date format from scratch.
 */
#include "programme/uCalendarRangeSelect.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTextCharFormat>

TCalendarRangeSelect::TCalendarRangeSelect(QWidget* parent) : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    setFirstDayOfWeek(Qt::Monday);
    setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // The month view is the calendar's own table: a press starts a drag, the release ends it.
    fView = findChild<QAbstractItemView*>();
    // Without a month view, no drags are tracked and DateAt gives invalid dates.
    if (fView)
        fView->viewport()->installEventFilter(this);
    connect(this, &QCalendarWidget::selectionChanged, this, &TCalendarRangeSelect::OnSelectionChanged);
}

QDate TCalendarRangeSelect::DateAt(const QPoint& pos) const
{
    // Gives the date of the cell under pos. A cell whose data is not a number gives an invalid
    // date.
    if (!fView)
        return {};
    const QModelIndex index = fView->indexAt(pos);
    bool ok = false;
    const int day = index.data().toInt(&ok);
    if (!index.isValid() || !ok)
        return {};
    // The month page also shows the end of the month before and the start of the month after.
    QDate month(yearShown(), monthShown(), 1);
    // Example: with March shown, 27 in row 0 is February 27, 3 in row 5 is April 3, and 14 in row
    // 2 is March 14.
    if (index.row() <= 2 && day > 20)
        month = month.addMonths(-1);
    else if (index.row() >= 4 && day < 15)
        month = month.addMonths(1);
    return QDate(month.year(), month.month(), day);
}

bool TCalendarRangeSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QDate date = DateAt(mouse->position().toPoint());
        // Every left press sets the anchor, so a press outside the dates leaves it invalid and the
        // release then sets no range.
        if (mouse->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress) {
            fAnchor = date;
        } else if (mouse->button() == Qt::LeftButton && fAnchor.isValid() && date.isValid()) {
            // The press and the release span the range; the calendar's own selection of the
            // released date, which follows this filter, must not narrow it again.
            fFirst = qMin(fAnchor, date);
            fLast = qMax(fAnchor, date);
            fAnchor = QDate();
            fReleasing = true;
            // The queued reset runs only after the calendar has finished handling the release, so
            // the selectionChanged it emits meanwhile is ignored.
            QMetaObject::invokeMethod(this, [this] { fReleasing = false; }, Qt::QueuedConnection);
            Repaint();
            emit RangeChanged();
        }
    }
    // The event is passed on, so the calendar still handles the click itself.
    return QCalendarWidget::eventFilter(watched, event);
}

void TCalendarRangeSelect::OnSelectionChanged()
{
    if (fSetting || fReleasing)
        return;
    // The keyboard chooses one date.
    fFirst = fLast = selectedDate();
    Repaint();
    emit RangeChanged();
}

void TCalendarRangeSelect::SelectRange(const QDate& first, const QDate& last)
{
    if (!first.isValid() || !last.isValid()) {
        ClearSelection();
        return;
    }
    fFirst = qMin(first, last);
    fLast = qMax(first, last);
    {
        // Moving the calendar's own selection here must not reset the range through
        // OnSelectionChanged.
        const QScopedValueRollback<bool> setting(fSetting, true);
        setSelectedDate(fLast);
    }
    Repaint();
    emit RangeChanged();
}

void TCalendarRangeSelect::ClearSelection()
{
    // The anchor is cleared too, so a drag under way sets no range on release.
    fFirst = fLast = fAnchor = QDate();
    Repaint();
    emit RangeChanged();
}

void TCalendarRangeSelect::SetEventDays(const QSet<QDate>& days)
{
    fEventDays = days;
    Repaint();
}

void TCalendarRangeSelect::SetMarkEventDays(bool on)
{
    fMarkEventDays = on;
    Repaint();
}

void TCalendarRangeSelect::Repaint()
{
    // An invalid date clears all date formats, so dropped event days and an old range lose theirs.
    setDateTextFormat(QDate(), QTextCharFormat());
    if (fMarkEventDays) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontUnderline(true);
        for (const QDate& d : std::as_const(fEventDays))
            setDateTextFormat(d, bold);
    }
    // Only ranges of at most 366 days are painted. A longer range keeps its dates but is not
    // highlighted.
    if (fFirst.isValid() && fFirst.daysTo(fLast) <= 366) {
        for (QDate d = fFirst; d <= fLast; d = d.addDays(1)) {
            // The existing format is read first, so an event day inside the range stays bold and
            // underlined under the highlight.
            QTextCharFormat f = dateTextFormat(d);
            f.setBackground(palette().color(QPalette::Highlight));
            f.setForeground(palette().color(QPalette::HighlightedText));
            setDateTextFormat(d, f);
        }
    }
}
