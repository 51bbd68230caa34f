// The rules of the open bills and of table booking without a screen: order, filter, seats, grid,
// texts and the saved record.
#include "horeca/tables/uHorecaTableRules.h"

#include <gtest/gtest.h>

using namespace HorecaTables;

namespace {

// A bookings table with the fields the bills filter reads.
struct TBookings
{
    // Seven text fields of 250 characters and three integer fields, opened empty.
    MemTable T;
    TBookings()
    {
        for (const char* f : {"AccountName", "EmailAddress", "Organisation", "LastName", "FirstName", "AreaName", "TableName"})
            T.AddField(QString::fromLatin1(f), TFieldKind::String, 250);
        for (const char* f : {"Id", "TableId", "TransactionId"})
            T.AddField(QString::fromLatin1(f), TFieldKind::Integer);
        T.Open();
    }
    // Only the account and one field are set, and the others stay empty.
    void Add(const QString& account, const QString& field, const QString& value)
    {
        T.AppendRecord({{"AccountName", account}, {field, value}});
    }
};

} // namespace

TEST(HorecaTableRules, SortItemsGiveTheirIndex)
{
    // Indices 0 to 4 select a sort; anything else, such as 9 or -1, falls back to index 0's
    // "SortOrder".
    const std::pair<int, const char*> cases[] = {{0, "SortOrder"}, {1, "TableName:AN"}, {2, "OrderTimeDateStamp:A"},
                                                 {3, "TotalAmount:A"}, {4, "AreaName:A"}, {9, "SortOrder"}, {-1, "SortOrder"}};
    for (const auto& [index, fields] : cases)
        EXPECT_EQ(ChecksIndexFields(index), QString::fromLatin1(fields)) << index;
}

TEST(HorecaTableRules, BillsFilterTextFollowsTheLogForm)
{
    // The account is trimmed and compared with "=". The search is one LIKE over six fields joined
    // with "or", and the two parts are joined with "and".
    EXPECT_EQ(ChecksFilter(false, " kassa1 ", "terras").Text,
              "(AccountName='kassa1') and ((EmailAddress like '%terras%') or (Organisation like '%terras%') or "
              "(LastName like '%terras%') or (FirstName like '%terras%') or (AreaName like '%terras%') or "
              "(TableName like '%terras%'))");
    // All accounts with an empty search gives no filter at all.
    EXPECT_TRUE(ChecksFilter(true, "kassa1", "").IsEmpty());
    EXPECT_EQ(ChecksFilter(false, "o'neil", "").Text, "(AccountName='o''neil')");
}

TEST(HorecaTableRules, BillsFilterMatchesAccountInAnyCaseAndSearchLiterallyInSixFields)
{
    TBookings b;
    const char* fields[] = {"EmailAddress", "Organisation", "LastName", "FirstName", "AreaName", "TableName"};
    for (const char* f : fields)
        b.Add("kassa1", QString::fromLatin1(f), QStringLiteral("Groot TERRAS"));
    // Ten rows: six for kassa1 with "Groot TERRAS" in one field each, and one for KASSA1. kassa2
    // has three, which differ in a percent sign, a quote and a run of digits.
    b.Add("KASSA1", "TableName", "Tafel 1");
    b.Add("kassa2", "TableName", "Terras 2");
    b.Add("kassa2", "LastName", "100% O'Brien");
    b.Add("kassa2", "LastName", "1000 Obrien");

    struct Case { bool all; const char* account; const char* search; int count; };
    // "terras" hits 6 + "Terras 2" = 7. "%" and "0%" only hit "100% O'Brien", so "%" is literal
    // and "1000 Obrien" fails. "_" hits nothing, so it is no wildcard either.
    const Case cases[] = {
        {true, "", "terras", 7},        // any of the six fields, any case
        {false, "Kassa1", "", 7},       // own account, any case
        {false, "kassa1", "tafel", 1},
        {false, "kassa2", "terras", 1},
        {true, "", "%", 1},             // literal percent
        {true, "", "0%", 1},
        {true, "", "o'b", 1},           // literal quote
        {true, "", "_", 0},
        {true, "", "keuken", 0},
    };
    for (const Case& c : cases) {
        // `Accepts` tests a record directly against the filter.
        const TChecksFilter f = ChecksFilter(c.all, QString::fromLatin1(c.account), QString::fromLatin1(c.search));
        int n = 0;
        for (int r = 0; r < b.T.RecordCount(); ++r)
            n += f.Accepts(b.T.Record(r)) ? 1 : 0;
        EXPECT_EQ(n, c.count) << c.account << " / " << c.search;
    }
}

TEST(HorecaTableRules, GuestNameAndSeatTexts)
{
    // The parts are trimmed, blanks are skipped and single spaces join the rest. All blank gives
    // "Niet op naam".
    EXPECT_EQ(GuestName("Anna", " de ", "Vries "), "Anna de Vries");
    EXPECT_EQ(GuestName("", "van", "Dijk"), "van Dijk");
    EXPECT_EQ(GuestName("", "", ""), "Niet op naam");
    EXPECT_EQ(GuestName(" ", " ", " "), "Niet op naam");
    // Zero or fewer seats show "-".
    EXPECT_EQ(SeatCountText(0), "-");
    EXPECT_EQ(SeatCountText(-1), "-");
    EXPECT_EQ(SeatCountText(3), "3");
}

TEST(HorecaTableRules, SeatRuleKeepsWithinTheMaximumAndRemoves)
{
    TTableSeatCounts s;
    // The arguments are table, seats, maximum and order. The result is the seat count stored for
    // the table.
    EXPECT_EQ(s.AddOrUpdate(11, 1, 4, 7001), 1);   // chosen: 1 seat
    EXPECT_EQ(s.AddOrUpdate(11, 4, 4, 7001), 4);
    // Asking for 5 with a maximum of 4 keeps the earlier 4 rather than clamping from scratch.
    EXPECT_EQ(s.AddOrUpdate(11, 5, 4, 7001), 4);   // above the maximum: unchanged
    EXPECT_EQ(s.Seats(11), 4);
    EXPECT_EQ(s.AddOrUpdate(11, 0, 4, 7001), 0);   // "Aantal gasten niet aangeven"
    EXPECT_EQ(s.AddOrUpdate(12, 2, 6, 0), 2);
    // TableIds keep the order in which the tables were first added.
    ASSERT_EQ(s.TableIds().size(), 2);
    EXPECT_EQ(s.TableIds()[0].TableId, 11);
    EXPECT_EQ(s.TableIds()[1].SeatCount, 2);
    s.Remove(11);
    EXPECT_FALSE(s.Has(11));
    EXPECT_EQ(s.Count(), 1);
    s.Remove(99);   // unknown: nothing
    EXPECT_EQ(s.Count(), 1);
}

TEST(HorecaTableRules, GridLayoutOneColumnUpToFiveThenTwo)
{
    struct Case { int count; int columns; int rows; bool lastHalf; };
    const Case cases[] = {{1, 1, 1, false}, {5, 1, 5, false}, {6, 2, 3, false}, {7, 2, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Width 401 gives rows 100 high. Up to five items get one full-width column. From six on
        // there are two columns: 401/2 = 200 on the left and the rest, 201, at x 200.
        const QVector<QRect> r = GridLayout(c.count, 401);
        ASSERT_EQ(r.size(), c.count);
        EXPECT_EQ(GridColumns(c.count), c.columns);
        // QRect's bottom() is top + height - 1, hence the +1. With 7 items there are ceil(7/2) = 4
        // rows, and the last item sits alone in the left half.
        EXPECT_EQ(r.last().bottom() + 1, c.rows * 100);
        for (const QRect& q : r)
            EXPECT_EQ(q.height(), 100);
        if (c.columns == 1) {
            for (const QRect& q : r)
                EXPECT_EQ(q.width(), 401);
        } else {
            EXPECT_EQ(r[0], QRect(0, 0, 200, 100));
            EXPECT_EQ(r[1], QRect(200, 0, 201, 100));
        }
        EXPECT_EQ(r.last().width() == 200 && r.last().x() == 0, c.lastHalf);
    }
}

TEST(HorecaTableRules, StatusQuestionAndCaptionTexts)
{
    EXPECT_EQ(SelectedTablesStatus({}), "");
    // The singular and plural texts differ, and both end in a space.
    EXPECT_EQ(SelectedTablesStatus({"T1"}), "Er is 1 tafel nu geselecteerd: (T1). ");
    EXPECT_EQ(SelectedTablesStatus({"T1", "T2"}), "Er zijn 2 tafels nu geselecteerd: (T1,T2). ");

    const QString many = "U heeft meerdere tafels geselecteerd voor deze gast. Is dit de bedoeling?";
    const QString running = "Er bestaat op een of meerdere gekozen tafel(s) lopende transactie(s). Wilt u een extra "
                            "rekening openen aan deze tafel(s).";
    EXPECT_EQ(BookingQuestion(1, false), "");
    EXPECT_EQ(BookingQuestion(2, false), many);
    EXPECT_EQ(BookingQuestion(1, true), running);
    // When both apply, the two questions are joined by "\n\n en \n\n".
    EXPECT_EQ(BookingQuestion(2, true), many + "\n\n en \n\n" + running);

    // The organisation is trimmed. Infix and last name are joined with one space under "Naam: ".
    EXPECT_EQ(BookingCaption(false, " Bakkerij ", "van", "Dijk"),
              "Tafel(s) voor nieuwe bezoeker: Organisatie: Bakkerij, Naam: van Dijk");
    EXPECT_EQ(BookingCaption(true, "", "", "Jansen"), "Tafel(s) voor bestaande bezoeker: Naam: Jansen");
    EXPECT_EQ(BookingCaption(false, "", "de", " "), "Tafel(s) voor nieuwe bezoeker: ");   // no last name: no name part
}

TEST(HorecaTableRules, RecordCarriesTheChosenTablesAndTheEditedBookingOnly)
{
    TTableSeatCounts s;
    s.AddOrUpdate(13, 2, 6, -1);
    s.AddOrUpdate(11, 3, 4, -1);
    TBookingEntry e;
    e.FirstName = "Anna";
    e.LastName = "Vries";
    // TableIds keep the order of adding, 13 before 11. With no order loaded TransactionId is 0, Id
    // is 0 and SeatCount is 1.
    const TSaveHorecaTable r = BookingRecord(e, s);
    EXPECT_EQ(r.TransactionId, 0);   // no order loaded
    EXPECT_EQ(r.SeatCount, 1);
    EXPECT_EQ(r.Id, 0);
    ASSERT_EQ(r.TableIds.size(), 2);
    EXPECT_EQ(r.TableIds[0].TableId, 13);
    EXPECT_EQ(r.TableIds[0].SeatCount, 2);
    EXPECT_EQ(r.TableIds[1].TableId, 11);

    // The edited booking: the row of a chosen table whose transaction is the loaded order.
    TBookings b;
    b.T.AppendRecord({{"Id", 501}, {"TableId", 12}, {"TransactionId", 7001}});
    b.T.AppendRecord({{"Id", 502}, {"TableId", 11}, {"TransactionId", 7002}});
    b.T.AppendRecord({{"Id", 503}, {"TableId", 11}, {"TransactionId", 7001}});
    // Among rows of the order, the one on a chosen table wins: 503 on table 11 rather than 501 on
    // table 12. No row of the order, or order -1, gives 0.
    EXPECT_EQ(EditedBookingId(b.T, 7001, s), 503);
    EXPECT_EQ(EditedBookingId(b.T, 7003, s), 0);
    EXPECT_EQ(EditedBookingId(b.T, -1, s), 0);
    // The guest moved: none of the order's tables is chosen any more, its booking is still the one edited.
    TTableSeatCounts moved;
    moved.AddOrUpdate(14, 1, 4, 7001);
    // When none of the order's rows is on a chosen table, the first row of the order in the table,
    // 501, is taken.
    EXPECT_EQ(EditedBookingId(b.T, 7001, moved), 501);
    b.T.First();   // wherever the table stands, the id comes from the booking
    e.TransactionId = 7001;
    e.EditedBookingId = EditedBookingId(b.T, 7001, s);
    // Id comes from the entry's EditedBookingId, and TransactionId from the entry.
    EXPECT_EQ(BookingRecord(e, s).Id, 503);
    EXPECT_EQ(BookingRecord(e, s).TransactionId, 7001);
}
