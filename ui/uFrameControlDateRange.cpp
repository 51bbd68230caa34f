/*
 * Builds the date-range pop-up's widgets and keeps the chosen range in fFrom and fTo. Picks in
 * either calendar arrive through the SelectionMade handlers wired in the constructor. Those
 * handlers limit the range and then redraw both calendars through SetRange or ShowRange.
 * ShowDateRange prepares each use: it resets the range, puts the frame into the pop-up and
 * installs the callbacks. Ok and Cancel hide that pop-up, then call OnOkay or OnCancel.
 */
#include "ui/uFrameControlDateRange.h"

#include "core/Helpers.h"

#include "core/Clock.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQRangeCalendar.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TControlDateRange::TControlDateRange(QWidget* owner) : QFrame(owner)
{
    setObjectName(QString());
    resize(428, 297);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 4, 4);
    pnlDateRange = new QFrame(this);
    TStyles::SetStyleLookup(pnlDateRange, QStringLiteral("_panelBackgroundstyle"));
    auto* shadow = new QGraphicsDropShadowEffect(pnlDateRange);
    shadow->setOffset(3 * 0.7071, 3 * 0.7071);   // distance 3 at 45 degrees
    shadow->setBlurRadius(6);
    // 0.6 * 255 = 153, so the shadow is black at 60% opacity.
    shadow->setColor(QColor(0, 0, 0, int(0.6 * 255)));
    pnlDateRange->setGraphicsEffect(shadow);
    outer->addWidget(pnlDateRange);

    auto* layout = new QVBoxLayout(pnlDateRange);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolbarDateRange = new TTQToolbar(pnlDateRange);
    lblDateRangeExplain = new QLabel(QStringLiteral("Kies een bereik (vanaf - t/m)"), ToolbarDateRange);
    lblDateRangeExplain->setAlignment(Qt::AlignCenter);
    TQLayout::SetAlign(lblDateRangeExplain, TAlignLayout::Client);
    layout->addWidget(ToolbarDateRange);

    auto* calendars = new QWidget(pnlDateRange);
    auto* grid = new QGridLayout(calendars);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    CalendarFrom = new TRangeCalendar(calendars);
    CalendarFrom->setObjectName(QStringLiteral("CalendarFrom"));
    CalendarTo = new TRangeCalendar(calendars);
    CalendarTo->setObjectName(QStringLiteral("CalendarTo"));
    auto* fromHolder = new QWidget(calendars);
    (new QVBoxLayout(fromHolder))->setContentsMargins(10, 0, 5, 0);
    fromHolder->layout()->addWidget(CalendarFrom);
    auto* toHolder = new QWidget(calendars);
    (new QVBoxLayout(toHolder))->setContentsMargins(5, 0, 10, 0);
    toHolder->layout()->addWidget(CalendarTo);
    grid->addWidget(fromHolder, 0, 0);
    grid->addWidget(toHolder, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(calendars, 1);

    BottomBarDateRange = new TTQButtonBottomBar(pnlDateRange);
    btnDateRangeOk = new TTQButton(BottomBarDateRange);
    btnDateRangeOk->setText(QStringLiteral("Ok"));
    TStyles::SetStyleLookup(btnDateRangeOk, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnDateRangeOk, TAlignLayout::Right);
    btnDateRangeCancel = new TTQButton(BottomBarDateRange);
    btnDateRangeCancel->setText(QStringLiteral("Annuleren"));
    TStyles::SetStyleLookup(btnDateRangeCancel, QStringLiteral("buttonstyle"));
    TQLayout::SetAlign(btnDateRangeCancel, TAlignLayout::Right);
    TQLayout::SetMargins(btnDateRangeCancel, QMargins(0, 0, 5, 0));
    layout->addWidget(BottomBarDateRange);

    connect(btnDateRangeOk, &QToolButton::clicked, this, [this] { btnDateRangeOkClick(); });
    connect(btnDateRangeCancel, &QToolButton::clicked, this, [this] { btnDateRangeCancelClick(); });
    // A single day (first equal to last) is a click and moves only this calendar's end; a drag
    // over several days sets both ends.
    connect(CalendarFrom, &TRangeCalendar::SelectionMade, this, [this](QDate first, QDate last) {
        if (first == last)
            CalendarFromDateSelected(first);
        else
            CalendarRangeSelected(first, last);
    });
    connect(CalendarTo, &TRangeCalendar::SelectionMade, this, [this](QDate first, QDate last) {
        if (first == last)
            CalendarToDateSelected(first);
        else
            CalendarRangeSelected(first, last);
    });

    // The range starts as today to today; ShowDateRange replaces it each time the pop-up opens.
    const QDate today = TClock::Today();
    SetRange(today, today);
    UseDefaultLastMonth = true;
    MaxDaysDifference = -1;
}

QString TControlDateRange::GetDateRangeText() const
{
    // The from format ends in a space, so the text has two spaces before the slash and one after;
    // days, months and two-digit years are not zero-padded.
    return fFrom.toString(QStringLiteral("d-M-yy ")) + QStringLiteral(" / ") + fTo.toString(QStringLiteral("d-M-yy"));
}

void TControlDateRange::SetRange(QDate from, QDate to)
{
    fFrom = from;
    fTo = to;
    // Each calendar is turned to the month of its own date, so a range spanning months shows its
    // start on the left and its end on the right.
    CalendarFrom->SetCurrentPage(fFrom.year(), fFrom.month());
    CalendarTo->SetCurrentPage(fTo.year(), fTo.month());
    ShowRange();
}

void TControlDateRange::ShowRange()
{
    CalendarFrom->SetSelection(fFrom, fTo);
    CalendarTo->SetSelection(fFrom, fTo);
    CalendarFrom->SetCursorDate(fFrom);
    CalendarTo->SetCursorDate(fTo);
}

void TControlDateRange::SetEventDays(const QSet<QDate>& days)
{
    CalendarFrom->SetEventDays(days);
    CalendarTo->SetEventDays(days);
}

void TControlDateRange::CalendarFromDateSelected(QDate date)
{
    QDate from = date, to = fTo;
    // A from-date after the to-date drags the to-date along: picking the 20th when the range ends
    // on the 10th gives the 20th to the 20th.
    if (from > to)
        to = from;
    // With MaxDaysDifference 7, from the 1st to the 15th is 14 days, so the to-date becomes the
    // 8th; a limit of 0 or less skips this.
    if (MaxDaysDifference > 0 && from.daysTo(to) > MaxDaysDifference)
        to = from.addDays(MaxDaysDifference);
    SetRange(from, to);
}

void TControlDateRange::CalendarToDateSelected(QDate date)
{
    QDate from = fFrom, to = date;
    // This mirrors the from-date rule: the from-date follows a to-date before it, and a range that
    // is too long is cut back from the to-date. For example, the 15th with a limit of 7 gives a
    // from-date of the 8th.
    if (from > to)
        from = to;
    if (MaxDaysDifference > 0 && from.daysTo(to) > MaxDaysDifference)
        from = to.addDays(-MaxDaysDifference);
    SetRange(from, to);
}

void TControlDateRange::CalendarRangeSelected(QDate first, QDate last)
{
    // The drag may be reported in either direction, so the ends are put in order before the limit
    // is applied.
    if (last < first)
        std::swap(first, last);
    if (MaxDaysDifference > 0 && first.daysTo(last) > MaxDaysDifference)
        last = first.addDays(MaxDaysDifference);
    // Each calendar keeps the month the cashier was looking at when the range fits on it.
    fFrom = first;
    fTo = last;
    ShowRange();
}

void TControlDateRange::ClosePopup()
{
    // HotPopup is a QPointer, so a pop-up that has been destroyed reads as null and is skipped.
    if (HotPopup)
        HotPopup->hide();
}

void TControlDateRange::btnDateRangeOkClick()
{
    ClosePopup();
    // The callbacks are optional; the pop-up is hidden first even when none is set.
    if (OnOkay)
        OnOkay(GetDateRangeText(), fFrom, fTo);
}

void TControlDateRange::btnDateRangeCancelClick()
{
    ClosePopup();
    if (OnCancel)
        OnCancel();
}

void ShowDateRange(TControlDateRange* frame, QWidget* popup,
                   std::function<void(const QString& text, QDate from, QDate to)> onOkay,
                   std::function<void()> onCancel)
{
    if (!frame || !popup)
        return;
    // The range is either the last month up to today, or the one kept from the previous choice.
    // The kept range is set again so each calendar returns to its date's month.
    if (frame->UseDefaultLastMonth) {
        const QDate today = TClock::Today();
        frame->SetRange(today.addMonths(-1), today);
    } else {
        frame->SetRange(frame->FromDate(), frame->ToDate());
    }
    // The pop-up becomes the frame's parent, so the frame sits at the pop-up's origin and is shown
    // with it.
    frame->setParent(popup);
    frame->move(0, 0);
    frame->show();
    frame->HotPopup = popup;
    frame->OnOkay = std::move(onOkay);
    frame->OnCancel = std::move(onCancel);
    // Room for six weeks of both calendars above the keys, in the style book's fonts.
    frame->ensurePolished();
    // ensurePolished applies the style before sizeHint is read. The frame only grows to its hint
    // and never shrinks, and the pop-up then takes exactly the frame's size.
    frame->resize(frame->size().expandedTo(frame->sizeHint()));
    popup->resize(frame->size());
    popup->show();
}
