// The cash-book list against a fake back end over HTTPS, and the cash book against the demo venue.
#include "tests/core/DemoSaleFixture.h"
#include "tests/orders/CashBookFixture.h"
#include "tests/support/TimeZoneScope.h"
#include "ui/MemTableModel.h"
#include "ui/uFrameControlDateRange.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

namespace {

// Two books, newest first by period: 301 (8 to 9 December, handed in) comes before 302 (7 to 8
// December, still open). For 301, kasVerschilEind is kasOmzet minus theoretischeOmzet: 1012.5 -
// 1015.0 = -2.5. Both books carry kasBegin 150.0, which the list test expects in the fifth data
// column.
const char* kTwoBooks = R"({"cashBooks":[
    {"id":301,"tilloraName":"Kassa Hal","closedForEdit":true,"datumVan":"2026-12-08T03:00:00","datumTot":"2026-12-09T03:00:00",
     "kasBegin":150.0,"kasVerschilBegin":0.0,"kasEind":730.0,"kasOmzet":1012.5,"theoretischeOmzet":1015.0,"kasVerschilEind":-2.5},
    {"id":302,"tilloraName":"Kassa Foyer","closedForEdit":false,"datumVan":"2026-12-07T03:00:00","datumTot":"2026-12-08T03:00:00",
     "kasBegin":150.0,"kasVerschilBegin":0.0,"kasEind":340.0,"kasOmzet":315.0,"theoretischeOmzet":315.0,"kasVerschilEind":0.0}]})";

// Collects the header texts from the first non-fixed column on, so index n here is the column that
// Cells(FixedColumns() + n, row) reads.
QStringList Headers(TTQGrid* grid)
{
    QStringList out;
    for (int c = grid->FixedColumns(); c < grid->ColumnCount(); ++c)
        out << grid->ColumnHeader(c);
    return out;
}

} // namespace

using CashBookList = TCashBookFixture;

TEST_F(CashBookList, OpenedOnAWednesdayItAsksThePastWeekAndAnEmptyAnswerEmptiesIt)
{
    // Fixes "now" at Wednesday 9 December 2026 10:00, so the default period can be checked to the
    // hour.
    TClockOverride clock(QDateTime(QDate(2026, 12, 9), QTime(10, 0)));
    // The delete role makes btnDelete present, so the test can check that it is disabled when
    // there is no row, not merely hidden.
    roles = {TRolls::KasOpmaakVerwijderen};
    // The answer holds one book with id 0, and the test expects the list to treat it as no book at
    // all.
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(R"({"cashBooks":[{"id":0}]})"));
    TfrmCashBooks* list = OpenList();
    const auto asked = RequestsTo("/GetCashbooks");
    ASSERT_EQ(asked.size(), 1u);
    // The default period starts seven days before today at 03:00: 9 December minus 7 is 2
    // December.
    EXPECT_EQ(asked[0].Header("fromDateTime"), "2026-12-02T03:00:00.000Z");
    // It ends at 03:00 on the day after today, so sales made after midnight still fall in today's
    // period.
    EXPECT_EQ(asked[0].Header("toDateTime"), "2026-12-10T03:00:00.000Z");
    EXPECT_EQ(list->tbShowsRangeSelect->text(), "woensdag 2 december 2026 03:00 t/m donderdag 10 december 2026 03:00");
    EXPECT_EQ(list->TableCashbooks->RecordCount(), 0);
    // Only the header row remains, as 0 records give no data rows.
    EXPECT_EQ(list->GridCashBooks->RowCount(), 1);
    // With no row focused there is nothing to edit or delete; adding a book stays possible.
    EXPECT_FALSE(list->btnEdit->isEnabled());
    EXPECT_FALSE(list->btnDelete->isEnabled());
    EXPECT_TRUE(list->btnAdd->isEnabled());
    // The list works as a close-only window: the yes button reads "Sluiten" and the no button is
    // hidden.
    EXPECT_EQ(list->btnYes->text(), "Sluiten");
    EXPECT_FALSE(list->btnNo->isVisibleTo(list));
}

TEST_F(CashBookList, ShowsTheBooksNewestFirstAndTheTurnoverOnlyWithItsRole)
{
    struct Case { const char* name; bool showOmzet; int columns; };
    // The turnover role adds exactly two columns, "Theo. omzet" and "Kas verschil eind", so 10
    // columns with it become 8 without.
    const Case cases[] = {{"with turnover", true, 10}, {"without", false, 8}};
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Roles are cleared on each pass, so the second case runs with no role at all.
        roles.clear();
        if (c.showOmzet)
            roles.insert(TRolls::KasOpmaakShowOmzet);
        TfrmCashBooks* list = OpenList();
        const QStringList headers = Headers(list->GridCashBooks);
        EXPECT_EQ(headers.size(), c.columns);
        EXPECT_EQ(headers.contains("Theo. omzet"), c.showOmzet);
        EXPECT_EQ(headers.contains("Kas verschil eind"), c.showOmzet);
        EXPECT_EQ(headers.mid(0, 4), (QStringList{"Kassa", "Afgedragen", "Van", "Tot"}));
        // Three rows: the header row and the two books.
        ASSERT_EQ(list->GridCashBooks->RowCount(), 3);
        // Row 1 is book 301, whose period starts a day after that of 302, which shows the
        // newest-first order.
        EXPECT_EQ(list->GridCashBooks->Cells(list->GridCashBooks->FixedColumns(), 1), "Kassa Hal");
        // The third data column ("Van") shows the start of the period in the "ddddd hh:mm" format.
        EXPECT_EQ(list->GridCashBooks->Cells(list->GridCashBooks->FixedColumns() + 2, 1),
                  TGridFormat::FormatDateTime("ddddd hh:mm", QDateTime(QDate(2026, 12, 8), QTime(3, 0))));
        EXPECT_EQ(list->GridCashBooks->Cells(list->GridCashBooks->FixedColumns() + 4, 1),
                  TGridFormat::MoneyText(Currency::FromCents(15000)));
        EXPECT_TRUE(list->btnEdit->isEnabled());
        // Without the delete role the button is hidden, not just disabled, while edit is enabled
        // because a row is present.
        EXPECT_FALSE(list->btnDelete->isVisibleTo(list));
        // Each case closes its list, so the next OpenList builds a fresh one with the new roles.
        list->Close();
    }
}

// "Afgedragen" drawn as a check mark: one that cannot be read shows "onleesbaar", not the empty cell of
// a book not handed in, and carries no check mark; the books beside it keep theirs.
TEST_F(CashBookList, AHandedInThatCannotBeReadShowsAsUnreadableNotAsNotHandedIn)
{
    // closedForEdit is the string "ja" for 301, which cannot be read as a boolean. It is true for
    // 302 and false for 303, and the periods keep the rows in id order.
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(R"({"cashBooks":[
    {"id":301,"tilloraName":"Kassa Hal","closedForEdit":"ja","datumVan":"2026-12-08T03:00:00","datumTot":"2026-12-09T03:00:00","kasBegin":150.0},
    {"id":302,"tilloraName":"Kassa Foyer","closedForEdit":true,"datumVan":"2026-12-07T03:00:00","datumTot":"2026-12-08T03:00:00","kasBegin":150.0},
    {"id":303,"tilloraName":"Kassa Bar","closedForEdit":false,"datumVan":"2026-12-06T03:00:00","datumTot":"2026-12-07T03:00:00","kasBegin":150.0}]})"));
    TfrmCashBooks* list = OpenList();
    TTQGrid* grid = list->GridCashBooks;
    ASSERT_EQ(grid->RowCount(), 4);
    const int column = grid->FixedColumns() + 1;   // "Afgedragen"
    // Grid row 0 is the header, so grid row r is model row r - 1. The check mark is read from the
    // model's decoration role, not from the cell text.
    const auto icon = [grid, column](int row) { return grid->Model()->index(row - 1, column).data(Qt::DecorationRole); };
    EXPECT_EQ(grid->Cells(column, 1), "onleesbaar");
    EXPECT_FALSE(icon(1).isValid());
    // A handed-in book shows its state only as the check mark, so its cell text is empty.
    EXPECT_EQ(grid->Cells(column, 2), "");
    EXPECT_TRUE(icon(2).isValid()) << "a book handed in keeps its check mark";
    // A book not handed in also has empty text but no check mark; only the unreadable value gets
    // text.
    EXPECT_EQ(grid->Cells(column, 3), "");
    EXPECT_FALSE(icon(3).isValid());
}

TEST_F(CashBookList, DeleteAsksFirstThenPostsTheIdAndReloads)
{
    roles = {TRolls::KasOpmaakVerwijderen};
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    // The test treats notification 4 with an empty message as a success: afterwards no message may
    // stay over the list.
    backend.On("POST", "/DeleteCashbook", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    TfrmCashBooks* list = OpenList();
    ASSERT_TRUE(list->btnDelete->isVisibleTo(list));
    // Row 2 is book 302, so its id should be the one posted.
    list->GridCashBooks->SetFocusedRow(2);

    // "No" does nothing.
    QTest::mouseClick(list->btnDelete, Qt::LeftButton);
    TSimpleTextDialog* ask = MessageOver(list);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->MemoText->toPlainText(), "Dit kasboek zal worden verwijderd. Dit is een onherstelbare actie.");
    ASSERT_TRUE(ask->btnNo->isVisibleTo(ask));
    QTest::mouseClick(ask->btnNo, Qt::LeftButton);
    // A short wait lets any request that "No" might have sent reach the fake back end before the
    // check.
    QTest::qWait(50);
    EXPECT_TRUE(RequestsTo("/DeleteCashbook").empty());

    QTest::mouseClick(list->btnDelete, Qt::LeftButton);
    ask = MessageOver(list);
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->btnYes, Qt::LeftButton);
    // A second GetCashbooks request is the reload after the delete; waiting for it also means the
    // delete has been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/GetCashbooks").size() == 2; }, 15000));
    const auto deleted = RequestsTo("/DeleteCashbook");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].Method, "POST");
    // The id travels as a request header, not in a body.
    EXPECT_EQ(deleted[0].Header("id"), "302");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->LoadDataBusy(); }, 15000));
    EXPECT_EQ(MessageOver(list), nullptr);
}

TEST_F(CashBookList, ARefusedDeleteIsToldAndTheListReloads)
{
    roles = {TRolls::KasOpmaakVerwijderen};
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    backend.On("POST", "/DeleteCashbook",
               TFakeAnswer::Json(R"({"notification":2,"message":"Een afgedragen kasboek kan niet worden verwijderd."})", 409));
    TfrmCashBooks* list = OpenList();
    // Row 1 is book 301, the one handed in.
    list->GridCashBooks->SetFocusedRow(1);
    QTest::mouseClick(list->btnDelete, Qt::LeftButton);
    QTest::mouseClick(MessageOver(list)->btnYes, Qt::LeftButton);
    // The list reloads even though the delete was refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/GetCashbooks").size() == 2; }, 15000));
    EXPECT_EQ(RequestsTo("/DeleteCashbook")[0].Header("id"), "301");
    TSimpleTextDialog* told = nullptr;
    // The message can appear after the reload has started, so the test polls for it instead of
    // checking once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (told = MessageOver(list)) != nullptr; }, 5000));
    EXPECT_EQ(told->MemoText->toPlainText(), "Een afgedragen kasboek kan niet worden verwijderd.");
}

TEST_F(CashBookList, AChosenPeriodRunsFromThreeOnItsFirstDayToThreeAfterItsLast)
{
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    TfrmCashBooks* list = OpenList();
    // A period of 1 to 30 November should be asked as 1 November 03:00 up to 1 December 03:00, the
    // day after the last chosen day.
    list->DateRangeChosen(QDate(2026, 11, 1), QDate(2026, 11, 30));
    // Waiting for both the second request and the end of loading keeps the header checks from
    // racing the reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/GetCashbooks").size() == 2 && !list->LoadDataBusy(); }, 15000));
    EXPECT_EQ(RequestsTo("/GetCashbooks")[1].Header("fromDateTime"), "2026-11-01T03:00:00.000Z");
    EXPECT_EQ(RequestsTo("/GetCashbooks")[1].Header("toDateTime"), "2026-12-01T03:00:00.000Z");
    // The pop-up opens on the period shown.
    QTest::mouseClick(list->btnInPast, Qt::LeftButton);
    auto* range = list->findChild<TControlDateRange*>();
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->isVisible());
    EXPECT_EQ(range->FromDate(), QDate(2026, 11, 1));
    // The pop-up's end date is the stored end day, 1 December, not the last chosen day of 30
    // November.
    EXPECT_EQ(range->ToDate(), QDate(2026, 12, 1));
    // Cancelling closes the pop-up without choosing a new period.
    range->btnDateRangeCancelClick();
}

// Calendar days, not 24 hours: a period over a night the clock changes still ends at 03:00.
TEST_F(CashBookList, AChosenPeriodEndsAtThreeAlsoWhenTheClockChanges)
{
    // Dutch local time, in which the clocks change on the nights of 28 to 29 March and 24 to 25
    // October 2026.
    const TTimeZoneScope zone("Europe/Amsterdam");
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    TfrmCashBooks* list = OpenList();
    struct Case { QDate from, to; const char* asked; };
    // Adding 24 hours to 03:00 on 28 March would land at 04:00 on the 29th, and on 24 October at
    // 02:00 on the 25th. Each end must instead be 03:00 on the calendar day after the last chosen
    // day.
    const Case cases[] = {
        {QDate(2026, 3, 28), QDate(2026, 3, 28), "2026-03-29T03:00:00.000Z"},   // a day of 23 hours
        {QDate(2026, 10, 24), QDate(2026, 10, 24), "2026-10-25T03:00:00.000Z"},  // a day of 25 hours
        {QDate(2026, 3, 22), QDate(2026, 3, 29), "2026-03-30T03:00:00.000Z"},
        {QDate(2026, 10, 20), QDate(2026, 10, 30), "2026-10-31T03:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Counts the requests first, so each case waits for its own reload and not for an earlier
        // one.
        const size_t before = RequestsTo("/GetCashbooks").size();
        list->DateRangeChosen(c.from, c.to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/GetCashbooks").size() == before + 1 && !list->LoadDataBusy(); },
                                    15000));
        EXPECT_EQ(list->DateFrom(), QDateTime(c.from, QTime(3, 0)));
        // DateTo is the last chosen day plus one calendar day, at 03:00.
        EXPECT_EQ(list->DateTo(), QDateTime(c.to.addDays(1), QTime(3, 0)));
        EXPECT_EQ(RequestsTo("/GetCashbooks").back().Header("toDateTime"), c.asked);
        EXPECT_TRUE(list->tbShowsRangeSelect->text().endsWith(QStringLiteral(" 03:00"))) << list->tbShowsRangeSelect->text().toStdString();
    }
}

TEST_F(CashBookList, EditorsOpenFromTheListAndReloadItWhenTheyClose)
{
    backend.On("GET", "/GetCashbooks", TFakeAnswer::Json(kTwoBooks));
    // Any request for a single book answers with book 302, the one on row 2.
    backend.On("GET", "/GetCashbook", [](const TFakeRequest&) {
        return TFakeAnswer::Json(R"({"cashBook":{"id":302,"datumVan":"2026-12-07T03:00:00","datumTot":"2026-12-08T03:00:00"},)"
                                 R"("bedrijfsleider":{"id":7,"name":"Demo Kassamedewerker"},"tillora":{"id":2,"name":"Kassa Foyer"}})");
    });
    TfrmCashBooks* list = OpenList();
    list->GridCashBooks->SetFocusedRow(2);
    // Model row 1 is grid row 2 (book 302); the click lands in the middle of its second column.
    const QPoint at = list->GridCashBooks->visualRect(list->GridCashBooks->Model()->index(1, 1)).center();
    QTest::mouseClick(list->GridCashBooks->viewport(), Qt::LeftButton, {}, at);
    // The first click focuses the row and the double-click opens the editor on it.
    QTest::mouseDClick(list->GridCashBooks->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(list->CashBook(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->CashBook()->LoadDataBusy(); }, 15000));
    EXPECT_EQ(list->CashBook()->Id, 302);
    EXPECT_EQ(RequestsTo("/GetCashbook")[0].Header("id"), "302");
    // Closing the editor with its no button must reload the list, as the second GetCashbooks
    // request shows.
    QTest::mouseClick(list->CashBook()->btnNo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RequestsTo("/GetCashbooks").size() == 2; }, 15000));

    QTest::mouseClick(list->btnAdd, Qt::LeftButton);
    ASSERT_NE(list->CashBook(), nullptr);
    // The add button opens the same editor on a new record.
    EXPECT_TRUE(list->CashBook()->IsNewRecord());
}

// ------------------------------------------------------------------------------------ the demo venue

class CashBookDemo : public TDemoSaleFixture
{
protected:
    // Loads the tills and selects till 1, which the test later expects to read "Kassa Hal". Role
    // checks are routed to the data module, and a shown owner form is made for the list to open
    // over.
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        ASSERT_TRUE(dm->DSAdapterTillora->UpdateDataSet());
        ASSERT_TRUE(dm->TableTilloras->Locate("id", 1));
        TFormBase::RoleCheck = [this](TRolls role) { return dm->IsInRole(role); };
        owner = std::make_unique<TFormBase>();
        owner->resize(1300, 850);
        owner->show();
    }
    // Undoes SetUp in reverse order: the owner and its child forms go first, then the role check.
    void TearDown() override
    {
        owner.reset();
        TFormBase::RoleCheck = nullptr;
        TDemoSaleFixture::TearDown();
    }
    std::unique_ptr<TFormBase> owner;
};

// A new book's cash revenue is what the desk took in cash today: the demo's sales of today at "Kassa
// Hal" (those made before the run among them), and a cash sale of this run on top.
TEST_F(CashBookDemo, ACashSaleShowsInTheNewBooksRevenueAndASavedBookInTheList)
{
    ASSERT_TRUE(AddTicket(101, 2));
    auto* list = TFormBase::ChildForm<TfrmCashBooks>(owner.get());
    list->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->LoadDataBusy(); }, 15000));
    // The number of books before this run's book is saved, so the reload after saving can be told
    // apart.
    const int before = list->TableCashbooks->RecordCount();
    EXPECT_GE(before, 2);   // the demo's books of the past days
    // The cash revenue a new book shows.
    const auto newBooksCash = [&]() -> std::optional<Currency> {
        QTest::mouseClick(list->btnAdd, Qt::LeftButton);
        TfrmCashBook* editor = list->CashBook();
        if (!editor || !QTest::qWaitFor([&] { return !editor->LoadDataBusy(); }, 15000) || editor->LoadFailed())
            return std::nullopt;
        EXPECT_EQ(editor->_cmbTilloras->currentText(), "Kassa Hal");
        EXPECT_EQ(editor->_cmbAccounts->currentText(), "Demo Kassamedewerker");
        for (int i = 0; i < editor->TablePaymentTypes->RecordCount(); ++i)
            if (editor->TablePaymentTypes->Record(i).AsInteger("id") == 1)
                return editor->TablePaymentTypes->Record(i).AsCurrency("TheoOmzet");
        return std::nullopt;
    };
    const std::optional<Currency> cashBefore = newBooksCash();
    ASSERT_TRUE(cashBefore.has_value());
    EXPECT_GT(*cashBefore, Currency()) << "the cash taken today before the run";
    // The editor is closed, and the wait covers both its closing and the list's reload, so the
    // next add starts clean.
    QTest::mouseClick(list->CashBook()->btnNo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (!list->CashBook() || !list->CashBook()->isVisible()) && !list->LoadDataBusy(); }, 15000));

    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    // Pays the ticket with 5000 cents through payment type 1, the type whose revenue the new book
    // shows.
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromCents(5000))}});
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value() && !committed->HasError());

    const std::optional<Currency> cashAfter = newBooksCash();
    ASSERT_TRUE(cashAfter.has_value());
    // The new book's cash revenue rises by exactly the 50.00 of this sale.
    EXPECT_EQ(*cashAfter, *cashBefore + Currency::FromCents(5000));
    TfrmCashBook* editor = list->CashBook();
    TTQGrid* grid = editor->gridPaymentTypes;
    QString contant;
    // Reads the amount next to the "Contant" row, so the grid shows the same value as the table.
    for (int row = 1; row < grid->RowCount(); ++row)
        if (grid->Cells(grid->FixedColumns(), row) == "Contant")
            contant = grid->Cells(grid->FixedColumns() + 1, row);
    EXPECT_EQ(contant, TGridFormat::MoneyText(*cashAfter));

    // Saved, the book is in the list when it reloads.
    ASSERT_TRUE(editor->btnYes->isEnabled());
    editor->EditEind[0]->setFocus();
    // Typing into the first end field gives the book an end amount before it is saved.
    QTest::keyClicks(editor->EditEind[0], "1");
    QTest::mouseClick(editor->btnYes, Qt::LeftButton);
    // The reload shows one book more than before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->TableCashbooks->RecordCount() == before + 1 && !list->LoadDataBusy(); }, 15000));
    // Newest first, the book just saved is on row 1.
    EXPECT_EQ(list->GridCashBooks->Cells(list->GridCashBooks->FixedColumns(), 1), "Kassa Hal");
}
