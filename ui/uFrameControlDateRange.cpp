#include "ui/uFrameControlDateRange.h"

#include "core/Helpers.h"

#include "core/Clock.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QCalendarWidget>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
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
    CalendarFrom = new QCalendarWidget(calendars);
    CalendarFrom->setObjectName(QStringLiteral("CalendarFrom"));
    CalendarTo = new QCalendarWidget(calendars);
    CalendarTo->setObjectName(QStringLiteral("CalendarTo"));
    for (QCalendarWidget* c : {CalendarFrom, CalendarTo}) {
        c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        c->setGridVisible(false);
        c->setFirstDayOfWeek(Qt::Monday);
        c->setLocale(Helpers::ProgramLocale());
    }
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
    // A date picked by mouse or keyboard counts; a date moved by the other calendar's rule does not.
    connect(CalendarFrom, &QCalendarWidget::selectionChanged, this, [this] {
        if (!fAdjusting)
            CalendarFromDateSelected();
    });
    connect(CalendarTo, &QCalendarWidget::selectionChanged, this, [this] {
        if (!fAdjusting)
            CalendarToDateSelected();
    });

    UseDefaultLastMonth = true;
    MaxDaysDifference = -1;
}

QString TControlDateRange::GetDateRangeText() const
{
    return CalendarFrom->selectedDate().toString(QStringLiteral("d-M-yy ")) + QStringLiteral(" / ")
           + CalendarTo->selectedDate().toString(QStringLiteral("d-M-yy"));
}

void TControlDateRange::CalendarFromDateSelected()
{
    const QScopedValueRollback<bool> adjusting(fAdjusting, true);
    const QDate from = CalendarFrom->selectedDate();
    if (from > CalendarTo->selectedDate())
        CalendarTo->setSelectedDate(from);
    if (MaxDaysDifference > 0 && from.daysTo(CalendarTo->selectedDate()) > MaxDaysDifference)
        CalendarTo->setSelectedDate(from.addDays(MaxDaysDifference));
}

void TControlDateRange::CalendarToDateSelected()
{
    const QScopedValueRollback<bool> adjusting(fAdjusting, true);
    const QDate to = CalendarTo->selectedDate();
    if (CalendarFrom->selectedDate() > to)
        CalendarFrom->setSelectedDate(to);
    if (MaxDaysDifference > 0 && CalendarFrom->selectedDate().daysTo(to) > MaxDaysDifference)
        CalendarFrom->setSelectedDate(to.addDays(-MaxDaysDifference));
}

void TControlDateRange::ClosePopup()
{
    if (HotPopup)
        HotPopup->hide();
}

void TControlDateRange::btnDateRangeOkClick()
{
    ClosePopup();
    if (OnOkay)
        OnOkay(GetDateRangeText(), CalendarFrom->selectedDate(), CalendarTo->selectedDate());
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
    if (frame->UseDefaultLastMonth) {
        const QDate today = TClock::Today();
        frame->CalendarFrom->setSelectedDate(today.addMonths(-1));
        frame->CalendarTo->setSelectedDate(today);
    }
    frame->CalendarFrom->setCurrentPage(frame->CalendarFrom->selectedDate().year(),
                                        frame->CalendarFrom->selectedDate().month());
    frame->CalendarTo->setCurrentPage(frame->CalendarTo->selectedDate().year(),
                                      frame->CalendarTo->selectedDate().month());
    frame->setParent(popup);
    frame->move(0, 0);
    frame->show();
    frame->HotPopup = popup;
    frame->OnOkay = std::move(onOkay);
    frame->OnCancel = std::move(onCancel);
    popup->resize(frame->size());
    popup->show();
}
