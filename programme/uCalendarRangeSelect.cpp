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
    if (auto* view = findChild<QAbstractItemView*>())
        view->viewport()->installEventFilter(this);
    connect(this, &QCalendarWidget::selectionChanged, this, &TCalendarRangeSelect::OnSelectionChanged);
}

bool TCalendarRangeSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        fDragging = true;
        fAnchor = QDate();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        fDragging = false;
    }
    return QCalendarWidget::eventFilter(watched, event);
}

void TCalendarRangeSelect::OnSelectionChanged()
{
    if (fSetting)
        return;
    const QDate date = selectedDate();
    if (fDragging && fAnchor.isValid()) {
        fFirst = qMin(fAnchor, date);
        fLast = qMax(fAnchor, date);
    } else {
        // A click (or the keyboard) selects one date and anchors a drag that may follow.
        fAnchor = date;
        fFirst = fLast = date;
    }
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
        const QScopedValueRollback<bool> setting(fSetting, true);
        setSelectedDate(fLast);
    }
    Repaint();
    emit RangeChanged();
}

void TCalendarRangeSelect::ClearSelection()
{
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
    setDateTextFormat(QDate(), QTextCharFormat());
    if (fMarkEventDays) {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontUnderline(true);
        for (const QDate& d : std::as_const(fEventDays))
            setDateTextFormat(d, bold);
    }
    if (fFirst.isValid() && fFirst.daysTo(fLast) <= 366) {
        for (QDate d = fFirst; d <= fLast; d = d.addDays(1)) {
            QTextCharFormat f = dateTextFormat(d);
            f.setBackground(palette().color(QPalette::Highlight));
            f.setForeground(palette().color(QPalette::HighlightedText));
            setDateTextFormat(d, f);
        }
    }
}
