/*
 * Draws a month page of six Monday-first weeks under a navigation strip and a weekday row, and
 * lets the user pick one day or a range by mouse drag or arrow keys. A press sets fAnchor and a
 * one-day selection, each move re-spans the selection from fAnchor through SetSelection, and the
 * release or key press emits SelectionMade. fYear and fMonth choose the page, and fCursor is the
 * day the keys move from. DayRect and DateAt use the same proportional split of DaysArea, so
 * painted cells and hit-testing agree.
 */
#include "ui/TQRangeCalendar.h"

#include "core/Helpers.h"
#include "core/Clock.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int NavHeight = 30;
constexpr int WeekdayHeight = 20;
constexpr int Rows = 6;
// Dutch() builds the locale from Helpers::ProgramLocale once, in a function-local static, and
// reuses it for the month title and the weekday names.
const QLocale& Dutch()
{
    static const QLocale locale = Helpers::ProgramLocale();
    return locale;
}
} // namespace

TRangeCalendar::TRangeCalendar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    const QDate today = TClock::Today();
    fYear = today.year();
    fMonth = today.month();
    // The page and the key cursor start on today; there is no selection until a click, a key or
    // SetSelection.
    fCursor = today;

    btnPrevMonth = new QToolButton(this);
    btnPrevMonth->setText(QStringLiteral("\u2039"));
    btnPrevMonth->setAutoRaise(true);
    btnPrevMonth->setFocusPolicy(Qt::NoFocus);
    btnNextMonth = new QToolButton(this);
    btnNextMonth->setText(QStringLiteral("\u203A"));
    btnNextMonth->setAutoRaise(true);
    btnNextMonth->setFocusPolicy(Qt::NoFocus);
    lblMonth = new QLabel(this);
    lblMonth->setAlignment(Qt::AlignCenter);
    lblMonth->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(btnPrevMonth, &QToolButton::clicked, this, &TRangeCalendar::ShowPreviousMonth);
    connect(btnNextMonth, &QToolButton::clicked, this, &TRangeCalendar::ShowNextMonth);
    UpdateTitle();
}

// A week's row holds its day numbers whole in the calendar's font, whatever the style book gives it.
QSize TRangeCalendar::sizeHint() const
{
    // With a 16 px font, a row is max(26, 26) = 26, giving a height of 30 + 20 + 6 * 26 = 206.
    const int row = qMax(26, fontMetrics().height() + 10);
    return {7 * qMax(30, fontMetrics().horizontalAdvance(QStringLiteral("30")) + 12), NavHeight + WeekdayHeight + Rows * row};
}

QSize TRangeCalendar::minimumSizeHint() const
{
    const int row = qMax(18, fontMetrics().height() + 4);
    return {7 * qMax(22, fontMetrics().horizontalAdvance(QStringLiteral("30")) + 6), NavHeight + WeekdayHeight + Rows * row};
}

void TRangeCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The two buttons are 28 px wide at either end and the label fills the gap; qMax keeps the
    // label width from going negative below 56 px.
    btnPrevMonth->setGeometry(0, 2, 28, NavHeight - 4);
    btnNextMonth->setGeometry(width() - 28, 2, 28, NavHeight - 4);
    lblMonth->setGeometry(28, 0, qMax(0, width() - 56), NavHeight);
}

void TRangeCalendar::UpdateTitle()
{
    lblMonth->setText(Dutch().standaloneMonthName(fMonth, QLocale::LongFormat) + u' ' + QString::number(fYear));
}

void TRangeCalendar::SetSelection(QDate first, QDate last)
{
    // If either end is invalid, the whole selection is cleared rather than half set.
    if (!first.isValid() || !last.isValid()) {
        ClearSelection();
        return;
    }
    // The swap keeps first <= last, which HasSelection, the range test in paintEvent and the
    // end-day checks rely on.
    if (last < first)
        std::swap(first, last);
    fFirst = first;
    fLast = last;
    update();
}

void TRangeCalendar::ClearSelection()
{
    fFirst = fLast = QDate();
    update();
}

void TRangeCalendar::SetEventDays(const QSet<QDate>& days)
{
    fEventDays = days;
    update();
}

void TRangeCalendar::SetCurrentPage(int year, int month)
{
    const QDate first(year, month, 1);
    // Stops on a month that makes no valid date (such as 13), or on the page already shown, so
    // CurrentPageChanged fires only on a real change.
    if (!first.isValid() || (year == fYear && month == fMonth))
        return;
    fYear = year;
    fMonth = month;
    UpdateTitle();
    update();
    emit CurrentPageChanged(fYear, fMonth);
}

void TRangeCalendar::ShowNextMonth()
{
    // Working from day 1 lets addMonths wrap the year: month 12 becomes month 1 of the next year.
    const QDate next = QDate(fYear, fMonth, 1).addMonths(1);
    SetCurrentPage(next.year(), next.month());
}

void TRangeCalendar::ShowPreviousMonth()
{
    const QDate prev = QDate(fYear, fMonth, 1).addMonths(-1);
    SetCurrentPage(prev.year(), prev.month());
}

QDate TRangeCalendar::FirstShownDay() const
{
    const QDate first(fYear, fMonth, 1);
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday); a month starting on a Wednesday (3) steps back
    // 2 days.
    return first.addDays(-(first.dayOfWeek() - 1));   // weeks start on Monday
}

QRect TRangeCalendar::DaysArea() const
{
    return QRect(0, NavHeight + WeekdayHeight, width(), qMax(0, height() - NavHeight - WeekdayHeight));
}

QRect TRangeCalendar::DayRect(QDate date) const
{
    // A date maps to a cell index 0..41, and anything off the six-week page gets an empty rect.
    const qint64 index = FirstShownDay().daysTo(date);
    if (index < 0 || index >= 7 * Rows)
        return {};
    const QRect area = DaysArea();
    const int col = int(index % 7), row = int(index / 7);
    // Multiplying before dividing spreads the leftover pixels: at width 212, column 0 spans 0..29
    // and column 1 spans 30..59, because 212 * 2 / 7 = 60.
    const int x0 = area.left() + area.width() * col / 7, x1 = area.left() + area.width() * (col + 1) / 7;
    const int y0 = area.top() + area.height() * row / Rows, y1 = area.top() + area.height() * (row + 1) / Rows;
    // The rect ends at x1 - 1 and y1 - 1, so neighbouring cells do not overlap.
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

QDate TRangeCalendar::DateAt(const QPoint& pos) const
{
    const QRect area = DaysArea();
    if (!area.contains(pos) || area.width() <= 0 || area.height() <= 0)
        return {};
    // The clamps keep integer rounding from ever producing column 7 or row 6.
    const int col = qBound(0, (pos.x() - area.left()) * 7 / area.width(), 6);
    const int row = qBound(0, (pos.y() - area.top()) * Rows / area.height(), Rows - 1);
    return FirstShownDay().addDays(row * 7 + col);
}

void TRangeCalendar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor text = pal.color(QPalette::WindowText);
    QColor dim = text;
    dim.setAlphaF(0.4);
    const QColor highlight = pal.color(QPalette::Highlight);
    QColor band = highlight;
    band.setAlphaF(0.35);

    // Weekday names, Monday first.
    // The style book may size the font in pixels; then there is no point size to scale.
    QFont small = font();
    // A pixel-sized font reports a point size of -1, so the font is scaled by whichever unit it
    // actually has.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.85);
    else if (small.pixelSize() > 0)
        small.setPixelSize(qMax(1, qRound(small.pixelSize() * 0.85)));
    p.setFont(small);
    p.setPen(dim);
    const QRect area = DaysArea();
    for (int d = 0; d < 7; ++d) {
        // This is the same column split as DayRect, so each weekday name sits over its column.
        const int x0 = area.width() * d / 7, x1 = area.width() * (d + 1) / 7;
        p.drawText(QRect(x0, NavHeight, x1 - x0, WeekdayHeight), Qt::AlignCenter,
                   Dutch().dayName(d + 1, QLocale::ShortFormat).left(2));
    }

    p.setFont(font());
    const QDate today = TClock::Today();
    const QDate first = FirstShownDay();
    for (int i = 0; i < 7 * Rows; ++i) {
        const QDate day = first.addDays(i);
        const QRect r = DayRect(day);
        const bool selected = HasSelection() && day >= fFirst && day <= fLast;
        const bool end = selected && (day == fFirst || day == fLast);
        if (selected) {
            // The range reads as one band; its first and last day stand out on it.
            QRect bandRect = r.adjusted(0, 2, 1, -2);
            if (day == fFirst)
                bandRect.setLeft(r.center().x());
            if (day == fLast)
                bandRect.setRight(r.center().x());
            // A one-day selection draws only the circle, with no band.
            if (fFirst != fLast)
                p.fillRect(bandRect, band);
            if (end) {
                const int side = qMin(r.width(), r.height()) - 4;
                p.setPen(Qt::NoPen);
                p.setBrush(highlight);
                p.drawEllipse(QRectF(r.center().x() - side / 2.0 + 0.5, r.center().y() - side / 2.0 + 0.5, side, side));
            }
        }
        // Today's ring is drawn after the selection fill, so it stays visible on a selected day.
        if (day == today) {
            const int side = qMin(r.width(), r.height()) - 4;
            p.setPen(QPen(highlight, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(r.center().x() - side / 2.0 + 0.5, r.center().y() - side / 2.0 + 0.5, side, side));
        }
        const bool inMonth = day.month() == fMonth;
        // End days take HighlightedText so the number reads on the filled circle; days outside the
        // shown month are dimmed.
        p.setPen(end ? pal.color(QPalette::HighlightedText) : (inMonth ? text : dim));
        p.drawText(r, Qt::AlignCenter, QString::number(day.day()));
        if (fEventDays.contains(day)) {
            // The event mark: a dot under the number.
            const QColor mark = end ? pal.color(QPalette::HighlightedText) : QColor(0xE0, 0x60, 0x20);
            p.setPen(Qt::NoPen);
            p.setBrush(mark);
            // The dot sits at least 3 px above the cell's bottom, or a seventh of the cell height
            // in taller cells.
            p.drawEllipse(QPointF(r.center().x() + 0.5, r.bottom() - qMax(3, r.height() / 7)), 2.5, 2.5);
        }
    }
}

void TRangeCalendar::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a day starts a selection; other buttons, and presses outside the days,
    // go to QWidget.
    const QDate day = event->button() == Qt::LeftButton ? DateAt(event->position().toPoint()) : QDate();
    if (!day.isValid()) {
        QWidget::mousePressEvent(event);
        return;
    }
    fDragging = true;
    fAnchor = day;
    SetSelection(day, day);
    event->accept();
}

void TRangeCalendar::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is off, so moves arrive only while a button is held, and this flag ignores
    // those that did not start on a day.
    if (!fDragging)
        return;
    const QDate day = DateAt(event->position().toPoint());
    if (day.isValid())
        Extend(day);
}

void TRangeCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fDragging || event->button() != Qt::LeftButton)
        return;
    fDragging = false;
    const QDate day = DateAt(event->position().toPoint());
    if (day.isValid())
        Extend(day);
    // A release outside the days leaves the cursor on the range's last day.
    fCursor = day.isValid() ? day : fLast;
    // A day of the month before or after, picked at the page's edge, brings its month on show.
    if (fFirst == fLast && (fFirst.month() != fMonth || fFirst.year() != fYear))
        SetCurrentPage(fFirst.year(), fFirst.month());
    // SelectionMade is emitted even when the release point is off the days; the selection then
    // stays as the last move left it.
    emit SelectionMade(fFirst, fLast);
}

void TRangeCalendar::Extend(QDate to)
{
    // fAnchor may lie after `to`; SetSelection swaps the ends into order.
    SetSelection(fAnchor, to);
}

void TRangeCalendar::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    case Qt::Key_PageUp: ShowPreviousMonth(); return;
    case Qt::Key_PageDown: ShowNextMonth(); return;
    default: QWidget::keyPressEvent(event); return;
    }
    // Without a cursor date, the keys start from today.
    const QDate from = fCursor.isValid() ? fCursor : TClock::Today();
    const QDate to = from.addDays(step);
    // Shift stretches the range from where it started; a plain arrow picks one day.
    if (!(event->modifiers() & Qt::ShiftModifier) || !fAnchor.isValid() || !HasSelection())
        fAnchor = to;
    SetSelection(fAnchor, to);
    fCursor = to;
    // Stepping off the page turns it, for example Down from the last week of the month.
    if (to.month() != fMonth || to.year() != fYear)
        SetCurrentPage(to.year(), to.month());
    emit SelectionMade(fFirst, fLast);
}
