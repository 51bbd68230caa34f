// The shop's data module: products, categories and the grid copy, the revenue shows, order lines,
// the copy receipt, table bookings and their views.
#include "HorecaFixture.h"

#include "core/JsonWriter.h"
#include "tests/fakes/DemoHoreca.h"
#include "ui/MemTableModel.h"

namespace {

using DmHoreca = THorecaFixture;

// Five products, as `Product` builds them. 11 and 15 are unlimited and 12 and 13 are limited to 5
// and 0. 14 is in category 2 with view type 1 (matrix only). 15 is in category 0 with view type 2.
// Only 12 and 14 have even ids and so get `variablePriceAsBookPrice`.
QJsonArray SampleProducts()
{
    return {THorecaFixture::Product(11, "Cola", "8710001", 300, -1),
            THorecaFixture::Product(12, "Cola 33cl blik", "5000112", 350, 5),
            THorecaFixture::Product(13, "Sinas", "8710033", 300, 0),
            THorecaFixture::Product(14, "Broodje kaas", "8710004", 450, 3, 2, 1),
            THorecaFixture::Product(15, "Pen", "8710005", 250, -1, 0, 2)};
}

} // namespace

// The category list gets a pseudo category first. The grid copy drops view type 1 and writes the
// capacity text only for limited products. The totals view of one category uses its own prefix and
// adds up the piece counts of the order lines.
TEST_F(DmHoreca, ProductsLoadWithThePseudoCategoryFirstAndBothCapacityTexts)
{
    // The categories arrive in reverse sortOrder, so the expected list proves the module sorts
    // them rather than keeping arrival order.
    ASSERT_TRUE(LoadShop(ShopJson(SampleProducts(), {},
                                  {QJsonObject{{"id", 2}, {"name", "Eten"}, {"sortOrder", 2}},
                                   QJsonObject{{"id", 1}, {"name", "Frisdrank"}, {"sortOrder", 1}}})));
    EXPECT_EQ(Column(horeca->TableShopCategories, "name"), (QStringList{"Geen categorie", "Frisdrank", "Eten"}));
    EXPECT_EQ(Column(horeca->TableShopCategories, "Id").first(), "-1");

    // The grid copy: view type 1 (matrix only) is never there; capacities read "Bes: ".
    MemTable* grid = horeca->TableShopProductsShadow;
    // 14 is missing because of its view type 1. 15, with view type 2 and category 0, stays in the
    // grid copy.
    EXPECT_EQ(Column(grid, "ticketTypeId"), (QStringList{"11", "12", "13", "15"}));
    // The unlimited products 11 and 15 get an empty text. A limited capacity of 0 still reads
    // "Bes: 0".
    EXPECT_EQ(Column(grid, "FormattedCapacity"), (QStringList{"", "Bes: 5", "Bes: 0", ""}));
    QStringList visible;
    // Labels of the visible fields only, in field order. The expected list fixes both the order
    // and the display labels, while ticketTypeId keeps its raw name.
    for (int i = 0; i < grid->FieldCount(); ++i)
        if (grid->FieldDef(i).Visible)
            visible << grid->FieldDef(i).Label();
    EXPECT_EQ(visible, (QStringList{"ticketTypeId", "Naam", "Barcode", "Capaciteit", "Prijs"}));

    // The matrix view of one category reads "Bs: " and counts the product's pieces in the order.
    OrderLines({Line(900, 12, "Cola 33cl blik", 3.5), Line(901, 12, "Cola 33cl blik", 7.0)});
    // Whichever line is current after the load gets Count 2. Either way the sum for product 12 is
    // 3.
    main->TableOrderDetails->Edit();
    main->TableOrderDetails->FieldByName("Count").SetAsInteger(2);
    main->TableOrderDetails->Post();
    QString error;
    // Category 1 holds 11, 12 and 13. 14 is in category 2 and 15 in category 0, so neither shows
    // here.
    ASSERT_TRUE(horeca->OpenShopTotals(1, &error)) << error.toStdString();
    MemTable* totals = horeca->TableShopTotals;
    EXPECT_EQ(Column(totals, "ticketTypeId"), (QStringList{"11", "12", "13"}));
    EXPECT_EQ(Column(totals, "FormattedCapacity"), (QStringList{"", "Bs: 5", "Bs: 0"}));
    EXPECT_EQ(Column(totals, "DetailCount"), (QStringList{"0", "3", "0"}));
    // Record 1 is product 12. Its 350 cents went out as 3.5 and come back as exactly 350 cents.
    EXPECT_EQ(totals->Record(1).AsCurrency("salePrice"), Currency::FromCents(350));
}

// Each whitespace-separated word becomes a Name-or-Barcode LIKE clause, and the clauses are joined
// with "and". Words are trimmed, their case is kept in the text and quotes are doubled. The grid's
// view-type rule applies on top.
TEST_F(DmHoreca, GridSearchKeepsRowsWithEveryWordInNameOrBarcode)
{
    ASSERT_TRUE(LoadShop(ShopJson(SampleProducts())));
    struct Case { const char* search; const char* filterText; QStringList ids; };
    const Case cases[] = {
        {"cola 33", "((Name LIKE '%cola%')or (Barcode LIKE '%cola%')) and ((Name LIKE '%33%')or (Barcode LIKE '%33%'))",
         {"12"}},
        {"  COLA   ", "((Name LIKE '%COLA%')or (Barcode LIKE '%COLA%'))", {"11", "12"}},
        {"8710033", "((Name LIKE '%8710033%')or (Barcode LIKE '%8710033%'))", {"13"}},
        {"kaas", "((Name LIKE '%kaas%')or (Barcode LIKE '%kaas%'))", {}},   // matrix only
        {"o'neil", "((Name LIKE '%o''neil%')or (Barcode LIKE '%o''neil%'))", {}},
        {"", "", {"11", "12", "13", "15"}},   // empty: the view-type rule alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        horeca->SetProductFilter(QString::fromUtf8(c.search));
        // The filter text is compared exactly, so spacing such as ")or (" is part of what the test
        // pins down.
        EXPECT_EQ(horeca->TableShopProductsShadow->FilterText(), QString::fromUtf8(c.filterText));
        // "COLA" keeps 11 and 12, so matching ignores case even though the text keeps it. "kaas"
        // finds nothing because product 14 never enters the grid copy. An empty search leaves all
        // four grid rows.
        EXPECT_EQ(Column(horeca->TableShopProductsShadow, "ticketTypeId"), c.ids);
    }
}

TEST_F(DmHoreca, FocusAndSearchSurviveAReloadAndAnErrorAnswerKeepsTheShop)
{
    ASSERT_TRUE(LoadShop(ShopJson(SampleProducts())));
    horeca->SetProductFilter("cola");
    // Locate works within the filtered rows, so 12 must pass the "cola" filter to become current.
    ASSERT_TRUE(horeca->TableShopProductsShadow->Locate("ticketTypeId", 12));
    ASSERT_TRUE(Reload());
    EXPECT_EQ(horeca->TableShopProductsShadow->Current().AsInteger("ticketTypeId"), 12);
    // The search set before the reload still filters the reloaded rows to 11 and 12.
    EXPECT_EQ(Column(horeca->TableShopProductsShadow, "ticketTypeId"), (QStringList{"11", "12"}));

    // The route now answers 500 with a notification. `Reload` still returns true, so the
    // products-loaded message is sent on the error path too.
    backend.On("GET", "/GetShopProducts",
               TFakeAnswer::Json(R"({"notification":2,"message":"Winkel tijdelijk niet beschikbaar."})", 500));
    ASSERT_TRUE(Reload());
    // The five products, the earlier categories and the current row all stay as they were before
    // the failed load.
    EXPECT_EQ(horeca->TableShopProducts->RecordCount(), 5);
    EXPECT_EQ(Column(horeca->TableShopCategories, "name"), (QStringList{"Geen categorie", "Frisdrank"}));
    EXPECT_EQ(horeca->TableShopProductsShadow->Current().AsInteger("ticketTypeId"), 12);
}

// `GetProductsFromOrder` reads the raw bytes of the add-item request's response. Only an answer
// that has a "shopProducts" list replaces the products. The current product is kept across that
// replacement.
TEST_F(DmHoreca, AddAnswerRefreshesCapacitiesOnlyWhenItCarriesThem)
{
    ASSERT_TRUE(LoadShop(ShopJson(SampleProducts())));
    horeca->TableShopProductsShadow->Locate("ticketTypeId", 13);
    // The answer is placed straight into the request's response, so no network call happens.
    auto answer = [&](const QByteArray& json) {
        main->ReqAddOrderItem->RestResponse().RawBytes = json;
        horeca->GetProductsFromOrder();
    };
    answer(R"({"orderDetails":[]})");
    EXPECT_EQ(horeca->TableShopProducts->RecordCount(), 5);
    // Product 13 has no `capacityIsUnlimited` key, and it is still treated as limited ("Bes: 9").
    answer(R"({"orderDetails":[],"shopProducts":[{"ticketTypeId":12,"name":"Cola 33cl blik","capacity":4,
              "capacityIsUnlimited":false,"categoryId":1},{"ticketTypeId":13,"name":"Sinas","capacity":9,"categoryId":1}]})");
    // The grid copy now holds just the two products given, so the list replaces the products
    // rather than merging with them.
    EXPECT_EQ(Column(horeca->TableShopProductsShadow, "FormattedCapacity"), (QStringList{"Bes: 4", "Bes: 9"}));
    EXPECT_EQ(horeca->TableShopProductsShadow->Current().AsInteger("ticketTypeId"), 13);
}

// The first `LoadShows` fetches /shows. A second call before `Reset` calls back at once with no
// new request. A "Standaard" row carrying the member's default show id comes first and becomes
// current.
TEST_F(DmHoreca, RevenueShowsAreFetchedOnceUntilResetWithStandaardFirst)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(14, 0));
    // The fixed clock makes the FromDateTime header repeatable. TearDown's `TClock::Reset` also
    // clears it.
    TClockOverride clock(now);
    const QDateTime start(QDate(2026, 3, 5), QTime(20, 15));
    backend.On("GET", "/shows", TFakeAnswer::Json(QJsonDocument(QJsonObject{{"shows", QJsonArray{QJsonObject{
        {"id", 77}, {"title", "Het Zwanenmeer"}, {"dateTimeStart", start.toString(Qt::ISODate)}}}}})
                                                       .toJson(QJsonDocument::Compact)
                                                       .toStdString()));
    struct Case { int defaultShowId; };
    // One case has a real default show and one has 0. The 0 case shows that the Standaard row is
    // added with Id 0 as well.
    for (const Case c : {Case{42}, Case{0}}) {
        SCOPED_TRACE(c.defaultShowId);
        // The member table is reloaded so each case sees its own default show id.
        main->TableMember->Close();
        main->TableMember->LoadFromJson(QStringLiteral(R"([{"BarRegisterDefaultShowId":%1}])").arg(c.defaultShowId).toUtf8());
        // Only this case's requests are counted, so the count of 1 proves the second call used the
        // cache.
        backend.ClearRequests();
        int done = 0;
        horeca->LoadShows([&] { ++done; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, 15000));
        horeca->LoadShows([&] { ++done; });
        // `done` is 2 without any wait, so the cached path calls back synchronously.
        EXPECT_EQ(done, 2);
        ASSERT_EQ(backend.RequestCount(), 1u);
        EXPECT_EQ(backend.LastRequest().Path, "/shows");
        EXPECT_EQ(backend.LastRequest().Header("FromDateTime"), "2026-03-05T06:00:00.000Z");

        MemTable* shows = horeca->TableShows;
        EXPECT_EQ(Column(shows, "Id"), (QStringList{QString::number(c.defaultShowId), "77"}));
        EXPECT_EQ(Column(shows, "DateTimeStartTitle"),
                  (QStringList{"Standaard", TGridFormat::FormatDateTime("ddd d-m-yy t ", start) + "Het Zwanenmeer"}));
        EXPECT_EQ(shows->Current().AsString("Title"), "Standaard");
        // Without `Reset` the next case would be served from the cache, and its request count
        // would be 0.
        horeca->Reset();
    }
}

// Unlimited products are always allowed. A limited product needs a capacity of at least 1. Any
// refusal, including an unknown id, gives no item and the error "Niet beschikbaar.".
TEST_F(DmHoreca, OrderItemOfAProductOrRefusedWhenNotAvailable)
{
    QJsonArray products = SampleProducts();
    products.append(Product(16, "Tosti", "", 400, 0));
    products.append(Product(17, "Soep", "", 500, 1));
    // The capacity is set after `Product`, because `Product` would turn -2 into unlimited.
    QJsonObject negative = Product(18, "Taart", "", 425, 0);
    negative["capacity"] = -2;
    products.append(negative);
    ASSERT_TRUE(LoadShop(ShopJson(products)));
    // The item's ShowId and ShowTitle are read from the current row of the shows table.
    horeca->TableShows->Open();
    horeca->TableShows->AppendRecord({{"Id", 77}, {"Title", "Het Zwanenmeer"}});

    struct Case { int id; bool ok; };
    const Case cases[] = {{11, true},   // unlimited, capacity 0
                          {17, true},   // one left
                          {16, false},  // none left
                          {18, false},  // below zero
                          {99, false}}; // unknown
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QString error;
        const std::optional<TOrderItem> item = horeca->CreateOrderItem(c.id, TDiscountType::dtNone, error);
        EXPECT_EQ(item.has_value(), c.ok);
        EXPECT_EQ(error, c.ok ? QString() : QStringLiteral("Niet beschikbaar."));
    }

    // The item's OrderId comes from this global. The item made after it is set back to 0 below
    // carries 0.
    uCommon::CurrentHorecaTableOrderId = 6123;
    QString error;
    const std::optional<TOrderItem> item = horeca->CreateOrderItem(12, TDiscountType::dtNone, error);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->OrderId, 6123);
    EXPECT_EQ(item->TicketTypeId, 12);
    EXPECT_EQ(item->Ticketname, "Cola 33cl blik");
    EXPECT_EQ(item->SalePrice, Currency::FromCents(350));
    EXPECT_EQ(item->BTW, Currency::FromUnits(21));
    EXPECT_EQ(item->Prio, 5);
    EXPECT_EQ(item->Count, 1);
    // Only some of the item's fields can be traced to `Product` here: BTW 21 from its "tax" and
    // `CapacityIsUnlimited` false for the limited capacity of 5. `SalePrice` 350 cents is traced
    // back from the 3.5 sent.
    EXPECT_TRUE(item->IsShopProduct);
    EXPECT_FALSE(item->CapacityIsUnlimited);
    EXPECT_EQ(item->ShowId, 77);
    EXPECT_EQ(item->ShowTitle, "Het Zwanenmeer");
    uCommon::CurrentHorecaTableOrderId = 0;
    // The result is dereferenced unchecked, which depends on product 12 still being available.
    EXPECT_EQ(horeca->CreateOrderItem(12, TDiscountType::dtNone, error)->OrderId, 0);

    // Deleting a shop line goes to the main window only for a real line.
    std::vector<int> deleted;
    // Ids 0 and -3 send nothing, and only 901 reaches the subscriber.
    const int sub = TMsg::Subscribe<TDeleteShopOrderItem>([&](TDeleteShopOrderItem m) { deleted.push_back(m.OrderItemId); });
    horeca->SendDeleteShopProduct(0);
    horeca->SendDeleteShopProduct(-3);
    horeca->SendDeleteShopProduct(901);
    TMsg::UnSubscribe<TDeleteShopOrderItem>(sub);
    EXPECT_EQ(deleted, std::vector<int>{901});

    // The main window's price change asks the shop whether the entered price is the booking price.
    EXPECT_EQ(horeca->VariablePriceAsBookPrice(12), std::optional<bool>(true));
    EXPECT_EQ(horeca->VariablePriceAsBookPrice(11), std::optional<bool>(false));
    EXPECT_EQ(horeca->VariablePriceAsBookPrice(99), std::nullopt);
}

// With no checked order lines, the callback runs at once with an error and no request is sent.
// Otherwise the checked lines go as a JSON array in the body of a GET, with the order id in a
// header. An error answer's message comes back as the error, with empty text.
TEST_F(DmHoreca, CopyReceiptSendsTheSelectedLinesAsTheBodyOfAGet)
{
    backend.On("GET", "/GetHorecaHardcopy", TFakeAnswer::Json(R"({"ClientPrintLine":"KOPIE BON\nCola 3,00"})"));
    // Both start as "unset", so the test sees that the callback overwrote them, including with
    // empty text.
    QString error = "unset", text = "unset";
    bool called = false;
    auto done = [&](const QString& e, const QString& t) { error = e, text = t, called = true; };

    horeca->GetHorecaRetailPrint(5001, done);
    // `called` is true without waiting, so the no-lines path is synchronous.
    EXPECT_TRUE(called);
    EXPECT_EQ(error, "Geen geldige producten geselecteerd");
    EXPECT_EQ(text, "");
    EXPECT_EQ(backend.RequestCount(), 0u);

    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 12, "Sinas", 3.0)});
    // 901 is unchecked, so only 900 may appear in the body.
    main->SetIsCheckedFlag(901, false);
    called = false;
    horeca->GetHorecaRetailPrint(5001, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 15000));
    EXPECT_EQ(error, "");
    EXPECT_EQ(text, "KOPIE BON\nCola 3,00");
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Header("orderId"), "5001");
    const QJsonArray body = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
    ASSERT_EQ(body.size(), 1);
    EXPECT_EQ(JsonInt(body[0].toObject(), u"OrderItemId"), 900);

    // The same route now answers 400 with a notification. Its "message" becomes the error and the
    // text stays empty.
    backend.On("GET", "/GetHorecaHardcopy", TFakeAnswer::Json(R"({"notification":2,"message":"Geen bon gevonden."})", 400));
    called = false;
    horeca->GetHorecaRetailPrint(5001, done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 15000));
    EXPECT_EQ(error, "Geen bon gevonden.");
    EXPECT_EQ(text, "");
}

// After a booking's answer was lost, the bookings say whether it was stored: a booking not there before,
// of that guest, on exactly the tables sent (an edit: the booking of its Id on those tables) gives its
// order; anything else is no such booking; an answer without a readable list, or the booking without a
// readable order, cannot tell. An edit keeps its booking, tables and guest: it is stored only when the
// seats and the memo are those it sent.
TEST(HorecaBookingLookUp, OnlyTheBookingSentOnTheTablesSentIsFound)
{
    // One row per table a booking sits on, so a booking on two tables appears twice with the same
    // Id. The default seats (1) and memo are the values that count as the edit's own.
    const auto row = [](int id, int table, int order, const char* first, const char* last, int seats = 1,
                        const char* memo = "Verjaardag") {
        return QJsonObject{{"Id", id},         {"TableId", table}, {"TransactionId", order}, {"FirstName", first},
                           {"Infix", ""},      {"LastName", last}, {"Organisation", ""},     {"visitorId", 0},
                           {"SeatCount", seats}, {"Memo", memo}};
    };
    // Without SeatCount the edit's seats cannot be compared, so the answer must be "cannot tell".
    const auto noSeats = [&](QJsonObject o) {
        o.remove("SeatCount");
        return o;
    };
    const auto list = [](const QJsonArray& rows) {
        return QJsonDocument(QJsonObject{{"horecaTableTransactions", rows}}).toJson(QJsonDocument::Compact);
    };
    // A new booking (Id 0) on tables 11 and 13. The trailing space in the last name still matches
    // the rows' "Terpstra", as the "stored" case expects.
    TSaveHorecaTable sent;
    sent.FirstName = "Sanne";
    sent.LastName = "Terpstra ";
    sent.TableIds = {{11, 2}, {13, 1}};
    // The edit copies the guest but is booking 777 of order 7001, on table 12 only.
    TSaveHorecaTable edit = sent;
    edit.Id = 777;
    edit.TransactionId = 7001;
    edit.TableIds = {{12, 1}};
    edit.Memo = "Verjaardag";
    struct TCase
    {
        const char* Name;
        const TSaveHorecaTable* Sent;
        int Status;
        QByteArray Body;
        std::optional<int> Expected;
    };
    const TCase cases[] = {
        {"stored", &sent, 200, list({row(0, 12, 0, "", ""), row(901, 11, 6001, "Sanne", "Terpstra"), row(901, 13, 6001, "Sanne", "Terpstra")}), 6001},
        {"not there", &sent, 200, list({row(0, 11, 0, "", "")}), 0},
        {"on one of the tables only", &sent, 200, list({row(901, 11, 6001, "Sanne", "Terpstra")}), 0},
        {"another guest on those tables", &sent, 200, list({row(901, 11, 6001, "Piet", "Terpstra"), row(901, 13, 6001, "Piet", "Terpstra")}), 0},
        {"there before the save", &sent, 200, list({row(500, 11, 6000, "Sanne", "Terpstra"), row(500, 13, 6000, "Sanne", "Terpstra")}), 0},
        {"stored, its order not readable", &sent, 200, list({row(901, 11, 0, "Sanne", "Terpstra"), row(901, 13, 0, "Sanne", "Terpstra")}), std::nullopt},
        {"the edit stored", &edit, 200, list({row(777, 12, 7001, "Sanne", "Terpstra"), row(778, 11, 7002, "Sanne", "Terpstra")}), 7001},
        {"the edit not stored: the booking still on its old table", &edit, 200, list({row(777, 11, 7001, "Sanne", "Terpstra")}), 0},
        {"the edit not stored: the seats as before", &edit, 200, list({row(777, 12, 7001, "Sanne", "Terpstra", 4)}), 0},
        {"the edit not stored: the memo as before", &edit, 200, list({row(777, 12, 7001, "Sanne", "Terpstra", 1, "")}), 0},
        {"the edit's seats not given", &edit, 200, list({noSeats(row(777, 12, 7001, "Sanne", "Terpstra"))}), std::nullopt},
        {"{}", &sent, 200, "{}", std::nullopt},
        {"not JSON", &sent, 200, "<html>OK</html>", std::nullopt},
        {"a gateway's 502", &sent, 502, "", std::nullopt},
        {"the error flag alone", &sent, 200, R"({"hasError":true,"horecaTableTransactions":[]})", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRESTResponse answer;
        answer.StatusCode = c.Status;
        answer.RawBytes = c.Body;
        // `{500}` are the booking ids that were there before the save, so booking 500 is never
        // taken as the new one. A non-200 status, unparsable JSON, a missing list or `hasError`
        // gives nullopt. Other bookings in the list, such as 778, do not change the answer.
        EXPECT_EQ(TdmHorecaAndRetail::SavedBookingOrderId(answer, *c.Sent, {500}), c.Expected);
    }
}

TEST_F(DmHoreca, SavedBookingIsOrderedJsonWithEscapes)
{
    backend.On("POST", "/SaveHorecaTable", TFakeAnswer::Json(R"({"orderId":7001,"visitorId":0})"));
    TSaveHorecaTable info;
    info.SeatCount = 1;
    info.LastName = "Jansen";
    info.Organisation = QStringLiteral("Café");
    TServerResult result;
    bool done = false;
    // The info must be set before the async request runs, because the request sends it.
    horeca->SetSaveHorecaTableInfo(info);
    horeca->TableSaveHorecaTable->RestRequestExecuteAsync([&](const TServerResult& r) { result = r, done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_FALSE(result.HasError());
    // The body is compared byte for byte, so any change to key order or escaping breaks the back
    // end contract this test pins.
    EXPECT_EQ(backend.LastRequest().Body,
              R"({"Id":0,"TableIds":[],"TransactionId":0,"VisitorId":0,"SeatCount":1,"Memo":"","LastName":"Jansen",)"
              R"("FirstName":"","Infix":"","Organisation":"Caf\u00e9"})");
    EXPECT_EQ(horeca->TableSaveHorecaTable->Current().AsInteger("orderId"), 7001);

    info.Id = 3;
    info.TableIds = {{12, 2}, {13, 4}};
    info.Memo = "Raam\nkant";
    // The static builder writes TableIds as objects in the order they were given.
    EXPECT_EQ(TdmHorecaAndRetail::SaveHorecaTableJson(info),
              R"({"Id":3,"TableIds":[{"TableId":12,"SeatCount":2},{"TableId":13,"SeatCount":4}],"TransactionId":0,)"
              R"("VisitorId":0,"SeatCount":1,"Memo":"Raam\nkant","LastName":"Jansen","FirstName":"","Infix":"",)"
              R"("Organisation":"Caf\u00e9"})");
}

// Rows come per booking per table. Area 4 rows are left out. Each table gets its booking count,
// seat sum and guest names, and each area gets a free-table label.
TEST_F(DmHoreca, TableViewCountsBookingsAndNamesGuestsOutsideArea4)
{
    auto row = [](int tableId, const char* name, int area, int id, const char* org, const char* infix,
                  const char* last, int seats, int sort) {
        return QJsonObject{{"TableId", tableId}, {"TableName", name}, {"HorecaAreaId", area}, {"Id", id},
                           {"Organisation", org}, {"Infix", infix}, {"LastName", last}, {"SeatCount", seats},
                           {"SortOrder", sort}, {"SeatCountMax", 6}, {"Blocked", false}};
    };
    // Tafel 2 has two bookings (3 + 1 seats), so count 2 and seats 4. Tafel 1's row with Id 0
    // counts no booking. Keukentafel is in area 4 and would otherwise sort first with SortOrder 0.
    const QJsonArray rows{row(12, "Tafel 2", 1, 501, " Bakkerij ", "van", "Dijk", 3, 2),
                          row(12, "Tafel 2", 1, 502, "", "", "Jansen", 1, 2),
                          row(11, "Tafel 1", 1, 0, "", "", "", 0, 1),
                          row(13, "Tafel 3", 1, 505, "Koor", "", "", 4, 3),
                          row(41, "Keukentafel", 4, 504, "", "", "Keuken", 2, 0)};
    // The label is the trimmed name plus TablesTotal minus TablesInUse: 5 - 2 = 3, giving "Foyer /
    // 3 vrij".
    const QJsonArray areas{QJsonObject{{"Id", 1}, {"Name", " Foyer "}, {"SortOrder", 1}, {"TablesInUse", 2}, {"TablesTotal", 5}}};
    backend.On("GET", "/GetHorecaTableTransactions",
               TFakeAnswer::Json(QJsonDocument(QJsonObject{{"horecaTableTransactions", rows}, {"horecaAreas", areas}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString()));
    int loaded = 0;
    // The loaded message is counted, and the `done` callback has already run by the time it
    // arrives.
    const int sub = TMsg::Subscribe<THorecaTableTransactionsLoaded>([&](THorecaTableTransactionsLoaded) { ++loaded; });
    bool done = false;
    // The second argument decides the IncludeTablesAndArea header, "True" here and "False" below.
    horeca->LoadHorecaTableTransactions([&] { done = true; }, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 1; }, 15000));
    TMsg::UnSubscribe<THorecaTableTransactionsLoaded>(sub);
    EXPECT_TRUE(done);
    EXPECT_EQ(backend.LastRequest().Header("IncludeTablesAndArea"), "True");
    EXPECT_EQ(Column(horeca->TableShopAreas, "NameLabel"), QStringList{"Foyer / 3 vrij"});

    QString error;
    ASSERT_TRUE(horeca->OpenHorecaTableCount(&error)) << error.toStdString();
    MemTable* v = horeca->QryHorecaTableCount;
    EXPECT_EQ(Column(v, "TableName"), (QStringList{"Tafel 1", "Tafel 2", "Tafel 3"}));
    EXPECT_EQ(Column(v, "CountTransactions"), (QStringList{"0", "2", "1"}));
    EXPECT_EQ(Column(v, "TotalSeatCount"), (QStringList{"0", "4", "4"}));
    // A booking's name is the trimmed organisation, then ", ", then infix and last name, and the
    // bookings of one table are joined with "; ". An organisation alone gives just "Koor".
    EXPECT_EQ(Column(v, "Name"), (QStringList{"", "Bakkerij, van Dijk; Jansen", "Koor"}));

    // The open bills ask without the tables and areas.
    done = false;
    horeca->LoadHorecaTableTransactions([&] { done = true; }, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(backend.LastRequest().Header("IncludeTablesAndArea"), "False");
}

// The demo routes replace all others. The counts checked are those of the demo data, and the same
// table and area texts come out of the real loading path.
TEST_F(DmHoreca, DemoVenueServesTheShopAndItsTables)
{
    backend.ClearRoutes();
    InstallDemoHoreca(backend);
    main->RESTClientMain->SetDefaultHeader("Authorization", "Bearer demo");
    ASSERT_TRUE(Reload());
    EXPECT_EQ(horeca->TableShopCategories->RecordCount(), 8);
    EXPECT_EQ(horeca->TableShopProducts->RecordCount(), 50);
    EXPECT_EQ(horeca->TableShopDiscounts->RecordCount(), 3);
    ASSERT_TRUE(horeca->TableShopProducts->Locate("barcode", "8710001"));
    EXPECT_EQ(horeca->TableShopProducts->Current().AsString("Name"), "Cola");

    bool done = false;
    horeca->LoadHorecaTableTransactions([&] { done = true; }, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    ASSERT_TRUE(horeca->OpenHorecaTableCount());
    ASSERT_TRUE(horeca->QryHorecaTableCount->Locate("TableName", "Tafel 2"));
    EXPECT_EQ(horeca->QryHorecaTableCount->Current().AsString("Name"), "Bakkerij, van Dijk; Jansen");
    EXPECT_EQ(Column(horeca->TableShopAreas, "NameLabel"), (QStringList{"Foyer / 3 vrij", "Terras / 2 vrij", "Keuken / 0 vrij"}));
}
