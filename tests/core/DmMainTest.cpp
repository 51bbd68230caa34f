// The main data module: client, request catalogue, fan-out, order tables, views, payment rows, display
// rules, selection, totals and the lists sent with a commit.
#include "core/Clock.h"
#include "core/TlsTrust.h"
#include "core/uDmMain.h"
#include "tests/core/DmMainFixture.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

class DmMainTest : public TDmMainFixture
{
protected:
    // Reads the rows in the table's present order, so it shows any sort or filter the table
    // applies.
    static QList<int> Column(MemTable* table, const char* field)
    {
        QList<int> out;
        for (int i = 0; i < table->RecordCount(); ++i)
            out << table->Record(i).AsInteger(QString::fromLatin1(field));
        return out;
    }

    // Finds a line by OrderItemId rather than position, because the table sorts its rows; an
    // absent id fails the test and returns false.
    static bool Checked(MemTable* table, int orderItemId)
    {
        for (int i = 0; i < table->RecordCount(); ++i)
            if (table->Record(i).AsInteger(QStringLiteral("OrderItemId")) == orderItemId)
                return table->Record(i).AsBoolean(QStringLiteral("IsChecked"));
        ADD_FAILURE() << "no line " << orderItemId;
        return false;
    }

};

TEST_F(DmMainTest, ClientSendsTheSessionHeadersInOrderWithTheirFirstValues)
{
    const auto& params = dm->RESTClientMain->Params();
    const QStringList expectedNames = {"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan"};
    // TilloraId and AccountId start at 18 and 1, and the three login headers start empty.
    const QStringList expectedValues = {"", "", "", "18", "1", "nl", "false"};
    ASSERT_EQ(params.Count(), expectedNames.size());
    for (int i = 0; i < params.Count(); ++i) {
        EXPECT_EQ(params[i].Name, expectedNames[i]);
        EXPECT_EQ(params[i].Value, expectedValues[i]) << expectedNames[i].toStdString();
    }
    // DoNotEncode makes Authorization go out as given, without encoding.
    EXPECT_TRUE(params.Find("Authorization")->DoNotEncode);
    EXPECT_EQ(dm->RESTClientMain->Accept, "application/json");
    EXPECT_EQ(dm->RESTClientMain->AcceptCharset, "utf-8, *;q=0.8");
    EXPECT_EQ(dm->RESTClientMain->UserAgent, "ZK-Tillora");
    // The creation reset sets the body type.
    EXPECT_EQ(dm->RESTClientMain->ContentType, "application/json");
    // The module also registers itself as the global dmMain.
    EXPECT_EQ(dmMain, dm.get());
}

TEST_F(DmMainTest, RequestCatalogueHasResourcesMethodsAndParametersInOrder)
{
    using M = TRESTRequestMethod;
    struct Case
    {
        TZKRestFDMemTable* Table;
        const char* Resource;
        M Method;
        QStringList Params;   // "name" header, "name*" raw header, "name=body" body, "name:value" default
        const char* Root;
    };
    const Case cases[] = {
        {dm->TableMember, "Loginmember", M::rmGET, {}, "clientMemberEnt"},
        {dm->TableAccount, "LoginAccount", M::rmGET, {"Username", "UserPW"}, "account"},
        {dm->TablePreload, "PreLoad", M::rmGET, {}, ""},
        {dm->RestShowStatus, "ShowStatus", M::rmGET, {"ShowId", "VisitorId", "ForcedKenmerkIds*"}, ""},
        {dm->ReqAddOrderItem, "AddOrderItem", M::rmPOST,
         {"OrderItem=body", "TilloraMode", "VisitorId", "SeatsIdCsv*", "PromoCodes", "IsWaitingList"}, ""},
        {dm->ReqCommitOrder, "CommitOrder", M::rmPOST,
         {"tilloraMode", "orderId", "VisitorId", "visitorName", "tilloraName", "needHardcopy", "needAddressHardCopy",
          "sendMail", "isTestOrder", "activeShowId", "accountName", "sourceIPAddress", "orderPayments",
          "ticketManagerType:0", "includedOrderDetails=body", "eTicketCulture:en-US"},
         ""},
        {dm->ReqDiscardOrder, "DiscardOrder", M::rmPOST, {"orderId", "activeShowId"}, ""},
        {dm->ReqDiscardOrderItems, "DiscardOrderItems", M::rmPOST,
         {"activeShowId", "includedOrderDetailIds*", "orderId"}, ""},
        {dm->ReqBookbackOrderItems, "BookbackOrderItems", M::rmPOST,
         {"tilloraMode", "orderId", "paymentTypeId", "bookbackTilloraId", "includedOrderDetails=body"}, ""},
        {dm->ReqOrderDetails, "GetOrderDetails", M::rmGET, {"orderId"}, ""},
        {dm->ReqVisitor, "GetVisitor", M::rmGET, {"visitorId"}, ""},
        {dm->TableVisitor, "GetVisitor", M::rmGET, {"visitorId"}, "visitor"},
        {dm->TableGetPromocode, "GetPromoCode", M::rmGET, {"code*"}, "promoCodeModel"},
        {dm->TableTicketTypesOnly, "TicketTypes", M::rmGET, {"ShowId", "VisitorId", "ForcedKenmerkIds*"},
         "ticketTypes"},
        {dm->ReqUpdateTicketType, "OrderItemUpdateTicketType", M::rmGET,
         {"orderItemId", "ticketTypeId", "salePrice", "bookingPrice", "externalType", "externalRef1", "externalRef2",
          "isTicket", "ForcedKenmerkIds*", "orderId"},
         ""},
        {dm->TableGetOrderPaymentTypes, "GetPaymentTypes", M::rmGET, {"orderId"}, "paymentTypes"},
        {dm->ReqTicketStatusUpdate, "TicketUpdate", M::rmPOST,
         {"orderId", "ticketSetStatusType", "includedOrderDetailIds*"}, ""},
        {dm->ReqVisitorHistory, "GetOrderHistory", M::rmGET,
         {"searchstring", "visitorId", "fromDateTime*", "toDateTime*"}, "orderHistory"},
        {dm->reqOrderIdFromDetail, "GetOrderIdFromDetail", M::rmGET, {"orderDetailId", "IsReversed:false"}, ""},
        {dm->reqOrderIdFromRebookId, "GetOrderIdFromRebookId", M::rmGET, {"orderId", "isBookedBackOrder:false"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table->objectName().toStdString());
        EXPECT_EQ(c.Table->RestRequest()->Resource, c.Resource);
        EXPECT_EQ(c.Table->RestRequest()->Method, c.Method);
        EXPECT_EQ(c.Table->RestRequest()->Client(), dm->RESTClientMain);
        EXPECT_EQ(c.Table->RestResponseDataSetAdapter()->RootElement, c.Root);
        const auto& params = c.Table->RestRequestParams();
        ASSERT_EQ(params.Count(), c.Params.size());
        for (int i = 0; i < params.Count(); ++i) {
            QString expected = c.Params[i];
            QString value;
            bool raw = false, body = false;
            // Decoding order: a '*' suffix is stripped first, then "=body", then a colon splits
            // off a default value; e.g. "ticketManagerType:0" gives name ticketManagerType with
            // value "0", and "SeatsIdCsv*" a raw header with no value.
            if (expected.endsWith(u'*')) { raw = true; expected.chop(1); }
            if (expected.endsWith(QLatin1String("=body"))) { body = true; expected.chop(5); }
            // colon > 0 so only a colon after at least one name character splits.
            if (const auto colon = expected.indexOf(u':'); colon > 0) {
                value = expected.mid(colon + 1);
                expected.truncate(colon);
            }
            EXPECT_EQ(params[i].Name, expected);
            EXPECT_EQ(params[i].Value, value) << expected.toStdString();
            EXPECT_EQ(params[i].DoNotEncode, raw) << expected.toStdString();
            EXPECT_EQ(params[i].Kind == TRESTRequestParameterKind::pkREQUESTBODY, body) << expected.toStdString();
            if (body)
                EXPECT_EQ(params[i].ContentType, "application/json");
        }
    }
    // The commit waits up to 300000 ms, five minutes.
    EXPECT_EQ(dm->ReqCommitOrder->RestRequest()->ReadTimeout, 300000);
    // value_or tells an Accept that was never set from one set to an empty string, as
    // ReqShowMemo's is.
    EXPECT_EQ(dm->ReqGetVisitorImage->Accept.value_or("unset"), "image/jpg");
    EXPECT_EQ(dm->ReqShowMemo->Accept.value_or("unset"), "");
    EXPECT_EQ(dm->RESTRequestErrorReport->Resource, "SendMail");
    EXPECT_EQ(dm->reqDeleteOrderFromHorecaTables->Resource, "DeleteOrderFromHorecaTableOrders");
}

TEST_F(DmMainTest, OnlyTheSixAutomaticAdaptersRefillByThemselves)
{
    // Only direct children are counted, so the 40 are the module's own adapters.
    const auto adapters = dm->findChildren<TZKRESTResponseDataSetAdapter*>(Qt::FindDirectChildrenOnly);
    QStringList automatic;
    for (auto* a : adapters) {
        ASSERT_NE(a->Dataset(), nullptr) << a->objectName().toStdString();
        ASSERT_NE(a->ZKRestFDMemTable(), nullptr) << a->objectName().toStdString();
        if (a->AutoUpdate)
            automatic << a->objectName();
    }
    EXPECT_EQ(adapters.size(), 40);
    // Sorted because findChildren's order is not part of what is checked.
    automatic.sort();
    EXPECT_EQ(automatic, QStringList({"dsUpdateTicketOrderDetail", "dsaBookback", "dsaDiscardOrderCapAvail",
                                      "dsaDiscardOrderDetails", "dsaDiscardOrderItemsCapAvail", "dsaOrderDetails"}));
    EXPECT_EQ(dm->daOrdersDone->Dataset(), dm->TableOrderDoneInfo);
    EXPECT_EQ(dm->daOrdersDone->RootElement, "orderInfo");
    // A dotted root element reaches an array inside a nested object.
    EXPECT_EQ(dm->dsaPaymentTypesWallets->RootElement, "clientMemberEnt.paymentTicketWalletTypes");
}

TEST_F(DmMainTest, EveryTableStartsClosedAndTheOrderLinesSortNewestFirst)
{
    // The creation reset leaves every table closed.
    for (auto* t : dm->findChildren<MemTable*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(t->Active()) << t->objectName().toStdString();
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":38},{"OrderItemId":40},{"OrderItemId":39}])");
    // Loaded as 38, 40, 39, the lines sort by OrderItemId descending.
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({40, 39, 38}));
    // The back end leaves the checked state out: a line is chosen by default.
    EXPECT_TRUE(dm->TableOrderDetails->Record(0).AsBoolean("IsChecked"));
}

TEST_F(DmMainTest, RebookTableHasTheRebookIdsFirstAndNoCancelExternalType)
{
    EXPECT_EQ(dm->vtRebook->FieldDef(0).Name, "RebookOrderId");
    EXPECT_EQ(dm->vtRebook->FieldDef(1).Name, "OrderItemRebookOrderId");
    EXPECT_EQ(dm->vtRebook->FieldDef(2).Name, "OrderId");
    EXPECT_FALSE(dm->vtRebook->HasField("CancelExternalType"));
    // One field fewer than the order lines: the left-out CancelExternalType.
    EXPECT_EQ(dm->vtRebook->FieldCount(), dm->TableOrderDetails->FieldCount() - 1);
    // IsRebook has no default value here.
    EXPECT_FALSE(dm->vtRebook->FieldDef(dm->vtRebook->FieldIndex("IsRebook")).DefaultValue.isValid());
}

TEST_F(DmMainTest, GroupedOrderLinesKeepAShowTogetherAndPutRebookLinesLast)
{
    // Show 1 received the newest regular line (14), so both its lines come first, though line 10 is
    // older than the lines of show 2. A higher sort order goes before everything; a rebook line (-1)
    // after everything; a line without a sort order counts as 0.
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":10,"ShowId":1,"DefaultSortOrder":0,"ShowTitle":"Hamlet","ShowDateTimeStart":"2026-03-02T09:05:00","SalePrice":12.5},
        {"OrderItemId":11,"ShowId":2},
        {"OrderItemId":12,"ShowId":2},
        {"OrderItemId":14,"ShowId":1,"DefaultSortOrder":0},
        {"OrderItemId":20,"ShowId":3,"DefaultSortOrder":-1,"IsRebook":true},
        {"OrderItemId":9,"ShowId":4,"DefaultSortOrder":1}])");
    ASSERT_TRUE(dm->RefreshOrderDetailsGrouped());
    EXPECT_EQ(Column(dm->vqOrderDetailsGrouped, "OrderItemId"), QList<int>({9, 14, 10, 12, 11, 20}));

    QStringList columns;
    for (int i = 0; i < dm->vqOrderDetailsGrouped->FieldCount(); ++i)
        columns << dm->vqOrderDetailsGrouped->FieldDef(i).Name;
    EXPECT_EQ(columns,
              QStringList({"OrderItemId", "ShowTitle", "ShowDateTimeStart", "RankName", "TicketTypeName", "SalePrice",
                           "BookedBackIn", "IsProduct", "IsShopProduct", "RoommapRow", "RoommapSeat",
                           "RoommapSection", "HasRoommap", "ExtraInfo", "PriceIsEditable", "ExternalType",
                           "ExternalRef1", "ExternalRef2", "ShowId", "Location", "OrderDetailGroupingTitle", "Barcode",
                           "TicketScanStatus", "IsChecked", "Count", "TicketTaken", "TicketTypeId", "RankId",
                           "OrderItemRebookOrderId", "IsRebook"}));
    const TRecordView line10 = dm->vqOrderDetailsGrouped->Record(2);
    // 12.5 arrives as 1250 cents.
    EXPECT_EQ(line10.AsCurrency("SalePrice"), Currency::FromCents(1250));
    // Day short name in Dutch, day and hour without a leading zero, month with two digits.
    EXPECT_EQ(line10.AsString("OrderDetailGroupingTitle"), QString::fromUtf8("Hamlet / ma 2-03 9:05"));
    EXPECT_TRUE(line10.AsBoolean("IsChecked"));
}

// A product discount stands right under the line it belongs to, whatever its own id or sort order
// (a back end may give discount lines 9999); one that points to no line of its show keeps its place.
TEST_F(DmMainTest, GroupedOrderLinesPutAProductDiscountUnderItsLine)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":10,"ShowId":7,"TicketTypeName":"Koffie","SalePrice":2.8},
        {"OrderItemId":11,"ShowId":7,"TicketTypeName":"Koffie","SalePrice":3.5},
        {"OrderItemId":12,"ShowId":7,"TicketTypeName":"Koffie / Happy hour","SalePrice":-1.4,"discountedDealId":10,"DefaultSortOrder":9999},
        {"OrderItemId":13,"ShowId":7,"TicketTypeName":"Koffie / Happy hour","SalePrice":-1.75,"discountedDealId":11,"DefaultSortOrder":9999},
        {"OrderItemId":15,"ShowId":7,"TicketTypeName":"Thee","SalePrice":2.5},
        {"OrderItemId":16,"ShowId":7,"TicketTypeName":"Los","SalePrice":-1,"discountedDealId":99},
        {"OrderItemId":17,"ShowId":8,"TicketTypeName":"Elders","SalePrice":-1,"discountedDealId":15}])");
    ASSERT_TRUE(dm->RefreshOrderDetailsGrouped());
    EXPECT_EQ(Column(dm->vqOrderDetailsGrouped, "OrderItemId"), QList<int>({17, 16, 15, 11, 13, 10, 12}));
}

TEST_F(DmMainTest, GroupTitleUsesTheDutchShortDayAndTwoDigitMonth)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"ShowTitle":"Carmen","ShowDateTimeStart":"2026-11-29T20:30:00"},
        {"OrderItemId":2,"ShowTitle":"Hamlet","ShowDateTimeStart":"2026-03-02T09:05:00"}])");
    EXPECT_EQ(dm->TableOrderDetails->Record(0).AsString("OrderDetailGroupingTitle"), "Hamlet / ma 2-03 9:05");
    EXPECT_EQ(dm->TableOrderDetails->Record(1).AsString("OrderDetailGroupingTitle"), "Carmen / zo 29-11 20:30");
    // The field's label differs from its name.
    EXPECT_EQ(dm->TableOrderDetails->FieldDef(dm->TableOrderDetails->FieldIndex("OrderDetailGroupingTitle")).Label(),
              "GroupingTitle");
}

TEST_F(DmMainTest, TicketTypeTotalsCountTheShowAndRankOnlyForPrioUpToTwo)
{
    Fill(dm->TableTicketTypes, R"([
        {"TicketTypeId":1,"Name":"Normaal","Prio":1,"SortOrder":1,"SalePrice":10},
        {"TicketTypeId":2,"Name":"Programma","Prio":2,"SortOrder":2,"SalePrice":2.5},
        {"TicketTypeId":3,"Name":"Pakket","Prio":3,"SortOrder":3},
        {"TicketTypeId":4,"Name":"Kind","Prio":1,"SortOrder":0}])");
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"TicketTypeId":1,"ShowId":5,"RankId":1,"Count":2},
        {"OrderItemId":2,"TicketTypeId":1,"ShowId":5,"RankId":2,"Count":3},
        {"OrderItemId":3,"TicketTypeId":1,"ShowId":6,"RankId":1,"Count":4},
        {"OrderItemId":4,"TicketTypeId":2,"ShowId":5,"RankId":9,"Count":1},
        {"OrderItemId":5,"TicketTypeId":3,"ShowId":5,"RankId":1,"Count":7}])");
    ASSERT_TRUE(dm->RefreshTicketTypesTotals(5, 1));
    MemTable* q = dm->FDQueryTicketTypesTotals;
    // SortOrder 0 puts type 4 first, then 1, 2, 3.
    EXPECT_EQ(Column(q, "TicketTypeId"), QList<int>({4, 1, 2, 3}));
    EXPECT_EQ(Column(q, "DetailCount"), QList<int>({0, 2, 1, 0}));
    EXPECT_FALSE(q->Record(0).IsNull("DetailCount"));   // no lines: zero, not empty
    // 2.5 becomes 250 cents.
    EXPECT_EQ(q->Record(2).AsCurrency("SalePrice"), Currency::FromCents(250));
    EXPECT_EQ(q->Record(1).AsString("Name"), "Normaal");
}

TEST_F(DmMainTest, CapacityGroupNamesAreDistinct)
{
    Fill(dm->TableCapacitiesAvailable, R"([
        {"capacityGroupId":1,"capacityGroupname":"Zaal","rankId":1},
        {"capacityGroupId":1,"capacityGroupname":"Zaal","rankId":2},
        {"capacityGroupId":2,"capacityGroupname":"Balkon","rankId":1}])");
    ASSERT_TRUE(dm->GetCurrentCapacityGroupNames());
    // The two rows of group 1 collapse into one name.
    ASSERT_EQ(dm->QryCapgroupNamesInLoadedShow->RecordCount(), 2);
    QStringList names;
    for (int i = 0; i < 2; ++i)
        names << dm->QryCapgroupNamesInLoadedShow->Record(i).AsString("Name");
    // Sorted because the order of the names is not checked.
    names.sort();
    EXPECT_EQ(names, QStringList({"Balkon", "Zaal"}));
}

TEST_F(DmMainTest, PassProductInCartCountsOnlyProductLinesOfPassProducts)
{
    Fill(dm->TablePassProducts, R"([{"passId":1,"productId":70}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"TicketTypeId":70},{"OrderItemId":2,"TicketTypeId":71,"IsProduct":true}])");
    EXPECT_FALSE(dm->HasPassProductInCart());   // 70 is there, but not as a product line
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"TicketTypeId":70,"IsProduct":true}])");
    EXPECT_TRUE(dm->HasPassProductInCart());
}

TEST_F(DmMainTest, CardPaymentAboveTheBalanceIsLoweredWithTheWarning)
{
    // The member's card payment type 21 and the wallet type 20 are the types whose amount is held
    // to the card's balance.
    Fill(dm->TableMember, R"([{"HasZelkopay":true,"CardCinemaPaymentTypeId":21}])");
    Fill(dm->TablePaytypesWallet, R"([{"paymentTypeId":20}])");
    Fill(dm->TablePaymentTypes, R"([{"id":20,"name":"Wallet","isInCurrentKassa":true}])");
    const QString warning =
        QString::fromUtf8("Het saldo op de kaart is lager dan het te betalen bedrag. Vul aan met andere betaalwijze.");
    struct Case
    {
        const char* Name;
        int PaymentTypeId;
        const char* Card;
        int AmountCents;
        int BalanceCents;
        bool WithCallback;
        int ExpectedCents;
        bool Warned;
    };
    // Amounts are in cents: the wallet case lowers 5000 to the 3000 balance; a row without a card
    // reference, an amount within the balance or another type keeps its amount; with no callback
    // the amount is still lowered, just without a warning.
    const Case cases[] = {
        {"wallet type above balance", 20, "W-1", 5000, 3000, true, 3000, true},
        {"cinema voucher type above balance", 21, "B-9", 1500, 1000, true, 1000, true},
        {"no card on the row", 20, "", 5000, 3000, true, 5000, false},
        {"amount within balance", 20, "W-1", 2000, 3000, true, 2000, false},
        {"other payment type", 1, "W-1", 5000, 3000, true, 5000, false},
        {"no dialog open: lowered silently", 20, "W-1", 5000, 3000, false, 3000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dm->TableOrderPaymentTypes->Close();
        dm->TableOrderPaymentTypes->Open();   // the first row of an empty table is checked too
        QStringList warnings;
        int added = 0;
        // A null callback stands for no dialog being open.
        dm->OnOrderPaymentAddedError = c.WithCallback
                                           ? std::function<void(const QString&)>([&](const QString& t) { warnings << t; })
                                           : nullptr;
        dm->OnOrderPaymentAdded = [&] { ++added; };
        MemTable* t = dm->TableOrderPaymentTypes;
        t->Append();
        t->FieldByName("PaymentTypeId").SetAsInteger(c.PaymentTypeId);
        t->FieldByName("ExternalRef1").SetAsString(c.Card);
        t->FieldByName("Amount").SetAsCurrency(Currency::FromCents(c.AmountCents));
        t->FieldByName("CardCurrentBalance").SetAsCurrency(Currency::FromCents(c.BalanceCents));
        t->Post();
        ASSERT_EQ(t->RecordCount(), 1);
        EXPECT_EQ(t->Record(0).AsCurrency("Amount"), Currency::FromCents(c.ExpectedCents));
        EXPECT_EQ(warnings, c.Warned ? QStringList{warning} : QStringList{});
        // OnOrderPaymentAdded runs once per posted row, lowered or not.
        EXPECT_EQ(added, 1);
        // Ids start again at 1 after the table was reopened.
        EXPECT_EQ(t->Record(0).AsInteger("Id"), 1);
    }
}

TEST_F(DmMainTest, PaymentRowKnowsItsNamePinStateAndBalanceText)
{
    Fill(dm->TablePaymentTypes, R"([{"id":3,"name":"PIN","isInCurrentKassa":true},{"id":1,"name":"Contant","isInCurrentKassa":true}])");
    Fill(dm->TableOrderPaymentTypes, R"([
        {"Id":1,"PaymentTypeId":3,"Amount":0},
        {"Id":2,"PaymentTypeId":3,"Amount":12.5,"ExtenalIsComplete":false,"CardCurrentBalance":1234.5},
        {"Id":3,"PaymentTypeId":3,"Amount":12.5,"ExtenalIsComplete":true},
        {"Id":4,"PaymentTypeId":1,"Amount":12.5}])");
    MemTable* t = dm->TableOrderPaymentTypes;
    // Rows 0 to 2 use type 3, the PIN type; row 3 uses type 1.
    const bool isPin[] = {true, true, true, false};
    // Only row 1 is for the terminal: its amount is not zero and ExtenalIsComplete is false; row 0
    // has a zero amount and row 2 is complete.
    const bool forTerminal[] = {false, true, false, false};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->Record(i).AsBoolean("IsPin"), isPin[i]);
        EXPECT_EQ(t->Record(i).AsBoolean("IsForPinTerminal"), forTerminal[i]);
    }
    EXPECT_EQ(t->Record(3).AsString("PaymentName"), "Contant");
    // 1234.5 shows in Dutch currency form with two decimals.
    EXPECT_EQ(TdmMain::TableOrderPaymentTypesCardCurrentBalanceGetText(t->Record(1)),
              QString::fromUtf8("€ 1.234,50"));
}

TEST_F(DmMainTest, PaymentTypesThatNeedAVisitorAreHiddenWithoutOne)
{
    Fill(dm->TablePaymentTypes, R"([
        {"id":0,"isInCurrentKassa":true,"sortOrder":1}, {"id":-10,"isInCurrentKassa":true,"sortOrder":2},
        {"id":7,"isInCurrentKassa":true,"sortOrder":3}, {"id":10,"isInCurrentKassa":true,"sortOrder":4},
        {"id":4,"isInCurrentKassa":true,"sortOrder":5}, {"id":1,"isInCurrentKassa":true,"sortOrder":6},
        {"id":2,"isInCurrentKassa":false,"sortOrder":7}])");
    // The creation reset switched the filter on.
    EXPECT_EQ(Column(dm->TablePaymentTypes, "id"), QList<int>({1}));
    Fill(dm->TableVisitor, R"([{"Id":5,"Lastname":"Jansen"}])");
    dm->TablePaymentTypes->Refresh();
    // Refresh applies the filter again; with a visitor loaded every type of this desk shows, in
    // sortOrder, and 2 stays hidden.
    EXPECT_EQ(Column(dm->TablePaymentTypes, "id"), QList<int>({0, -10, 7, 10, 4, 1}));
}

TEST_F(DmMainTest, PassDisplayTextAndExpiryFollowTheEndDateAndStatus)
{
    // The clock is fixed at 2026-06-01 12:00, so pass 1, valid until 31 May 23:59, has just
    // expired.
    TClockOverride clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    Fill(dm->TableVisitorPasses, R"([
        {"id":1,"title":"Jaarpas","noExpirationDate":false,"validTo":"2026-05-31T23:59:00","pasStatus":1},
        {"id":2,"title":"Vriendenpas","noExpirationDate":true,"pasStatus":0},
        {"id":3,"title":"Erepas","noExpirationDate":true,"pasStatus":1},
        {"id":4,"title":"Seizoenpas","noExpirationDate":false,"validTo":"2027-01-31T00:00:00","pasStatus":1}])");
    struct Expect { int Id; bool Expired; const char* Text; };
    // Pass 2 has no end date but status 0, so it counts as expired and shows a date instead of the
    // unlimited text; pass 3 with status 1 shows as unlimited.
    const Expect expected[] = {
        // Passes that are still valid first.
        {3, false, "Erepas [onbeperkt]"},
        {4, false, "Seizoenpas tot 31-1-2027"},
        {1, true, "Jaarpas tot 31-5-2026"},
        {2, true, "Vriendenpas tot 30-12-1899"},
    };
    ASSERT_EQ(dm->TableVisitorPasses->RecordCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const TRecordView r = dm->TableVisitorPasses->Record(i);
        SCOPED_TRACE(expected[i].Text);
        EXPECT_EQ(r.AsInteger("id"), expected[i].Id);
        EXPECT_EQ(r.AsBoolean("IsExpired"), expected[i].Expired);
        EXPECT_EQ(r.AsString("DisplayText"), expected[i].Text);
        EXPECT_TRUE(r.IsNull("IsCinevillePas"));
    }
}

TEST_F(DmMainTest, GenreAmpersandIsDoubledOnlyOnScreenAndHistoryShowsTheStatusLabel)
{
    Fill(dm->TableGenres, R"([{"id":1,"name":"Rock & Roll"}])");
    EXPECT_EQ(dm->TableGenres->Record(0).AsString("name"), "Rock & Roll");
    // The stored value keeps one ampersand; only the display text doubles it.
    EXPECT_EQ(TdmMain::TableGenresnameGetText(dm->TableGenres->Record(0)), "Rock && Roll");

    Fill(dm->ReqVisitorHistory, R"([
        {"OrderId":1,"Status":2,"OrderDateTime":"2026-01-01T10:00:00"},
        {"OrderId":2,"Status":0,"OrderDateTime":"2026-02-01T10:00:00"}])");
    // History rows sort newest OrderDateTime first.
    EXPECT_EQ(Column(dm->ReqVisitorHistory, "OrderId"), QList<int>({2, 1}));
    // Status 0 shows as "Bet." and status 2 as "Res.".
    EXPECT_EQ(dm->ReqVisitorHistory->Record(0).AsString("StatusToLabel"), "Bet.");
    EXPECT_EQ(dm->ReqVisitorHistory->Record(1).AsString("StatusToLabel"), "Res.");
}

TEST_F(DmMainTest, SecretsAreNeverListedByGrids)
{
    EXPECT_FALSE(dm->TableVisitor->FieldDef(dm->TableVisitor->FieldIndex("Password")).Visible);
    // Visible false keeps each of these fields out of any grid that lists visible fields.
    for (const char* name : {"Password", "PrePittedPassWord", "Token", "AdyenApiKey"})
        EXPECT_FALSE(dm->TableMember->FieldDef(dm->TableMember->FieldIndex(name)).Visible) << name;
}

TEST_F(DmMainTest, TicketTypesOfOtherCategoriesAreFilteredExceptProductsAndPrioFour)
{
    // Filtering applies only when the member has ticket categories; the loaded category is 3.
    Fill(dm->TableMember, R"([{"HasTicketCategories":true}])");
    Fill(dm->TableTicketCategories, R"([{"Id":3,"SortOrder":1}])");
    Fill(dm->TableTicketTypes, R"([
        {"TicketTypeId":1,"TicketTypeCategoryIds":"1,3","Prio":1,"SortOrder":1},
        {"TicketTypeId":2,"TicketTypeCategoryIds":"13,31","Prio":1,"SortOrder":2},
        {"TicketTypeId":3,"TicketTypeCategoryIds":"","Prio":2,"SortOrder":3},
        {"TicketTypeId":4,"TicketTypeCategoryIds":"3;7","Prio":1,"SortOrder":4},
        {"TicketTypeId":5,"TicketTypeCategoryIds":"","Prio":4,"SortOrder":5}])");
    // Trace: type 1 lists 3 and stays; type 2 lists 13 and 31, so 3 must match a whole item and it
    // goes; type 3, an empty list at prio 2, stays as a product; type 4 uses ';' as separator and
    // stays; type 5 stays at prio 4.
    EXPECT_EQ(Column(dm->TableTicketTypes, "TicketTypeId"), QList<int>({1, 3, 4, 5}));
    EXPECT_TRUE(dm->TableTicketTypes->Record(1).AsBoolean("IsProduct"));
    EXPECT_FALSE(dm->TableTicketTypes->Record(0).AsBoolean("IsProduct"));
}

TEST_F(DmMainTest, SelectAllWithACountChecksTheNewestLinesAndCountsBookedBackLines)
{
    struct Case
    {
        const char* Name;
        const char* Lines;
        bool Select;
        int Count;
        bool Expected40, Expected39, Expected38;
    };
    // With a count, lines are walked newest first and the count includes lines that are never
    // checked: with 40 booked back or booking back, the count of 2 covers 40 and 39, so only 39 is
    // checked and 38 is not.
    const Case cases[] = {
        {"count 2", R"([{"OrderItemId":38},{"OrderItemId":39},{"OrderItemId":40}])", true, 2, true, true, false},
        {"count 2, newest booked back and unchecked",
         R"([{"OrderItemId":38},{"OrderItemId":39},{"OrderItemId":40,"BookedBackIn":77,"IsChecked":false}])", true, 2,
         false, true, false},
        {"uncheck all but booked back",
         R"([{"OrderItemId":38},{"OrderItemId":39},{"OrderItemId":40,"BookedBackIn":77,"IsChecked":true}])", false,
         0, true, false, false},
        {"check all", R"([{"OrderItemId":38,"IsChecked":false},{"OrderItemId":39},{"OrderItemId":40,"IsChecked":false}])",
         true, 0, true, true, true},
        // A line that books something back, and a rebook's credit line, are no sale to choose.
        {"count 2 never checks a book back's own line",
         R"([{"OrderItemId":38},{"OrderItemId":39},{"OrderItemId":40,"Count":-1,"IsChecked":false}])", true, 2,
         false, true, false},
        {"check all leaves a book back's own line",
         R"([{"OrderItemId":38,"IsChecked":false},{"OrderItemId":39,"Count":-1,"IsChecked":false},{"OrderItemId":40,"IsChecked":false}])",
         true, 0, true, false, true},
        {"uncheck all keeps a rebook's credit line",
         R"([{"OrderItemId":38,"IsRebook":true,"IsChecked":true},{"OrderItemId":39},{"OrderItemId":40}])", false, 0,
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill(dm->TableOrderDetails, c.Lines);
        // The cursor is put on the last row so the test can see that the walk leaves it there.
        dm->TableOrderDetails->Last();
        dm->OrderSelectAllItems(c.Select, c.Count);
        EXPECT_EQ(Checked(dm->TableOrderDetails, 40), c.Expected40);
        EXPECT_EQ(Checked(dm->TableOrderDetails, 39), c.Expected39);
        EXPECT_EQ(Checked(dm->TableOrderDetails, 38), c.Expected38);
        EXPECT_EQ(dm->TableOrderDetails->RecNo(), 2);   // the walk leaves the cursor where it was
    }
}

TEST_F(DmMainTest, CheckingOneLineReportsWhetherItWasFoundAndRaisesTotalsChanged)
{
    int totalsChanged = 0;
    dm->OnTotalsChanged = [&] { ++totalsChanged; };
    dm->TableOrderDetails->Open();
    EXPECT_FALSE(dm->SetIsCheckedFlag(40, false));
    // On an empty table the call neither finds the line nor raises the event.
    EXPECT_EQ(totalsChanged, 0);   // empty table: nothing at all

    Fill(dm->TableOrderDetails, R"([{"OrderItemId":39},{"OrderItemId":40}])");
    // An unknown id returns false but still raises OnTotalsChanged.
    EXPECT_FALSE(dm->SetIsCheckedFlag(41, false));
    EXPECT_EQ(totalsChanged, 1);
    EXPECT_TRUE(dm->SetIsCheckedFlag(39, false));
    EXPECT_EQ(totalsChanged, 2);
    EXPECT_FALSE(Checked(dm->TableOrderDetails, 39));
    // Selected ids come back as strings.
    EXPECT_EQ(dm->GetSelectedOrderItemIds(), QStringList({"40"}));
    EXPECT_TRUE(dm->SomeCartItemsAreUnchecked());
    dm->SetIsCheckedFlag(39, true);
    EXPECT_FALSE(dm->SomeCartItemsAreUnchecked());
}

TEST_F(DmMainTest, AfterLoadingTakenBookedBackAndBookingBackLinesAreUnchecked)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"IsChecked":true},
        {"OrderItemId":2,"IsChecked":true,"TicketTaken":true},
        {"OrderItemId":3,"IsChecked":true,"Count":-1},
        {"OrderItemId":4,"IsChecked":true,"BookedBackIn":9},
        {"OrderItemId":5,"IsChecked":false}])");
    dm->SetAllCheckedToFalse();
    EXPECT_EQ(dm->GetSelectedOrderItemIds(), QStringList({"1"}));
}

// "Alles" chooses what a load chooses: never a handed-out ticket, which only the cashier's own click
// chooses; and the key reads pressed exactly when that is what is chosen.
TEST_F(DmMainTest, AllesChoosesWhatALoadChoosesAndTheKeyReadsIt)
{
    // Line 2 is handed out, 3 books something back, 4 is booked back into another order.
    const char* order = R"([
        {"OrderItemId":1,"IsChecked":%1},
        {"OrderItemId":2,"IsChecked":%2,"TicketTaken":true},
        {"OrderItemId":3,"IsChecked":false,"Count":-1},
        {"OrderItemId":4,"IsChecked":false,"BookedBackIn":9},
        {"OrderItemId":5,"IsChecked":%3}])";
    struct Case
    {
        const char* Name;
        const char *One, *Taken, *Five;
        bool AllesBefore;
    };
    const Case cases[] = {
        {"as a load leaves it", "true", "false", "true", true},
        {"after the back end chose every line", "true", "true", "true", false},
        {"the handed-out ticket alone, by hand", "false", "true", "false", false},
        {"one line left out", "true", "false", "false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill(dm->TableOrderDetails, QString::fromLatin1(order).arg(c.One, c.Taken, c.Five).toUtf8().constData());
        EXPECT_EQ(dm->AllOrderItemsSelected(), c.AllesBefore);
        dm->OrderSelectAllItems(true, 0);
        QStringList chosen = dm->GetSelectedOrderItemIds();
        chosen.sort();
        EXPECT_EQ(chosen, QStringList({"1", "5"}));
        EXPECT_TRUE(dm->AllOrderItemsSelected());
        dm->OrderSelectAllItems(false, 0);
        EXPECT_TRUE(dm->GetSelectedOrderItemIds().isEmpty());
        EXPECT_FALSE(dm->AllOrderItemsSelected());
    }
    // An order of handed-out tickets only has nothing for "Alles" to choose.
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"IsChecked":true,"TicketTaken":true}])");
    EXPECT_FALSE(dm->AllOrderItemsSelected());
    dm->OrderSelectAllItems(true, 0);
    EXPECT_TRUE(dm->GetSelectedOrderItemIds().isEmpty());
}

TEST_F(DmMainTest, TotalsCountEachCheckedRegularLineOnceWhateverItsCount)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"Count":3,"SalePrice":7.5,"IsProduct":true},
        {"OrderItemId":2,"Count":1,"SalePrice":10.1},
        {"OrderItemId":3,"Count":1,"SalePrice":99,"IsChecked":false},
        {"OrderItemId":4,"Count":1,"SalePrice":50,"BookedBackIn":8},
        {"OrderItemId":5,"Count":1,"SalePrice":-20,"IsRebook":true}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"Amount":10},{"Id":2,"Amount":7.6}])");
    dm->OrderCalcTotals();
    EXPECT_EQ(dm->CurrentCountSelectedOrderDetails, 2);
    EXPECT_EQ(dm->CurrentSumSelectedOrderDetails, Currency::FromCents(1760));
    // The payments 10 and 7.6 also add up to 17.60.
    EXPECT_EQ(dm->CurrentSumOrderPaymenTypes, Currency::FromCents(1760));

    dm->TableOrderPaymentTypes->Close();
    dm->OrderCalcTotals();
    // A closed payment table sums to a zero Currency.
    EXPECT_EQ(dm->CurrentSumOrderPaymenTypes, Currency());
}

TEST_F(DmMainTest, OrderPredicatesReadTheHeaderRow)
{
    struct Case
    {
        const char* Name;
        const char* Order;   // nullptr: no header row
        bool HasReservations;
        bool Payed, Busy, Reservation, Locked;
        int Status;
    };
    // Without a header row every predicate is false and the status reads 255; any order with an Id
    // is busy; status 1 with IsPayed is not paid; status 2 counts as a reservation only when the
    // member has reservations; status 3 is locked.
    const Case cases[] = {
        {"no order", nullptr, true, false, false, false, false, 255},
        {"empty header row", R"([{}])", true, false, false, false, false, 255},
        {"paid", R"([{"Id":5,"Status":0,"IsPayed":true}])", true, true, true, false, false, 0},
        {"authorised", R"([{"Id":5,"Status":1,"IsPayed":true}])", true, false, true, false, false, 1},
        {"reservation", R"([{"Id":5,"Status":2}])", true, false, true, true, false, 2},
        {"reservation, venue without", R"([{"Id":5,"Status":2}])", false, false, true, false, false, 2},
        {"locked", R"([{"Id":5,"Status":3}])", true, false, true, false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dm->TableOrder->Close();
        if (c.Order)
            Fill(dm->TableOrder, c.Order);
        Fill(dm->TableMember, c.HasReservations ? R"([{"HasReservations":true}])" : R"([{}])");
        EXPECT_EQ(dm->OrderIsPayed(), c.Payed);
        EXPECT_EQ(dm->OrderIsBusy(), c.Busy);
        EXPECT_EQ(dm->OrderIsReservation(), c.Reservation);
        EXPECT_EQ(dm->OrderIsBusyWithLockedStatus(), c.Locked);
        EXPECT_EQ(dm->OrderStatus(), c.Status);
    }
}

TEST_F(DmMainTest, PinPaymentIsPendingOnlyAtADeskWithATerminal)
{
    Fill(dm->TablePaymentTypes, R"([{"id":3,"name":"Pin","isInCurrentKassa":true}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":3,"Amount":5}])");
    Fill(dm->TableTilloras, R"([{"id":1,"hasPinTerminal":false}])");
    // The desk has no terminal, so the open PIN row is not pending.
    EXPECT_FALSE(dm->MemberHasPinAnPaymenttypesHasAPinPayment());
    Fill(dm->TableTilloras, R"([{"id":1,"hasPinTerminal":true}])");
    EXPECT_TRUE(dm->MemberHasPinAnPaymenttypesHasAPinPayment());
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":3,"Amount":5,"ExtenalIsComplete":true}])");
    // A completed PIN row is no longer pending, even with a terminal.
    EXPECT_FALSE(dm->MemberHasPinAnPaymenttypesHasAPinPayment());
}

TEST_F(DmMainTest, RemovingTheOrderKeepsPaymentsOnlyWhenAsked)
{
    uCommon::CurrentHorecaTableOrderId = 12;
    Fill(dm->TableOrder, R"([{"Id":5}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"Amount":5}])");
    // True keeps the payment rows while the order and its lines are closed and the table order id
    // goes back to 0.
    dm->OrderRemoveAllOrderInfo(true);
    EXPECT_EQ(uCommon::CurrentHorecaTableOrderId, 0);
    EXPECT_FALSE(dm->TableOrder->Active());
    EXPECT_FALSE(dm->TableOrderDetails->Active());
    EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 1);
    dm->OrderRemoveAllOrderInfo(false);
    EXPECT_FALSE(dm->TableOrderPaymentTypes->Active());
}

TEST_F(DmMainTest, ResetRemovesTheTicketTypesThatPromoCodesBrought)
{
    Fill(dm->TableTicketTypes, R"([{"TicketTypeId":11,"SortOrder":1},{"TicketTypeId":12,"SortOrder":2},
        {"TicketTypeId":13,"SortOrder":3},{"TicketTypeId":14,"SortOrder":4}])");
    // The promo codes bring ticket types 12, 13 and 14, listed with ',' and ';' as separators.
    Fill(dm->TablePromoCodes, R"([{"Code":"A","TicketIds":"[12,13]"},{"Code":"B","TicketIds":"[13;14]"}])");
    dm->ResetTillora(false, false, false);
    // Only 11, which no promo code brought, survives the reset.
    EXPECT_EQ(Column(dm->TableTicketTypes, "TicketTypeId"), QList<int>({11}));
    EXPECT_FALSE(dm->TablePromoCodes->Active());
}

TEST_F(DmMainTest, HotPaymentTypeReservationEmptiesThePaymentsOnce)
{
    int changed = 0;
    dm->OnHotPaymentTypeChanged = [&] { ++changed; };
    // No hot payment type is set at first: INT_MIN.
    EXPECT_EQ(dm->HotPaymentTypeId(), INT_MIN);
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"Amount":5}])");
    dm->SetHotPaymentTypeId(7);
    EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 0);
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"Amount":5}])");
    // Setting the same value again neither empties the payments nor raises the event, so changed
    // stays at 1.
    dm->SetHotPaymentTypeId(7);
    EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 1);
    EXPECT_EQ(changed, 1);
}

TEST_F(DmMainTest, RoleTestIgnoresCase)
{
    EXPECT_FALSE(dm->IsInRole(TRolls::Terugboeken));
    Fill(dm->TableRoles, R"([{"Rol":"sale"},{"Rol":"TERUGBOEKEN"}])");
    // The stored role is in capitals and still matches.
    EXPECT_TRUE(dm->IsInRole(TRolls::Terugboeken));
    EXPECT_FALSE(dm->IsInRole(TRolls::DeActivateWallet));
}

QByteArray ReadData(const QString& name)
{
    // The folder comes from TILLORA_TEST_DATA; a missing file fails the test and gives an empty
    // array.
    QFile f(qEnvironmentVariable("TILLORA_TEST_DATA") + QStringLiteral("/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "missing test data " << name.toStdString()
                                             << " (is TILLORA_TEST_DATA set?)";
    // Trimmed so a trailing newline in the file does not break the comparison.
    return f.readAll().trimmed();
}

TEST_F(DmMainTest, CommitListsTravelWithTheRecordMemberNames)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderId":900,"OrderItemId":41,"OrderDateTime":"2026-03-01T10:00:00Z","ShowId":5,"ShowTitle":"Hamlet",
         "ShowDateTimeStart":"2026-03-02T20:00:00Z","RankName":"Rang 1","RankId":1,"VistorId":33,
         "VisitorName":"Jansen","VisitorEmail":"j@example.nl","VisitorZip":"1234AB","VisitorHouseNumber":"7",
         "VisitorPhone1":"0612345678","TicketTypeId":3,"TicketTypeName":"Normaal","TicketScanStatus":"N",
         "SalePrice":12.5,"BookingPrice":1,"TicketId":777,"Barcode":"B777","PackageId":0,"TicketTaken":false,
         "IsProduct":false,"IsShopProduct":false,"Count":1,"BookedBackIn":0,"RoommapRow":"3","RoommapSeat":"12",
         "RoommapSection":"Zaal","Location":"Grote zaal","HasRoommap":true,"ExtraInfo":"","WalletTypeId":0,
         "OrderIsPayed":false,"VAT":1.03,"ExternalRef1":"","ExternalRef2":"","ExternalType":0,
         "MinutesBlockagePrinting":5,"Note":"","PriceIsEditable":false,"orderStatus":3,"IsRebook":false,
         "CancelExternalType":false},
        {"OrderId":900,"OrderItemId":40,"IsChecked":false,"SalePrice":99}])");
    const QByteArray details = dm->GetSelectedOrderItemsJson();
    EXPECT_EQ(details.toStdString(), ReadData("dmmain/selected_order_items.json").toStdString());

    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":20,"Amount":12.5,"ExternalTypeId":2,
        "ExternalRef1":"W-1","ExternalRef2":"x","ExtraInfo":"not sent"}])");
    EXPECT_EQ(dm->GetSelectedPaymentTypesJson(),
              R"([{"externalTypeId":2,"paymentTypeId":20,"amount":12.5,"externalRef2":"x","externalRef1":"W-1"}])");

    dm->TableOrderDetails->Close();
    dm->TableOrderPaymentTypes->Close();
    // Closed tables give an empty JSON array.
    EXPECT_EQ(dm->GetSelectedOrderItemsJson(), "[]");
    EXPECT_EQ(dm->GetSelectedPaymentTypesJson(), "[]");
}

TEST_F(DmMainTest, DiscardAnswerRefillsLinesAndCapacitiesBeforeTheHandlerRuns)
{
    // The fake back end's CA is trusted so the client accepts its certificate.
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
    TFakeBackend backend;
    ASSERT_TRUE(backend.Start());
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"orderDetails":[{"OrderItemId":7,"ShowId":1}],
        "capacitiesAvailable":[{"capacityGroupId":1,"capacity":50}],"notification":4,"message":""})"));
    dm->RESTClientMain->BaseURL = backend.BaseUrl();
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":7},{"OrderItemId":8}])");
    auto& params = dm->ReqDiscardOrderItems->RestRequestParams();
    params.ParameterByName("includedOrderDetailIds").Value = "8";
    params.ParameterByName("orderId").Value = "900";
    params.ParameterByName("activeShowId").Value = "1";

    std::optional<TServerResult> result;
    QList<int> linesInHandler;
    int capacityRowsInHandler = -1;
    dm->ReqDiscardOrderItems->RestRequestExecuteAsync([&](const TServerResult& r) {
        linesInHandler = Column(dm->TableOrderDetails, "OrderItemId");
        capacityRowsInHandler = dm->TableCapacitiesAvailable->RecordCount();
        result = r;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    // The handler already sees the lines from the answer, only 7 of the two loaded, so the table
    // is refilled before it runs.
    EXPECT_EQ(linesInHandler, QList<int>({7}));
    // The one capacity row of the answer is in place before the handler runs too.
    EXPECT_EQ(capacityRowsInHandler, 1);

    const TFakeRequest sent = backend.LastRequest();
    EXPECT_EQ(sent.Header("includedOrderDetailIds"), "8");
    // The client's default headers travel with the request alongside its own raw header.
    EXPECT_EQ(sent.Header("TilloraId"), "18");
    EXPECT_EQ(sent.Header("AccountId"), "1");
    EXPECT_EQ(sent.Header("Lan"), "false");
}

TEST_F(DmMainTest, ListArrayIsCutFromTheSerialisedList)
{
    // As the three cases trace, the text after the listHelper key, or the whole text when there is
    // none, loses its last character: here the closing brace of the object.
    EXPECT_EQ(TdmMain::JsonConvertListToArray(R"({"ownsObjects":true,"listHelper":[{"a":1},{"b":[2]}]})"),
              R"([{"a":1},{"b":[2]}])");
    EXPECT_EQ(TdmMain::JsonConvertListToArray("[1,2]}"), "[1,2]");
    // "abc" has no key and no brace, and still loses its last character.
    EXPECT_EQ(TdmMain::JsonConvertListToArray("abc"), "ab");
}

} // namespace
