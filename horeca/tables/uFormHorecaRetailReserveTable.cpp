/*
 * Lets the cashier book the current guest or order onto one or more tables. The first page is a
 * grid of table tiles per area, with a seat panel and a drawer that lists a table's guests; the
 * second page takes the guest's names and a memo. The chosen tables and their seats live in
 * fSeatCounts, keyed by table id. BindTables rebuilds every tile from the table count query and
 * the bookings table, then ShowChoice presses the tiles fSeatCounts holds, so the choice survives
 * rebuilds and area changes. DoOk first moves to the name page, then asks when needed and saves,
 * and Send posts the booking through a guarded request that handles a confirmed, refused, unknown
 * or lost answer.
 */
#include "horeca/tables/uFormHorecaRetailReserveTable.h"

#include "core/GuardedRequest.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/tables/uFrameHorecaTableDetail.h"
#include "horeca/uDmHorecaRetail.h"
#include "ui/ElidedLabel.h"
#include "ui/TQComponents.h"

#include "ui/Styles.h"
#include "ui/OutsideCaption.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QJsonDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <functional>

namespace {

using HorecaTables::Bookings;

// Runs `onResize` whenever the watched widget changes size.
class TResizeWatch : public QObject
{
public:
    // Parented to the watched widget, so the watch is deleted along with it.
    TResizeWatch(QWidget* watched, std::function<void()> onResize) : QObject(watched), fOnResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The base result is returned, so the resize still reaches the widget.
        if (event->type() == QEvent::Resize && fOnResize)
            fOnResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fOnResize;
};

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

// The host is handed back through the reference; callers add their tiles to its top-aligned
// layout.
QScrollArea* ListBox(QWidget* parent, const char* name, QWidget*& host)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    area->setWidgetResizable(true);
    host = new QWidget(area);
    auto* l = new QVBoxLayout(host);
    l->setSpacing(10);
    l->setAlignment(Qt::AlignTop);
    area->setWidget(host);
    return area;
}

// The rows of one table, in the bookings table's order.
std::vector<int> RowsOfTable(MemTable* b, int tableId)
{
    // The indices of every record whose TableId matches, in record order; empty when the table has
    // no rows.
    std::vector<int> rows;
    for (int r = 0; r < b->RecordCount(); ++r)
        if (b->Record(r).AsInteger(QStringLiteral("TableId")) == tableId)
            rows.push_back(r);
    return rows;
}

} // namespace

TfrmHorecaRetailReserveTable::TfrmHorecaRetailReserveTable(QWidget* parent) : TDialogBase(parent)
{
    resize(900, 640);
    // The table grid and the name page scroll: shorter, the dialog leaves the window's message strip
    // in sight on a small screen.
    ShortestBelowTitleBar = 500;
    auto* content = new QVBoxLayout(LayoutContent);
    content->setContentsMargins(0, 0, 0, 0);
    TabControl = new QStackedWidget(LayoutContent);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    content->addWidget(TabControl);

    // ---- table page
    TabItemSelectTables = new QWidget(TabControl);
    TabItemSelectTables->setObjectName(QStringLiteral("TabItemSelectTables"));
    auto* tablePage = new QHBoxLayout(TabItemSelectTables);
    tablePage->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout();
    tablePage->addLayout(left, 1);
    // Areas with long names share the strip: a name ends in "…" (whole as its tooltip) and keeps its
    // count of free tables, rather than scrolling out of sight.
    TabControlArea = new TElidedTabBar(TabItemSelectTables);
    TabControlArea->setObjectName(QStringLiteral("TabControlArea"));
    left->addWidget(TabControlArea);
    sbTables = new QScrollArea(TabItemSelectTables);
    sbTables->setObjectName(QStringLiteral("sbTables"));
    // The grid host is sized by PlaceTiles rather than by the scroll area, and the area scrolls it
    // vertically.
    sbTables->setWidgetResizable(false);
    sbTables->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fGridHost = new QWidget(sbTables);
    sbTables->setWidget(fGridHost);
    // The empty-grid label is a child of the grid host and is placed by PlaceTiles, not by a
    // layout.
    lblNoTables = new QLabel(fGridHost);
    lblNoTables->setObjectName(QStringLiteral("lblNoTables"));
    lblNoTables->setAlignment(Qt::AlignCenter);
    lblNoTables->setWordWrap(true);
    lblNoTables->hide();
    left->addWidget(sbTables, 1);
    // The grid has no sideways scrolling: the tiles follow the room they get, also when the guests'
    // panel opens beside them.
    new TResizeWatch(sbTables->viewport(), [this] { PlaceTiles(); });

    pnlSeats = new QWidget(TabItemSelectTables);
    pnlSeats->setObjectName(QStringLiteral("pnlSeats"));
    // The fixed widths of the seat panel and the drawer leave the rest of the row to the grid.
    pnlSeats->setFixedWidth(220);
    auto* seats = new QVBoxLayout(pnlSeats);
    lblSelectedTable = new TElidedLabel(QStringLiteral("Geen tafel geselecteerd"), pnlSeats);
    lblSelectedTable->setObjectName(QStringLiteral("lblSelectedTable"));
    lblSelectedTable->setTextFormat(Qt::PlainText);
    seats->addWidget(lblSelectedTable);
    LayoutGuestCount = new QWidget(pnlSeats);
    LayoutGuestCount->setObjectName(QStringLiteral("LayoutGuestCount"));
    fSeatGrid = new QGridLayout(LayoutGuestCount);
    fSeatGrid->setContentsMargins(0, 0, 0, 0);
    fSeatGrid->setSpacing(5);
    seats->addWidget(LayoutGuestCount);
    btnNumberOfGuestNone = ToolButton(pnlSeats, "btnNumberOfGuestNone", QStringLiteral("Aantal gasten niet aangeven"));
    btnNumberOfGuestNone->setCheckable(true);
    btnNumberOfGuestNone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnNumberOfGuestNone->setMinimumHeight(40);
    seats->addWidget(btnNumberOfGuestNone);
    seats->addStretch(1);
    // The group is exclusive, so only one seat key, or the no-count key, is checked at a time.
    fSeatGroup = new QButtonGroup(this);
    fSeatGroup->setObjectName(QStringLiteral("CountGuest"));
    fSeatGroup->addButton(btnNumberOfGuestNone);
    // The no-count key stands for 0 seats.
    connect(btnNumberOfGuestNone, &QToolButton::clicked, this, [this] { SeatButtonClick(0); });
    tablePage->addWidget(pnlSeats);

    MultiViewDetail = new QFrame(TabItemSelectTables);
    MultiViewDetail->setObjectName(QStringLiteral("MultiViewDetail"));
    MultiViewDetail->setFrameShape(QFrame::StyledPanel);
    MultiViewDetail->setFixedWidth(300);
    auto* drawer = new QVBoxLayout(MultiViewDetail);
    auto* drawerHead = new QHBoxLayout();
    lblTableName = new TElidedLabel(MultiViewDetail);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    lblTableName->setTextFormat(Qt::PlainText);
    btnCloseDetail = ToolButton(MultiViewDetail, "btnCloseDetail", QStringLiteral("×"));
    drawerHead->addWidget(lblTableName, 1);
    drawerHead->addWidget(btnCloseDetail);
    drawer->addLayout(drawerHead);
    sbDetails = ListBox(MultiViewDetail, "sbDetails", fDetailList);
    drawer->addWidget(sbDetails, 1);
    tablePage->addWidget(MultiViewDetail);
    // Closing only hides the drawer; its detail tiles stay until the next Info rebuilds them.
    connect(btnCloseDetail, &QToolButton::clicked, MultiViewDetail, &QWidget::hide);
    TabControl->addWidget(TabItemSelectTables);

    // ---- name page
    TabNameEntry = new QWidget(TabControl);
    TabNameEntry->setObjectName(QStringLiteral("TabNameEntry"));
    auto* namePage = new QVBoxLayout(TabNameEntry);
    auto* nameBar = new QHBoxLayout();
    btnBack = ToolButton(TabNameEntry, "btnBack", QStringLiteral("Terug"));
    btnClearNames = ToolButton(TabNameEntry, "btnClearNames", QStringLiteral("Leegmaken"));
    nameBar->addWidget(btnBack);
    nameBar->addStretch(1);
    nameBar->addWidget(btnClearNames);
    namePage->addLayout(nameBar);
    auto* form = new QFormLayout();
    // Each name edit refreshes the caption on every change, since the caption is built from the
    // organisation, infix and last name.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(TabNameEntry);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::textChanged, this, [this] { SetCaption(); });
        return e;
    };
    tbFirstName = edit("tbFirstName");
    tbInfix = edit("tbInfix");
    tbLastname = edit("tbLastname");
    tbOrganisation = edit("tbOrganisation");
    MemoOrder = new QPlainTextEdit(TabNameEntry);
    MemoOrder->setObjectName(QStringLiteral("MemoOrder"));
    form->addRow(QStringLiteral("Voornaam"), tbFirstName);
    form->addRow(QStringLiteral("Tussenvoegsel"), tbInfix);
    form->addRow(QStringLiteral("Achternaam"), tbLastname);
    form->addRow(QStringLiteral("Organisatie"), tbOrganisation);
    form->addRow(QStringLiteral("Transactie memo"), MemoOrder);
    namePage->addLayout(form, 1);
    TabControl->addWidget(TabNameEntry);
    connect(btnBack, &QToolButton::clicked, this, [this] { SetPage(0); });
    // Clears the last name, the organisation and the memo; the first name and the infix keep their
    // text.
    connect(btnClearNames, &QToolButton::clicked, this, [this] {
        tbLastname->clear();
        tbOrganisation->clear();
        MemoOrder->clear();
    });

    lblStatus = new TElidedLabel(TQButtonBottomBar1);   // the chosen tables' names, cut only past its room
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    // Placed by hand in the bottom bar, at a fixed spot and size.
    lblStatus->move(10, 12);
    lblStatus->resize(520, 24);

    // ---- guest popup
    PopupChooseGuest = new QFrame(this);
    PopupChooseGuest->setObjectName(QStringLiteral("PopupChooseGuest"));
    PopupChooseGuest->setFrameShape(QFrame::StyledPanel);
    // The theme's own panel behind the theme's text: a heading readable in the light and the dark theme.
    TStyles::SetStyleLookup(PopupChooseGuest, QStringLiteral("_panelBackgroundstyle"));
    PopupChooseGuest->setAttribute(Qt::WA_StyledBackground, true);
    PopupChooseGuest->resize(420, 420);
    auto* popup = new QVBoxLayout(PopupChooseGuest);
    auto* popupHead = new QHBoxLayout();
    lblPopupTitle = new QLabel(QStringLiteral("Nieuwe gast of bestaande boeking wijzigen?"), PopupChooseGuest);
    lblPopupTitle->setObjectName(QStringLiteral("lblPopupTitle"));
    lblPopupTitle->setWordWrap(true);
    QFont heading = lblPopupTitle->font();
    heading.setBold(true);
    lblPopupTitle->setFont(heading);
    popupHead->addWidget(lblPopupTitle, 1);
    auto* popupClose = ToolButton(PopupChooseGuest, "btnPopupClose", QStringLiteral("×"));
    popupHead->addWidget(popupClose);
    popup->addLayout(popupHead);
    btnNewGuest = ToolButton(PopupChooseGuest, "btnNewGuest", QStringLiteral("Boek nieuwe gast op deze tafel"));
    btnNewGuest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    popup->addWidget(btnNewGuest);
    VertScrollBoxChecks = ListBox(PopupChooseGuest, "VertScrollBoxChecks", fPopupList);
    popup->addWidget(VertScrollBoxChecks, 1);
    btnPopupCancel = ToolButton(PopupChooseGuest, "btnPopupCancel", QStringLiteral("Annuleren"));
    popup->addWidget(btnPopupCancel, 0, Qt::AlignRight);
    // Both close keys go through CloseGuestPopup(true), which sets every tile's pressed state back
    // to fSeatCounts, so the clicked table stays as it was.
    connect(popupClose, &QToolButton::clicked, this, [this] { CloseGuestPopup(true); });
    connect(btnPopupCancel, &QToolButton::clicked, this, [this] { CloseGuestPopup(true); });
    // A new guest on the clicked table: the popup closes without resetting the tiles, and the
    // table is chosen as if it had no guest.
    connect(btnNewGuest, &QToolButton::clicked, this, [this] {
        CloseGuestPopup(false);
        if (fHotButtonFrame)
            ChooseTableDirectly(fHotButtonFrame);
    });

    // ---- FormCreate
    fOrderSubcribeId = TMsg::Subscribe<TOrderIsLoaded>([this](TOrderIsLoaded) {
        // The ids from before are kept to tell whether the loaded order belongs to another guest
        // or another order.
        const int order = fCurrentTransactionId;
        const int visitor = fCurrentVisitorId;
        TakeVisitorAndOrder(false);   // the same guest again keeps what the name page holds
        if (order != fCurrentTransactionId || visitor != fCurrentVisitorId) {
            // Another guest's order: the tables and the names chosen for the one before go with it; the
            // grid and the name page take this order's booking.
            fSeatCounts.Clear();
            // Cleared so that the BindTables below takes the new booking's tables and names, as on
            // a first build.
            fBookingTaken = false;
            ClearGuest();
            TakeVisitorAndOrder();
            TakeOrderNote();
        }
        SetCaption();
        BindTables();
    });
    PopupChooseGuest->hide();
    MultiViewDetail->hide();
    lblTitle->setTextFormat(Qt::PlainText);   // the caption carries the guest's own name fields
    // On page 0 the yes key reads "Volgende"; on page 1 it reads "Boek tafel", or "Wijzigen" for
    // an existing booking.
    fOrginalOkText = QStringLiteral("Boek tafel");
    fOrginalNextText = QStringLiteral("Volgende");
    fMutateBookingText = QStringLiteral("Wijzigen");
    btnYes->setText(fOrginalNextText);
    TabControl->setCurrentIndex(0);
    // The seat panel stays off until a table becomes the hot one.
    pnlSeats->setEnabled(false);
    lblStatus->hide();
    btnYes->setEnabled(true);
    // The ids are taken at once, and the names too when a visitor is loaded; the tables follow in
    // LoadData.
    TakeVisitorAndOrder();
    TakeOrderNote();
    SetCaption();
}

void TfrmHorecaRetailReserveTable::TakeOrderNote()
{
    // Leaves the memo as it is when no order is busy.
    if (dmMain && dmMain->OrderIsBusy())
        MemoOrder->setPlainText(dmMain->TableOrder->Current().AsString(QStringLiteral("Note")));
}

TfrmHorecaRetailReserveTable::~TfrmHorecaRetailReserveTable()
{
    TMsg::UnSubscribe<TOrderIsLoaded>(fOrderSubcribeId);
    // Only the filter is switched off; the bookings index is left alone.
    if (MemTable* b = Bookings())
        b->SetFiltered(false);
}

void TfrmHorecaRetailReserveTable::CustomShow()
{
    show();
}

void TfrmHorecaRetailReserveTable::CustomShowViaTableId(int tableId)
{
    // A table id of 1 or more makes LoadData open on that table's area instead of the last chosen
    // one.
    fViaTableId = tableId;
    show();
}

void TfrmHorecaRetailReserveTable::TakeVisitorAndOrder(bool names)
{
    // 0 means no visitor is loaded.
    fCurrentVisitorId = 0;
    if (dmMain && dmMain->VisitorIsLoaded()) {
        const TRecordView v = dmMain->TableVisitor->Current();
        fCurrentVisitorId = v.AsInteger(QStringLiteral("Id"));
    }
    // With names false only the ids are refreshed, and the name page keeps what it holds.
    if (fCurrentVisitorId > 0 && names) {
        const TRecordView v = dmMain->TableVisitor->Current();
        tbFirstName->setText(v.AsString(QStringLiteral("Firstname")));
        tbLastname->setText(v.AsString(QStringLiteral("Lastname")));
        tbInfix->setText(v.AsString(QStringLiteral("Infix")));
        tbOrganisation->setText(v.AsString(QStringLiteral("Organisation")));
    }
    // -1 when no order is busy, so it never equals a booking row's transaction id in BindTables; a
    // row without an order, which holds 0, then never counts as this order's.
    fCurrentTransactionId = -1;
    if (dmMain && dmMain->OrderIsBusy())
        fCurrentTransactionId = dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id"));
}

void TfrmHorecaRetailReserveTable::ClearGuest()
{
    for (QLineEdit* e : {tbFirstName, tbInfix, tbLastname, tbOrganisation})
        e->clear();
    MemoOrder->clear();
    // Reset so that Save sends visitor 0 unless a loaded visitor or a taken booking supplies one.
    fBookingVisitorId = 0;
}

void TfrmHorecaRetailReserveTable::TakeBooking(const TRecordView& row)
{
    // The name page shows what the booking holds, so a booking moved or changed is saved with it: a
    // field the booking leaves empty keeps what the visitor or the order's note gave.
    const std::pair<QLineEdit*, const char*> names[] = {
        {tbFirstName, "FirstName"}, {tbInfix, "Infix"}, {tbLastname, "LastName"}, {tbOrganisation, "Organisation"}};
    for (const auto& [edit, field] : names) {
        const QString held = row.AsString(QString::fromLatin1(field));
        if (!held.trimmed().isEmpty())
            edit->setText(held);
    }
    const QString memo = row.AsString(QStringLiteral("Memo"));
    if (!memo.trimmed().isEmpty())
        MemoOrder->setPlainText(memo);
    // Save uses this visitor when none is loaded.
    fBookingVisitorId = row.AsInteger(QStringLiteral("visitorId"));
}

void TfrmHorecaRetailReserveTable::SetCaption()
{
    // The caption treats the guest as known when an id was taken earlier or a visitor is loaded
    // now.
    const QString caption = HorecaTables::BookingCaption(fCurrentVisitorId > 0 || (dmMain && dmMain->VisitorIsLoaded()),
                                                         tbOrganisation->text(), tbInfix->text(), tbLastname->text());
    setWindowTitle(caption);
    lblTitle->setText(caption);
}

void TfrmHorecaRetailReserveTable::LoadData()
{
    if (!dmHorecaAndRetail) {
        TDialogBase::LoadData();
        return;
    }
    // The area and the tiles are set only once the transactions are in; the guard drops the
    // callback if the dialog has gone.
    dmHorecaAndRetail->LoadHorecaTableTransactions(
        [guard = QPointer<TfrmHorecaRetailReserveTable>(this)] {
            if (!guard)
                return;
            TfrmHorecaRetailReserveTable& d = *guard;
            MemTable* b = Bookings();
            MemTable* areas = dmHorecaAndRetail->TableShopAreas;
            // Without a table to open on, the last chosen area is used. A saved id that is not
            // among the areas falls back to 0, and 0 becomes the first area: with areas 3 and 5, a
            // saved 7 becomes 3.
            if (d.fViaTableId < 1) {
                d.fCurrentAreaId = dmHelper ? dmHelper->TableSettings.Current().AsInteger(QStringLiteral("TableAreaIdLastSelected")) : 0;
                const bool hasAreas = HasRow(areas);
                if (d.fCurrentAreaId > 0 && !(hasAreas && areas->Lookup(QStringLiteral("Id"), {d.fCurrentAreaId}, QStringLiteral("Id")).isValid()))
                    d.fCurrentAreaId = 0;
                if (d.fCurrentAreaId == 0 && hasAreas)
                    d.fCurrentAreaId = areas->Record(0).AsInteger(QStringLiteral("Id"));
            } else {
                // Unfiltered first, so Locate can find a table a filter would hide; Locate makes
                // that row current, and the area is read from it.
                b->SetFiltered(false);
                if (!b->Active() || !b->Locate(QStringLiteral("TableId"), d.fViaTableId)) {
                    // Nothing to show: the load ends so cancel works, the dialog stays unfilled.
                    d.ShowSimpleMessage(QStringLiteral("Deze tafel is niet gevonden. Wellicht is deze verwijderd."));
                    d.TDialogBase::LoadData();
                    return;
                }
                d.fCurrentAreaId = b->Current().AsInteger(QStringLiteral("HorecaAreaId"));
            }
            d.BuildAreaTabs();
            d.BindTables();
            // Marks the dialog as filled; DoOk does nothing before this, for instance after the
            // table-not-found message.
            d.fFilled = true;
            d.TDialogBase::LoadData();
        },
        true);
}

void TfrmHorecaRetailReserveTable::BuildAreaTabs()
{
    // Disconnected while tabs are removed and added, so neither step fires SelectArea, which would
    // save the setting and rebuild the grid.
    TabControlArea->disconnect(this);
    while (TabControlArea->count() > 0)
        TabControlArea->removeTab(0);
    MemTable* areas = dmHorecaAndRetail ? dmHorecaAndRetail->TableShopAreas : nullptr;
    const int n = HasRow(areas) ? areas->RecordCount() : 0;
    if (n > 1) {
        for (int r = 0; r < n; ++r) {
            const TRecordView row = areas->Record(r);
            const QString label = row.AsString(QStringLiteral("NameLabel"));
            const QString name = row.AsString(QStringLiteral("Name")).trimmed();
            // A label that starts with the trimmed name is split into the name and the rest, which
            // are passed separately: name "Terras" with label "Terras 4" gives "Terras" and " 4".
            // An empty name also matches, which gives an empty name and the whole label.
            const int tab = label.startsWith(name) ? TabControlArea->AddTab(name, label.mid(name.size()))
                                                   : TabControlArea->AddTab(label);
            TabControlArea->setTabData(tab, row.AsInteger(QStringLiteral("Id")));
            if (row.AsInteger(QStringLiteral("Id")) == fCurrentAreaId)
                TabControlArea->setCurrentIndex(tab);
        }
        // Connected only when there are two or more areas; with one or none the bar stays hidden
        // and every table shows.
        connect(TabControlArea, &QTabBar::currentChanged, this, [this](int i) { SelectArea(i); });
    }
    TabControlArea->setVisible(n > 1);
}

void TfrmHorecaRetailReserveTable::SelectArea(int index)
{
    // An index outside the tabs, such as -1, is ignored.
    if (index < 0 || index >= TabControlArea->count())
        return;
    // The area id is read from the tab's data and saved as the last chosen area before the grid is
    // rebuilt.
    fCurrentAreaId = TabControlArea->tabData(index).toInt();
    HorecaTables::SaveSetting(QStringLiteral("TableAreaIdLastSelected"), fCurrentAreaId);
    BindTables();
}

int TfrmHorecaRetailReserveTable::SeatRule(int tableId, int seats, int maxSeats)
{
    // Every seat change goes through here, tagged with the current order id; callers show the
    // count it returns.
    return fSeatCounts.AddOrUpdate(tableId, seats, maxSeats, fCurrentTransactionId);
}

TframeHorecaTableCell* TfrmHorecaRetailReserveTable::TileOf(int tableId) const
{
    // A linear search; null when no tile carries the id, and callers skip that case.
    for (TframeHorecaTableCell* t : fTableButtonList)
        if (t->TableId == tableId)
            return t;
    return nullptr;
}

void TfrmHorecaRetailReserveTable::BindTables()
{
    MemTable* b = Bookings();
    if (!b || !b->Active() || !dmHorecaAndRetail)
        return;
    // Unfiltered, so every table's booking rows are seen.
    b->SetFiltered(false);
    // The vertical scroll is kept and set back after the rebuild, so a rebuild does not jump to
    // the top.
    const int scroll = sbTables->verticalScrollBar()->value();
    for (TframeHorecaTableCell* t : fTableButtonList)
        delete t;
    fTableButtonList.clear();
    // The booking state is worked out again from the rows below, and the hot tile is set again
    // only for a booking table that is in the choice.
    fCurrentBookingTiles.clear();
    fBookingWasEdit = false;
    fHotButtonFrame = nullptr;
    // Updates are off while every tile is created, and on again once the tiles are placed.
    fGridHost->setUpdatesEnabled(false);

    QString error;
    // A failed count query is only logged; the grid is then built from whatever the query holds,
    // or left empty if it is inactive.
    if (!dmHorecaAndRetail->OpenHorecaTableCount(&error))
        WriteLog(QStringLiteral("Table view: ") + error, TLogType::Error);
    MemTable* q = dmHorecaAndRetail->QryHorecaTableCount;
    const int n = q->Active() ? q->RecordCount() : 0;
    for (int r = 0; r < n; ++r) {
        const TRecordView row = q->Record(r);
        auto* tile = new TframeHorecaTableCell(this, fGridHost);
        fTableButtonList.push_back(tile);
        tile->TableId = row.AsInteger(QStringLiteral("TableId"));
        tile->SeatCountMax = row.AsInteger(QStringLiteral("SeatCountMax"));
        tile->SetIsBlocked(row.AsBoolean(QStringLiteral("Blocked")));
        tile->TableText = row.AsString(QStringLiteral("TableName"));
        tile->OrganisationAndPersonName = row.AsString(QStringLiteral("Name"));
        tile->TotalTransactions = row.AsInteger(QStringLiteral("CountTransactions"));
        // Per tile, only a booking's first row on this table feeds the choice and the list of
        // booking tiles.
        bool firstOfBooking = true;
        int index = 0;
        for (int br : RowsOfTable(b, tile->TableId)) {
            const TRecordView g = b->Record(br);
            tile->AreaId = g.AsInteger(QStringLiteral("HorecaAreaId"));
            const int transactionId = g.AsInteger(QStringLiteral("TransactionId"));
            // Only rows with an order become guests on the tile, numbered 0, 1 and so on within
            // that tile.
            if (transactionId > 0) {
                TGuest guest;
                guest.fId = index++;
                guest.fTransactionId = transactionId;
                guest.fLastName = g.AsString(QStringLiteral("LastName"));
                guest.fOrganisation = g.AsString(QStringLiteral("Organisation"));
                guest.fMemo = g.AsString(QStringLiteral("Memo"));
                guest.fTableId = tile->TableId;
                guest.fSeatCount = g.AsInteger(QStringLiteral("SeatCount"));
                guest.fVisitorId = g.AsInteger(QStringLiteral("visitorId"));
                tile->AddGuest(guest);
            }
            // A row belongs to this booking when its visitor is the loaded visitor or its order is
            // the current order.
            const bool ofThisBooking = (fCurrentVisitorId > 0 && g.AsInteger(QStringLiteral("visitorId")) == fCurrentVisitorId)
                                       || transactionId == fCurrentTransactionId;
            if (!ofThisBooking)
                continue;
            tile->TransactionId = transactionId;
            if (firstOfBooking) {
                firstOfBooking = false;
                // The booking's tables join the choice once; after that the choice is the cashier's (a
                // table taken out stays out when the grid is built again).
                if (!fBookingTaken)
                    SeatRule(tile->TableId, g.AsInteger(QStringLiteral("SeatCount")), tile->SeatCountMax);
                // The hot tile ends up as the last booking table, in grid order, that is still in
                // the choice.
                if (fSeatCounts.Has(tile->TableId))
                    fHotButtonFrame = tile;
                fCurrentBookingTiles.push_back(tile);
            }
            // The first row of the current order fills the name page once, before fBookingTaken is
            // set; any such row also marks the save as an edit.
            if (transactionId == fCurrentTransactionId) {
                if (!fBookingWasEdit && !fBookingTaken)
                    TakeBooking(g);
                fBookingWasEdit = true;
            }
        }
        // A tile's minus and info keys act on that tile through Minus and Info.
        tile->OnMinus = [this](TframeHorecaTableCell* t) { Minus(t); };
        tile->OnInfo = [this](TframeHorecaTableCell* t) { Info(t); };
        tile->Bind();
        // Connected with the tile as context, so the connection ends when the next rebuild deletes
        // the tile.
        connect(tile->btnTable, &QToolButton::clicked, tile, [this, tile](bool checked) {
            tile->btnTable->setChecked(!checked);   // the click decides, not the toggle
            TableClick(tile);
        });
    }
    // Every table gets its tile, so the current booking keeps its tables in other areas too; the grid
    // shows those of the chosen area.
    ShowAreaTiles();
    fGridHost->setUpdatesEnabled(true);
    // From here on the choice belongs to the cashier; only the arrival of another order clears
    // this flag.
    fBookingTaken = true;
    ShowChoice();
    // The seat panel follows the hot tile; without one it stays off.
    if (fHotButtonFrame)
        BuildSeatPanel();
    else
        pnlSeats->setEnabled(false);
    sbTables->verticalScrollBar()->setValue(scroll);
    RefreshStatus();
}

void TfrmHorecaRetailReserveTable::ShowAreaTiles()
{
    // Without area tabs (one area or none) every table shows. A grid left empty says so.
    const bool narrowed = TabControlArea->count() > 1;
    bool any = false;
    // Hidden tiles keep their place in the choice, because ShowChoice and PressedTiles go over all
    // tiles.
    for (TframeHorecaTableCell* t : fTableButtonList) {
        const bool shown = !narrowed || t->AreaId == fCurrentAreaId;
        t->setVisible(shown);
        any = any || shown;
    }
    lblNoTables->setText(narrowed ? QStringLiteral("Geen tafels in dit gebied.") : QStringLiteral("Geen tafels gevonden."));
    lblNoTables->setVisible(!any);
    PlaceTiles();
}

void TfrmHorecaRetailReserveTable::ShowChoice()
{
    // What is pressed is what is saved: the chosen tables, with their seats, whichever grid shows them.
    for (TframeHorecaTableCell* t : fTableButtonList) {
        const std::optional<int> seats = fSeatCounts.Seats(t->TableId);
        t->btnTable->setChecked(seats.has_value());
        // The seats are set only when they differ from what the tile shows.
        if (seats && t->PlusSeatCount() != *seats)
            t->SetPlusSeatCount(*seats);
    }
}

std::vector<TframeHorecaTableCell*> TfrmHorecaRetailReserveTable::ShownTiles() const
{
    std::vector<TframeHorecaTableCell*> out;
    for (TframeHorecaTableCell* t : fTableButtonList)
        if (!t->isHidden())
            out.push_back(t);
    return out;
}

void TfrmHorecaRetailReserveTable::PlaceTiles()
{
    // At least 200 pixels wide, so a very narrow viewport still gets a grid.
    const int width = qMax(200, sbTables->viewport()->width());
    const std::vector<TframeHorecaTableCell*> shown = ShownTiles();
    // Only shown tiles get places, so the grid has no gaps for another area's tables.
    const QVector<QRect> rects = HorecaTables::GridLayout(int(shown.size()), width);
    for (size_t i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(rects[int(i)]);
    // QRect's bottom is inclusive, so the host ends one pixel past the last tile.
    int height = rects.isEmpty() ? 0 : rects.last().bottom() + 1;
    if (!lblNoTables->isHidden()) {
        // The empty-grid label gets its wrapped height plus 20 pixels above and below, and the
        // host is at least that tall.
        const int lineHeight = lblNoTables->heightForWidth(width) + 2 * 20;
        lblNoTables->setGeometry(0, 0, width, lineHeight);
        height = qMax(height, lineHeight);
    }
    fGridHost->resize(width, height);
}

void TfrmHorecaRetailReserveTable::resizeEvent(QResizeEvent* event)
{
    // The grid is placed again on dialog resizes as well as on viewport resizes.
    TDialogBase::resizeEvent(event);
    PlaceTiles();
}

void TfrmHorecaRetailReserveTable::TableClick(TframeHorecaTableCell* tile)
{
    // A blocked table does nothing.
    if (!tile || tile->IsBlocked())
        return;
    // No table can be booked while a paid order is active.
    if (dmMain && dmMain->OrderIsPayed()) {
        ShowTextMessage(QStringLiteral("Kan geen tafel vastleggen wanneer er een afgeronde transactie actief is."),
                        QString(), true, true, true, {}, {}, QString());
        return;
    }
    // The clicked tile becomes the hot one even when the popup opens, so the popup's new-guest key
    // acts on it.
    fHotButtonFrame = tile;
    // With no guests on the table, or a visitor already loaded, the table is chosen at once;
    // otherwise a popup offers a new guest or one of the table's bookings.
    if (!tile->HasGuest() || (dmMain && dmMain->VisitorIsLoaded()))
        ChooseTableDirectly(tile);
    else
        OpenGuestPopup();
}

void TfrmHorecaRetailReserveTable::ChooseTableDirectly(TframeHorecaTableCell* tile)
{
    fHotButtonFrame = tile;
    // An unpressed table is pressed with one seat more than it shows, as SeatRule returns it (0
    // becomes 1); a pressed table goes back to its original seat count and stays in the choice.
    if (!tile->btnTable->isChecked()) {
        tile->btnTable->setChecked(true);
        tile->SetPlusSeatCount(SeatRule(tile->TableId, tile->PlusSeatCount() + 1, tile->SeatCountMax));
    } else {
        tile->SetOriginalSeatCount();
        tile->Bind();
    }
    BuildSeatPanel();
    RefreshStatus();
}

void TfrmHorecaRetailReserveTable::BuildSeatPanel()
{
    TframeHorecaTableCell* hot = fHotButtonFrame;
    if (!hot)
        return;
    lblSelectedTable->setText(hot->TableText);
    fCurrentTableId = hot->TableId;
    fCurrentTableMaxNumberOfGuest = hot->SeatCountMax;
    // A hot table not yet in fSeatCounts is given 0 seats through SeatRule, so opening the panel
    // enters it into the choice.
    if (const auto seats = fSeatCounts.Seats(hot->TableId)) {
        fCurrentTableNumberOfGuest = *seats;
    } else {
        fCurrentTableNumberOfGuest = SeatRule(hot->TableId, 0, hot->SeatCountMax);
        hot->SetPlusSeatCount(0);
    }
    // The old keys leave the group before they are deleted.
    for (QToolButton* b : fSeatButtons) {
        fSeatGroup->removeButton(b);
        delete b;
    }
    fSeatButtons.clear();
    // One key per seat up to the table's maximum, two per row: seat 5 goes to row 2, column 0.
    for (int i = 1; i <= fCurrentTableMaxNumberOfGuest; ++i) {
        auto* b = ToolButton(LayoutGuestCount, "", QString::number(i));
        b->setCheckable(true);
        TStyles::SetStyleLookup(b, QStringLiteral("buttonstyle"));
        QFont f = b->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() + 2);
        b->setFont(f);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each key is at least 40 pixels high, or as high as the no-count key.
        b->setMinimumHeight(qMax(40, btnNumberOfGuestNone->height()));
        fSeatGroup->addButton(b);
        fSeatGrid->addWidget(b, (i - 1) / 2, (i - 1) % 2);
        // The key for the current count is checked, or the no-count key when the count is 0.
        b->setChecked(i == fCurrentTableNumberOfGuest);
        connect(b, &QToolButton::clicked, this, [this, i] { SeatButtonClick(i); });
        fSeatButtons.push_back(b);
    }
    btnNumberOfGuestNone->setChecked(fCurrentTableNumberOfGuest == 0);
    pnlSeats->setEnabled(true);
}

// The seat keys' texts in order, from "1" up to the table's maximum.
QStringList TfrmHorecaRetailReserveTable::SeatButtons() const
{
    QStringList out;
    for (QToolButton* b : fSeatButtons)
        out << b->text();
    return out;
}

void TfrmHorecaRetailReserveTable::SeatButtonClick(int seats)
{
    // The seat keys belong to the table the seat panel is headed with, and only while that table is
    // chosen: a guests' drawer or pop-up opened on another table since does not make them act on it.
    TframeHorecaTableCell* table = pnlSeats->isEnabled() ? TileOf(fCurrentTableId) : nullptr;
    if (!table || !fSeatCounts.Has(table->TableId))
        return;
    // Sets the table's seats, 0 for the no-count key, then presses the tiles and refreshes the
    // status again.
    fCurrentTableNumberOfGuest = SeatRule(table->TableId, seats, table->SeatCountMax);
    table->SetPlusSeatCount(fCurrentTableNumberOfGuest);
    ShowChoice();
    RefreshStatus();
}

void TfrmHorecaRetailReserveTable::Minus(TframeHorecaTableCell* tile)
{
    // One seat fewer; a table already at 0 drops out of the choice instead: it is unpressed and
    // removed from fSeatCounts, the seat panel goes off and its minus key is hidden.
    const int seats = tile->PlusSeatCount() - 1;
    fHotButtonFrame = tile;
    if (seats >= 0) {
        tile->SetPlusSeatCount(SeatRule(tile->TableId, seats, tile->SeatCountMax));
        BuildSeatPanel();
    } else {
        tile->btnTable->setChecked(false);
        fSeatCounts.Remove(tile->TableId);
        pnlSeats->setEnabled(false);
        tile->SetPlusSeatCount(-1);
        tile->SetPlusSeatCount(0);
        tile->btnMinus->hide();
    }
    ShowChoice();
    RefreshStatus();
}

std::vector<TframeHorecaTableCell*> TfrmHorecaRetailReserveTable::PressedTiles() const
{
    // The pressed tiles of every area, shown or not.
    std::vector<TframeHorecaTableCell*> out;
    for (TframeHorecaTableCell* t : fTableButtonList)
        if (t->btnTable->isChecked())
            out.push_back(t);
    return out;
}

void TfrmHorecaRetailReserveTable::RefreshStatus()
{
    QStringList names;
    // The status lists every pressed table, including those in other areas, and hides when none is
    // pressed; the yes key is always on.
    for (TframeHorecaTableCell* t : PressedTiles())
        names << t->TableText;
    lblStatus->setText(HorecaTables::SelectedTablesStatus(names));
    lblStatus->setVisible(!names.isEmpty());
    btnYes->setEnabled(true);
}

void TfrmHorecaRetailReserveTable::OpenGuestPopup()
{
    // Nothing opens without a hot tile or a bookings table.
    TframeHorecaTableCell* hot = fHotButtonFrame;
    MemTable* b = Bookings();
    if (!hot || !b)
        return;
    // The popup list is rebuilt each time from the hot table's rows that have an order.
    for (TFrameHorecaRetailCheck* c : fListChecks)
        delete c;
    fListChecks.clear();
    for (int r : RowsOfTable(b, hot->TableId)) {
        const TRecordView row = b->Record(r);
        if (row.AsInteger(QStringLiteral("TransactionId")) <= 0)
            continue;
        auto* tile = new TFrameHorecaRetailCheck(this, fPopupList);
        tile->BindRow(row);
        // Choosing a booking sends its order id and closes the popup without resetting the tiles.
        tile->GotoOrder = [this](int orderId) {
            TMsg::Send(TOrderIdMessage{orderId});
            CloseGuestPopup(false);
        };
        fPopupList->layout()->addWidget(tile);
        fListChecks.push_back(tile);
    }
    VertScrollBoxChecks->verticalScrollBar()->setValue(0);
    // The mask covers the dialog while the popup is open; CloseGuestPopup removes it.
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    // Centred on the tile and kept inside the dialog: in a dialog 900 wide, a 420-wide popup over
    // a tile centred at x 850 starts at 480, not 640.
    const QPoint centre = hot->mapTo(this, hot->rect().center());
    PopupChooseGuest->move(qBound(0, centre.x() - PopupChooseGuest->width() / 2, qMax(0, width() - PopupChooseGuest->width())),
                           qBound(0, centre.y() - PopupChooseGuest->height() / 2, qMax(0, height() - PopupChooseGuest->height())));
    PopupChooseGuest->show();
    PopupChooseGuest->raise();
}

void TfrmHorecaRetailReserveTable::CloseGuestPopup(bool releaseHot)
{
    PopupChooseGuest->hide();
    HideFormModalMask();
    // A cancel presses the tiles back to fSeatCounts; choosing a guest or a booking skips this.
    if (releaseHot)
        ShowChoice();
}

void TfrmHorecaRetailReserveTable::Info(TframeHorecaTableCell* tile)
{
    fHotButtonFrame = tile;
    MemTable* b = Bookings();
    if (!b)
        return;
    // The drawer is rebuilt for the tile from its rows with a booking id above 0, oldest order
    // time first; stable_sort keeps rows with equal times in record order.
    for (TframeHorecaTableDetail* d : fFrameHorecaTableDetailList)
        delete d;
    fFrameHorecaTableDetailList.clear();
    std::vector<int> rows;
    for (int r : RowsOfTable(b, tile->TableId))
        if (b->Record(r).AsInteger(QStringLiteral("Id")) > 0)
            rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [b](int x, int y) {
        return b->Record(x).AsDateTime(QStringLiteral("OrderTimeDateStamp"))
               < b->Record(y).AsDateTime(QStringLiteral("OrderTimeDateStamp"));
    });
    for (int r : rows) {
        auto* d = new TframeHorecaTableDetail(this, fDetailList);
        d->BindRow(b->Record(r));
        fDetailList->layout()->addWidget(d);
        fFrameHorecaTableDetailList.push_back(d);
    }
    lblTableName->setText(QStringLiteral("Alle gasten op: ") + tile->TableText);
    MultiViewDetail->show();
    b->SetFiltered(false);
    b->EnableControls();
}

void TfrmHorecaRetailReserveTable::SetPage(int page)
{
    // Page 0 presses the tiles again from fSeatCounts and refreshes the status; page 1 names the
    // yes key after whether this is an edit.
    if (page == 0) {
        ShowChoice();
        TabControl->setCurrentIndex(0);
        btnYes->setText(fOrginalNextText);
        RefreshStatus();
    } else {
        TabControl->setCurrentIndex(1);
        btnYes->setText(fBookingWasEdit ? fMutateBookingText : fOrginalOkText);
    }
    SetCaption();
}

int TfrmHorecaRetailReserveTable::Page() const
{
    return TabControl->currentIndex();
}

void TfrmHorecaRetailReserveTable::DoOk()
{
    // Nothing happens until LoadData has filled the dialog.
    if (!fFilled)
        return;
    // On the table page the yes key only moves to the name page.
    if (Page() == 0) {
        SetPage(1);
        tbFirstName->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString question;
    // An edit of an existing booking is saved without a question. A new booking gets one from the
    // number of tables and whether any chosen table already has an order; tables without a tile
    // don't count.
    if (!fBookingWasEdit) {
        // Asked of the tables that are sent.
        bool anyOrder = false;
        for (const TTableIds& t : fSeatCounts.TableIds())
            if (TframeHorecaTableCell* tile = TileOf(t.TableId))
                anyOrder = anyOrder || tile->TableHasAlreadyAnOrder;
        question = HorecaTables::BookingQuestion(fSeatCounts.Count(), anyOrder);
    }
    // With no question the booking is saved at once; otherwise Save runs only on yes, through the
    // guard, and no leaves the dialog open.
    if (question.isEmpty()) {
        Save();
        return;
    }
    ShowTextMessage(question, QString(), false, false, true,
                    [guard = QPointer<TfrmHorecaRetailReserveTable>(this)] {
                        if (guard)
                            guard->Save();
                    },
                    [] {}, QString());
}

void TfrmHorecaRetailReserveTable::Save()
{
    if (!dmHorecaAndRetail)
        return;
    HorecaTables::TBookingEntry e;
    e.TransactionId = fCurrentTransactionId;
    // The loaded visitor comes first; without one, the visitor of the booking taken onto the name
    // page is used, or 0.
    e.VisitorId = fCurrentVisitorId > 0 ? fCurrentVisitorId : fBookingVisitorId;
    if (fBookingWasEdit && Bookings())
        e.EditedBookingId = HorecaTables::EditedBookingId(*Bookings(), fCurrentTransactionId, fSeatCounts);
    e.FirstName = tbFirstName->text();
    e.Infix = tbInfix->text();
    e.LastName = tbLastname->text();
    e.Organisation = tbOrganisation->text();
    e.Memo = MemoOrder->toPlainText();
    const TSaveHorecaTable record = HorecaTables::BookingRecord(e, fSeatCounts);
    // The bookings before this save: a new booking found after a lost answer is not one of them.
    QSet<int> known;
    // The booking ids from before the save, so a lookup after a lost answer can tell a new booking
    // from the old ones.
    if (MemTable* b = Bookings(); b && b->Active())
        for (int r = 0; r < b->RecordCount(); ++r)
            known.insert(b->Record(r).AsInteger(QStringLiteral("Id")));
    Send(record, known);
}

void TfrmHorecaRetailReserveTable::Send(const TSaveHorecaTable& record, const QSet<int>& known)
{
    dmHorecaAndRetail->SetSaveHorecaTableInfo(record);
    // Made once and reused; DoCancel asks this same request about bookings in doubt.
    if (!fSaveGuard)
        fSaveGuard = std::make_unique<TGuardedRequest>(dmHorecaAndRetail->TableSaveHorecaTable, QStringLiteral("SaveHorecaTable"));
    QPointer<TfrmHorecaRetailReserveTable> guard(this);
    ShowBusyMask(true, QString());
    // Kept in the book of doubts when its answer is lost, with the bookings there before it.
    fSentBooking = TdmHorecaAndRetail::BookingSubject(record);
    fSaveGuard->Send(
        TGuardedSend{*fSentBooking,
                     QJsonDocument::fromJson(TdmHorecaAndRetail::SaveHorecaTableJson(record)).object(),
                     TdmHorecaAndRetail::BookingsBefore(known)},
        [guard](const TServerResult& result) {
            if (!guard || !dmHorecaAndRetail)
                return;
            guard->HideBusyMask();
            // The outcome is read from the save table, not from result. Only Confirmed opens the
            // booking, with order 0 when the reply has no row.
            switch (dmHorecaAndRetail->TableSaveHorecaTable->ExchangeOutcome()) {
            case TExchangeOutcome::Confirmed: {
                MemTable* reply = dmHorecaAndRetail->TableSaveHorecaTable;
                guard->OpenBooking(HasRow(reply) ? reply->Current().AsInteger(QStringLiteral("orderId")) : 0);
                return;
            }
            case TExchangeOutcome::Unknown:
                // The booking may have been stored: not shown as booked, and looked up before the next save.
                guard->ShowSimpleMessage(QStringLiteral(
                    "Het is niet bekend of de tafel boeking is vastgelegd: het antwoord van de server is niet "
                    "aangekomen. Bij de volgende keer \"Boek tafel\" wordt eerst gekeken of de boeking er al is."));
                return;
            case TExchangeOutcome::Refused:
            case TExchangeOutcome::NotSent:
                // Refused and not-sent answers show the server result's message.
                guard->ShowSimpleMessage(result.Message);
                return;
            }
        },
        [guard, record, known](TNotSent why, const TLookUpFind& find) {
            if (!guard)
                return;
            guard->HideBusyMask();
            THorecaFoundBooking found;
            // The ids are read from the found booking, 0 when missing or not a whole number.
            found.BookingId = int(StrictWholeNumber(find.What, u"Id").value_or(0));
            found.OrderId = int(StrictWholeNumber(find.What, u"TransactionId").value_or(0));
            // Only a found booking with an order goes further; any other not-sent reason shows its
            // text.
            if ((why != TNotSent::FoundDone && why != TNotSent::FoundOther) || found.OrderId <= 0) {
                guard->ShowSimpleMessage(TGuardedRequest::NotSentText(why, find));
                return;
            }
            if (why == TNotSent::FoundDone) {
                // The lost save was stored as it is asked now: that booking is opened, nothing is sent again.
                Helpers::PushStandardNotification(TGuardedRequest::NotSentText(why), TNotificationType::Information);
                guard->OpenBooking(found.OrderId);
                return;
            }
            // Found, but different from what is asked: the cashier decides. record and known were
            // captured by value, so the question can send them again.
            guard->AskEditOfFound(find.Named, found, record, known);
        });
}

void TfrmHorecaRetailReserveTable::AskEditOfFound(const QString& named, const THorecaFoundBooking& found,
                                                  const TSaveHorecaTable& record, const QSet<int>& known)
{
    // What is asked now differs from what the lost save stored (another table, guest or seats): it is never
    // dropped for it. The cashier sees what was found and chooses: that booking becomes what is asked now,
    // or nothing goes out and the found booking stays as it is.
    QStringList tables;
    // Table names for the question, only of tables that have a tile.
    for (const TTableIds& t : record.TableIds)
        if (TframeHorecaTableCell* tile = TileOf(t.TableId))
            tables << tile->TableText;
    THorecaFoundBooking now;
    now.OrderId = found.OrderId;
    now.Guest = THorecaFoundBooking::GuestOf(record.FirstName, record.Infix, record.LastName, record.Organisation);
    // Without a guest name or organisation, the text reads "niet op naam".
    QString asked = now.Guest.isEmpty() ? QStringLiteral("niet op naam") : now.Guest;
    if (!tables.isEmpty())
        asked += QStringLiteral(" op ") + tables.join(QStringLiteral(", "));
    // A copy of the asked booking carrying the found booking's id and order, so sending it changes
    // that booking. Yes sends it with the same known ids; "Niets versturen" does nothing.
    TSaveHorecaTable edit = record;
    edit.Id = found.BookingId;
    edit.TransactionId = found.OrderId;
    QPointer<TfrmHorecaRetailReserveTable> guard(this);
    ShowQuestion(QStringLiteral("De vorige boeking is al vastgelegd: %1.\n\nWat nu is ingevuld wijkt daarvan af: %2. "
                                "Wilt u die boeking wijzigen naar wat nu is ingevuld?\n\nBij \"Niets versturen\" blijft de "
                                "vastgelegde boeking zoals ze is; \"Boek tafel\" legt deze gast daarna als nieuwe boeking vast.")
                     .arg(named, asked),
                 QString(),
                 [guard, edit, known] {
                     if (guard)
                         guard->Send(edit, known);
                 },
                 [] {}, QStringLiteral("Wijzigen"), QStringLiteral("Niets versturen"));
}

void TfrmHorecaRetailReserveTable::OpenBooking(int orderId)
{
    // The order id is recorded and sent on the bus, and the dialog closes through the base DoOk,
    // which skips this dialog's page steps.
    uCommon::CurrentHorecaTableOrderId = orderId;
    TMsg::Send(TOrderIdMessage{orderId});
    TDialogBase::DoOk();
}

void TfrmHorecaRetailReserveTable::DoCancel()
{
    // A booking whose answer was lost stays in doubt after this dialog (the data layer keeps it): said so.
    if (dmHorecaAndRetail) {
        // Made here when nothing was sent in this dialog, so a doubt kept from before is still
        // asked about; the notice goes to the owner form because this dialog is closing.
        if (!fSaveGuard)
            fSaveGuard = std::make_unique<TGuardedRequest>(dmHorecaAndRetail->TableSaveHorecaTable, QStringLiteral("SaveHorecaTable"));
        // A new booking's doubt, or that of the edit this dialog sent.
        if (fSaveGuard->InDoubt(TdmHorecaAndRetail::BookingSubject(TSaveHorecaTable{}))
            || (fSentBooking && fSaveGuard->InDoubt(*fSentBooking)))
            if (TFormBase* owner = OwnerForm())
                owner->ShowTextMessage(QStringLiteral("Het is nog niet bekend of de tafel boeking is vastgelegd. Dat blijft "
                                                      "onthouden, ook na het afsluiten van het programma: bij de volgende "
                                                      "boeking wordt eerst gekeken of deze er al is."),
                                       QString(), false, false, true, nullptr, nullptr, QString());
    }
    // The areas-loaded message goes out on every cancel, before the base closes the dialog.
    TMsg::Send(THorecaTableAreasLoaded{});
    TDialogBase::DoCancel();
}
