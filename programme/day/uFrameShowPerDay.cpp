/*
 * A one-day view: a toolbar to choose the play day and reload, above a stacked area holding a
 * "nothing found" label and, when their member flags allow them, a matrix view and a timeline view
 * that share one show module. Load fills that module with the shows of the date in the box; Bind
 * then shows the label or the chosen view; ReloadAndBind chains the two and is what every toolbar
 * key calls. When the timeline is bound, its zoom bar is placed in the toolbar's first row if it
 * fits and in a second row otherwise, and each resize checks this again.
 */
#include "programme/day/uFrameShowPerDay.h"

#include "core/Clock.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/uDmShows.h"
#include "ui/Styles.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes one flat toolbar key with its icon and tooltip.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    TStyles::BindIcon(b, icon);
    return b;
}

} // namespace

// The member flags decide which of the two views exist; the other constructor takes them directly.
TframeOneDay::TframeOneDay(QObject* owner, QWidget* parent)
    : TframeOneDay(owner, parent, MemberFlag("HasMatrixInSaleScreen"), MemberFlag("HasScheduleView"))
{
}

TframeOneDay::TframeOneDay(QObject* owner, QWidget* parent, bool hasMatrix, bool hasSchedule)
    : TframeBase(owner, parent), fHasMatrix(hasMatrix), fHasSchedule(hasSchedule)
{
    setObjectName(QStringLiteral("frameShowPerOneDay"));
    // The toolbar and date box are built and set to today before the show module is made.
    Build();
    Reset();
    dmShowsPerDay = new TdmShows(this);
    dmShowsPerDay->setObjectName(QStringLiteral("dmShowsPerDay"));
    // A module made first takes the global name; the programme list's module is the global one.
    if (dmShows == dmShowsPerDay)
        dmShows = nullptr;
    CreateViews();
}

TframeOneDay::~TframeOneDay()
{
    FreeViews();
}

void TframeOneDay::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TQToolbarDaySelection = new QWidget(this);
    TQToolbarDaySelection->setObjectName(QStringLiteral("TQToolbarDaySelection"));
    auto* toolbarRows = new QVBoxLayout(TQToolbarDaySelection);
    toolbarRows->setContentsMargins(0, 0, 0, 0);
    toolbarRows->setSpacing(0);
    fToolbarLayout = new QHBoxLayout;
    fToolbarLayout->setContentsMargins(4, 2, 4, 2);
    fZoomRow = new QHBoxLayout;
    fZoomRow->setContentsMargins(4, 0, 4, 0);
    fZoomRow->addStretch(1);
    toolbarRows->addLayout(fToolbarLayout);
    toolbarRows->addLayout(fZoomRow);
    bntToday = new QPushButton(QStringLiteral("Vandaag"), TQToolbarDaySelection);
    bntToday->setObjectName(QStringLiteral("bntToday"));
    bntPrevDay = ToolButton(TQToolbarDaySelection, "bntPrevDay", QStringLiteral("arrowleft"), QStringLiteral("Vorige dag"));
    bntNextDay = ToolButton(TQToolbarDaySelection, "bntNextDay", QStringLiteral("arrowright"), QStringLiteral("Volgende dag"));
    cmbToday = new QDateTimeEdit(TQToolbarDaySelection);
    cmbToday->setObjectName(QStringLiteral("cmbToday"));
    cmbToday->setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
    cmbToday->setDisplayFormat(QStringLiteral("ddd dd-MM-yy"));
    cmbToday->setCalendarPopup(true);
    cmbToday->setAlignment(Qt::AlignCenter);
    cmbToday->setFixedWidth(130);
    btnRefresh = ToolButton(TQToolbarDaySelection, "btnRefresh", QStringLiteral("refresh"), QStringLiteral("Verversen"));
    fToolbarLayout->addWidget(bntToday);
    fToolbarLayout->addWidget(bntPrevDay);
    fToolbarLayout->addWidget(bntNextDay);
    fToolbarLayout->addWidget(cmbToday);
    fToolbarLayout->addStretch(1);
    fToolbarLayout->addWidget(btnRefresh);
    outer->addWidget(TQToolbarDaySelection);

    LayoutFrame = new QWidget(this);
    LayoutFrame->setObjectName(QStringLiteral("LayoutFrame"));
    auto* stack = new QStackedLayout(LayoutFrame);
    // All pages are laid over one another, and showing or hiding each one decides what is seen.
    stack->setStackingMode(QStackedLayout::StackAll);
    lblNothingFound = new QLabel(QStringLiteral("Niets gevonden."), LayoutFrame);
    lblNothingFound->setObjectName(QStringLiteral("lblNothingFound"));
    lblNothingFound->setAlignment(Qt::AlignCenter);
    lblNothingFound->hide();
    stack->addWidget(lblNothingFound);
    outer->addWidget(LayoutFrame, 1);

    connect(bntToday, &QPushButton::clicked, this, [this] {
        Reset();
        ReloadAndBind();
    });
    connect(bntPrevDay, &QToolButton::clicked, this, [this] {
        // A calendar day, not 24 hours: a day with a clock change still moves the box by one date.
        SetDate(ChosenDateTime().addDays(-1));
        ReloadAndBind();
    });
    connect(bntNextDay, &QToolButton::clicked, this, [this] {
        SetDate(ChosenDateTime().addDays(1));
        ReloadAndBind();
    });
    // The picker closes on a chosen date.
    connect(cmbToday->calendarWidget(), &QCalendarWidget::clicked, this, [this](QDate) { ReloadAndBind(); });
    connect(cmbToday->calendarWidget(), &QCalendarWidget::activated, this, [this](QDate) { ReloadAndBind(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { ReloadAndBind(); });
}

void TframeOneDay::CreateViews()
{
    auto* stack = static_cast<QStackedLayout*>(LayoutFrame->layout());
    // Only views whose flag is set and that do not exist yet are made; both start hidden.
    if (fHasMatrix && !fFrameMatrix) {
        fFrameMatrix = new TframeMatrix(dmShowsPerDay, LayoutFrame);
        stack->addWidget(fFrameMatrix);
        fFrameMatrix->hide();
    }
    if (fHasSchedule && !fFrameSchedule) {
        fFrameSchedule = new TframeSchedule(dmShowsPerDay, LayoutFrame);
        stack->addWidget(fFrameSchedule);
        fFrameSchedule->hide();
        // The zoom bar is not a shown child of the timeline; it appears only when the timeline is
        // bound.
        fFrameSchedule->LayoutTrackbar->hide();
    }
}

void TframeOneDay::FreeViews()
{
    delete fFrameMatrix;
    fFrameMatrix = nullptr;
    if (fFrameSchedule) {
        // Once put into a toolbar row it belongs to the toolbar widget, so deleting the timeline
        // alone would leave it behind.
        delete fFrameSchedule->LayoutTrackbar;   // it may live in the toolbar
        delete fFrameSchedule;
    }
    fFrameSchedule = nullptr;
    // With no timeline left, PlaceZoomBar has nothing to move until the next Bind sets this again.
    fZoomBarInToolbar = false;
}

void TframeOneDay::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    PlaceZoomBar();
}

void TframeOneDay::PlaceZoomBar()
{
    // Runs only once a timeline Bind has put the bar under the toolbar's care.
    if (!fZoomBarInToolbar || !fFrameSchedule)
        return;
    QWidget* bar = fFrameSchedule->LayoutTrackbar;
    // What the first row needs with the bar beside the date edit: its keys, the bar and one gap more.
    int need = fToolbarLayout->contentsMargins().left() + fToolbarLayout->contentsMargins().right();
    int items = 0;
    for (QWidget* w : {static_cast<QWidget*>(bntToday), static_cast<QWidget*>(bntPrevDay),
                       static_cast<QWidget*>(bntNextDay), static_cast<QWidget*>(cmbToday), bar,
                       static_cast<QWidget*>(btnRefresh)}) {
        // Each widget counts at its preferred or its minimum width, whichever is larger.
        need += std::max(w->sizeHint().width(), w->minimumWidth());
        ++items;
    }
    // Six widgets give six gaps, and a spacing below 6 counts as 6, so an unset spacing still
    // leaves room.
    need += items * std::max(fToolbarLayout->spacing(), 6);
    const bool beside = width() >= need;
    // The bar moves only when it is in the wrong row; if it is already right nothing is done and
    // no layout is redone.
    if (beside && fToolbarLayout->indexOf(bar) < 0) {
        fZoomRow->removeWidget(bar);
        // Placed right after the date box, before the stretch and the refresh key.
        fToolbarLayout->insertWidget(fToolbarLayout->indexOf(cmbToday) + 1, bar);
    } else if (!beside && fZoomRow->indexOf(bar) < 0) {
        fToolbarLayout->removeWidget(bar);
        fZoomRow->addWidget(bar);
    } else {
        return;
    }
    // The toolbar takes its new height at once, not at the next round of events.
    TQToolbarDaySelection->layout()->activate();
    if (layout())
        layout()->activate();
}

QWidget* TframeOneDay::ZoomBar() const
{
    return fFrameSchedule ? fFrameSchedule->LayoutTrackbar : nullptr;
}

void TframeOneDay::Reset()
{
    // The box names the play day still running: before 03:00 that is yesterday's date.
    SetDate(Helpers::PlayDayMoment(TClock::Now()));
}

void TframeOneDay::SetDate(const QDateTime& dateTime)
{
    const QSignalBlocker block(cmbToday);
    cmbToday->setDateTime(dateTime);
}

QDateTime TframeOneDay::ChosenDateTime() const
{
    return cmbToday->dateTime();
}

void TframeOneDay::Load(std::function<void()> proc)
{
    TShowFilter filter;
    // The date in the box names the play day, whatever the hour of the clock or of the box.
    Helpers::GetDateRange(ChosenDateTime().date(), filter.StartDateTime, filter.EndDateTime);
    filter.SerieId = 0;
    filter.IncludedShowIds.reset();
    fLastFilter = filter;
    // The busy mask stays until the load's callback hides it.
    ShowBusyMask(false, QString());
    QPointer<TframeOneDay> self(this);
    // If the frame is gone by the time the callback runs, it does nothing, and proc is not called.
    dmShowsPerDay->ShowsLoad(filter, [self, proc = std::move(proc)] {
        if (!self)
            return;
        self->HideBusyMask();
        if (proc)
            proc();
    });
}

void TframeOneDay::Bind(TOneDayType kind)
{
    fCurrentOneDayType = kind;
    // Both views are hidden first, so only the one chosen below is seen.
    if (fFrameMatrix)
        fFrameMatrix->hide();
    if (fFrameSchedule)
        fFrameSchedule->hide();
    MemTable* shows = dmShowsPerDay->TableShows;
    if (!shows->Active() || shows->IsEmpty()) {
        // Nothing to show: the zoom bar goes with the timeline.
        if (fFrameSchedule)
            fFrameSchedule->LayoutTrackbar->hide();
        lblNothingFound->show();
        return;
    }
    if (fFrameSchedule)
        fFrameSchedule->LayoutTrackbar->hide();
    lblNothingFound->hide();

    // The bar is placed before the view shows, and the zoom is read from the settings before the
    // cells are laid out with it.
    if (kind == TOneDayType::odtSchedule && fFrameSchedule) {
        fZoomBarInToolbar = true;
        PlaceZoomBar();
        fFrameSchedule->LayoutTrackbar->show();
        fFrameSchedule->show();
        fFrameSchedule->Init();
        fFrameSchedule->Bind();
    } else if (kind == TOneDayType::odtMatrix && fFrameMatrix) {
        fFrameMatrix->show();
        fFrameMatrix->Bind();
    }
}

void TframeOneDay::ReloadAndBind()
{
    QPointer<TframeOneDay> self(this);
    // The view kind from the last Bind is used again, so a reload keeps the matrix or the timeline
    // as it was.
    Load([self] {
        if (self)
            self->Bind(self->fCurrentOneDayType);
    });
}
