/*
 * Builds the classic programme list: a tool bar for genre, search words, date range, series and
 * packages, a group bar that takes a grid column dragged onto it, and the show grid bound to
 * dmShows->TableShows. Loading goes through DoRefresh, which asks dmShows for a time window and
 * rebinds on the answer. Narrowing by search, genre and package goes through DoFilterShows, which
 * filters the loaded table and rebinds. Bind fills the grid ungrouped, decorating each row, then
 * fits widths and restores the last grouping. Choosing a row writes the current show into uCommon.
 * The series discount runs as a guarded request whose lost answer is looked up before the window
 * unlocks.
 */
#include "programme/uFrameProgramListClassic.h"

#include "core/Clock.h"
#include "core/GuardedRequest.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"
#include "programme/uCalendarRangeSelect.h"
#include "programme/uDmShows.h"
#include "programme/uFramePackages.h"
#include "programme/uFrameSeries.h"
#include "ui/ElidedChoice.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

// Global pointer to the frame; the destructor clears it only when it still points at this
// instance.
TFrameProgramListClassic* FrameProgramListClassic = nullptr;

namespace {

// Size at which the seat-map and memo icons are rendered on each theme change.
constexpr QSize kIconSize(34, 34);

// Show times are the venue's local clock: compared by their fields, without asking the zone rules.
bool StartsBefore(const QDateTime& start, const QDateTime& now)
{
    // An invalid start never counts as past, so it never takes the past-show colour.
    if (!start.isValid())
        return false;
    // Dates are compared first, then times on the same day. For example, a show at 20:00 today is
    // not before now at 19:30, while one at 23:00 yesterday is.
    return start.date() < now.date() || (start.date() == now.date() && start.time() < now.time());
}

int ShowListHoursInPast()
{
    // Falls back to 12 hours when the settings table is missing, closed or lacks the field, and
    // also when the value is null. DoPlainRefresh multiplies the result by 3600 seconds.
    if (!dmHelper || !dmHelper->TableSettings.Active() || !dmHelper->TableSettings.HasField(QStringLiteral("ShowListHoursInPast")))
        return 12;
    const TField f = dmHelper->TableSettings.FieldByName(QStringLiteral("ShowListHoursInPast"));
    return f.IsNull() ? 12 : f.AsInteger();
}

int CurrentGenreId()
{
    // -1 means no genre: no data module, no genres table, an empty or closed table, or a null id.
    // DoFilterShows passes this value on to the show filter.
    if (!dmMain || !dmMain->TableGenres || TZKDataSetHelper::IsEmptyOrNotActive(*dmMain->TableGenres))
        return -1;
    const TField id = dmMain->TableGenres->FieldByName(QStringLiteral("id"));
    return id.IsNull() ? -1 : id.AsInteger();
}

TTQButton* ToolButton(QWidget* parent, const QString& name, const QString& icon, TTQButtonType type)
{
    auto* button = new TTQButton(parent);
    button->setObjectName(name);
    button->SetTQButtonType(type);
    // Tool buttons never take the keyboard focus, so a click leaves the focus where it was. An
    // empty icon name binds no icon.
    button->setFocusPolicy(Qt::NoFocus);
    if (!icon.isEmpty())
        TStyles::BindIcon(button, icon);
    return button;
}

} // namespace

// ---------------------------------------------------------------------------- small parts

void TGenreComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The list closes before the box takes the item clicked in it: told once the event has run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnClosePopup)
                OnClosePopup();
        },
        Qt::QueuedConnection);
}

TGroupBarPanel::TGroupBarPanel(QWidget* parent) : QFrame(parent)
{
    // Drops are accepted only where CanAccept agrees; with no CanAccept set, every drag is
    // ignored.
    setAcceptDrops(true);
}

void TGroupBarPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // The same test runs on entering and on each move, so the cursor shows a link only while over
    // an acceptable column drag.
    if (CanAccept && CanAccept(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TGroupBarPanel::dragMoveEvent(QDragMoveEvent* event)
{
    if (CanAccept && CanAccept(event->mimeData())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TGroupBarPanel::dropEvent(QDropEvent* event)
{
    // Tested again at the drop, so OnDropColumn only ever receives data that CanAccept approved.
    if (!CanAccept || !CanAccept(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
    if (OnDropColumn)
        OnDropColumn(event->mimeData());
}

// ---------------------------------------------------------------------------- frame

TFrameProgramListClassic::TFrameProgramListClassic(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("FrameProgramListClassic"));
    // Must run first, because everything after it works on the widgets it creates.
    CreateComponents();

    const QDate today = TClock::Today();
    // The calendar opens on the current month.
    CalendarDateRange->setCurrentPage(today.year(), today.month());
    // -1 marks "no grouping"; Bind re-applies a group only for a column above zero.
    lastGroupInfo.Column = -1;
    fRoomMapBitmap = QIcon();
    fDocumentBitmap = QIcon();
    InitializeGrouping();
    // Sections are not resized by the user; Bind and FitTitleColumn set the widths.
    GridShowList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridShowList->SetFixedColumns(1);
    ResetGrid();
    // Series and packages start hidden; Reset shows their buttons according to the member flags.
    btnPackages->hide();
    LayoutPackages->hide();
    btnSerials->hide();
    LayoutSerial->hide();

    FillGenres();
    if (dmMain && dmMain->TableGenres) {
        // The box is rebuilt whenever the genres table is refilled or its row changes, so its
        // selection follows the table's current row.
        connect(dmMain->TableGenres, &MemTable::Refilled, this, [this] { FillGenres(); });
        connect(dmMain->TableGenres, &MemTable::RowChanged, this, [this] { FillGenres(); });
    }
    // A theme change renders the icons again and rebinds the grid so the rows show them.
    connect(&TStyles::Instance(), &TStyles::ThemeChanged, this, [this] { GridShowListApplyStyleLookup(); });
    GridShowListApplyStyleLookup();
}

TFrameProgramListClassic::~TFrameProgramListClassic()
{
    // A discount answer that can no longer arrive must not leave the order's lines or the window locked.
    if (fDiscountsPending > 0) {
        // Each pending discount disabled the order lines once, so they are enabled once for each
        // count still open.
        for (; fDiscountsPending > 0; --fDiscountsPending)
            if (dmMain && dmMain->TableOrderDetails)
                dmMain->TableOrderDetails->EnableControls();
        HideBusyMask();
    }
    if (FrameProgramListClassic == this)
        FrameProgramListClassic = nullptr;
}

void TFrameProgramListClassic::CreateComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Tool bar: genre, search words, date range, series and packages, refresh.
    ToolbarTop = new TTQToolbar(this);
    ToolbarTop->setObjectName(QStringLiteral("ToolbarTop"));
    ToolbarTop->SetIsElastic(false);
    ToolbarTop->SetMinimalButtonType(TTQButtonType::btToolButtonSmall);
    ToolbarTop->SetMaximalButtonType(TTQButtonType::btToolButtonMedium);
    ToolbarTop->SetUseAnimation(false);
    ToolbarTop->setFixedHeight(50);

    cmbGenre = new TGenreComboBox(ToolbarTop);
    cmbGenre->setObjectName(QStringLiteral("cmbGenre"));
    cmbGenre->setFixedSize(170, 30);
    TQLayout::SetAlign(cmbGenre, TAlignLayout::Left);
    btnClearSearchGenreCombo = ToolButton(ToolbarTop, QStringLiteral("btnClearSearchGenreCombo"), QStringLiteral("close"),
                                          TTQButtonType::tqPlainType);
    btnClearSearchGenreCombo->setFixedSize(30, 30);
    TQLayout::SetAlign(btnClearSearchGenreCombo, TAlignLayout::Left);
    TQLayout::SetMargins(btnClearSearchGenreCombo, QMargins(2, 0, 10, 0));

    tbSearchEdit = new TElidedLineEdit(ToolbarTop);   // its start with "…" without the focus
    tbSearchEdit->setObjectName(QStringLiteral("tbSearchEdit"));
    tbSearchEdit->setPlaceholderText(QStringLiteral("Zoeken"));
    tbSearchEdit->setFixedSize(220, 30);
    tbSearchEdit->setClearButtonEnabled(false);
    TQLayout::SetAlign(tbSearchEdit, TAlignLayout::Left);
    TQLayout::SetMargins(tbSearchEdit, QMargins(0, 0, 10, 0));
    btnClearShowSearchEdit = AddEditClearButton(tbSearchEdit, QStringLiteral("btnClearShowSearchEdit"));

    tbShowsRangeSelect = new QLineEdit(ToolbarTop);
    tbShowsRangeSelect->setObjectName(QStringLiteral("tbShowsRangeSelect"));
    // The range edit cannot be typed into; a left click on it opens the calendar pop-up through
    // the event filter.
    tbShowsRangeSelect->setReadOnly(true);
    tbShowsRangeSelect->setPlaceholderText(QStringLiteral("Datum selectie"));
    tbShowsRangeSelect->setFixedSize(190, 30);
    tbShowsRangeSelect->setCursor(Qt::PointingHandCursor);
    TQLayout::SetAlign(tbShowsRangeSelect, TAlignLayout::Left);
    TQLayout::SetMargins(tbShowsRangeSelect, QMargins(0, 0, 10, 0));
    btnClearShowSelection = AddEditClearButton(tbShowsRangeSelect, QStringLiteral("btnClearShowSelection"));

    btnPackages = ToolButton(ToolbarTop, QStringLiteral("btnPackages"), QStringLiteral("cart"), TTQButtonType::btToolButtonSmall);
    btnSerials = ToolButton(ToolbarTop, QStringLiteral("btnSerials"), QStringLiteral("ticket"), TTQButtonType::btToolButtonSmall);
    // Both keys share a group name and are checkable; btnSerialsClick and btnPackagesClick keep at
    // most one checked and at most one panel open.
    for (TTQButton* b : {btnPackages, btnSerials}) {
        b->setCheckable(true);
        b->setProperty("groupName", QStringLiteral("proglistbuttongroup"));
        TQLayout::SetAlign(b, TAlignLayout::Left);
    }
    btnShowListRefresh = ToolButton(ToolbarTop, QStringLiteral("btnShowListRefresh"), QStringLiteral("refresh"),
                                    TTQButtonType::btToolButtonSmall);
    TQLayout::SetAlign(btnShowListRefresh, TAlignLayout::Right);
    // The frame watches the bar's resizes to lay it out again in one or two rows.
    ToolbarTop->installEventFilter(this);
    layout->addWidget(ToolbarTop);

    // Group bar.
    Panel1 = new TGroupBarPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(40);
    TStyles::SetStyleLookup(Panel1, QStringLiteral("_panelBackgroundstyle"));
    auto* groupLayout = new QHBoxLayout(Panel1);
    groupLayout->setContentsMargins(8, 4, 8, 4);
    btnGroup = new QToolButton(Panel1);
    btnGroup->setObjectName(QStringLiteral("btnGroup"));
    btnGroup->setMinimumWidth(120);
    btnGroup->setFixedHeight(30);
    btnGroup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The clear key lives inside the group button at its right end; the button's 30px right
    // padding keeps the group name clear of it.
    btnClear = ToolButton(btnGroup, QStringLiteral("btnClear"), QStringLiteral("close"), TTQButtonType::tqPlainType);
    btnClear->setFixedSize(22, 22);
    btnClear->setIconSize(QSize(12, 12));
    btnClear->setAutoRaise(true);
    btnClear->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    auto* inGroup = new QHBoxLayout(btnGroup);
    inGroup->setContentsMargins(0, 0, 4, 0);
    inGroup->addStretch(1);
    inGroup->addWidget(btnClear);
    btnGroup->setStyleSheet(QStringLiteral("QToolButton { padding-right: 30px; }"));
    // Shown while no column is grouped; AddGroup swaps it for the group button.
    lblGroupText = new QLabel(TLangHelper::TranslateControlText(QStringLiteral("DragColumnToGroup")), Panel1);
    lblGroupText->setObjectName(QStringLiteral("lblGroupText"));
    btnCollapsAll = ToolButton(Panel1, QStringLiteral("btnCollapsAll"), QString(), TTQButtonType::tqPlainType);
    btnCollapsAll->setArrowType(Qt::UpArrow);
    btnCollapsAll->setFixedSize(30, 30);
    TStyles::SetStyleLookup(btnCollapsAll, QStringLiteral("arrowuptoolbutton"));
    groupLayout->addWidget(btnGroup);
    groupLayout->addWidget(lblGroupText);
    groupLayout->addStretch(1);
    groupLayout->addWidget(btnCollapsAll);
    layout->addWidget(Panel1);

    // Series and packages panels, between the group bar and the grid; at most one shows.
    FramePackages = new TFramePackages(this);
    // LayoutPackages and LayoutSerial are second names for the same two frames, used for showing
    // and hiding them.
    LayoutPackages = FramePackages;
    FrameSeries = new TFrameSeries(this);
    LayoutSerial = FrameSeries;
    layout->addWidget(LayoutPackages);
    layout->addWidget(LayoutSerial);

    GridShowList = new TTQGrid(this);
    GridShowList->setObjectName(QStringLiteral("GridShowList"));
    GridShowList->setSelectionMode(QAbstractItemView::SingleSelection);
    GridShowList->setShowGrid(false);
    GridShowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridShowList->SetGroupCountFormat(QStringLiteral("(%d)"));
    GridShowList->SetDefaultRowHeight(uCommon::Row_Height);
    layout->addWidget(GridShowList, 1);
    // Grid resizes go through the event filter to refit the title and room columns.
    GridShowList->installEventFilter(this);

    // The date-range pop-up under the range edit.
    PopupCalendarRange = new QFrame(this, Qt::Popup);
    PopupCalendarRange->setObjectName(QStringLiteral("PopupCalendarRange"));
    TStyles::SetStyleLookup(PopupCalendarRange, QStringLiteral("_panelBackgroundstyle"));
    auto* popupLayout = new QVBoxLayout(PopupCalendarRange);
    popupLayout->setContentsMargins(8, 8, 8, 8);
    lblCalendarRange = new QLabel(QStringLiteral("Klik een datum of selecteer een bereik"), PopupCalendarRange);
    lblCalendarRange->setAlignment(Qt::AlignCenter);
    CalendarDateRange = new TCalendarRangeSelect(PopupCalendarRange);
    CalendarDateRange->setObjectName(QStringLiteral("CalendarDateRange"));
    auto* popupButtons = new QHBoxLayout;
    popupButtons->addStretch(1);
    btnCalendarCancel = ToolButton(PopupCalendarRange, QStringLiteral("btnCalendarCancel"), QString(), TTQButtonType::btNormalButton);
    btnCalendarCancel->setText(QStringLiteral("Cancel"));
    btnCalendarOk = ToolButton(PopupCalendarRange, QStringLiteral("btnCalendarOk"), QString(), TTQButtonType::btNormalButton);
    btnCalendarOk->setText(QStringLiteral("Ok"));
    for (TTQButton* b : {btnCalendarCancel, btnCalendarOk}) {
        TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
        b->setFixedSize(100, 34);
        popupButtons->addWidget(b);
    }
    popupLayout->addWidget(lblCalendarRange);
    popupLayout->addWidget(CalendarDateRange, 1);
    popupLayout->addLayout(popupButtons);
    PopupCalendarRange->resize(340, 320);
    PopupCalendarRange->hide();

    // Events.
    connect(tbSearchEdit, &QLineEdit::textEdited, this, [this] { DoFilterShows(); });
    tbSearchEdit->installEventFilter(this);
    tbShowsRangeSelect->installEventFilter(this);
    connect(btnClearShowSearchEdit, &QToolButton::clicked, this, [this] { ClearSearchEdit(); });
    // Filtering waits for the list to close. The index change only moves the genres table's
    // cursor, and it is skipped while FillGenres rebuilds the box or when nothing is selected.
    cmbGenre->OnClosePopup = [this] { cmbGenreClosePopup(); };
    connect(cmbGenre, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (fFillingGenres || index < 0 || !dmMain || !dmMain->TableGenres || !dmMain->TableGenres->Active())
            return;
        dmMain->TableGenres->Locate(QStringLiteral("id"), cmbGenre->itemData(index));
    });
    connect(btnClearSearchGenreCombo, &QToolButton::clicked, this, [this] { btnClearSearchGenreComboClick(); });
    connect(btnCalendarOk, &QToolButton::clicked, this, [this] { btnCalendarOkClick(); });
    connect(btnCalendarCancel, &QToolButton::clicked, this, [this] { btnCalendarCancelClick(); });
    connect(btnClearShowSelection, &QToolButton::clicked, this, [this] { btnClearShowSelectionClick(); });
    connect(btnShowListRefresh, &QToolButton::clicked, this, [this] { DoPlainRefresh(); });
    connect(btnSerials, &QToolButton::clicked, this, [this] { btnSerialsClick(); });
    connect(btnPackages, &QToolButton::clicked, this, [this] { btnPackagesClick(); });
    // The series grid's button columns are dispatched by name: one narrows the list to the series,
    // the other applies its discount.
    FrameSeries->GridSerial->OnButtonClick = [this](const QString& column, int) {
        if (column == TFrameSeries::ColSelectSerie)
            btnSelectSerieClick();
        else if (column == TFrameSeries::ColApplySerial)
            btnApplySerialDiscountClick();
    };
    // Called per row so the apply key is enabled only where the series has enough shows.
    FrameSeries->GridSerial->OnUpdateColumnControl = [this](const QString& column, int row, QToolButton* button) {
        GridSerialUpdateColumnControl(column, row, button);
    };
    FramePackages->GridPackage->OnButtonClick = [this](const QString& column, int) {
        if (column == TFramePackages::ColSelectPackage)
            btnSelectPackageClick();
    };
    connect(btnClear, &QToolButton::clicked, this, [this] { DeleteGroup(); });
    connect(btnCollapsAll, &QToolButton::clicked, this, [this] { GridShowList->CollapseAll(); });
    GridShowList->OnCellClick = [this](int column, int row) { GridShowListCellClick(column, row); };
    GridShowList->OnCellBitmapClick = [this](int column, int row) { GridShowListCellBitmapClick(column, row); };
    // Panel1DragOver answers through its out parameter; the lambda turns that answer into
    // CanAccept's result.
    Panel1->CanAccept = [this](const QMimeData* data) {
        bool accept = false;
        Panel1DragOver(data, accept);
        return accept;
    };
    Panel1->OnDropColumn = [this](const QMimeData* data) { Panel1DragDrop(data); };
}

int TFrameProgramListClassic::LocationColumn() const
{
    // Grid column of the shows table's location field, or -1 without dmShows; callers treat 0 or
    // less as "no location column".
    return dmShows ? GridShowList->Model()->ColumnOfField(dmShows->TableShows->FieldIndex(QStringLiteral("location"))) : -1;
}

void TFrameProgramListClassic::FitTitleColumn()
{
    // The rooms, then the titles take the room the grid has beyond its columns, up to the widest of
    // each: a room or a title ends in "…" only where the grid is too narrow for it.
    if (!dmShows || fTitleBaseWidth <= 0 || GridShowList->ColumnCount() <= kTitleColumn + 1 || GridShowList->Grouped())
        return;
    // The checks above skip this while grouped, before Bind has measured the base widths, or when
    // the title is the last column. Each record the table counts is measured here.
    MemTable* shows = dmShows->TableShows;
    const QFontMetrics fm(GridShowList->font());
    int widestTitle = 0;
    int widestLocation = 0;
    for (int r = 0; r < shows->RecordCount(); ++r) {
        const TRecordView rec = shows->Record(r);
        const QString subTitle = rec.AsString(QStringLiteral("SubTitle")).trimmed();
        const QString title = rec.AsString(QStringLiteral("Title"));
        // A title with a subtitle is measured as DecorateRow shows it, "Title - SubTitle".
        widestTitle = qMax(widestTitle, fm.horizontalAdvance(subTitle.isEmpty() ? title : title + QStringLiteral(" - ") + subTitle));
        widestLocation = qMax(widestLocation, fm.horizontalAdvance(rec.AsString(QStringLiteral("location"))));
    }
    // Measured with every column at its own width, the last one at what its caption needs; the last
    // one takes what is left again afterwards.
    QHeaderView* header = GridShowList->horizontalHeader();
    header->setStretchLastSection(false);
    const int last = GridShowList->ColumnCount() - 1;
    // fit gives a column what the viewport has left beside the others, held between its base width
    // and its need. For example, base 200 and need 350 give 300 with room 300, and 200 with room
    // 150, so a column never drops below its bound width.
    const auto fit = [&](int column, int base, int need) {
        const int others = header->length() - GridShowList->ColumnWidth(column) - GridShowList->ColumnWidth(last)
                           + header->sectionSizeHint(last);
        const int room = GridShowList->viewport()->width() - others;
        GridShowList->SetColumnWidth(column, qMax(base, qMin(need, room)));
    };
    // The location is fitted first, with the title held at its base width, so the title's room is
    // computed after the location has taken its share.
    const int location = LocationColumn();
    if (location > 0 && fLocationBaseWidth > 0) {
        GridShowList->SetColumnWidth(kTitleColumn, fTitleBaseWidth);
        fit(location, fLocationBaseWidth, widestLocation + 16);   // the cell's margins
    }
    fit(kTitleColumn, fTitleBaseWidth, widestTitle + 16 + uCommon::Row_Height);   // and the icon beside the title
    // Stretching is switched back on so the last column fills whatever is left.
    header->setStretchLastSection(true);
}

void TFrameProgramListClassic::ArrangeToolbarTop()
{
    // One row where the panel is wide enough; else the date range and the series and package keys go
    // on a second row, so every control shows whole and stays within reach.
    // Where even the first row is short, the search box gives way (its text ends in "…" without the
    // focus), down to room for "Zoeken" beside its clear key.
    constexpr int kSearchWidth = 220, kSearchLeast = 96;
    const QMargins pad = ToolbarTop->contentsMargins();
    const auto taken = [](std::initializer_list<const QWidget*> controls) {
        int width = 0;
        for (const QWidget* w : controls)
            if (!w->isHidden()) {
                const QMargins m = TQLayout::Margins(w);
                width += m.left() + w->width() + m.right();
            }
        return width;
    };
    const QMargins searchMargins = TQLayout::Margins(tbSearchEdit);
    const int searchFrame = searchMargins.left() + searchMargins.right();
    // firstRow is what the first row needs besides the search box's own width: padding, the box's
    // margins, the genre box, its clear key and refresh.
    const int firstRow = pad.left() + pad.right() + searchFrame + taken({cmbGenre, btnClearSearchGenreCombo, btnShowListRefresh});
    const int oneRow = firstRow + kSearchWidth + taken({tbShowsRangeSelect, btnPackages, btnSerials});
    const bool twoRows = oneRow > ToolbarTop->width();
    // Example: on a 500-wide bar with firstRow 380 the search box gets 120; with firstRow 450 it
    // stops at the least, 96. In one row it always keeps 220.
    const int search = twoRows ? qBound(kSearchLeast, ToolbarTop->width() - firstRow, kSearchWidth) : kSearchWidth;
    if (tbSearchEdit->width() != search)
        tbSearchEdit->setFixedWidth(search);
    const int rowHeight = tbShowsRangeSelect->height();
    // The keys take the range edit's height so the controls on both rows line up.
    for (QWidget* w : {static_cast<QWidget*>(btnPackages), static_cast<QWidget*>(btnSerials),
                       static_cast<QWidget*>(btnShowListRefresh)})
        w->setFixedHeight(rowHeight);
    // Two rows add a second row height and another top pad; for example, a pad of 5 and a row of
    // 30 give 40 for one row and 75 for two.
    ToolbarTop->setFixedHeight(pad.top() + rowHeight + pad.bottom() + (twoRows ? rowHeight + pad.top() : 0));
    int x = pad.left();
    for (QWidget* w : {static_cast<QWidget*>(tbShowsRangeSelect), static_cast<QWidget*>(btnPackages),
                       static_cast<QWidget*>(btnSerials)}) {
        // In two rows the second-row controls leave the bar's automatic alignment and are placed
        // by hand; hidden ones are skipped so they leave no gap.
        TQLayout::SetAlign(w, twoRows ? TAlignLayout::None : TAlignLayout::Left);
        if (!twoRows || w->isHidden())
            continue;
        const QMargins m = TQLayout::Margins(w);
        w->move(x + m.left(), pad.top() + rowHeight + pad.top());
        x += m.left() + w->width() + m.right();
    }
}

bool TFrameProgramListClassic::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the search box and a left-button release on the range edit are consumed here.
    // Everything else, resizes included, also reaches the base filter.
    if (watched == ToolbarTop && event->type() == QEvent::Resize)
        ArrangeToolbarTop();
    if (watched == GridShowList && event->type() == QEvent::Resize)
        FitTitleColumn();
    if (watched == tbSearchEdit && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        ClearSearchEdit();
        return true;
    }
    if (watched == tbShowsRangeSelect && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        tbShowsRangeSelectClick();
        return true;
    }
    return TframeBase::eventFilter(watched, event);
}

void TFrameProgramListClassic::FillGenres()
{
    // Signals are blocked and fFillingGenres is set while the box is rebuilt, so clearing and
    // adding items never moves the genres table.
    const QSignalBlocker block(cmbGenre);
    fFillingGenres = true;
    cmbGenre->clear();
    if (dmMain && dmMain->TableGenres && dmMain->TableGenres->Active()) {
        MemTable* genres = dmMain->TableGenres;
        const int id = genres->FieldIndex(QStringLiteral("id"));
        const int name = genres->FieldIndex(QStringLiteral("name"));
        int current = -1;
        for (int r = 0; r < genres->RecordCount(); ++r) {
            cmbGenre->addItem(genres->ValueAt(r, name).toString(), genres->ValueAt(r, id));
            if (r == genres->RecNo())
                current = r;
        }
        // Selects the item whose position equals the table's RecNo, or nothing (-1) when none
        // matches.
        cmbGenre->setCurrentIndex(current);
    }
    fFillingGenres = false;
}

// ---- life cycle

void TFrameProgramListClassic::Restart()
{
    // Returns the frame to its unloaded state: panels hidden and unchecked, packages closed,
    // dmShows reset, filters and grid reset. The shows table is closed, so WasLoadedBefore is
    // false afterwards.
    btnPackages->hide();
    btnSerials->hide();
    btnPackages->setChecked(false);
    btnSerials->setChecked(false);
    LayoutPackages->hide();
    LayoutSerial->hide();
    FramePackages->TablePackages->Close();
    if (dmShows)
        dmShows->Reset();
    Reset();
    ResetGrid();
    if (dmShows)
        dmShows->TableShows->Close();
}

void TFrameProgramListClassic::Reset()
{
    // Only the keys follow the member flags; the panels keep their current state.
    btnPackages->setVisible(MemberFlag("HasPackages"));
    btnSerials->setVisible(MemberFlag("HasSeries"));
    ResetFilter();
}

void TFrameProgramListClassic::LoadAndBind()
{
    DoPlainRefresh();
}

bool TFrameProgramListClassic::WasLoadedBefore() const
{
    // True once a load has opened the shows table, until Restart closes it.
    return dmShows && dmShows->TableShows->Active();
}

// ---- series and packages

namespace {

int LoadedOrderId()
{
    // 0 when no order is loaded. The value is sent as orderId for series totals and discounts and
    // names the doubt subject.
    if (!dmMain || !dmMain->TableOrder || TZKDataSetHelper::IsEmptyOrNotActive(*dmMain->TableOrder))
        return 0;
    return dmMain->TableOrderId();
}

// Shows of one series or a fresh list: from twelve hours back, whatever the list's own setting says.
TShowFilter SeriesWindow(int serieId)
{
    TShowFilter filter;
    const QDateTime now = TClock::Now();
    // -720 × 60 seconds is 12 hours back; addMonths(120) reaches ten years ahead.
    filter.StartDateTime = now.addSecs(-720 * 60);
    filter.EndDateTime = now.addMonths(120);
    filter.SerieId = serieId;
    return filter;
}

} // namespace

bool TFrameProgramListClassic::SeriesPanelShown() const
{
    return !LayoutSerial->isHidden();
}

bool TFrameProgramListClassic::PackagesPanelShown() const
{
    return !LayoutPackages->isHidden();
}

void TFrameProgramListClassic::GetAvailableSerialsAndTotals(std::function<void()> proc)
{
    // With the series panel hidden nothing is fetched, but proc still runs at once, so callers
    // need not check the panel themselves.
    if (!SeriesPanelShown()) {
        if (proc)
            proc();
        return;
    }
    TZKRestFDMemTable* serials = FrameSeries->TableSerials;
    if (dmMain)
        serials->RestRequest()->SetClient(dmMain->RESTClientMain);
    // The order id goes with each fetch, so the series totals belong to the loaded order.
    serials->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value = QString::number(LoadedOrderId());
    QPointer<TFrameProgramListClassic> self(this);
    serials->RestRequestExecuteAsync(
        [self, proc = std::move(proc)](const TServerResult&) {
            // proc runs after the answer whatever its outcome, unless the frame is gone by then.
            if (self && proc)
                proc();
        },
        true);
}

void TFrameProgramListClassic::btnSerialsClick()
{
    // Read before hiding; only a panel that was actually open triggers the refilter.
    const bool packagesWereShown = PackagesPanelShown();
    LayoutPackages->hide();
    btnPackages->setChecked(false);
    // A package's narrowing ends with its panel, also when the series panel takes its place.
    if (packagesWereShown)
        DoFilterShows();
    // The panel flips its visibility: shown now means it was hidden before this click.
    LayoutSerial->setVisible(!SeriesPanelShown());
    if (SeriesPanelShown()) {
        btnSerials->setChecked(true);
        GetAvailableSerialsAndTotals({});
        return;
    }
    // Closing the series panel resets search, genre, range text and calendar. It then reloads a
    // fresh list from twelve hours back, tied to no series.
    btnSerials->setChecked(false);
    ResetFilter();
    // The emptied search box and genre no longer narrow the list either.
    if (dmShows)
        dmShows->ShowsSetFilter(tbSearchEdit->text(), CurrentGenreId(), QString());
    tbShowsRangeSelect->clear();
    DoRefresh(SeriesWindow(0));
}

void TFrameProgramListClassic::GridSerialUpdateColumnControl(const QString& column, int row, QToolButton* button)
{
    if (column != TFrameSeries::ColApplySerial || !button)
        return;
    MemTable* serials = FrameSeries->TableSerials;
    // For a closed table or a row out of range the key is left as it is.
    if (!serials->Active() || row < 0 || row >= serials->RecordCount())
        return;
    const TRecordView rec = serials->Record(row);
    // For example, CurrentCount 3 with MinimalCount 4 disables the key, and 4 with 4 enables it.
    button->setEnabled(rec.AsInteger(QStringLiteral("CurrentCount")) >= rec.AsInteger(QStringLiteral("MinimalCount")));
}

void TFrameProgramListClassic::btnSelectSerieClick()
{
    MemTable* serials = FrameSeries->TableSerials;
    if (TZKDataSetHelper::IsEmptyOrNotActive(*serials))
        return;
    // Uses the series row the table stands on. The range text is cleared because the series window
    // replaces any chosen dates.
    const int serieId = serials->FieldByName(QStringLiteral("Id")).AsInteger();
    tbShowsRangeSelect->clear();
    DoRefresh(SeriesWindow(serieId));
}

void TFrameProgramListClassic::btnApplySerialDiscountClick()
{
    // One discount at a time, its look-up included.
    if (fDiscountGuard && fDiscountGuard->Busy())
        return;
    MemTable* serials = FrameSeries->TableSerials;
    // 0 when the series table has no row.
    const int serialId =
        TZKDataSetHelper::IsEmptyOrNotActive(*serials) ? 0 : serials->FieldByName(QStringLiteral("Id")).AsInteger();
    TZKRestFDMemTable* update = FrameSeries->TableUpdateSeriesDiscount;
    if (dmMain)
        update->RestRequest()->SetClient(dmMain->RESTClientMain);
    auto& params = update->RestRequestParams();
    params.ParameterByName(QStringLiteral("orderId")).Value = QString::number(LoadedOrderId());
    params.ParameterByName(QStringLiteral("serialId")).Value = QString::number(serialId);
    // The answer has no fields of its own: each answer is read afresh.
    update->Close();
    update->ClearFields();

    // Each send disables the order lines and adds one to fDiscountsPending. DiscountFinished or
    // the destructor undoes both, once per count.
    if (dmMain && dmMain->TableOrderDetails)
        dmMain->TableOrderDetails->DisableControls();
    ++fDiscountsPending;
    ShowBusyMask(false, QString());
    // The guard is created on first use and reused, so its Busy check covers every later click.
    if (!fDiscountGuard)
        fDiscountGuard = std::make_unique<TGuardedRequest>(update, QStringLiteral("UpdateSeriesDiscount"));
    // Should the answer be lost, the back end may have applied the discount: the book keeps it for this
    // order, whose next discount loads it again first (the look-up is declared with the main data
    // module). Another order's discount is not held up by it.
    fDiscountSubject = TDoubtSubject::Of({{"order", LoadedOrderId()}});
    QPointer<TFrameProgramListClassic> self(this);
    // The first callback receives an answer. The second runs when nothing was sent, with the
    // reason and what any look-up found.
    fDiscountGuard->Send(
        {fDiscountSubject, {{"serialId", serialId}}, {}},
        [self](const TServerResult&) {
            if (self)
                self->DiscountAnswered();
        },
        [self](TNotSent why, const TLookUpFind& find) {
            if (self)
                self->DiscountNotSent(why, find);
        });
}

void TFrameProgramListClassic::DiscountAnswered()
{
    // Unknown starts a look-up and keeps both the mask and the lock. Confirmed restores the rebook
    // lines when rebooking is active. Any outcome but Unknown finishes straight away.
    const TExchangeOutcome outcome = FrameSeries->TableUpdateSeriesDiscount->ExchangeOutcome();
    if (outcome == TExchangeOutcome::Unknown) {
        // Looked up at once: the mask stays until the order is in again.
        QPointer<TFrameProgramListClassic> self(this);
        // DiscountFinished runs only once the look-up answers, so the lock lasts across the
        // look-up.
        fDiscountGuard->LookUp(fDiscountSubject, [self](const TLookUpFind& find) {
            if (self)
                self->DiscountLookedUp(find.Found);
        });
        return;
    }
    // The new lines lose the rebook lines that travel with the sale: put them back.
    if (outcome == TExchangeOutcome::Confirmed && dmMain && dmMain->IsRebookActive())
        dmMain->AddRebookTableToOrderDetail();
    DiscountFinished();
}

void TFrameProgramListClassic::DiscountLookedUp(TLookUpFound Found)
{
    // NotKnown means the order could not be reloaded, and the error message says the next discount
    // reloads it first. Any other find means the order was reloaded: the rebook lines go back and
    // a warning follows.
    if (Found == TLookUpFound::NotKnown) {
        Helpers::PushStandardNotification(
            QStringLiteral("Het antwoord op de seriekorting is niet aangekomen en de bestelling kon niet opnieuw worden "
                           "geladen: de prijzen op het scherm kunnen afwijken van die op de server. Bij de volgende "
                           "seriekorting wordt de bestelling eerst opnieuw geladen."),
            TNotificationType::Error);
    } else {
        if (dmMain && dmMain->IsRebookActive())
            dmMain->AddRebookTableToOrderDetail();
        Helpers::PushStandardNotification(
            QStringLiteral("Het antwoord op de seriekorting is niet aangekomen. De bestelling is opnieuw geladen: de "
                           "prijzen zijn die van de server."),
            TNotificationType::Warning);
    }
    DiscountFinished();
}

void TFrameProgramListClassic::DiscountNotSent(TNotSent Why, const TLookUpFind& Find)
{
    // FoundDone and FoundOther mean the order was reloaded as the server has it and nothing was
    // sent; the cashier is asked to apply the discount again if it is missing. Other reasons show
    // the guard's own text as an error.
    if (Why == TNotSent::FoundDone || Why == TNotSent::FoundOther) {
        if (dmMain && dmMain->IsRebookActive())
            dmMain->AddRebookTableToOrderDetail();
        Helpers::PushStandardNotification(
            QStringLiteral("De bestelling is eerst opnieuw geladen zoals de server haar heeft; er is niets verstuurd. "
                           "Staat de seriekorting er nog niet bij, kies dan opnieuw \"Voeg korting toe\"."),
            TNotificationType::Warning);
    } else {
        Helpers::PushStandardNotification(TGuardedRequest::NotSentText(Why, Find), TNotificationType::Error);
    }
    DiscountFinished();
}

void TFrameProgramListClassic::DiscountFinished()
{
    // The count check keeps EnableControls paired with the DisableControls of a send. The mask is
    // hidden and OnUpdateSerialDiscount called on every path.
    if (fDiscountsPending > 0) {
        --fDiscountsPending;
        if (dmMain && dmMain->TableOrderDetails)
            dmMain->TableOrderDetails->EnableControls();
    }
    HideBusyMask();
    if (OnUpdateSerialDiscount)
        OnUpdateSerialDiscount();
}

void TFrameProgramListClassic::btnPackagesClick()
{
    // Opening packages closes the series panel without reloading. Closing packages refilters so
    // the package narrowing ends.
    LayoutSerial->hide();
    btnSerials->setChecked(false);
    LayoutPackages->setVisible(!PackagesPanelShown());
    if (PackagesPanelShown()) {
        btnPackages->setChecked(true);
        GetPackages();
        return;
    }
    DoFilterShows();
    btnPackages->setChecked(false);
}

void TFrameProgramListClassic::GetPackages()
{
    TZKRestFDMemTable* packages = FramePackages->TablePackages;
    if (dmMain)
        packages->RestRequest()->SetClient(dmMain->RESTClientMain);
    QPointer<TFrameProgramListClassic> self(this);
    packages->RestRequestExecuteAsync(
        [self](const TServerResult&) {
            if (!self)
                return;
            MemTable* t = self->FramePackages->TablePackages;
            // The cursor goes to the first package after the answer, so CurrentShowIds has a row
            // to read.
            if (!TZKDataSetHelper::IsEmptyOrNotActive(*t))
                t->First();
        },
        false);
}

void TFrameProgramListClassic::btnSelectPackageClick()
{
    // Filters by the ids of the package row the table stands on.
    DoFilterShows();
}

// ---- loading

void TFrameProgramListClassic::DoPlainRefresh()
{
    TShowFilter filter;
    const QDateTime now = TClock::Now();
    // The window runs from ShowListHoursInPast back (12 by default, so 43 200 seconds) to ten
    // years ahead, with any series. The range text is cleared because no dates are chosen.
    filter.StartDateTime = now.addSecs(-qint64(ShowListHoursInPast()) * 3600);
    filter.EndDateTime = now.addMonths(120);
    filter.SerieId = 0;
    tbShowsRangeSelect->clear();
    DoRefresh(filter);
}

void TFrameProgramListClassic::DoRefresh(const TShowFilter& filter)
{
    if (!dmShows)
        return;
    // The mask stays until the load callback; a frame destroyed by then does nothing.
    ShowBusyMask(false, QString());
    QPointer<TFrameProgramListClassic> self(this);
    dmShows->ShowsLoad(filter, [self] {
        if (!self)
            return;
        self->HideBusyMask();
        MemTable* shows = dmShows ? dmShows->TableShows : nullptr;
        if (!shows)
            return;
        if (uCommon::CurrentShowId > 0 && shows->Active())
            shows->Locate(QStringLiteral("Id"), uCommon::CurrentShowId);
        self->Bind(true);
    });
}

void TFrameProgramListClassic::DoFilterShows()
{
    if (!dmShows)
        return;
    // While the packages panel shows, the chosen package's shows narrow the list.
    const QString ids = PackagesPanelShown() ? FramePackages->CurrentShowIds() : QString();
    // The search text, genre and package ids go to dmShows as one filter, and the grid is rebound
    // on the result.
    dmShows->ShowsSetFilter(tbSearchEdit->text(), CurrentGenreId(), ids);
    Bind(true);
}

void TFrameProgramListClassic::tbShowsRangeSelectClick()
{
    QSet<QDate> days;
    // Each day with a loaded show is marked in the calendar; the pop-up opens 2 pixels below the
    // range edit.
    if (dmShows && dmShows->TableShows->Active()) {
        const int start = dmShows->TableShows->FieldIndex(QStringLiteral("DateTimeStart"));
        for (int r = 0; r < dmShows->TableShows->RecordCount(); ++r)
            days.insert(dmShows->TableShows->ValueAt(r, start).toDateTime().date());
    }
    CalendarDateRange->SetEventDays(days);
    PopupCalendarRange->move(tbShowsRangeSelect->mapToGlobal(QPoint(0, tbShowsRangeSelect->height() + 2)));
    PopupCalendarRange->show();
    PopupCalendarRange->raise();
}

void TFrameProgramListClassic::btnCalendarOkClick()
{
    PopupCalendarRange->hide();
    // Ok without a selection only closes the pop-up.
    if (!CalendarDateRange->HasSelection())
        return;
    const QDate first = CalendarDateRange->FirstDate();
    const QDate last = CalendarDateRange->LastDate();
    tbShowsRangeSelect->setText(first.toString(QStringLiteral("d-M-yy ")) + QStringLiteral(" / ")
                                + last.toString(QStringLiteral("d-M-yy")));
    TShowFilter filter;
    QDateTime unused;
    // The filter takes the start GetDateRange gives for the first day and the end it gives for the
    // last day; the other outputs are discarded.
    Helpers::GetDateRange(first, filter.StartDateTime, unused);
    Helpers::GetDateRange(last, unused, filter.EndDateTime);
    filter.SerieId = 0;
    DoRefresh(filter);
}

void TFrameProgramListClassic::btnCalendarCancelClick()
{
    PopupCalendarRange->hide();
    // Cancel clears the range text but reloads nothing.
    tbShowsRangeSelect->clear();
}

void TFrameProgramListClassic::btnClearShowSelectionClick()
{
    tbShowsRangeSelect->clear();
    PopupCalendarRange->hide();
    // The default window is requested first, then search, genre and package are applied to the
    // table as it stands.
    DoPlainRefresh();
    DoFilterShows();
}

void TFrameProgramListClassic::btnClearSearchGenreComboClick()
{
    if (dmMain && dmMain->TableGenres && dmMain->TableGenres->Active()) {
        // The genres table moves to its first row and the box to its first item without firing
        // currentIndexChanged. The show filter is cleared, and DoFilterShows then applies the
        // search text and the now current genre.
        dmMain->TableGenres->First();
        const QSignalBlocker block(cmbGenre);
        cmbGenre->setCurrentIndex(dmMain->TableGenres->IsEmpty() ? -1 : 0);
    }
    if (dmShows)
        dmShows->ShowsClearFilter();
    DoFilterShows();
}

void TFrameProgramListClassic::cmbGenreClosePopup()
{
    // hidePopup queues this call, so the box has taken the clicked item before filtering.
    DoFilterShows();
}

void TFrameProgramListClassic::ClearSearchEdit()
{
    // Clears the show filter and empties the box, keeping the focus in it. It then filters with
    // whatever genre and package still apply.
    if (dmShows)
        dmShows->ShowsClearFilter();
    tbSearchEdit->clear();
    tbSearchEdit->setFocus();
    DoFilterShows();
}

void TFrameProgramListClassic::ResetFilter()
{
    // Only the controls change here, not the show filter; btnSerialsClick applies the filter
    // itself after calling this.
    tbSearchEdit->clear();
    // Not signal-blocked: unless FillGenres is running, selecting item 0 also moves the genres
    // table to that genre through currentIndexChanged.
    if (cmbGenre->count() > 0)
        cmbGenre->setCurrentIndex(0);
    tbShowsRangeSelect->clear();
    CalendarDateRange->SetMarkEventDays(true);
    PopupCalendarRange->hide();
}

void TFrameProgramListClassic::ResetGrid()
{
    if (dmShows) {
        MemTable* shows = dmShows->TableShows;
        // The Vpn and RoommapId columns follow the member flags. The grid is then bound to no
        // table, with sorting on the column after the fixed one.
        shows->FieldDef(shows->FieldIndex(QStringLiteral("Vpn"))).Visible = MemberFlag("IsCinema");
        shows->FieldDef(shows->FieldIndex(QStringLiteral("RoommapId"))).Visible = MemberFlag("HasRoommap");
    }
    GridShowList->BindGrid(nullptr, {}, {}, {}, true, 30, true);
    GridShowList->SetSortColumn(GridShowList->FixedColumns() + 1);
}

// ---- binding

void TFrameProgramListClassic::GridShowListApplyStyleLookup()
{
    // Icons are rendered once at kIconSize for each theme, not for each row.
    fRoomMapBitmap = QIcon(TStyles::Icon(QStringLiteral("seatmap")).pixmap(kIconSize));
    fDocumentBitmap = QIcon(TStyles::Icon(QStringLiteral("memo")).pixmap(kIconSize));
    Bind(true);
}

void TFrameProgramListClassic::Bind(bool clearColumns)
{
    if (!dmShows)
        return;
    MemTable* shows = dmShows->TableShows;
    // Painting is off for the whole rebind and switched back on at the end.
    GridShowList->setUpdatesEnabled(false);
    fRowToSelect = -1;
    fLastDecoratedRow = -1;
    // fNow is taken once, so every row of one bind is judged against the same moment.
    fNow = TClock::Now();
    // Filled ungrouped, so the decoration's columns are those of the plain layout; grouping comes back below.
    if (GridShowList->Grouped())
        GridShowList->UnGroup();
    if (GridShowList->FixedColumns() != 1)
        GridShowList->SetFixedColumns(1);
    GridShowList->LastKeyValue = uCommon::CurrentShowId;
    // DecorateRow runs through the bind's row callback; fLastDecoratedRow is reset afterwards so
    // the next bind starts fresh.
    GridShowList->BindGrid(shows, dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings(),
                           dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings(), {}, clearColumns, 30, true,
                           [this](int row) { DecorateRow(row); }, -1);
    fLastDecoratedRow = -1;
    // Base widths are read right after binding, before FitTitleColumn widens them; 0 means none.
    fTitleBaseWidth = GridShowList->ColumnCount() > kTitleColumn ? GridShowList->ColumnWidth(kTitleColumn) : 0;
    fLocationBaseWidth = LocationColumn() > 0 ? GridShowList->ColumnWidth(LocationColumn()) : 0;

    if (GridShowList->ColumnCount() > 1) {
        // Column 0 and the first non-fixed column are given zero width; AddGroup widens column 0
        // again while grouped.
        GridShowList->SetColumnWidth(0, 0);
        GridShowList->SetColumnWidth(GridShowList->FixedColumns(), 0);
    }
    if (GridShowList->ColumnCount() > 3)
        GridShowList->SetColumnMinWidth(3, 20);
    FitTitleColumn();
    // The last dropped group is applied again after each rebind.
    if (lastGroupInfo.Column > 0)
        AddGroup(lastGroupInfo);
    if (fRowToSelect >= 0) {
        // DecorateRow stored one less than the current show's row; that value is mapped through
        // the model and the row after it is focused.
        const int row = GridShowList->Model()->ModelRow(fRowToSelect);
        if (row >= 0)
            GridShowList->SetFocusedRow(row + 1);
    }
    GridShowList->setUpdatesEnabled(true);
}

int TFrameProgramListClassic::GroupOffset() const
{
    // -1 when grouped on a column from 0 to 4; decorations after it then shift one to the left.
    // For example, the memo icon goes to column 3 instead of 4.
    return GridShowList->Grouped() && lastGroupInfo.Column >= 0 && lastGroupInfo.Column <= 4 ? -1 : 0;
}

void TFrameProgramListClassic::DecorateRow(int row)
{
    // The grid asks after every cell of a row; the outcome is the same, so once per row is enough.
    if (row == fLastDecoratedRow || GridShowList->ColumnCount() < 5 || !dmShows)
        return;
    fLastDecoratedRow = row;
    MemTable* shows = dmShows->TableShows;
    // Reads the table's current record, not record `row` by index.
    const TRecordView rec = shows->Current();
    const int offset = GroupOffset();

    const QString subTitle = rec.AsString(QStringLiteral("SubTitle")).trimmed();
    if (!subTitle.isEmpty()) {
        // Rows with a subtitle get double height and show "Title - SubTitle" in column 4.
        GridShowList->SetRowHeight(row, uCommon::Row_Height_double);
        GridShowList->SetCells(4, row, rec.AsString(QStringLiteral("Title")) + QStringLiteral(" - ")
                                           + rec.AsString(QStringLiteral("SubTitle")));
    } else if (GridShowList->DefaultRowHeight() != uCommon::Row_Height) {
        GridShowList->SetRowHeight(row, uCommon::Row_Height);
    }

    QColor color;
    const int capacity = rec.AsInteger(QStringLiteral("capacity"));
    // A capacity of 0 or less takes the error colour, which wins over the past-show colour. Either
    // colour is applied from column 2 onward.
    if (capacity <= 0)
        color = QColor::fromRgba(Helpers::GetFontColorError());
    else if (StartsBefore(rec.AsDateTime(QStringLiteral("DateTimeStart")), fNow))
        color = QColor::fromRgba(Helpers::GetFontColorPastShows());
    if (color.isValid())
        for (int c = 2; c < GridShowList->ColumnCount(); ++c)
            GridShowList->SetCellFontColor(c, row, color);

    if (!rec.AsString(QStringLiteral("Memo")).trimmed().isEmpty())
        GridShowList->SetCellIcon(4 + offset, row, fDocumentBitmap, Qt::AlignRight | Qt::AlignVCenter);

    // With seat maps the cell text is cleared, and the icon shows only for a positive RoommapId.
    // The memo icon sits on the right, the seat map on the left.
    if (MemberFlag("HasRoommap")) {
        GridShowList->SetCells(5 + offset, row, QString());
        if (rec.AsInteger(QStringLiteral("RoommapId")) > 0)
            GridShowList->SetCellIcon(5 + offset, row, fRoomMapBitmap, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Only the first row that matches the current show is kept.
    if (fRowToSelect < 0 && rec.AsInteger(QStringLiteral("Id")) == uCommon::CurrentShowId)
        fRowToSelect = row - 1;
}

// ---- choosing a show

void TFrameProgramListClassic::SetCurrentShowVars(int showId)
{
    if (!dmShows)
        return;
    MemTable* shows = dmShows->TableShows;
    // The id is stored even when the table is empty; then title, location, start and memo keep
    // their earlier values.
    uCommon::CurrentShowId = showId;
    if (TZKDataSetHelper::IsEmptyOrNotActive(*shows))
        return;
    // Locate runs with the table's controls disabled around it.
    shows->DisableControls();
    shows->Locate(QStringLiteral("Id"), showId);
    shows->EnableControls();
    const TRecordView rec = shows->Current();
    // fHotMemo is the text that a memo icon click sends.
    fHotMemo = rec.AsString(QStringLiteral("Memo"));
    uCommon::CurrentShowTitle = rec.AsString(QStringLiteral("Title"));
    uCommon::CurrentShowLocation = rec.AsString(QStringLiteral("location"));
    uCommon::CurrentShowStart = rec.AsDateTime(QStringLiteral("DateTimeStart"));
}

void TFrameProgramListClassic::GridShowListCellClick(int column, int row)
{
    Q_UNUSED(column);
    bool ok = false;
    // Column 1 holds the show id; a row whose cell does not parse as a number is ignored.
    const int id = GridShowList->Cells(1, row).toInt(&ok);
    if (!ok)
        return;
    SetCurrentShowVars(id);
    if (OnItemClick)
        OnItemClick();
}

void TFrameProgramListClassic::GridShowListCellBitmapClick(int column, int row)
{
    bool ok = false;
    const int id = GridShowList->Cells(1, row).toInt(&ok);
    if (!ok)
        return;
    SetCurrentShowVars(id);
    // 5 plus GroupOffset is the seat-map column; every other icon click sends the memo.
    if (column == 5 + GroupOffset())
        TMsg::Send(TShowRoommapMessage{});
    else
        TMsg::Send(TShowMemoMessage{fHotMemo});
}

// ---- grouping

void TFrameProgramListClassic::Panel1DragOver(const QMimeData* data, bool& accept)
{
    int column = -1;
    // Accepted only while no group is set (group button hidden) and the grid can give drag data
    // for the column. That data is created for the test and destroyed at once.
    accept = btnGroup->isHidden() && TTQGrid::ReadColumnDrag(data, &column, nullptr)
             && std::unique_ptr<QMimeData>(GridShowList->ColumnDragMimeData(column)) != nullptr;
}

void TFrameProgramListClassic::Panel1DragDrop(const QMimeData* data)
{
    int column = -1;
    QString name;
    if (!TTQGrid::ReadColumnDrag(data, &column, &name))
        return;
    // Remembered so Bind restores the group after each rebind.
    lastGroupInfo.Column = column;
    lastGroupInfo.Name = name;
    AddGroup(lastGroupInfo);
}

void TFrameProgramListClassic::AddGroup(const TGroupInfo& info)
{
    btnGroup->setText(info.Name);
    btnGroup->show();
    lblGroupText->hide();
    // Column 0, kept at zero width by Bind, gets 40 while grouped.
    GridShowList->SetColumnWidth(0, 40);
    // The list is sorted ascending on the group column first, unless it is already sorted on it.
    if (GridShowList->SortColumn() != info.Column)
        GridShowList->SetSortColumn(info.Column, Qt::AscendingOrder);
    GridShowList->GroupColumn(info.Column);
    btnCollapsAll->show();
}

void TFrameProgramListClassic::DeleteGroup()
{
    lastGroupInfo.Column = -1;
    btnGroup->hide();
    lblGroupText->show();
    GridShowList->UnGroup();
    btnCollapsAll->hide();
    // Rebinds only while shows are loaded, bringing back the plain widths and decoration.
    if (dmShows && dmShows->TableShows->Active())
        Bind(true);
}
