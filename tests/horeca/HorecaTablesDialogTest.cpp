// The open bills and the table booking dialogs against the fake back end: what the cashier sees,
// what is saved and what the main window is asked to load.
#include "HorecaFixture.h"

#include "horeca/tables/uFormHorecaRetailChecks.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "horeca/tables/uFrameHorecaRetailCheck.h"
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"
#include "horeca/tables/uFrameHorecaTableDetail.h"
#include "tests/fakes/UnclearAnswers.h"
#include "tests/support/ToolTips.h"
#include "ui/ElidedTabBar.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

// One row of the back end's table transaction list. The fields are in the order the tests fill
// them positionally: table, name and area first, then the booking. A row with only the first three
// fields is a free table with room for up to four guests.
struct TRow
{
    int TableId;
    const char* TableName;
    // Looked up in the area names in RowJson, so it must lie in 0..4.
    int AreaId;
    // A nonzero booking id, together with the fields after it, makes the table show as booked or
    // as an open bill.
    int Id = 0;   // booking id, 0 for a free table
    int TransactionId = 0;
    const char* Account = "";
    const char* FirstName = "";
    const char* LastName = "";
    const char* Organisation = "";
    // Sent as SeatCount. A bill with 0 seats shows "-" in the detail tiles.
    int Seats = 0;
    // Whole cents, sent as TotalAmount in money: 1500 becomes 15.0 and 640 becomes 6.4.
    int Cents = 0;
    // Left at 0, RowJson sends the TableId instead, so table 13 sorts as 13.
    int SortOrder = 0;
    bool Blocked = false;
    // The seat buttons run up to this count: a table left at 4 offers "1" to "4".
    int SeatCountMax = 4;
    const char* Memo = "";
    // Sent under the lower-case key "visitorId". A booking edit sends it back as VisitorId.
    int VisitorId = 0;
    const char* Infix = "";
};

// Turns a TRow into the object the dialogs read. The area's name comes from the row's AreaId. The
// order time's minute is TableId % 60, zero-padded: table 13 gets minute "13" and table 61 gets
// "01".
QJsonObject RowJson(const TRow& r)
{
    // Areas 1, 2 and 4 have names. Indexes 0 and 3 send an empty AreaName.
    static const char* areas[] = {"", "Foyer", "Terras", "", "Keuken"};
    return QJsonObject{{"TableId", r.TableId}, {"TableName", r.TableName}, {"HorecaAreaId", r.AreaId},
                       {"AreaName", areas[r.AreaId]}, {"Id", r.Id}, {"TransactionId", r.TransactionId},
                       {"AccountName", r.Account}, {"FirstName", r.FirstName}, {"LastName", r.LastName},
                       {"Organisation", r.Organisation}, {"SeatCount", r.Seats}, {"TotalAmount", r.Cents / 100.0},
                       {"SortOrder", r.SortOrder ? r.SortOrder : r.TableId}, {"Blocked", r.Blocked},
                       {"SeatCountMax", r.SeatCountMax}, {"EmailAddress", ""}, {"Infix", r.Infix},
                       {"Memo", r.Memo}, {"visitorId", r.VisitorId},
                       {"OrderTimeDateStamp", QStringLiteral("2026-12-14T12:%1:00").arg(r.TableId % 60, 2, 10, QChar('0'))}};
}

// Builds the whole answer of GET /GetHorecaTableTransactions as compact JSON for
// TFakeAnswer::Json. The rows go under horecaTableTransactions in the order given.
std::string BookingsJson(const std::vector<TRow>& rows, bool withAreas = true)
{
    QJsonArray a;
    for (const TRow& r : rows)
        a.append(RowJson(r));
    QJsonObject o{{"horecaTableTransactions", a}};
    // Lists only Foyer (1) and Terras (2), so area 4 rows have no tab of their own. A tab's free
    // count is TablesTotal minus TablesInUse: Foyer gives 4 − 1 = 3 and Terras gives 3 − 0 = 3, as
    // in "Terras / 3 vrij".
    if (withAreas)
        o["horecaAreas"] = QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Foyer"}, {"SortOrder", 1}, {"TablesInUse", 1}, {"TablesTotal", 4}},
                                      QJsonObject{{"Id", 2}, {"Name", "Terras"}, {"SortOrder", 2}, {"TablesInUse", 0}, {"TablesTotal", 3}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The bills of the bills tests.
std::vector<TRow> Bills()
{
    // Three open bills on two areas, with sort orders 1, 3, 2 and amounts 15, 9 and 20. The
    // account names differ in case, so an own-account match on " kassa1 " takes both KASSA1 and
    // kassa1 but not kassa2. Tafel 1 has no person's name, 0 seats and only an organisation.
    return {{13, "tafel 3", 1, 701, 7003, "kassa2", "Piet", "Jansen", "", 2, 1500, 1},
            {11, "Tafel 1", 1, 702, 7001, "KASSA1", "", "", "Bakkerij", 0, 900, 3},
            {21, "Terras 1", 2, 703, 7002, "kassa1", "Anna", "Vries", "", 3, 2000, 2}};
}

// Hosts each dialog under one shown owner form. It gives the main window a single account, "
// kassa1 ", and records every order id the dialogs ask the main window to load.
class HorecaTablesUi : public THorecaFixture
{
protected:
    void SetUp() override
    {
        THorecaFixture::SetUp();
        owner = new TFormBase();
        // A shown owner of fixed size, so the layouts the grid tests measure come out the same
        // each run.
        owner->resize(1300, 900);
        owner->show();
        main->TableAccount->Open();
        // The desk's own account, with spaces around it. The bills dialog's own-account filter
        // still matches "kassa1" in any case.
        main->TableAccount->AppendRecord({{"id", 7}, {"name", " kassa1 "}});
        main->TableOrder->Open();
        main->TableOrderDetails->Open();
        // Every TOrderIdMessage sent while a test runs is appended here, in order, so a test can
        // check which orders were asked for and how often.
        fOrderSub = TMsg::Subscribe<TOrderIdMessage>([this](TOrderIdMessage m) { orderIds.push_back(m.OrderId); });
    }
    void TearDown() override
    {
        // Unsubscribed first, so the lambda holding this is not called while the owner and fixture
        // are torn down.
        TMsg::UnSubscribe<TOrderIdMessage>(fOrderSub);
        delete owner;
        THorecaFixture::TearDown();
    }

    // Replaces the list answer. Every later load reads these rows, including the loads a dialog
    // makes after it is open.
    void Serve(const std::vector<TRow>& rows) { backend.On("GET", "/GetHorecaTableTransactions", TFakeAnswer::Json(BookingsJson(rows))); }
    // Puts exactly one record in the main window's order table. The dialogs read that record as
    // the loaded order. A status of 3 refuses a goto from the bill detail and status 0 allows it;
    // payed true refuses a booking.
    void LoadOrder(int id, int status, bool payed = false)
    {
        main->TableOrder->EmptyDataSet();
        main->TableOrder->AppendRecord({{"Id", id}, {"Status", status}, {"IsPayed", payed}});
    }

    // Creates a T under the owner and shows it, either through show or with a plain show(). It
    // then waits up to 15 s for the asynchronous first load to finish. A timeout only marks the
    // test failed, and the dialog is still returned.
    template <class T>
    T* Open(std::function<void(T*)> show = {})
    {
        auto* d = TFormBase::ChildForm<T>(owner);
        show ? show(d) : d->show();
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->LoadDataBusy(); }, 15000));
        return d;
    }

    // Returns the memo of the first visible message dialog. An empty string means no question or
    // notice is showing, which several tests check directly.
    QString Message() const
    {
        for (auto* m : owner->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                return m->MemoText->toPlainText();
        return QString();
    }
    // Clicks yes or no on every visible message dialog. With none showing it does nothing, so a
    // test may answer a question that might not come.
    void AnswerMessage(bool ok)
    {
        for (auto* m : owner->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                ok ? m->btnYesClick() : m->btnNoClick();
    }

    // Counts the requests to path since the last ClearRequests. The lost-booking tests use it to
    // tell the read before a save from the look-up of a lost one.
    size_t CountRequests(const std::string& path) const
    {
        const auto all = backend.Requests();
        return size_t(std::count_if(all.begin(), all.end(), [&path](const TFakeRequest& r) { return r.Path == path; }));
    }
    // Saves are answered with that order; body holds what the last one sent.
    void SaveAnswersWith(std::string& body, int orderId)
    {
        // body is captured by reference: the caller's string must live until the dialog's save has
        // run. The answered orderId becomes CurrentHorecaTableOrderId and the order the main
        // window is asked to load.
        backend.On("POST", "/SaveHorecaTable", [&body, orderId](const TFakeRequest& r) {
            body = r.Body;
            return TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"visitorId":0})").arg(orderId).toStdString());
        });
    }

    // Table names of the bill tiles in the order shown, after the dialog's current sorting and
    // filter.
    static QStringList TileNames(TFormHorecaRetailChecks* d)
    {
        QStringList out;
        for (auto* t : d->Tiles())
            out << t->lblTableName->text();
        return out;
    }

    // Parent of every dialog a test opens. It is deleted in TearDown.
    TFormBase* owner = nullptr;
    std::vector<int> orderIds;
    // Handle of the TOrderIdMessage subscription. It is -1 until SetUp subscribes.
    int fOrderSub = -1;
};

// Edits the current record of the table settings and posts it. A dialog opened afterwards reads
// the new value, for example which area tab or which accounts show first.
void SetSetting(const char* name, const QVariant& v)
{
    dmHelper->TableSettings.Edit();
    dmHelper->TableSettings.FieldByName(QString::fromLatin1(name)).SetValue(v);
    dmHelper->TableSettings.Post();
}

} // namespace

// ---------------------------------------------------------------- open bills

TEST_F(HorecaTablesUi, BillsSortBySortOrderNameIgnoringCaseAndAmount)
{
    // All accounts shown, so each of the three bills has a tile whatever its account.
    Serve(Bills());
    SetSetting("TableChecksAllAccounts", true);
    auto* d = Open<TFormHorecaRetailChecks>();
    EXPECT_EQ(d->windowTitle(), "Openstaande tafel rekeningen");
    // The bills list is asked for without its tables and areas.
    EXPECT_EQ(backend.LastRequest().Header("IncludeTablesAndArea"), "False");
    struct Case { int item; QStringList names; };
    // Sorting item 0 orders by SortOrder (1, 2, 3). Item 1 orders by table name ignoring case:
    // "Tafel 1" before "tafel 3" before "Terras 1". Item 3 orders by amount: 9, 15, 20.
    const Case cases[] = {{0, {"tafel 3", "Terras 1", "Tafel 1"}},
                          {1, {"Tafel 1", "tafel 3", "Terras 1"}},
                          {3, {"Tafel 1", "tafel 3", "Terras 1"}}};
    for (const Case& c : cases) {
        d->cmbSorting->setCurrentIndex(c.item);
        EXPECT_EQ(TileNames(d), c.names) << c.item;
    }
    // The bakery has no name of a person; the amount shows as money.
    EXPECT_EQ(d->Tiles()[0]->lblName->text(), "Niet op naam");
    EXPECT_EQ(d->Tiles()[0]->lblOrg->text(), "Bakkerij");
}

TEST_F(HorecaTablesUi, BillsOwnAccountAndSortAreSavedAndUsedNextTime)
{
    // Sorting item 0, so the own-account filter below leaves Terras 1 (sort order 2) before Tafel
    // 1 (3).
    Serve(Bills());
    SetSetting("TableChecksAllAccounts", true);
    SetSetting("TableChecksAllSortIndex", 0);
    auto* d = Open<TFormHorecaRetailChecks>();
    EXPECT_EQ(d->Tiles().size(), 3u);
    d->btnOwnAccount->click();   // " kassa1 ", any case
    EXPECT_EQ(TileNames(d), (QStringList{"Terras 1", "Tafel 1"}));
    d->cmbSorting->setCurrentIndex(1);
    // processEvents lets the close finish, so the filter and sorting are in the settings before
    // the dialog opens again.
    d->Close();
    QCoreApplication::processEvents();

    auto* again = Open<TFormHorecaRetailChecks>();
    EXPECT_TRUE(again->btnOwnAccount->isChecked());
    EXPECT_EQ(again->cmbSorting->currentIndex(), 1);
    // Reopened with the own accounts and sorted by name, the two kassa1 bills read Tafel 1, Terras
    // 1.
    EXPECT_EQ(TileNames(again), (QStringList{"Tafel 1", "Terras 1"}));
    again->btnAllAccount->click();
    EXPECT_EQ(again->Tiles().size(), 3u);
    // Choosing all accounts is stored at once, not only on close.
    EXPECT_TRUE(dmHelper->TableSettings.Current().AsBoolean("TableChecksAllAccounts"));
}

TEST_F(HorecaTablesUi, BillsSearchNothingFoundAndTheTableGivenBack)
{
    Serve(Bills());
    SetSetting("TableChecksAllAccounts", true);
    auto* d = Open<TFormHorecaRetailChecks>();
    // The match covers the area name as well as the table name, yet only the Terras 1 bill is in
    // area 2.
    d->tbSearchEdit->setText("TERRAS");   // the area name and the table name
    EXPECT_EQ(TileNames(d), (QStringList{"Terras 1"}));
    // Organisations are searched too: "bakk" finds the bakery's bill at Tafel 1.
    d->tbSearchEdit->setText("bakk");
    EXPECT_EQ(TileNames(d), (QStringList{"Tafel 1"}));
    // A percent sign matches no bill. The empty grid then shows the nothing-found line.
    d->tbSearchEdit->setText("%");
    EXPECT_TRUE(d->Tiles().empty());
    EXPECT_TRUE(d->lblNothingFound->isVisible());
    EXPECT_EQ(d->lblNothingFound->text(), "Geen openstaande rekeningen gevonden.");
    d->btnClearShowSearchEdit->click();
    EXPECT_EQ(d->Tiles().size(), 3u);
    EXPECT_FALSE(d->lblNothingFound->isVisible());

    // Sorting by amount and a filter are left in place at close. The asserts below show they do
    // not stay on the shared bookings table the other dialogs read.
    d->cmbSorting->setCurrentIndex(3);
    d->tbSearchEdit->setText("vries");
    // The dialog deletes itself after Close. The guard turns null once it is gone.
    QPointer<TFormHorecaRetailChecks> guard(d);
    d->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    // Back to the index by SortOrder, then TableId, unfiltered, with all three rows.
    EXPECT_EQ(horeca->TableHorecaTableTransactions->IndexFieldNames(), "SortOrder;TableId");
    EXPECT_FALSE(horeca->TableHorecaTableTransactions->Filtered());
    EXPECT_EQ(horeca->TableHorecaTableTransactions->RecordCount(), 3);
}

TEST_F(HorecaTablesUi, BillsEmptyListShowsNothingFound)
{
    // An empty list still comes with its two areas. No tile is built and the nothing-found line
    // shows.
    Serve({});
    auto* d = Open<TFormHorecaRetailChecks>();
    EXPECT_TRUE(d->Tiles().empty());
    EXPECT_TRUE(d->lblNothingFound->isVisible());
}

TEST_F(HorecaTablesUi, BillTileLoadsItsOrderAndCloses)
{
    Serve(Bills());
    SetSetting("TableChecksAllAccounts", true);
    auto* d = Open<TFormHorecaRetailChecks>();
    QPointer<TFormHorecaRetailChecks> guard(d);
    // Loaded under status 3, which the bill detail refuses, yet the bill tile's goto still goes
    // through.
    LoadOrder(7001, 3);   // even a locked order: the bill tile always loads
    // Tile 1 holds Terras 1, whose transaction is 7002. Its goto asks for that order once and
    // closes the bills dialog.
    d->Tiles()[1]->btnGotoOrder->click();
    EXPECT_EQ(orderIds, (std::vector<int>{7002}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

TEST_F(HorecaTablesUi, DeleteEmptyBookingOnlyAfterAnEmptyOrderLoads)
{
    Serve(Bills());
    auto* d = Open<TFormHorecaRetailChecks>();
    // Disabled until an order has loaded.
    EXPECT_FALSE(d->btnDeleteEmptyOrderTable->isEnabled());
    // An order with a line loads: deleting the booking stays off.
    OrderLines({Line(900, 11, "Cola", 3.0)});
    TMsg::Send(TOrderIsLoaded{});
    EXPECT_FALSE(d->btnDeleteEmptyOrderTable->isEnabled());
    // The same order with no lines loads: the empty booking may now be booked back.
    main->TableOrderDetails->EmptyDataSet();
    TMsg::Send(TOrderIsLoaded{});
    EXPECT_TRUE(d->btnDeleteEmptyOrderTable->isEnabled());
    int asked = 0;
    // Counts the requests to book back the empty booking. One click must send exactly one.
    const int sub = TMsg::Subscribe<TBookbackEmptyReservationMessage>([&](TBookbackEmptyReservationMessage) { ++asked; });
    d->btnDeleteEmptyOrderTable->click();
    TMsg::UnSubscribe<TBookbackEmptyReservationMessage>(sub);
    EXPECT_EQ(asked, 1);
    // The book-back that follows reloads the list.
    const int before = backend.RequestCount();
    TMsg::Send(TBookbackMessage{});
    // Waits for the list to be asked for again and the reload to finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.RequestCount() > before && !d->LoadDataBusy(); }, 15000));
}

TEST_F(HorecaTablesUi, DetailShowsNoSeatsAsDashAndRefusesWhileAnOrderIsLocked)
{
    Serve(Bills());
    auto* d = Open<TFormHorecaRetailChecks>();
    // Moves the shared bookings table's cursor to Tafel 1. The detail frame binds to the current
    // record.
    MemTable* b = horeca->TableHorecaTableTransactions;
    ASSERT_TRUE(b->Locate("TableId", 11));
    // A detail frame built by hand inside the bills dialog's content.
    auto* detail = new TframeHorecaTableDetail(d, d->LayoutContent);
    detail->Bind();
    // The bakery's bill has 0 seats, shown as "-".
    EXPECT_EQ(detail->lblSeatCount->text(), "-");
    EXPECT_EQ(detail->lblTransactionId->text(), "7001");

    // An order with status 3 is loaded: the detail's goto asks nothing and shows the notice
    // instead.
    LoadOrder(5001, 3);
    detail->btnGotoOrder->click();
    EXPECT_TRUE(orderIds.empty());
    EXPECT_EQ(Message(), "Er is nog een transactie actief. Sluit of rond eerst deze transactie af.");
    // The notice is closed before the second try.
    AnswerMessage(true);

    // With status 0 the same goto asks for the bill's transaction 7001 and closes the dialog.
    LoadOrder(5001, 0);
    QPointer<TFormHorecaRetailChecks> guard(d);
    detail->btnGotoOrder->click();
    EXPECT_EQ(orderIds, (std::vector<int>{7001}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

// ---------------------------------------------------------------- table booking

namespace {

// n free tables T1..Tn with ids 11 upwards: the first four are in area 1 (Foyer) and the rest in
// area 2 (Terras). n may be at most 7, the number of names.
std::vector<TRow> Tables(int n)
{
    static const char* names[] = {"T1", "T2", "T3", "T4", "T5", "T6", "T7"};
    std::vector<TRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({11 + i, names[i], i < 4 ? 1 : 2});
    return rows;
}

} // namespace

TEST_F(HorecaTablesUi, BookingGridOneColumnUpToFiveThenTwoAndBlockedCannotBeChosen)
{
    // For n tables: the divisor of the viewport width that gives one tile's width, and the bottom
    // edge of the last tile. Tiles are 100 px high: five in one column reach 500, six in two
    // columns make three rows (300), seven make four rows (400).
    struct Case { int n; int columnsWidthDivisor; int height; };
    for (const Case c : {Case{5, 1, 500}, Case{6, 2, 300}, Case{7, 2, 400}}) {
        SCOPED_TRACE(c.n);
        auto rows = Tables(c.n);
        for (TRow& r : rows)
            r.AreaId = 1;   // all in the area shown
        Serve(rows);
        auto* d = Open<TfrmHorecaRetailReserveTable>();
        ASSERT_EQ(int(d->Tiles().size()), c.n);
        const int width = d->sbTables->viewport()->width();
        EXPECT_NEAR(d->Tiles()[0]->width(), width / c.columnsWidthDivisor, 1);
        EXPECT_EQ(d->Tiles().back()->geometry().bottom() + 1, c.height);
        // Tiles fill rows left to right. The sixth lands in the second column of row three; the
        // seventh starts row four alone at x 0.
        EXPECT_EQ(d->Tiles().back()->x(), c.n == 6 ? d->Tiles()[0]->width() : 0);
        // Cancelled each round, so the next Open builds a new dialog from the new rows.
        d->DoCancel();
    }

    auto rows = Tables(3);
    // T2 (id 12) is blocked.
    rows[1].Blocked = true;
    Serve(rows);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    TframeHorecaTableCell* blocked = d->TileOf(12);
    EXPECT_FALSE(blocked->btnTable->isEnabled());
    EXPECT_TRUE(blocked->lblStatus->isVisibleTo(blocked));
    EXPECT_EQ(blocked->lblStatus->text(), "Geblokkeerd");
    // Clicked from code past its disabled button, the blocked table is still not chosen.
    d->TableClick(blocked);
    EXPECT_FALSE(d->TableSeatCounts().Has(12));
}

TEST_F(HorecaTablesUi, BookingAreaTabShowsThatAreasTablesAndTheBookingKeepsTheOthers)
{
    // T1..T4 in the foyer, T5 and T6 on the terrace; the loaded order sits at T2 and T6.
    auto rows = Tables(6);
    // Both rows belong to transaction 9001, which LoadOrder below makes the loaded order, so T2
    // and T6 start chosen with 2 and 3 seats.
    rows[1] = {12, "T2", 1, 801, 9001, "kassa1", "", "Jansen", "", 2};
    rows[5] = {16, "T6", 2, 802, 9001, "kassa1", "", "Jansen", "", 3};
    Serve(rows);
    LoadOrder(9001, 1);
    // Area 1 was the last chosen, so the dialog opens on the first tab.
    SetSetting("TableAreaIdLastSelected", 1);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    ASSERT_EQ(d->TabControlArea->count(), 2);
    // Table ids of the tiles the current tab shows, each of which must also be visible.
    auto shownIds = [d] {
        QList<int> ids;
        for (TframeHorecaTableCell* t : d->ShownTiles()) {
            EXPECT_TRUE(t->isVisible());
            ids << t->TableId;
        }
        return ids;
    };
    struct Case { int tab; QList<int> tables; int firstWidthDivisor; };
    // Tab 0, then 1, then 0 again, to see the grid rebuilt both ways. Area ids follow tab order,
    // so tab i shows area i + 1.
    for (const Case& c : {Case{0, {11, 12, 13, 14}, 1}, Case{1, {15, 16}, 1}, Case{0, {11, 12, 13, 14}, 1}}) {
        SCOPED_TRACE(c.tab);
        d->TabControlArea->setCurrentIndex(c.tab);
        EXPECT_EQ(d->CurrentAreaId(), c.tab + 1);
        EXPECT_EQ(shownIds(), c.tables);
        // The shown tables fill the grid from the top, one column for so few.
        EXPECT_EQ(d->ShownTiles().front()->y(), 0);
        // Four shown tiles at 100 px each reach 400, two reach 200: hidden tiles take no room.
        EXPECT_EQ(d->ShownTiles().back()->geometry().bottom() + 1, 100 * int(c.tables.size()));
        EXPECT_NEAR(d->ShownTiles().front()->width(), d->sbTables->viewport()->width(), 1);
        for (TframeHorecaTableCell* t : d->Tiles())
            EXPECT_EQ(t->isHidden(), !c.tables.contains(t->TableId)) << t->TableId;
        // The booking's table on the other area is kept, seats and all, whichever area shows.
        EXPECT_EQ(d->TableSeatCounts().Seats(12), 2);
        EXPECT_EQ(d->TableSeatCounts().Seats(16), 3);
        // The status names the chosen tables of both areas whichever tab shows.
        EXPECT_EQ(d->lblStatus->text(), "Er zijn 2 tafels nu geselecteerd: (T2,T6). ");
    }
    d->DoCancel();

    // A venue with one area has no tabs and shows every table.
    QJsonArray three;
    // Terras 1 sits in area 2, which this answer does not list.
    for (const TRow& r : {TRow{11, "T1", 1}, TRow{12, "T2", 1}, TRow{21, "Terras 1", 2}})
        three.append(RowJson(r));
    const QJsonObject oneArea{{"horecaTableTransactions", three},
                              {"horecaAreas", QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Foyer"}, {"SortOrder", 1}}}}};
    backend.On("GET", "/GetHorecaTableTransactions",
               TFakeAnswer::Json(QJsonDocument(oneArea).toJson(QJsonDocument::Compact).toStdString()));
    auto* single = Open<TfrmHorecaRetailReserveTable>();
    // With one area there is no tab bar, and all three tables show, Terras 1 included.
    EXPECT_TRUE(single->TabControlArea->isHidden());
    EXPECT_EQ(single->ShownTiles().size(), 3u);
    single->DoCancel();
}

// An area whose tables the grid does not list (the kitchen's, area 4) or that has none says so in the
// grid; the line goes when an area with tables is chosen again. A venue without areas or tables says
// it found none.
TEST_F(HorecaTablesUi, BookingAreaWithoutTablesSaysSo)
{
    QJsonArray rows;
    // The kitchen table 41 is in area 4, which here has its own tab.
    for (const TRow& r : {TRow{11, "T1", 1}, TRow{12, "T2", 1}, TRow{21, "Terras 1", 2}, TRow{41, "Keukentafel", 4}})
        rows.append(RowJson(r));
    QJsonArray areas;
    for (const auto& [id, name] : std::initializer_list<std::pair<int, const char*>>{{1, "Foyer"}, {2, "Terras"}, {4, "Keuken"}})
        areas.append(QJsonObject{{"Id", id}, {"Name", name}, {"SortOrder", id}, {"TablesInUse", 0}, {"TablesTotal", 1}});
    backend.On("GET", "/GetHorecaTableTransactions",
               TFakeAnswer::Json(QJsonDocument(QJsonObject{{"horecaTableTransactions", rows}, {"horecaAreas", areas}})
                                     .toJson(QJsonDocument::Compact).toStdString()));
    SetSetting("TableAreaIdLastSelected", 1);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    ASSERT_EQ(d->TabControlArea->count(), 3);
    struct Case { int tab; size_t tiles; bool line; };
    // Tab 2 is the kitchen, with no tile and the line. The kitchen is chosen twice, each time
    // after an area with tables, so the line must come back and go each time.
    for (const Case c : {Case{0, 2, false}, Case{2, 0, true}, Case{1, 1, false}, Case{2, 0, true}, Case{0, 2, false}}) {
        SCOPED_TRACE(c.tab);
        d->TabControlArea->setCurrentIndex(c.tab);
        EXPECT_EQ(d->ShownTiles().size(), c.tiles);
        EXPECT_EQ(d->lblNoTables->isVisible(), c.line);
        if (c.line) {
            EXPECT_EQ(d->lblNoTables->text(), "Geen tafels in dit gebied.");
            // Whole and in sight at the grid's top.
            EXPECT_EQ(d->lblNoTables->geometry().topLeft(), QPoint(0, 0));
            // The line is laid out wide and high enough for its text in the label's font.
            EXPECT_GE(d->lblNoTables->width(), d->lblNoTables->fontMetrics().horizontalAdvance(d->lblNoTables->text()));
            EXPECT_GE(d->lblNoTables->height(), d->lblNoTables->fontMetrics().height());
            EXPECT_TRUE(d->sbTables->viewport()->rect().contains(
                QRect(d->lblNoTables->mapTo(d->sbTables->viewport(), QPoint(0, 0)), d->lblNoTables->size())));
        }
    }
    d->DoCancel();

    // No bookings and no areas at all.
    backend.On("GET", "/GetHorecaTableTransactions", TFakeAnswer::Json(R"({"horecaTableTransactions":[],"horecaAreas":[]})"));
    auto* none = Open<TfrmHorecaRetailReserveTable>();
    EXPECT_TRUE(none->TabControlArea->isHidden());
    EXPECT_TRUE(none->lblNoTables->isVisible());
    EXPECT_EQ(none->lblNoTables->text(), "Geen tafels gevonden.");
    none->DoCancel();
}

// An area with a long name: its tab cuts the name with "…" and keeps the count of free tables after
// it; the whole shows where the pointer rests on the tab. A short name beside it reads whole.
TEST_F(HorecaTablesUi, BookingAreaTabWithALongNameKeepsItsCount)
{
    // Long enough that no width tried fits it on the tab bar.
    const QString longName = QStringLiteral("Terras & het Koninklijk Concertgebouworkest Noordwijkerhout aan de "
                                            "Noordzeekust bij het Zeehospitium");
    QJsonArray rows;
    for (const TRow& r : {TRow{11, "T1", 1}, TRow{21, "Terras 1", 2}})
        rows.append(RowJson(r));
    // The long-named area has 4 − 1 = 3 free tables; Foyer has 1 − 0 = 1.
    const QJsonArray areas{
        QJsonObject{{"Id", 1}, {"Name", "Foyer"}, {"SortOrder", 1}, {"TablesInUse", 0}, {"TablesTotal", 1}},
        QJsonObject{{"Id", 2}, {"Name", longName}, {"SortOrder", 2}, {"TablesInUse", 1}, {"TablesTotal", 4}}};
    backend.On("GET", "/GetHorecaTableTransactions",
               TFakeAnswer::Json(QJsonDocument(QJsonObject{{"horecaTableTransactions", rows}, {"horecaAreas", areas}})
                                     .toJson(QJsonDocument::Compact).toStdString()));
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    TElidedTabBar* bar = d->TabControlArea;
    ASSERT_EQ(bar->count(), 2);
    // Two dialog widths, so the cut is checked after a resize too.
    for (const int width : {900, 600}) {
        SCOPED_TRACE(width);
        d->resize(width, d->height());
        QCoreApplication::processEvents();
        const QFontMetrics fm = bar->fontMetrics();
        // The bar is narrower than the name alone, so this tab must be cut.
        ASSERT_LT(bar->width(), fm.horizontalAdvance(longName));   // the long name cannot show whole
        struct Case { int tab; QString whole; bool cut; };
        for (const Case& c : {Case{0, QStringLiteral("Foyer / 1 vrij"), false},
                              Case{1, longName + QStringLiteral(" / 3 vrij"), true}}) {
            SCOPED_TRACE(c.tab);
            // A tab text writes a literal "&" as "&&"; it is turned back before comparing.
            const QString shown = bar->tabText(c.tab).replace(QStringLiteral("&&"), QStringLiteral("&"));
            // Each tab lies wholly inside the bar, so none is pushed out of sight.
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(c.tab)));
            if (!c.cut) {
                EXPECT_EQ(shown, c.whole);
                continue;
            }
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Terras & het"))) << shown.toStdString();
            // The cut falls inside the name, before the count, so " / 3 vrij" stays readable.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("… / 3 vrij"))) << shown.toStdString();
            // The text shown fits its tab.
            EXPECT_LE(fm.horizontalAdvance(shown), bar->tabRect(c.tab).width());
            // Any tip still open from the other width is hidden first, so ShownTip sees only the
            // tip of this hover.
            QToolTip::hideText();
            Hover(bar, bar->tabRect(c.tab).center());
            ASSERT_TRUE(ShownTip());
            EXPECT_EQ(QToolTip::text(), c.whole);
        }
    }
    d->DoCancel();
}

TEST_F(HorecaTablesUi, BookingSeatsMinusStatusAndRebuild)
{
    Serve(Tables(3));
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    TframeHorecaTableCell* t1 = d->TileOf(11);
    // The first table chosen gets 1 seat and heads the seat panel.
    d->TableClick(t1);
    EXPECT_EQ(d->TableSeatCounts().Seats(11), 1);
    // One key per seat up to the table's SeatCountMax of 4.
    EXPECT_EQ(d->SeatButtons(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(t1->lblSeatCount->text(), "1");
    EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T1). ");
    // The "no guests" key sets 0 seats but keeps the table chosen. The key with 3 then sets 3.
    d->btnNumberOfGuestNone->click();
    EXPECT_EQ(d->TableSeatCounts().Seats(11), 0);
    d->SeatButtonClick(3);
    EXPECT_EQ(t1->lblSeatCount->text(), "3");

    d->TableClick(d->TileOf(12));
    EXPECT_EQ(d->lblStatus->text(), "Er zijn 2 tafels nu geselecteerd: (T1,T2). ");

    // Minus down to 0 keeps the table; once more takes it out.
    TframeHorecaTableCell* t2 = d->TileOf(12);
    t2->btnMinus->click();
    EXPECT_EQ(d->TableSeatCounts().Seats(12), 0);
    EXPECT_TRUE(t2->btnTable->isChecked());
    t2->btnMinus->click();
    EXPECT_FALSE(d->TableSeatCounts().Has(12));
    EXPECT_FALSE(t2->btnTable->isChecked());
    // With T2, the table the panel was headed with, taken out, the seat panel is disabled.
    EXPECT_FALSE(d->pnlSeats->isEnabled());
    EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T1). ");

    // An order loaded meanwhile rebuilds the grid; the chosen seats stay.
    TMsg::Send(TOrderIsLoaded{});
    EXPECT_EQ(d->TableSeatCounts().Seats(11), 3);
    EXPECT_EQ(d->TableSeatCounts().Count(), 1);
}

TEST_F(HorecaTablesUi, BookingNewGuestOnTwoTablesAsksAndSaves)
{
    auto rows = Tables(3);
    // A second row for T2 holds Piet Jansen's booking on transaction 7001 beside the free row. The
    // question about an existing transaction comes from it.
    rows.push_back({12, "T2", 1, 501, 7001, "kassa2", "Piet", "Jansen", "", 2, 640});
    Serve(rows);
    std::string body;
    SaveAnswersWith(body, 555);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    EXPECT_EQ(d->btnYes->text(), "Volgende");
    d->TableClick(d->TileOf(13));
    // T2's button is unchecked first, so choosing it directly books a new guest without the guest
    // pop-up.
    d->TileOf(12)->btnTable->setChecked(false);
    d->ChooseTableDirectly(d->TileOf(12));   // "Boek nieuwe gast op deze tafel"
    // The first OK only moves to the name page.
    d->DoOk();
    EXPECT_EQ(d->Page(), 1);
    EXPECT_EQ(d->btnYes->text(), "Boek tafel");
    d->tbOrganisation->setText("Bakkerij");
    d->tbInfix->setText("van");
    d->tbLastname->setText("Dijk");
    // The caption joins the organisation and the infix with the last name, "van Dijk". The first
    // name is left empty.
    EXPECT_EQ(d->Caption(), "Tafel(s) voor nieuwe bezoeker: Organisatie: Bakkerij, Naam: van Dijk");
    d->DoOk();
    // Two questions in one message: two tables for one guest, and a running transaction at T2. One
    // yes answers both.
    EXPECT_EQ(Message(), "U heeft meerdere tafels geselecteerd voor deze gast. Is dit de bedoeling?\n\n en \n\n"
                         "Er bestaat op een of meerdere gekozen tafel(s) lopende transactie(s). Wilt u een extra "
                         "rekening openen aan deze tafel(s).");
    AnswerMessage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000));
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    // A new booking sends booking id 0 and transaction 0. The tables go in the order they were
    // chosen, T3 then T2, each with 1 seat.
    EXPECT_EQ(sent["Id"].toInt(), 0);
    EXPECT_EQ(sent["TransactionId"].toInt(), 0);
    EXPECT_EQ(sent["SeatCount"].toInt(), 1);
    EXPECT_EQ(sent["TableIds"].toArray(),
              (QJsonArray{QJsonObject{{"TableId", 13}, {"SeatCount", 1}}, QJsonObject{{"TableId", 12}, {"SeatCount", 1}}}));
    // The order number of the answer, 555, becomes the current table order and is asked for once.
    EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, 555);
    EXPECT_EQ(orderIds, (std::vector<int>{555}));
}

TEST_F(HorecaTablesUi, BookingEditOfTheLoadedOrderSavesWithoutAskingWithItsBookingId)
{
    auto rows = Tables(3);
    rows.push_back({11, "T1", 1, 777, 7001, "kassa1", "", "Vries", "", 2, 100});
    rows.push_back({12, "T2", 1, 501, 7009, "kassa2", "", "Jansen", "", 1, 640});
    // Booking 777 of the loaded transaction 7001 covers both T1 and T2. On T2 it has 3 seats,
    // beside booking 501 of another desk.
    rows.push_back({12, "T2", 1, 777, 7001, "kassa1", "", "Vries", "", 3, 0});   // one booking on two tables
    Serve(rows);
    // Transaction 7001 is loaded, so the dialog opens as an edit of its booking.
    LoadOrder(7001, 3);
    std::string body;
    SaveAnswersWith(body, 7001);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    EXPECT_TRUE(d->BookingWasEdit());
    EXPECT_TRUE(d->TileOf(11)->btnTable->isChecked());
    EXPECT_TRUE(d->TileOf(12)->btnTable->isChecked());
    // The seats come from booking 777's row for T2, not from booking 501's single seat.
    EXPECT_EQ(d->TableSeatCounts().Seats(12), 3);
    // The cursor of the shared table is moved to booking 501 before the save. The save still sends
    // 777, so the booking id is not taken from the current record.
    ASSERT_TRUE(horeca->TableHorecaTableTransactions->Locate("Id", 501));   // the table stands on another booking
    d->DoOk();
    EXPECT_EQ(d->btnYes->text(), "Wijzigen");
    d->DoOk();
    // An edit of the loaded order's booking asks nothing, though it covers two tables and another
    // desk's booking.
    EXPECT_EQ(Message(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000));
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    EXPECT_EQ(sent["TransactionId"].toInt(), 7001);
    EXPECT_EQ(sent["Id"].toInt(), 777);
    // Both tables of the booking are sent.
    EXPECT_EQ(sent["TableIds"].toArray().size(), 2);
}

TEST_F(HorecaTablesUi, BookingSaveErrorKeepsTheDialog)
{
    Serve(Tables(2));
    // A 400 answer with a notification and a message: the save plainly failed.
    backend.On("POST", "/SaveHorecaTable",
               TFakeAnswer::Json(R"({"notification":2,"message":"Tafel is inmiddels bezet."})", 400));
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    d->TableClick(d->TileOf(11));
    // The first OK goes to the name page; the second saves with no name given.
    d->DoOk();
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Message().isEmpty(); }, 15000));
    EXPECT_EQ(Message(), "Tafel is inmiddels bezet.");
    EXPECT_TRUE(d->isVisible());
    // The dialog is still open with its busy mask gone and no order loaded, so the cashier can try
    // again.
    EXPECT_FALSE(d->BusyMaskVisible());
    EXPECT_TRUE(orderIds.empty());
    EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, 0);
}

// An answer to a new booking that does not name its order settles nothing: the booking is not shown
// as booked and no order is opened. The next "Boek tafel" first looks the bookings up: a booking of that
// guest on those tables is the one stored and is opened, nothing is sent again; none found, the booking
// goes out once.
TEST_F(HorecaTablesUi, BookingUnclearAnswerIsLookedUpBeforeTheNextSave)
{
    // Only the answers whose meaning is unknown are used here. Each is run once where the save was
    // in fact stored and once where it was not.
    for (const TExchangeAnswerCase& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json(R"({"orderId":6002})"))) {
        if (c.Meaning != TAnswerMeaning::Unknown)
            continue;
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(c.Name + (stored ? ", stored" : ", not stored"));
            // Each run starts with no order asked for, no current order and an empty request log.
            orderIds.clear();
            uCommon::CurrentHorecaTableOrderId = 0;
            backend.ClearRequests();
            // Shared pointers keep these flags alive for the back-end handlers, which stay
            // registered after the loop round ends.
            auto made = std::make_shared<std::atomic<bool>>(false);
            auto saves = std::make_shared<std::atomic<int>>(0);
            backend.On("GET", "/GetHorecaTableTransactions", [made](const TFakeRequest&) {
                auto rows = Tables(3);
                // Same name, but on T2 and under another transaction, so the look-up must not take
                // it for the lost booking.
                rows.push_back({12, "T2", 1, 501, 7009, "kassa2", "Anna", "Vries", "", 2});   // a namesake elsewhere
                // Once the lost save counts as stored, the list holds booking 901 of transaction
                // 6001 on both T1 and T3 for Anna Vries.
                if (*made)
                    for (int table : {11, 13})
                        rows.push_back({table, table == 11 ? "T1" : "T3", 1, 901, 6001, "kassa1", "Anna", "Vries", "", 1});
                return TFakeAnswer::Json(BookingsJson(rows));
            });
            // Only the first save gets the unclear answer and decides whether it was stored. Each
            // later save is answered with order 6002.
            backend.On("POST", "/SaveHorecaTable", [=](const TFakeRequest&) {
                if (++*saves == 1) {
                    *made = stored;
                    return c.Answer;
                }
                return TFakeAnswer::Json(R"({"orderId":6002,"visitorId":0})");
            });
            auto* d = Open<TfrmHorecaRetailReserveTable>();
            QPointer<TfrmHorecaRetailReserveTable> guard(d);
            d->TableClick(d->TileOf(11));
            d->TableClick(d->TileOf(13));
            d->DoOk();
            d->tbFirstName->setText("Anna");
            d->tbLastname->setText("Vries");
            d->DoOk();
            AnswerMessage(true);   // two tables: yes
            // The notice says the outcome is not known and names "Boek tafel" as the next step.
            // The dialog stays open.
            ASSERT_TRUE(QTest::qWaitFor([&] { return Message().contains("niet bekend"); }, 15000)) << Message().toStdString();
            EXPECT_TRUE(Message().contains("Boek tafel")) << Message().toStdString();
            EXPECT_TRUE(d->isVisible()) << "not shown as booked";
            EXPECT_FALSE(d->BusyMaskVisible());
            EXPECT_TRUE(orderIds.empty());
            EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, 0);
            AnswerMessage(true);

            const size_t loadsBefore = CountRequests("/GetHorecaTableTransactions");
            // The next "Boek tafel" reads the bookings, looks the lost one up, and again asks
            // about the two tables.
            d->DoOk();
            AnswerMessage(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
            // Two list reads per attempt: the one before the save and one look-up.
            EXPECT_EQ(CountRequests("/GetHorecaTableTransactions"), loadsBefore + 2) << "read before the save, looked up once";
            // Found stored, it is opened as order 6001 and nothing is sent. Not found, the booking
            // goes out once more and opens order 6002.
            EXPECT_EQ(*saves, stored ? 1 : 2) << "the guest is stored once";
            EXPECT_EQ(orderIds, (std::vector<int>{stored ? 6001 : 6002}));
            EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, stored ? 6001 : 6002);
        }
    }
}

// A lost booking's look-up takes only what its own save made. The bookings are read just before the save
// goes out: a walk-in another desk booked at the table after this dialog opened is never taken for this
// desk's lost booking. A venue that stores the guest's name with other capitals ("Gast Opgeslagen" for
// "gast opgeslagen") holds the lost booking: it is opened, nothing is booked twice. A lost booking found
// not stored is named to the cashier, also when the next booking is for another guest.
TEST_F(HorecaTablesUi, BookingLostAnswerTakesOnlyWhatItsOwnSaveMadeAndNamesOneNotStored)
{
    struct TCase
    {
        // Label of the case in the trace.
        const char* Name;
        // First and last name typed for the lost booking.
        const char* First;
        const char* Last;
        const char* NextLast;   // the last name of the next "Boek tafel"
        bool Stored;            // the lost save was carried out, the names with capitals
        bool WalkInMeanwhile;   // another desk books a walk-in at T1 while the dialog is open
        // Number of saves the back end receives in all.
        int Saves;
        int Order;              // the order opened
        const char* Told;       // named to the cashier as not stored
    };
    // First case: a nameless walk-in of kassa2 on T1 (booking 950) must not be taken for this
    // desk's nameless lost booking, so it is booked again and named as not stored. Second case:
    // the stored "Gast Opgeslagen" matches the typed lower-case names, so it is opened with one
    // save. Third case: the lost Anna Vries was not stored, and the next booking for Jansen still
    // names her.
    const TCase cases[] = {
        {"a walk-in of another desk booked meanwhile, this one not stored", "", "", "", false, true, 2, 6002,
         "de tafel boeking niet op naam"},
        {"stored with other capitals", "gast", "opgeslagen", "opgeslagen", true, false, 1, 6001, nullptr},
        {"not stored, the next booking for another guest", "Anna", "Vries", "Jansen", false, false, 2, 6002,
         "de tafel boeking voor Anna Vries"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        orderIds.clear();
        // Notifications of the fixture, checked at the end for the not-stored text.
        notes.clear();
        uCommon::CurrentHorecaTableOrderId = 0;
        backend.ClearRequests();
        auto made = std::make_shared<std::atomic<bool>>(false);
        auto walkIn = std::make_shared<std::atomic<bool>>(false);
        auto saves = std::make_shared<std::atomic<int>>(0);
        backend.On("GET", "/GetHorecaTableTransactions", [made, walkIn](const TFakeRequest&) {
            auto rows = Tables(3);
            if (*walkIn)
                rows[0] = {11, "T1", 1, 950, 6100, "kassa2", "", "", "", 1};
            if (*made)
                rows.push_back({11, "T1", 1, 901, 6001, "kassa1", "Gast", "Opgeslagen", "", 1});
            return TFakeAnswer::Json(BookingsJson(rows));
        });
        backend.On("POST", "/SaveHorecaTable", [=](const TFakeRequest&) {
            if (++*saves == 1) {
                *made = c.Stored;
                // The first save's answer is lost.
                return TFakeAnswer::Dropped();
            }
            return TFakeAnswer::Json(R"({"orderId":6002,"visitorId":0})");
        });
        auto* d = Open<TfrmHorecaRetailReserveTable>();
        QPointer<TfrmHorecaRetailReserveTable> guard(d);
        *walkIn = c.WalkInMeanwhile;
        d->TableClick(d->TileOf(11));
        d->DoOk();
        d->tbFirstName->setText(QString::fromUtf8(c.First));
        d->tbLastname->setText(QString::fromUtf8(c.Last));
        d->DoOk();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Message().contains("niet bekend"); }, 15000)) << Message().toStdString();
        AnswerMessage(true);

        // The next booking may be for another guest than the lost one.
        d->tbLastname->setText(QString::fromUtf8(c.NextLast));
        d->DoOk();
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
        EXPECT_EQ(*saves, c.Saves);
        EXPECT_EQ(orderIds, std::vector<int>{c.Order});
        QStringList told;
        for (const TNotificationItem& n : notes)
            told << n.msg;
        if (c.Told)
            EXPECT_TRUE(told.contains(TGuardedRequest::NotStoredText(QString::fromUtf8(c.Told)).chopped(1)))
                << told.join(u'|').toStdString();
        else
            EXPECT_FALSE(told.join(u'|').contains("niet bewaard")) << told.join(u'|').toStdString();
        // Every lost booking is settled by the end, found or named.
        EXPECT_TRUE(main->Doubts().Doubts().isEmpty());
    }
}

// A booking whose answer was lost is not forgotten with its dialog: left with "Annuleren" the cashier is
// told it is kept, and the same guest booked again from the start, in a dialog opened again (after a
// restart too: the doubt read back from the settings folder), is looked up first and found: its order
// is opened and nothing is booked twice.
TEST_F(HorecaTablesUi, BookingLostAnswerOutlivesItsDialogAndARestart)
{
    // The doubts are kept in a file in the fixture's folder. The second round reads them back from
    // there.
    main->Doubts().Open(QDir(fDir.path()).filePath("RequestsInDoubt.json"));
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "the dialog opened again");
        orderIds.clear();
        backend.ClearRequests();
        auto made = std::make_shared<std::atomic<bool>>(false);
        auto saves = std::make_shared<std::atomic<int>>(0);
        // Once a save has arrived, T1's row becomes Anna Vries's booking 901 of transaction 6001.
        backend.On("GET", "/GetHorecaTableTransactions", [made](const TFakeRequest&) {
            auto rows = Tables(3);
            if (*made)
                rows[0] = {11, "T1", 1, 901, 6001, "kassa1", "Anna", "Vries", "", 1};
            return TFakeAnswer::Json(BookingsJson(rows));
        });
        // Every save is stored, yet answered with a gateway's HTML page, so its outcome is not
        // known.
        backend.On("POST", "/SaveHorecaTable", [made, saves](const TFakeRequest&) {
            ++*saves;
            *made = true;
            return TFakeAnswer::Text("<html>504 Gateway Timeout</html>", 504, "text/html");
        });
        // Books Anna Vries on T1 from the start in a new dialog. Once T1 holds the stored booking,
        // the guest pop-up opens and a new guest is chosen beside it. The question about the extra
        // bill is then answered yes.
        const auto book = [this](QPointer<TfrmHorecaRetailReserveTable>& d) {
            d = Open<TfrmHorecaRetailReserveTable>();
            d->TableClick(d->TileOf(11));
            if (d->PopupChooseGuest->isVisible())
                d->btnNewGuest->click();   // the table holds a booking now: a new guest beside it
            d->DoOk();
            d->tbFirstName->setText("Anna");
            d->tbLastname->setText("Vries");
            d->DoOk();
            if (Message().startsWith("Er bestaat"))
                AnswerMessage(true);   // an extra bill at that table: yes
        };
        QPointer<TfrmHorecaRetailReserveTable> d;
        book(d);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Message().contains("niet bekend"); }, 15000)) << Message().toStdString();
        AnswerMessage(true);
        // Leaving with "Annuleren" after the unknown outcome brings a notice that the doubt is
        // kept.
        d->btnNoClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull() || !d->isVisible(); }, 5000));
        EXPECT_TRUE(Message().contains("blijft onthouden")) << Message().toStdString();
        AnswerMessage(true);
        if (restart) {
            // The doubts are read back from the file, as on a restart.
            main->Doubts().Read();
            ASSERT_EQ(main->Doubts().Doubts().size(), 1) << "read back from the settings folder";
        }

        // The same guest again: the look-up finds booking 901 first, opens its order, and saves
        // nothing.
        book(d);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.isNull(); }, 15000)) << Message().toStdString();
        EXPECT_EQ(*saves, 1) << "the guest is booked once";
        EXPECT_EQ(orderIds, std::vector<int>{6001});
        // The doubt is gone once found.
        EXPECT_TRUE(main->Doubts().Doubts().isEmpty());
    }
}

// After a booking's answer was lost the cashier asks something else: another table and guest, or other
// seats. The look-up of the lost booking runs first and finds it stored; what is asked now is never dropped
// for it: the cashier is told what was found, by name and number, and either that booking is changed into
// what is asked now, or nothing goes out and the next "Boek tafel" books the guest as new, once.
TEST_F(HorecaTablesUi, BookingChangedAfterALostAnswerIsNamedAndNeverDroppedForTheLostOne)
{
    struct TCase
    {
        const char* Name;
        // The table asked for now, as its id.
        int Table;
        // Seats asked for now.
        int Seats;
        // Last name asked for now. The first name stays Anna.
        const char* LastName;
        bool Change;   // the found booking is changed into what is asked now
    };
    // First case: the lost booking is found stored and changed into Anna Jansen on T3 (edit of
    // booking 901 under transaction 6001). Second case: the cashier declines the change, nothing
    // is sent, and the next "Boek tafel" books Anna Vries with 3 seats on T1 as new.
    const TCase cases[] = {
        {"another table and guest, the found booking changed", 13, 1, "Jansen", true},
        {"other seats, nothing sent, then booked as new", 11, 3, "Vries", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        orderIds.clear();
        uCommon::CurrentHorecaTableOrderId = 0;
        backend.ClearRequests();
        auto made = std::make_shared<std::atomic<bool>>(false);
        auto bodies = std::make_shared<std::vector<std::string>>();
        backend.On("GET", "/GetHorecaTableTransactions", [made](const TFakeRequest&) {
            auto rows = Tables(3);
            if (*made)
                rows[0] = {11, "T1", 1, 901, 6001, "kassa1", "Anna", "Vries", "", 1};
            return TFakeAnswer::Json(BookingsJson(rows));
        });
        // Every body is kept. The first save is lost but stored; later saves are answered with
        // order 6002.
        backend.On("POST", "/SaveHorecaTable", [made, bodies](const TFakeRequest& r) {
            bodies->push_back(r.Body);
            if (bodies->size() == 1) {
                *made = true;
                return TFakeAnswer::Dropped();
            }
            return TFakeAnswer::Json(R"({"orderId":6002,"visitorId":0})");
        });
        auto* d = Open<TfrmHorecaRetailReserveTable>();
        QPointer<TfrmHorecaRetailReserveTable> guard(d);
        d->TableClick(d->TileOf(11));
        d->DoOk();
        d->tbFirstName->setText("Anna");
        d->tbLastname->setText("Vries");
        d->DoOk();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Message().contains("niet bekend"); }, 15000)) << Message().toStdString();
        AnswerMessage(true);

        // Back to the tables page after the lost answer, with the choice still as it was.
        d->SetPage(0);
        if (c.Table != 11) {
            // Minus until T1 is no longer chosen.
            while (d->TileOf(11)->btnTable->isChecked())
                d->Minus(d->TileOf(11));
            d->TableClick(d->TileOf(c.Table));
        }
        d->SeatButtonClick(c.Seats);
        d->DoOk();
        d->tbLastname->setText(QString::fromUtf8(c.LastName));
        const size_t loadsBefore = CountRequests("/GetHorecaTableTransactions");
        // Reads the bookings and looks the lost one up, then asks before sending anything.
        d->DoOk();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Message().startsWith("De vorige boeking is al vastgelegd"); }, 15000))
            << Message().toStdString();
        EXPECT_TRUE(Message().startsWith("De vorige boeking is al vastgelegd: Anna Vries, transactie 6001 op T1.")) << Message().toStdString();
        // The message names what is asked now, too: table 13 shows as T3 and 11 as T1.
        EXPECT_TRUE(Message().contains(QStringLiteral("Anna %1 op T%2").arg(c.LastName).arg(c.Table - 10))) << Message().toStdString();
        EXPECT_EQ(CountRequests("/GetHorecaTableTransactions"), loadsBefore + 2) << "read before the save, looked up once";
        EXPECT_EQ(bodies->size(), 1u) << "nothing goes out before the cashier chooses";
        EXPECT_TRUE(orderIds.empty());
        AnswerMessage(c.Change);
        // Declined: nothing goes out, and after a short wait the dialog still waits for the next
        // "Boek tafel".
        if (!c.Change) {
            QTest::qWait(100);
            EXPECT_EQ(bodies->size(), 1u);
            EXPECT_TRUE(d->isVisible());
            d->DoOk();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
        ASSERT_EQ(bodies->size(), 2u) << "what is asked now goes out once";
        // The new booking reads the bookings before it once more; an edit of the found one needs not.
        EXPECT_EQ(CountRequests("/GetHorecaTableTransactions"), loadsBefore + (c.Change ? 2 : 3)) << "no second look-up";
        const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(bodies->back())).object();
        // The change sends the found booking's ids. A new booking sends zeros.
        EXPECT_EQ(sent["Id"].toInt(), c.Change ? 901 : 0);
        EXPECT_EQ(sent["TransactionId"].toInt(), c.Change ? 6001 : 0);
        EXPECT_EQ(sent["LastName"].toString(), QString::fromUtf8(c.LastName));
        EXPECT_EQ(sent["TableIds"].toArray(), (QJsonArray{QJsonObject{{"TableId", c.Table}, {"SeatCount", c.Seats}}}));
        // Both ways, the one save that goes out is answered with 6002, which is opened.
        EXPECT_EQ(orderIds, std::vector<int>{6002});
    }
}

// The bookings before a new booking cannot be read (a gateway's page): nothing is sent, the cashier is
// told, and the dialog stays with what was entered.
TEST_F(HorecaTablesUi, BookingIsNotSentWhenTheBookingsBeforeItCannotBeRead)
{
    Serve(Tables(2));
    int saves = 0;
    backend.On("POST", "/SaveHorecaTable", [&saves](const TFakeRequest&) {
        ++saves;
        return TFakeAnswer::Json(R"({"orderId":6002,"visitorId":0})");
    });
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    d->TableClick(d->TileOf(11));
    d->DoOk();
    d->tbLastname->setText("Vries");
    // Only now, after the dialog has loaded and moved to the name page, the list answers with a
    // gateway's page. Only the read before the save fails.
    backend.On("GET", "/GetHorecaTableTransactions", TFakeAnswer::Text("<html>502</html>", 502, "text/html"));
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Message().isEmpty(); }, 15000));
    EXPECT_EQ(Message(), "De tafel boekingen konden niet worden gelezen: er is niets verstuurd. Probeer het opnieuw.");
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->BusyMaskVisible());
    // The name entered is kept, so the cashier can simply retry.
    EXPECT_EQ(d->tbLastname->text(), "Vries");
    EXPECT_TRUE(orderIds.empty());
}

// A look-up that cannot tell sends nothing and keeps the doubt; the one after it settles it.
TEST_F(HorecaTablesUi, BookingLookUpThatCannotTellSendsNothing)
{
    Serve(Tables(2));
    int saves = 0;
    // Every save is lost, so each attempt leaves its outcome unknown.
    backend.On("POST", "/SaveHorecaTable", [&saves](const TFakeRequest&) {
        ++saves;
        return TFakeAnswer::Dropped();
    });
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    d->TableClick(d->TileOf(11));
    d->DoOk();
    d->tbLastname->setText("Vries");
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Message().isEmpty(); }, 15000));
    AnswerMessage(true);
    // The bookings before the next save are read; the look-up after it gets a gateway's page.
    auto reads = std::make_shared<std::atomic<int>>(0);
    // Of the reads the next "Boek tafel" makes, only the first is answered with the list. The
    // look-up after it gets a 502 page.
    backend.On("GET", "/GetHorecaTableTransactions", [reads](const TFakeRequest&) {
        return ++*reads == 1 ? TFakeAnswer::Json(BookingsJson(Tables(2))) : TFakeAnswer::Text("<html>502</html>", 502, "text/html");
    });
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Message().startsWith("Het is nog niet bekend"); }, 15000)) << Message().toStdString();
    // The look-up that could not tell sends nothing: still one save.
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(d->isVisible());
    AnswerMessage(true);
    // The list reads again, so the next look-up finds nothing stored and the booking goes out a
    // second time.
    Serve(Tables(2));
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves == 2; }, 15000));
}

// The open bill's guest moves from T1 to T2: the save edits the bill's booking (777) onto T2 alone, and
// sends what the booking holds (names, organisation, memo, visitor), which the name page shows.
TEST_F(HorecaTablesUi, BookingGuestMovedToAnotherTableEditsItsBooking)
{
    auto rows = Tables(3);
    // Booking 777 on T1 of the loaded transaction 7001, with organisation, memo, visitor and
    // infix, which the save must carry over.
    rows[0] = {11, "T1", 1, 777, 7001, "kassa1", "Gast", "Opgeslagen", "Bakkerij", 2, 100};
    rows[0].Memo = "Verjaardag; taart om 21:30";
    rows[0].VisitorId = 4711;
    rows[0].Infix = "van";
    Serve(rows);
    LoadOrder(7001, 3);
    std::string body;
    SaveAnswersWith(body, 7001);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    TframeHorecaTableCell* t1 = d->TileOf(11);
    ASSERT_TRUE(t1->btnTable->isChecked());
    // Minus until T1 is out of the booking.
    while (t1->btnTable->isChecked())
        t1->btnMinus->click();
    d->TableClick(d->TileOf(12));
    EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T2). ");
    // Showing the area again rebuilds the grid. T1 must stay unchosen.
    d->SelectArea(0);   // the grid built again: T1 stays out
    EXPECT_FALSE(d->TileOf(11)->btnTable->isChecked());
    d->DoOk();
    EXPECT_EQ(d->btnYes->text(), "Wijzigen");
    EXPECT_EQ(d->tbFirstName->text(), "Gast");
    EXPECT_EQ(d->tbInfix->text(), "van");
    EXPECT_EQ(d->tbLastname->text(), "Opgeslagen");
    EXPECT_EQ(d->tbOrganisation->text(), "Bakkerij");
    EXPECT_EQ(d->MemoOrder->toPlainText(), "Verjaardag; taart om 21:30");
    // Back to the tables page and forward again: neither T1's return nor a loss of the names.
    d->SetPage(0);      // back and forth: still T2 alone, the names as they were
    EXPECT_FALSE(d->TileOf(11)->btnTable->isChecked());
    d->SelectArea(0);
    d->DoOk();
    EXPECT_EQ(d->tbLastname->text(), "Opgeslagen");
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    EXPECT_EQ(sent["Id"].toInt(), 777);
    EXPECT_EQ(sent["TransactionId"].toInt(), 7001);
    // The booking moves to T2 alone, with the 1 seat the new choice got.
    EXPECT_EQ(sent["TableIds"].toArray(), (QJsonArray{QJsonObject{{"TableId", 12}, {"SeatCount", 1}}}));
    EXPECT_EQ(sent["FirstName"].toString(), "Gast");
    EXPECT_EQ(sent["Infix"].toString(), "van");
    EXPECT_EQ(sent["LastName"].toString(), "Opgeslagen");
    EXPECT_EQ(sent["Organisation"].toString(), "Bakkerij");
    EXPECT_EQ(sent["Memo"].toString(), "Verjaardag; taart om 21:30");
    EXPECT_EQ(sent["VisitorId"].toInt(), 4711);
}

// What the cashier changes on the name page is sent; what the cashier leaves is what the booking holds.
// Another order loaded meanwhile brings its own booking's names, none of the guest before.
TEST_F(HorecaTablesUi, BookingChangedKeepsWhatTheCashierLeftAndAnotherOrderBringsItsOwn)
{
    auto rows = Tables(3);
    // Booking 777 of transaction 7001 on T1 with a memo. T2 holds booking 778 of transaction 7002
    // for Jansen only.
    rows[0] = {11, "T1", 1, 777, 7001, "kassa1", "Gast", "Opgeslagen", "", 2, 100};
    rows[0].Memo = "Bij het raam";
    rows[1] = {12, "T2", 1, 778, 7002, "kassa1", "", "Jansen", "", 1, 100};
    Serve(rows);
    LoadOrder(7001, 3);
    std::string body;
    SaveAnswersWith(body, 7002);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    // The name page first shows booking 777's last name.
    d->DoOk();
    EXPECT_EQ(d->tbLastname->text(), "Opgeslagen");
    // Transaction 7002 is loaded while the dialog is open. The choice, names and memo are taken
    // from booking 778.
    LoadOrder(7002, 3);
    TMsg::Send(TOrderIsLoaded{});
    EXPECT_TRUE(d->TileOf(12)->btnTable->isChecked());
    EXPECT_FALSE(d->TileOf(11)->btnTable->isChecked());
    EXPECT_EQ(d->tbFirstName->text(), "") << "not the guest before";
    EXPECT_EQ(d->tbLastname->text(), "Jansen");
    EXPECT_EQ(d->MemoOrder->toPlainText(), "");
    d->SetPage(1);
    // The one field the cashier changes.
    d->tbOrganisation->setText("Bakkerij");
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
    const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
    // Booking 778 is edited. The organisation typed goes out; the fields left come from 778, not
    // from 777's guest.
    EXPECT_EQ(sent["Id"].toInt(), 778);
    EXPECT_EQ(sent["LastName"].toString(), "Jansen");
    EXPECT_EQ(sent["Organisation"].toString(), "Bakkerij");
    EXPECT_EQ(sent["FirstName"].toString(), "");
    EXPECT_EQ(sent["Memo"].toString(), "");
}

// The seat keys act on the table the seat panel is headed with, while it is chosen. Another table's
// guests' drawer, or its guest pop-up closed with "Annuleren", changes nothing of that: the seats go
// to the chosen table, the other table stays unchosen with its badge as it was, and the save sends
// the tables shown chosen.
TEST_F(HorecaTablesUi, BookingSeatKeysActOnTheChosenTableOnly)
{
    // The ways of looking at another table while T3 is chosen: its details drawer, its guest
    // pop-up cancelled, or the pop-up closed with its own close button.
    enum TLook { Drawer, PopupCancelled, PopupClosed };
    for (const TLook look : {Drawer, PopupCancelled, PopupClosed}) {
        SCOPED_TRACE(int(look));
        auto rows = Tables(1);
        // T2 holds another desk's booking with 2 seats. T3 is free.
        rows.push_back({12, "T2", 1, 501, 7009, "kassa2", "", "Dijk", "", 2, 900});
        rows.push_back({13, "T3", 1});
        Serve(rows);
        std::string body;
        SaveAnswersWith(body, 555);
        auto* d = Open<TfrmHorecaRetailReserveTable>();
        QPointer<TfrmHorecaRetailReserveTable> guard(d);
        // T3 is chosen and heads the seat panel.
        d->TableClick(d->TileOf(13));
        ASSERT_EQ(d->lblSelectedTable->text(), "T3");
        TframeHorecaTableCell* other = d->TileOf(12);
        ASSERT_EQ(other->lblSeatCount->text(), "2");
        switch (look) {
        case Drawer:
            other->btnInfo->click();
            ASSERT_TRUE(d->MultiViewDetail->isVisible());
            break;
        case PopupCancelled:
        case PopupClosed:
            d->TableClick(other);
            ASSERT_TRUE(d->PopupChooseGuest->isVisible());
            (look == PopupCancelled ? d->btnPopupCancel : d->PopupChooseGuest->findChild<QToolButton*>("btnPopupClose"))->click();
            ASSERT_FALSE(d->PopupChooseGuest->isVisible());
            break;
        }
        EXPECT_EQ(d->lblSelectedTable->text(), "T3");
        QToolButton* three = nullptr;
        // The seat key "3" is found among the panel's buttons by its text.
        for (QToolButton* b : d->LayoutGuestCount->findChildren<QToolButton*>())
            if (b->text() == "3")
                three = b;
        ASSERT_TRUE(three);
        three->click();
        EXPECT_EQ(d->TableSeatCounts().Seats(13), 3);
        EXPECT_FALSE(d->TableSeatCounts().Has(12));
        EXPECT_FALSE(other->btnTable->isChecked());
        // The badge of a table not chosen still shows its booking's 2 seats.
        EXPECT_EQ(other->lblSeatCount->text(), "2") << "the other table's badge as it was";
        EXPECT_TRUE(d->TileOf(13)->btnTable->isChecked());
        EXPECT_EQ(d->TileOf(13)->lblSeatCount->text(), "3");
        EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T3). ");
        d->DoOk();
        d->DoOk();
        // Yes to whatever the save asks. With nothing showing, this does nothing.
        AnswerMessage(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
        const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        EXPECT_EQ(sent["TableIds"].toArray(), (QJsonArray{QJsonObject{{"TableId", 13}, {"SeatCount", 3}}}));
    }
}

// What is sent is what is shown chosen, across a grid built again: another area shown, an order loaded.
TEST_F(HorecaTablesUi, BookingChoiceAcrossARebuiltGridIsWhatIsSent)
{
    auto rows = Tables(6);
    // T3 holds booking 801 of transaction 9001, which is not loaded at first.
    rows[2] = {13, "T3", 1, 801, 9001, "kassa1", "", "Jansen", "", 2};
    Serve(rows);
    SetSetting("TableAreaIdLastSelected", 1);
    std::string body;
    SaveAnswersWith(body, 555);
    // Table ids in the body of the last save, in the order sent.
    const auto tablesSent = [&body] {
        QList<int> ids;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(body)).object()["TableIds"].toArray())
            ids << v.toObject()["TableId"].toInt();
        return ids;
    };

    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    d->TableClick(d->TileOf(11));
    // Tab 1 shows area 2, where T1 is hidden but stays chosen.
    d->TabControlArea->setCurrentIndex(1);
    EXPECT_TRUE(d->TileOf(11)->btnTable->isChecked()) << "chosen on another area's tab";
    EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T1). ");
    d->TableClick(d->TileOf(15));
    // No order is loaded before or after, so the choice across both areas stays.
    TMsg::Send(TOrderIsLoaded{});   // the same (no) order again
    EXPECT_TRUE(d->TileOf(11)->btnTable->isChecked());
    EXPECT_TRUE(d->TileOf(15)->btnTable->isChecked());
    EXPECT_EQ(d->lblStatus->text(), "Er zijn 2 tafels nu geselecteerd: (T1,T5). ");
    d->DoOk();
    d->DoOk();
    // Two tables for one new guest: only the question about several tables, since neither holds a
    // transaction.
    EXPECT_EQ(Message(), "U heeft meerdere tafels geselecteerd voor deze gast. Is dit de bedoeling?");
    AnswerMessage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000));
    EXPECT_EQ(tablesSent(), (QList<int>{11, 15}));

    // An order loaded while the dialog is open: the choice made before goes, the order's booking shows.
    body.clear();
    d = Open<TfrmHorecaRetailReserveTable>();
    guard = d;
    d->TableClick(d->TileOf(11));
    // Loading transaction 9001 while the dialog is open drops T1 and shows booking 801 on T3
    // instead.
    LoadOrder(9001, 3);
    TMsg::Send(TOrderIsLoaded{});
    EXPECT_FALSE(d->TileOf(11)->btnTable->isChecked());
    EXPECT_TRUE(d->TileOf(13)->btnTable->isChecked());
    EXPECT_EQ(d->lblStatus->text(), "Er is 1 tafel nu geselecteerd: (T3). ");
    d->DoOk();
    d->DoOk();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000)) << Message().toStdString();
    // The edit sends T3 alone, without asking about it.
    EXPECT_EQ(tablesSent(), (QList<int>{13}));
}

TEST_F(HorecaTablesUi, BookingRefusesOnAPaidOrder)
{
    Serve(Tables(2));
    // A paid order (status 0, IsPayed) is loaded.
    LoadOrder(5001, 0, true);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    // Clicking a table is refused at once with a notice, and the table is not chosen.
    d->TableClick(d->TileOf(11));
    EXPECT_EQ(Message(), "Kan geen tafel vastleggen wanneer er een afgeronde transactie actief is.");
    EXPECT_FALSE(d->TableSeatCounts().Has(11));
}

// The open order's state cannot be read (the back end gives a status this program does not know): it may
// be paid, so a table is booked on it only after a question. No sends nothing; OK books it on the order.
TEST_F(HorecaTablesUi, BookingOnAnOrderWhoseStateIsNotKnownAsksFirst)
{
    Serve(Tables(2));
    // An order status the program does not know, with no lines and no payments.
    backend.On("GET", "/GetOrderDetails",
               TFakeAnswer::Json(R"({"orderId":7001,"orderStatus":9,"orderDetails":[],"paymentDetails":[]})"));
    std::optional<TServerResult> loaded;
    // Loads the order through the main window and waits for its callback, so the state is read as
    // not known.
    main->OrderLoad(7001, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.has_value(); }, 15000));
    ASSERT_EQ(main->TableOrderId(), 7001);
    ASSERT_TRUE(main->OrderStateNotKnown());
    std::string body;
    SaveAnswersWith(body, 7001);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    QPointer<TfrmHorecaRetailReserveTable> guard(d);
    // Unlike a paid order, choosing a table is allowed here.
    d->TableClick(d->TileOf(11));
    ASSERT_TRUE(d->TableSeatCounts().Has(11));
    d->DoOk();
    d->tbLastname->setText("Dijk");
    d->DoOk();
    EXPECT_TRUE(Message().contains(QStringLiteral("niet bekend"))) << Message().toStdString();
    // No: after a short wait nothing was sent and the dialog is still open.
    AnswerMessage(false);
    QTest::qWait(200);
    EXPECT_TRUE(body.empty()) << "nothing is booked without the cashier's answer";
    ASSERT_FALSE(guard.isNull());

    // Asked again, yes books the table on order 7001.
    d->DoOk();
    AnswerMessage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 15000));
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(body)).object()["TransactionId"].toInt(), 7001);
}

TEST_F(HorecaTablesUi, BookingViaTableIdChoosesItsAreaOrSaysItIsGone)
{
    Serve(Tables(6));
    SetSetting("TableAreaIdLastSelected", 1);
    // Opened for table 16, T6 in area 2. The area shown follows that table, not the area last
    // chosen.
    auto* d = Open<TfrmHorecaRetailReserveTable>([](TfrmHorecaRetailReserveTable* d) { d->CustomShowViaTableId(16); });
    EXPECT_EQ(d->CurrentAreaId(), 2);
    ASSERT_EQ(d->TabControlArea->count(), 2);
    EXPECT_EQ(d->TabControlArea->currentIndex(), 1);
    // Terras has 3 tables, none in use: 3 free.
    EXPECT_EQ(d->TabControlArea->tabText(1), "Terras / 3 vrij");
    d->DoCancel();

    // Table 99 is in no row: the notice shows and no tile is built.
    auto* gone = Open<TfrmHorecaRetailReserveTable>([](TfrmHorecaRetailReserveTable* d) { d->CustomShowViaTableId(99); });
    EXPECT_EQ(Message(), "Deze tafel is niet gevonden. Wellicht is deze verwijderd.");
    EXPECT_TRUE(gone->Tiles().empty());
    AnswerMessage(true);
    QPointer<TfrmHorecaRetailReserveTable> guard(gone);
    int cancelled = 0;
    // Cancelling the dialog that found no table sends the areas-loaded message once, and the
    // dialog then deletes itself.
    const int sub = TMsg::Subscribe<THorecaTableAreasLoaded>([&](THorecaTableAreasLoaded) { ++cancelled; });
    gone->btnNoClick();
    TMsg::UnSubscribe<THorecaTableAreasLoaded>(sub);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

TEST_F(HorecaTablesUi, BookingGuestPopupAndDetailsOfATableWithGuests)
{
    auto rows = Tables(1);   // a booked table comes without its free row
    // Two bookings on T2, with 3 and 0 seats.
    rows.push_back({12, "T2", 1, 501, 7001, "kassa1", "", "Dijk", "Bakkerij", 3, 900});
    rows.push_back({12, "T2", 1, 502, 7002, "kassa2", "Piet", "Jansen", "", 0, 640});
    Serve(rows);
    auto* d = Open<TfrmHorecaRetailReserveTable>();
    TframeHorecaTableCell* t2 = d->TileOf(12);
    // Each booking shows its organisation and last name, joined by a comma. Bookings are separated
    // by a semicolon, and the first name is left out. The badge counts 3 + 0 seats.
    EXPECT_EQ(t2->lblPersons->text(), "Bakkerij, Dijk; Jansen");
    EXPECT_EQ(t2->lblSeatCount->text(), "3");
    d->TableClick(t2);
    // Clicking a table with guests opens the guest pop-up, one bill per booking.
    ASSERT_TRUE(d->PopupChooseGuest->isVisible());
    ASSERT_EQ(d->PopupChecks().size(), 2u);
    // The second bill's goto asks for its order 7002 and closes the pop-up.
    d->PopupChecks()[1]->btnGotoOrder->click();
    EXPECT_EQ(orderIds, (std::vector<int>{7002}));
    EXPECT_FALSE(d->PopupChooseGuest->isVisible());

    t2->btnInfo->click();
    EXPECT_TRUE(d->MultiViewDetail->isVisible());
    EXPECT_EQ(d->lblTableName->text(), "Alle gasten op: T2");
    ASSERT_EQ(d->DetailTiles().size(), 2u);
    // The second guest's 0 seats show as "-".
    EXPECT_EQ(d->DetailTiles()[1]->lblSeatCount->text(), "-");
}

// ---------------------------------------------------------------- outside text

namespace {

// Every label of `root` whose text holds markup shows it as typed; returns their names.
QStringList ExpectMarkupShownAsTyped(QWidget* root)
{
    // Only labels whose text holds a "<" are checked. Each must be plain text, or automatic text
    // that Qt would not take for rich text.
    QStringList names;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->text().contains(u'<'))
            continue;
        names << l->objectName();
        const bool asTyped = l->textFormat() == Qt::PlainText
                             || (l->textFormat() == Qt::AutoText && !Qt::mightBeRichText(l->text()));
        EXPECT_TRUE(asTyped) << l->objectName().toStdString() << ": " << l->text().toStdString();
    }
    // Sorted and without repeats, so a test can compare which labels held markup at all.
    names.removeDuplicates();
    names.sort();
    return names;
}

} // namespace

// Table names, guests and accounts come from the back end (or the guest's own fields): the bill
// tiles, the table tiles, the details and the dialog's own labels show them as plain text.
TEST_F(HorecaTablesUi, MarkupFromTheBackEndShowsAsTyped)
{
    auto rows = Tables(1);
    // Markup in a table name, accounts, names, organisation and a heading.
    rows[0].TableName = "<b>T1</b>";
    rows.push_back({12, "<i>T2</i>", 1, 501, 7001, "<u>kassa1</u>", "<s>Piet</s>", "<font color=red>Dijk</font>",
                    "<a href=\"https://example.org\">Bakkerij</a>", 3, 900});
    rows.push_back({12, "<i>T2</i>", 1, 502, 7002, "kassa2", "", "<h1>Jansen</h1>", "", 0, 640});
    Serve(rows);
    // All accounts, so both desks' bills show.
    SetSetting("TableChecksAllAccounts", true);

    auto* bills = Open<TFormHorecaRetailChecks>();
    ASSERT_EQ(bills->Tiles().size(), 3u);
    EXPECT_EQ(ExpectMarkupShownAsTyped(bills), (QStringList{"lblAccount", "lblName", "lblOrg", "lblTableName"}));
    bills->DoCancel();

    auto* d = Open<TfrmHorecaRetailReserveTable>();
    // T1 chosen fills the selected-table and status labels. T2's drawer shows its guests. An
    // organisation with markup is typed on the name page.
    d->TableClick(d->TileOf(11));
    d->TileOf(12)->btnInfo->click();
    d->tbOrganisation->setText("<b>Eigen</b> naam");
    EXPECT_EQ(ExpectMarkupShownAsTyped(d),
              (QStringList{"lblAccount", "lblFirstName", "lblName", "lblOrg", "lblPersons", "lblSelectedTable",
                           "lblStatus", "lblTableName", "lblText", "lblTitle"}));
    d->DoCancel();
    // A fresh dialog, since the pop-up of a table with guests is checked on its own.
    auto* guests = Open<TfrmHorecaRetailReserveTable>();
    guests->TableClick(guests->TileOf(12));
    ASSERT_TRUE(guests->PopupChooseGuest->isVisible());
    EXPECT_EQ(ExpectMarkupShownAsTyped(guests->PopupChooseGuest),
              (QStringList{"lblAccount", "lblName", "lblOrg", "lblTableName"}));
}
