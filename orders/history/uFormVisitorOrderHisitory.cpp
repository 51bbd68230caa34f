/*
 * Shows the order history of the visitor loaded in the sale, fetched through dmMain for a date
 * range and an optional search text. The range starts as the last twelve months up to the running
 * play day. Showing the dialog, Enter in the search box, the refresh key, choosing a period and
 * either clear key all call DoFetchOrderHistory. That call does nothing without a loaded visitor;
 * otherwise it shows a busy mask and, if the dialog still exists when the answer arrives, names
 * unnamed lines, binds the grid and colours the status labels. ShowVisitorOrderHistory decides
 * where the dialog lives and when it closes.
 */
#include "orders/history/uFormVisitorOrderHisitory.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"
#include "orders/history/HistoryParts.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFrameBase.h"
#include "ui/uFrameControlDateRange.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

// Set to the last dialog ShowVisitorOrderHistory opened; as a QPointer it becomes null once that
// dialog is destroyed.
QPointer<TFormVisitorOrderHistory> FormVisitorOrderHistory;

namespace {
// Column 1 holds the status number and is collapsed to width 0; column 2 shows its label, coloured
// from column 1.
constexpr int kStatusColumn = 1;
constexpr int kStatusLabelColumn = 2;
} // namespace

TFormVisitorOrderHistory::TFormVisitorOrderHistory(QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(QStringLiteral("Transactie geschiedenis"));
    setMinimumSize(600, 400);
    resize(1000, 640);
    btnNo->hide();

    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    const OrderHistoryParts::THistoryToolbar bar = OrderHistoryParts::NewHistoryToolbar(LayoutContent);
    ToolbarHistory = bar.Toolbar;
    tbSearchEdit = bar.Search;
    btnClearSearch = bar.ClearSearch;
    tbShowsRangeSelect = bar.Range;
    // A second clear key, in the range box, resets the period to its default.
    btnClearShowSelection = AddEditClearButton(tbShowsRangeSelect, QStringLiteral("btnClearShowSelection"));

    btnRefresh = OrderHistoryParts::NewRefreshButton(ToolbarHistory);
    content->addWidget(ToolbarHistory);

    GridHistory = new TTQGrid(LayoutContent);
    GridHistory->setObjectName(QStringLiteral("GridHistory"));
    GridHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    content->addWidget(GridHistory, 1);

    // A Qt::Popup frame closes on a click outside it; OpenPastSearch moves it under the range box
    // each time it opens.
    PopupDateRange = new QFrame(this, Qt::Popup);
    PopupDateRange->setObjectName(QStringLiteral("PopupDateRange"));
    PopupDateRange->hide();

    connect(tbSearchEdit, &QLineEdit::returnPressed, this, [this] { DoFetchOrderHistory(); });
    tbSearchEdit->installEventFilter(this);
    tbShowsRangeSelect->installEventFilter(this);
    connect(btnClearSearch, &QToolButton::clicked, this, [this] { btnClearSearchClick(); });
    connect(btnClearShowSelection, &QToolButton::clicked, this, [this] { btnClearShowSelectionClick(); });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { DoFetchOrderHistory(); });
    GridHistory->OnCellClick = [this](int column, int row) { GridHistoryCellClick(column, row); };

    // Creation: no rows of an earlier visitor; the range starts on the last twelve months.
    if (dmMain)
        dmMain->ReqVisitorHistory->Close();
    fControlHistoryDateRange = new TControlDateRange(this);
    fControlHistoryDateRange->hide();
    fControlHistoryDateRange->UseDefaultLastMonth = false;
    InitDateControls();
}

void TFormVisitorOrderHistory::FormShow()
{
    TDialogBase::FormShow();
    // Every showing fetches again with the current range and text.
    DoFetchOrderHistory();
}

bool TFormVisitorOrderHistory::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the search box empties it; it does not close the history.
    if (watched == tbSearchEdit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting ShortcutOverride makes Escape reach the box as a key press instead of a dialog
        // shortcut; only the press clears the box and is consumed.
        if (event->type() == QEvent::KeyPress)
            tbSearchEdit->clear();
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    if (watched == tbShowsRangeSelect && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A left-button release anywhere in the read-only range box opens the period popup and is
        // consumed.
        OpenPastSearch();
        return true;
    }
    return TDialogBase::eventFilter(watched, event);
}

void TFormVisitorOrderHistory::InitDateControls()
{
    // Up to the end of the play day still running: before 03:00 that began yesterday.
    const QDate today = Helpers::PlayDayOf(TClock::Now());
    fControlHistoryDateRange->SetRange(today.addMonths(-12), today);
    tbShowsRangeSelect->clear();
}

void TFormVisitorOrderHistory::SetProperDateStartAndEnd(const QDate& first, const QDate& last)
{
    // Each call keeps one output: fFromDate from the first day's call and fToDate from the last
    // day's; the other output of each goes to unused.
    QDateTime unused;
    Helpers::GetDateRange(first, fFromDate, unused);
    Helpers::GetDateRange(last, unused, fToDate);
}

void TFormVisitorOrderHistory::DoFetchOrderHistory()
{
    // With no loaded visitor, or a visitor id of 0 or less, nothing is fetched and the grid keeps
    // what it shows.
    if (!dmMain || !dmMain->VisitorIsLoaded() || dmMain->GetCurrentVisitorId() <= 0)
        return;
    SetProperDateStartAndEnd(fControlHistoryDateRange->FromDate(), fControlHistoryDateRange->ToDate());
    ShowBusyMask(false, QString());
    // The history may be closed before the answer is in: the answer then finds nobody to show it.
    QPointer<TFormVisitorOrderHistory> self(this);
    // The search text goes as typed, with the range just computed.
    dmMain->VisitorHistoryLoad(fFromDate, fToDate, tbSearchEdit->text(), [self] {
        if (!self)
            return;
        self->BindHistory();
        self->HideBusyMask();
    });
}

void TFormVisitorOrderHistory::BindHistory()
{
    // Runs before binding, so the titles filled in for unnamed lines are what the grid shows.
    OrderHistoryParts::NameWhatWasSold(dmMain->ReqVisitorHistory, QStringLiteral("OrderId"), QStringLiteral("Title"),
                                       QStringLiteral("TicketTypeName"));
    GridHistory->BindGrid(dmMain->ReqVisitorHistory, dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings(),
                          dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings(), {}, true, 50, true, {}, -1);
    // Repeated after each bind, so the status-number column stays at width 0 whatever the bind
    // set.
    GridHistory->SetColumnMinWidth(kStatusColumn, 0);
    GridHistory->SetColumnWidth(kStatusColumn, 0);
    OrderHistoryParts::ColourStatusLabels(GridHistory, kStatusLabelColumn);
}

void TFormVisitorOrderHistory::OpenPastSearch()
{
    // The popup is placed 2 px below the box's bottom edge, in screen coordinates, since it is a
    // top-level popup.
    PopupDateRange->move(tbShowsRangeSelect->mapToGlobal(QPoint(0, tbShowsRangeSelect->height() + 2)));
    ShowDateRange(
        fControlHistoryDateRange, PopupDateRange,
        [this](const QString& text, QDate, QDate) {
            tbShowsRangeSelect->setText(text);
            DoFetchOrderHistory();
        },
        [this] { tbShowsRangeSelect->setText(TLangHelper::DoGetText(TLangRes::Verleden)); });
}

void TFormVisitorOrderHistory::btnClearShowSelectionClick()
{
    // Resets to the default twelve months, clears the box text, then fetches.
    InitDateControls();
    DoFetchOrderHistory();
}

void TFormVisitorOrderHistory::btnClearSearchClick()
{
    tbSearchEdit->clear();
    DoFetchOrderHistory();
}

void TFormVisitorOrderHistory::GridHistoryCellClick(int column, int row)
{
    Q_UNUSED(column);
    // Loads the order but leaves the history open; a row without a valid id does nothing.
    if (const std::optional<int> orderId = OrderHistoryParts::RowId(GridHistory, row))
        uCommon::LoadOrder(*orderId);
}

TFormVisitorOrderHistory* ShowVisitorOrderHistory(TframeBase* openingFrame)
{
    TFormBase* ownerForm = openingFrame ? openingFrame->GetOwnerForm() : nullptr;
    TFormVisitorOrderHistory* history = nullptr;
    if (ownerForm) {
        // Placed in the opener's form over its modal mask (a child of the frame itself would lie under
        // that mask), and closed with the frame. While the form itself goes down it is no TFormBase
        // any more: then there is no mask to take down, and the history goes with the form.
        history = TFormBase::ChildForm<TFormVisitorOrderHistory>(ownerForm);
        QPointer<TFormBase> owner(ownerForm);
        history->OnBeforeClose = [owner] {
            if (auto* form = qobject_cast<TFormBase*>(owner.data()))
                form->HideFormModalMask();
        };
        // The history is the connection's context object, so this handler is dropped if the
        // history is destroyed first.
        QObject::connect(openingFrame, &QObject::destroyed, history, [history, owner] {
            if (qobject_cast<TFormBase*>(owner.data()))
                history->Close();
        });
    } else {
        // No form to lay a mask on: the history sits in the frame and goes with it.
        history = new TFormVisitorOrderHistory(openingFrame);
    }
    // Set on every call, so it always points at the newest history.
    FormVisitorOrderHistory = history;
    history->setWindowTitle(QStringLiteral("Transactie geschiedenis"));
    history->show();
    return history;
}
