// The sale side of the main window against the demo venue: the quick payment buttons by visitor,
// reservation and role, the pay captions and the action buttons, adding ready items and deleting shop
// lines, the price change, the book-back answer, the empty table booking, the linked-order look-up and
// the rebook.
#include "tests/shell/SaleFixture.h"

#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QJsonObject>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

using Sale = TSaleFixture;

// Whole euros as Currency; Euro(25) shows as "€ 25,00" in the captions.
Currency Euro(int units)
{
    return Currency::FromUnits(units);
}

QJsonValue Member(const QJsonObject& o, const QString& name)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

} // namespace

// ---------------------------------------------------------------- quick payment buttons

TEST_F(Sale, QuickPaymentButtonsFollowVisitorReservationsRoleAndRebook)
{
    // The desk sells with Contant (1), PIN (2), Reservering (7), Cadeaubon (12) and Wachtlijst (10).
    struct Case
    {
        // Used with SCOPED_TRACE, so a failure names its case.
        const char* Name;
        bool Visitor;
        // When true the Reserveren role is added for the case, otherwise any Reserveren rows are
        // removed.
        bool ReserveRole;
        // Opens the rebook table with one checked line for the case.
        bool Rebook;
        // The payment types table is closed before binding.
        bool NoPaymentTypes;
        // Captions expected on the first and second quick button.
        QString First, Second;
        // Payment type ids expected in the buttons' Tag property; a SecondTag of 0 means the
        // second button must be hidden.
        int FirstTag, SecondTag;
        int Hot;   // the hot payment type afterwards, and the pressed button's
    };
    // Reserveren comes first only for a visitor who has the role and is not rebooking; with the
    // payment types closed, only Reserveren (7) is left, and it becomes hot.
    const Case cases[] = {
        {"no visitor", false, true, false, false, "Contant", "PIN", 1, 2, 1},
        {"visitor who may reserve", true, true, false, false, "Reserveren", "Contant", 7, 1, 1},
        {"visitor, no role", true, false, false, false, "Contant", "PIN", 1, 2, 1},
        {"visitor during a rebook", true, true, true, false, "Contant", "PIN", 1, 2, 1},
        {"no payment types, visitor who may reserve", true, true, false, true, "Reserveren", QString(), 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The hot type is reset in every case, so one chosen by the previous case does not carry
        // over.
        dmMain->SetHotPaymentTypeId(TdmMain::NoHotPaymentTypeId);
        if (c.Visitor)
            LoadFakeVisitor();
        else
            dmMain->TableVisitor->Close();
        if (c.ReserveRole)
            AddRole("Reserveren");
        else
            RemoveRole("Reserveren");
        // Closed before every case, so a rebook line from an earlier case cannot change this one.
        dmMain->vtRebook->Close();
        if (c.Rebook) {
            dmMain->vtRebook->Open();
            dmMain->vtRebook->AppendRecord({{QStringLiteral("OrderItemId"), 1}, {QStringLiteral("IsChecked"), true}});
        }
        if (c.NoPaymentTypes)
            dmMain->TablePaymentTypes->Close();
        // The payment types are refreshed after the visitor and role are set, as LoadFakeVisitor
        // also does.
        dmMain->TablePaymentTypes->Refresh();

        // Binding fills both quick buttons and picks the hot type from the state set up above.
        w->BindPaymentType();

        EXPECT_FALSE(w->btnPayment1->isHidden());
        EXPECT_EQ(w->btnPayment1->text(), c.First);
        EXPECT_EQ(w->btnPayment1->property("Tag").toInt(), c.FirstTag);
        // The second button is hidden exactly when no second type is expected.
        EXPECT_EQ(w->btnPayment2->isHidden(), c.SecondTag == 0);
        if (c.SecondTag) {
            EXPECT_EQ(w->btnPayment2->text(), c.Second);
            EXPECT_EQ(w->btnPayment2->property("Tag").toInt(), c.SecondTag);
        }
        EXPECT_EQ(dmMain->HotPaymentTypeId(), c.Hot);
        // The pressed button is the one whose tag equals the hot type; for a visitor who may
        // reserve, the tags are 7 and 1 with 1 hot, so btnPayment2 must be checked.
        EXPECT_TRUE((c.FirstTag == c.Hot ? w->btnPayment1 : w->btnPayment2)->isChecked());
        // Closed so the rebook of the rebook case does not leak into later tests.
        dmMain->vtRebook->Close();
    }
}

TEST_F(Sale, AWalletPaymentOpensPaymentSelectionAndAPlainOneOnlyBecomesHot)
{
    // With this member flag on and type 12 listed as a wallet type, pressing a button tagged 12
    // both makes 12 hot and opens the payment selection with (12, caption).
    SetMember("HasZelkopay", true);
    MemTable* wallets = dmMain->TablePaytypesWallet;
    if (!wallets->Active())
        wallets->Open();
    wallets->AppendRecord({{QStringLiteral("paymentTypeId"), 12}});
    w->BindPaymentType();

    // The button is tagged by hand, so the click takes the wallet path without another bind.
    w->btnPayment2->setProperty("Tag", 12);
    w->btnPayment2->setText(QStringLiteral("Cadeaubon"));
    QTest::mouseClick(w->btnPayment2, Qt::LeftButton);
    EXPECT_EQ(dmMain->HotPaymentTypeId(), 12);
    EXPECT_EQ(StandInDialogCalls(), QStringList{QStringLiteral("Betaalwijzen:CustomShow(12,Cadeaubon)")});
    // The dialogs are closed so the next check sees only calls made by the next click.
    CloseDialogs();

    QTest::mouseClick(w->btnPayment1, Qt::LeftButton);   // Contant
    EXPECT_EQ(dmMain->HotPaymentTypeId(), 1);
    // Contant (1) is not a wallet type: it only becomes hot and opens no selection.
    EXPECT_TRUE(StandInDialogCalls().isEmpty());

    // "Meer" without lines asks for a line first.
    QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
    // "Meer" with no order lines opens no selection and shows a message instead.
    EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Sla eerst uw kaart/product aan en kies dan uw betaalwijze.")});
}

TEST_F(Sale, MoreReleasesTheQuickPaymentTypeSoTheDefaultRowIsNotTheReleasedOne)
{
    w->BindPaymentType();
    FakeOrder({Euro(25)});
    w->BindOrderDetailView(-1);
    // PIN, tag 2 in the default binding, becomes the pressed quick type.
    QTest::mouseClick(w->btnPayment2, Qt::LeftButton);   // PIN
    ASSERT_TRUE(w->btnPayment2->isChecked());

    QTest::mouseClick(w->btnPaymentMore, Qt::LeftButton);
    // "Meer" opens the selection with id 0, meaning no type is chosen in advance.
    EXPECT_EQ(StandInDialogCalls(), QStringList{QStringLiteral("Betaalwijzen:CustomShow(0,Meer)")});
    CloseDialogs();
    EXPECT_TRUE(w->btnPaymentMore->isChecked());
    EXPECT_FALSE(w->btnPayment1->isChecked());
    EXPECT_FALSE(w->btnPayment2->isChecked());

    // Nothing chosen in the selection: the commit's default row is not the PIN released by "Meer".
    w->AddPaymentTypeIfNone();
    ASSERT_EQ(dmMain->TableOrderPaymentTypes->RecordCount(), 1);
    // The single default row is Contant (1), not the PIN (2) that was pressed before "Meer".
    EXPECT_EQ(dmMain->TableOrderPaymentTypes->Current().AsInteger(QStringLiteral("PaymentTypeId")), 1);

    // A quick type pressed again releases "Meer".
    QTest::mouseClick(w->btnPayment2, Qt::LeftButton);
    EXPECT_TRUE(w->btnPayment2->isChecked());
    EXPECT_FALSE(w->btnPaymentMore->isChecked());
}

TEST_F(Sale, TheOrderLineActionsAreModalAndCloseBesideThemOrOnEscape)
{
    // The window is shown and active so that focus, key clicks and the mouse click through the
    // window handle reach real widgets.
    w->resize(1200, 760);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    FakeOrder({Euro(25)});
    w->BindOrderDetailView(-1);
    struct Case
    {
        const char* Name;
        std::function<void()> Close;
    };
    const Case cases[] = {
        // Where the pay key lies under the mask, as the pointer reaches it through the window.
        {"a click beside them", [&] {
             // The click goes through the window at the pay key's centre, mapped into window
             // coordinates; the key lies under the mask, so the click must close the actions
             // without committing, which the zero CommitOrder requests show.
             QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                               w->btnCommitOrder->mapTo(w, w->btnCommitOrder->rect().center()));
         }},
        {"Escape", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"their own close key", [&] { w->frameOrderDetailActions->DoClose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The actions button is enabled and shown before every case, so each case starts from the
        // same state.
        w->btnOrderDetailActions->setEnabled(true);
        w->btnOrderDetailActions->show();
        QTest::mouseClick(w->btnOrderDetailActions, Qt::LeftButton);
        ASSERT_TRUE(w->PopupOrderDetailActions->isVisible());
        // The window behind takes nothing: a mask lies over it, the keys are the actions'.
        EXPECT_TRUE(w->Mask->isVisible());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == w->PopupOrderDetailActions || w->PopupOrderDetailActions->isAncestorOf(focus));
        // A typed "x" must reach the actions, not the search box behind the mask.
        QTest::keyClicks(focus, QStringLiteral("x"));
        EXPECT_TRUE(w->tbSearch->text().isEmpty());

        c.Close();
        // No way of closing may send a commit.
        EXPECT_EQ(CountRequests("/CommitOrder"), 0);
        EXPECT_TRUE(w->PopupOrderDetailActions->isHidden());
        EXPECT_TRUE(w->Mask->isHidden());
    }
}

TEST_F(Sale, APassInTheCartTurnsTheReservationButtonOff)
{
    LoadFakeVisitor();
    AddRole("Reserveren");
    w->BindPaymentType();
    // With a visitor who has the role, the first button holds Reserveren (7).
    w->btnPayment1->click();   // Reserveren
    ASSERT_EQ(dmMain->HotPaymentTypeId(), 7);
    FakeOrder({Euro(30)});
    dmMain->TableOrderDetails->Edit();
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("IsProduct")).SetAsBoolean(true);
    dmMain->TableOrderDetails->Post();
    // The line's default ticket type 101 becomes a pass product, on a line marked as a product.
    MakePassProduct(101);

    w->SetPaymentToNonReservationIfNecassary();
    // After the check, the second button, Contant (1), is pressed and hot instead of Reserveren.
    EXPECT_TRUE(w->btnPayment2->isChecked());
    EXPECT_EQ(dmMain->HotPaymentTypeId(), 1);
}

// ---------------------------------------------------------------- captions and action buttons

TEST_F(Sale, PayCaptionsForSaleReservationAndRebook)
{
    struct Case
    {
        const char* Name;
        // Price of the order that is rebooked; 0 skips the rebook.
        int Rebooked;      // total of the lines being rebooked, 0 for none
        int NewLines;
        int Hot;
        QString Caption;
    };
    // With 20 rebooked and 25 new, the caption asks for the difference of € 5,00; with 20 and 20
    // nothing is left to pay, so the caption carries no amount.
    const Case cases[] = {
        {"plain sale", 0, 25, 1, QStringLiteral("Betaal € 25,00")},
        {"reservation", 0, 25, 7, QStringLiteral("Reserveren € 25,00")},
        {"rebook with more to pay", 20, 25, 1, QStringLiteral("Boek om + betaal € 5,00")},
        {"rebook of equal value", 20, 20, 1, QStringLiteral("Omboeken")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dmMain->vtRebook->Close();
        // The rebook sum is reset so the previous case's total does not carry over.
        dmMain->CurrentSumRebookOrderDetails = Currency();
        if (c.Rebooked) {
            // The rebooked order is loaded as 5001 and prepared; FakeOrder then replaces the
            // tables with the new sale, 5002.
            FakeOrder({Euro(c.Rebooked)});
            dmMain->PrepareRebook();
        }
        FakeOrder({Euro(c.NewLines)}, 5002);
        dmMain->SetHotPaymentTypeId(c.Hot);
        w->BindOrderDetailView(-1);
        EXPECT_EQ(w->btnCommitOrder->text(), c.Caption);
        // Only the new line is counted, not the rebook line.
        EXPECT_EQ(dmMain->CurrentCountSelectedOrderDetails, 1);   // rebook lines are not counted
    }
    dmMain->vtRebook->Close();
}

TEST_F(Sale, WithNothingCheckedTheActionButtonsAreOffAndTheBadgesHidden)
{
    // Both lines are checked, so the partial take-out sums them: 25 + 10 = € 35,00.
    FakeOrder({Euro(25), Euro(10)});
    w->BindOrderDetailView(-1);
    for (QWidget* b : {static_cast<QWidget*>(w->btnCommitOrder), static_cast<QWidget*>(w->btnDoTakePartialOrder),
                       static_cast<QWidget*>(w->btnDeleteOrderItems), static_cast<QWidget*>(w->btnBookBackOrderItems)})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(w->lblCount->isHidden());
    EXPECT_EQ(w->lblCount->text(), QStringLiteral("2"));
    EXPECT_EQ(w->lblBookbackCount->text(), QStringLiteral("2"));
    EXPECT_EQ(w->btnDoTakePartialOrder->text(), QStringLiteral("Afhalen € 35,00"));

    // Book back also needs the role.
    RemoveRole("Terugboeken");
    // Bound again after the role change so the buttons reflect it.
    w->BindOrderDetailView(-1);
    EXPECT_FALSE(w->btnBookBackOrderItems->isEnabled());
    EXPECT_TRUE(w->btnCommitOrder->isEnabled());

    w->btnSelectAll->setChecked(false);
    // Unchecking "select all" through its click handler unchecks every line, as the checks below
    // show.
    w->btnSelectAllClick();
    for (QWidget* b : {static_cast<QWidget*>(w->btnCommitOrder), static_cast<QWidget*>(w->btnDoTakePartialOrder),
                       static_cast<QWidget*>(w->btnDeleteOrderItems), static_cast<QWidget*>(w->btnBookBackOrderItems)})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QLabel* badge : {w->lblCount, w->lblBookbackCount, w->lblPartialOrder})
        EXPECT_TRUE(badge->isHidden());
    // With nothing selected the pay caption still shows, with € 0,00.
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 0,00"));
}

// ---------------------------------------------------------------- items by message

TEST_F(Sale, AShopItemSkipsTheSerialOffersAnyOtherItemAsksForThem)
{
    // The program list's recorded Calls show whether the serial offers were asked for.
    auto* list = StandIn<TStandInProgramListClassic>(w->FrameProgramListClassic);
    ASSERT_NE(list, nullptr);
    TOrderItem booklet;
    booklet.ShowId = 9010;
    booklet.TicketTypeId = 901;
    booklet.Count = 1;
    booklet.Ticketname = QStringLiteral("Programmaboekje");

    list->Calls.clear();
    // The same booklet marked as a shop product skips the serial offers, yet switches to the
    // tickets tab and shows the last order.
    TOrderItem shop = booklet;
    shop.IsShopProduct = true;
    TMsg::Send(shop);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);
    EXPECT_FALSE(list->Calls.contains(QStringLiteral("GetAvailableSerialsAndTotals")));
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);
    EXPECT_FALSE(w->lblLastOrder->isHidden());

    TMsg::Send(booklet);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 2);
    EXPECT_TRUE(list->Calls.contains(QStringLiteral("GetAvailableSerialsAndTotals")));

    // The shop takes its line out again, without asking for the serial offers.
    list->Calls.clear();
    // Row 0 is taken as the line just added.
    const int newest = dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId"));
    backend.ClearRequests();
    // Removing a shop line sends one DiscardOrderItems whose includedOrderDetailIds header holds
    // exactly that line's id.
    TMsg::Send(TDeleteShopOrderItem{newest});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(CountRequests("/DiscardOrderItems"), 1);
    for (const auto& r : backend.Requests())
        if (r.Path == "/DiscardOrderItems")
            EXPECT_EQ(r.Header("includedOrderDetailIds"), std::to_string(newest));
    EXPECT_FALSE(list->Calls.contains(QStringLiteral("GetAvailableSerialsAndTotals")));
}

TEST_F(Sale, TheItemLimitIsShownAsANotificationAndKeepsTheCount)
{
    FakeOrder({Euro(25)});
    // 500 selected lines exceed this venue's limit of 300, so the item is refused before any
    // request goes out.
    dmMain->CurrentCountSelectedOrderDetails = 500;
    // The amount of 3 in the ticket types frame must survive the refusal.
    w->FrameTicketTypes->SetAmountTickets(3);
    TOrderItem item;
    item.ShowId = 9010;
    item.TicketTypeId = 901;
    item.Count = 1;
    backend.ClearRequests();
    w->OrderAddItem(&item, false);
    EXPECT_EQ(backend.RequestCount(), 0u);
    ASSERT_EQ(Notes.size(), 1);
    EXPECT_EQ(Notes[0].second, TNotificationType::Error);
    // The demo venue uses room maps: 300 items at most.
    EXPECT_TRUE(Notes[0].first.contains(QStringLiteral("300"))) << Notes[0].first.toStdString();
    EXPECT_EQ(w->FrameTicketTypes->UserAmount(), 3);
    // The refusal leaves no busy mask behind.
    EXPECT_FALSE(w->BusyMaskVisible());
}

// ---------------------------------------------------------------- price change

TEST_F(Sale, APriceChangeSendsTheNewPriceAndChoosesTheBookingPrice)
{
    struct Case
    {
        const char* Name;
        // Adds a product line of type 901 whose booking price is set to € 1,00.
        bool ProductLineInOrder;
        // When set, the shop callback answers for type 901 only.
        std::optional<bool> ShopSaysVariableIsBookPrice;   // nullopt: no shop module
        double ExpectedBookPrice;
    };
    // Only when the line exists and the shop says false is the line's own booking price (1.0)
    // sent; in every other case the new price of 7.5 is.
    const Case cases[] = {
        {"no such product line", false, false, 7.5},
        {"line, no shop module", true, std::nullopt, 7.5},
        {"line, shop product uses the variable price", true, true, 7.5},
        {"line, shop product keeps its booking price", true, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Order 5001 with no lines, so the product line below is the only one.
        FakeOrder({});
        if (c.ProductLineInOrder) {
            AddLine(5001, 90010, Euro(5), 901, true);
            dmMain->TableOrderDetails->Edit();
            dmMain->TableOrderDetails->FieldByName(QStringLiteral("BookingPrice")).SetAsCurrency(Euro(1));
            dmMain->TableOrderDetails->Post();
        }
        // Cleared in every case, so a callback from the previous case cannot answer.
        TfrmMain::ShopVariablePriceAsBookPrice = nullptr;
        if (c.ShopSaysVariableIsBookPrice)
            TfrmMain::ShopVariablePriceAsBookPrice = [flag = *c.ShopSaysVariableIsBookPrice](int id) {
                return id == 901 ? std::optional<bool>(flag) : std::nullopt;
            };
        TOrderItem item;
        item.ShowId = 9010;
        item.TicketTypeId = 901;
        item.Count = 1;
        item.Ticketname = QStringLiteral("Programmaboekje");
        item.SalePrice = Euro(5);
        // The message opens the edit-number dialog over the masked window.
        TMsg::Send(TRequestPriceChangeOptionMessage{item});

        TfrmEditNumber* dialog = w->findChild<TfrmEditNumber*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Verander prijs van dit product."));
        EXPECT_FALSE(w->Mask->isHidden());
        backend.ClearRequests();
        // 750 cents comes back as salePrice 7.5.
        dialog->OnCommitAmount(Currency::FromCents(750));
        // Requests were cleared just before, so the request waited for is the one the commit sent.
        ASSERT_TRUE(backend.WaitForRequests(1));
        const TFakeRequest sent = backend.LastRequest();
        EXPECT_EQ(sent.Path, "/AddOrderItem");
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(sent.Body)).object();
        EXPECT_DOUBLE_EQ(Member(json, "salePrice").toDouble(), 7.5);
        EXPECT_DOUBLE_EQ(Member(json, "bookPrice").toDouble(), c.ExpectedBookPrice);
        EXPECT_TRUE(Member(json, "doUpdateExisting").toBool());
        ASSERT_TRUE(WaitIdle());
        // The dialog is cancelled and deleted, so findChild in the next case finds the new one.
        dialog->DoCancel();
        delete dialog;
        QCoreApplication::processEvents();
    }
}

// ---------------------------------------------------------------- book back, table booking, look-ups

TEST_F(Sale, ABookBackAnswerReloadsTheOrderWhenAskedAndOtherwiseResetsTheSale)
{
    FakeOrder({Euro(25)});
    backend.ClearRequests();
    // true reloads the order: one GetOrderDetails with orderId 5001.
    TMsg::Send(TBookbackMessage{true});
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(CountRequests("/GetOrderDetails"), 1);
    EXPECT_EQ(backend.Requests()[0].Header("orderId"), "5001");

    FakeOrder({Euro(25)});
    backend.ClearRequests();
    // false resets the sale without a request; the tables are empty at once, with no wait.
    TMsg::Send(TBookbackMessage{false});
    EXPECT_EQ(CountRequests("/GetOrderDetails"), 0);
    EXPECT_FALSE(HasRow(dmMain->TableOrder));
    EXPECT_FALSE(HasRow(dmMain->TableOrderDetails));
}

// A book back frees places: the show's status is asked again at once (the reset keeps the show), so
// the capacities follow and the room map draws with it without asking again. A status missing or of
// another show is asked for before the room map draws; without a show nothing is asked.
TEST_F(Sale, TheRoomMapAfterABookBackLoadsTheShowsStatusFirst)
{
    ASSERT_NE(w->frameRoommap, nullptr);
    auto* map = StandIn<TStandInRoommap>(w->frameRoommap);
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(ChooseGruffalo());
    const int show = uCommon::CurrentShowId;
    // Every answer in: the window idle a while.
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WaitIdle());
            QTest::qWait(100);
        }
    };
    // Waits for a ShowStatus request and, after things settle, checks that the newest one carries
    // the expected ShowId header.
    auto statusAsked = [&](int showId) {
        ASSERT_TRUE(FakeWaitUntil([&] { return CountRequests("/ShowStatus") >= 1; }, std::chrono::seconds(5)));
        settle();
        const auto requests = backend.Requests();
        for (auto r = requests.rbegin(); r != requests.rend(); ++r)
            if (r->Path == "/ShowStatus") {
                EXPECT_EQ(r->Header("ShowId"), std::to_string(showId));
                break;
            }
    };
    // To the history, the status changed there as `there` says, then the room map.
    auto toRoommap = [&](const std::function<void()>& there) {
        w->TabControlMainLeft->setCurrentWidget(w->TabItemHistory);
        settle();
        if (there)
            there();
        // Requests and map calls are cleared just before switching to the map, so what follows
        // counts only the switch.
        backend.ClearRequests();
        map->Calls.clear();
        w->TabControlMainLeft->setCurrentWidget(w->TabItemRoommap);
        settle();
    };
    // A single drawing of the map is InitSeatMap followed by LoadSeatmap.
    const QStringList mapOnce{QStringLiteral("InitSeatMap"), QStringLiteral("LoadSeatmap")};

    // The status still stands: the map at once, nothing asked again.
    toRoommap(nullptr);
    EXPECT_EQ(CountRequests("/ShowStatus"), 0);
    EXPECT_EQ(map->Calls, mapOnce);

    // The book back: the show's status at once; the map then without asking again.
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "order reloaded" : "sale reset");
        FakeOrder({Euro(25)});
        backend.ClearRequests();
        TMsg::Send(TBookbackMessage{reload});
        statusAsked(show);
        ASSERT_EQ(uCommon::CurrentShowId, show);
        EXPECT_TRUE(HasRow(dmMain->RestShowStatus));
        EXPECT_TRUE(HasRow(dmMain->TableCapacitiesView));
        toRoommap(nullptr);
        EXPECT_EQ(CountRequests("/ShowStatus"), 0);
        EXPECT_EQ(map->Calls, mapOnce);
    }

    // The status dropped (a reset between customers), or held for another show (next week's): the
    // status first, then the map of that show.
    struct TChange { const char* name; std::function<void()> change; int show; };
    // Dropping the status and moving to a different id (show + 70) must both ask for that show's
    // status again.
    const TChange changes[] = {{"status dropped", [] { dmMain->RestShowStatus->Close(); }, show},
                               {"another show", [&] { uCommon::CurrentShowId = show + 70; }, show + 70}};
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.name);
        toRoommap(c.change);
        statusAsked(c.show);
        // The map is drawn twice in these cases, four calls in all, and the test waits until all
        // four are in.
        ASSERT_TRUE(FakeWaitUntil([&] { return map->Calls.size() == 4; }, std::chrono::seconds(5)))
            << map->Calls.join(u',').toStdString();
        EXPECT_EQ(map->Calls, mapOnce + mapOnce);
    }

    // No show chosen: nothing to ask for, after a book back neither.
    uCommon::CurrentShowId = 0;
    backend.ClearRequests();
    TMsg::Send(TBookbackMessage{false});
    settle();
    EXPECT_EQ(CountRequests("/ShowStatus"), 0);
    toRoommap(nullptr);
    EXPECT_EQ(CountRequests("/ShowStatus"), 0);
    EXPECT_EQ(map->Calls, mapOnce);
}

TEST_F(Sale, ReleasingAnEmptyTableBookingAsksFirst)
{
    FakeOrder({Euro(25)});
    backend.ClearRequests();
    TMsg::Send(TBookbackEmptyReservationMessage{});
    ASSERT_EQ(MessageTexts(), QStringList{QStringLiteral("Weet u zeker dat u deze tafel boeking wilt verwijderen?")});
    // "No" sends nothing, which the short wait afterwards confirms.
    Messages()[0]->btnNoClick();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    EXPECT_EQ(backend.RequestCount(), 0u);

    TMsg::Send(TBookbackEmptyReservationMessage{});
    ASSERT_FALSE(Messages().isEmpty());
    // "Yes" shows the busy mask while the delete request runs, and exactly one request goes out.
    Messages().last()->btnYesClick();
    EXPECT_TRUE(w->BusyMaskVisible());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(CountRequests("/DeleteOrderFromHorecaTableOrders"), 1);
}

TEST_F(Sale, AnOrderLineLeadsToItsOrder)
{
    TOrderItem booklet;
    booklet.ShowId = 9010;
    booklet.TicketTypeId = 901;
    booklet.Count = 1;
    // Sending the item creates an order through the back end; its order and line ids are kept for
    // the look-up.
    TMsg::Send(booklet);
    ASSERT_TRUE(WaitIdle());
    const int orderId = dmMain->TableOrderId();
    const int lineId = dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId"));
    ASSERT_GT(orderId, 0);
    // The reset clears the sale, so an order id of 0 proves the look-up below loads it again.
    w->ResetTillora(false, false, false, false);
    ASSERT_EQ(dmMain->TableOrderId(), 0);

    TMsg::Send(TOrderDetailIdMessage{false, lineId});
    ASSERT_TRUE(FakeWaitUntil([&] { return dmMain->TableOrderId() == orderId; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);

    // A line the back end does not know leaves the sale on screen.
    backend.ClearRequests();
    // An unknown line id 123 sends one request, but no GetOrderDetails follows and the current
    // order stays.
    TMsg::Send(TOrderDetailIdMessage{false, 123});
    ASSERT_TRUE(backend.WaitForRequests(1));
    QTest::qWait(100);
    EXPECT_EQ(CountRequests("/GetOrderDetails"), 0);
    EXPECT_EQ(dmMain->TableOrderId(), orderId);
}

TEST_F(Sale, LoadingAnUnknownOrderSaysNothingFoundOnce)
{
    w->LoadOrderItems(4242, nullptr);
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(50);
    // The count checks that the unknown order 4242 is reported exactly once, not twice.
    EXPECT_EQ(NoteTexts().count(QStringLiteral("Niets gevonden")), 1);
}

// ---------------------------------------------------------------- rebook

TEST_F(Sale, AnInvalidRebookIsRefusedUnderOpgelet)
{
    FakeOrder({Euro(25)});
    dmMain->TableOrderDetails->Edit();
    // A scan status of "S" marks the line as scanned, which makes the rebook invalid.
    dmMain->TableOrderDetails->FieldByName(QStringLiteral("TicketScanStatus")).SetAsString(QStringLiteral("S"));
    dmMain->TableOrderDetails->Post();
    TMsg::Send(TAddRebook{});
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0]->windowTitle(), QStringLiteral("Opgelet"));
    EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("Er kunnen geen gescande kaarten worden omgeboekt.")});
    EXPECT_FALSE(dmMain->IsRebookActive());
    // The refused rebook leaves order 5001 loaded.
    EXPECT_EQ(dmMain->TableOrderId(), 5001);
}

TEST_F(Sale, AValidRebookKeepsTheVisitorAndFetchesItsPromoCodesAgain)
{
    FakeOrder({Euro(25), Euro(20)});
    // A paid order, loaded: its lines were sold.
    dmMain->TableOrder->Edit();
    dmMain->TableOrder->FieldByName(QStringLiteral("Status")).SetAsInteger(0);
    dmMain->TableOrder->Post();
    for (int i = 0; i < 2; ++i) {
        dmMain->TableOrderDetails->SetRecNo(i);
        dmMain->TableOrderDetails->Edit();
        dmMain->TableOrderDetails->FieldByName(QStringLiteral("ExternalType")).SetAsInteger(i == 0 ? 60 : 0);
        dmMain->TableOrderDetails->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("ZOMER25"));
        dmMain->TableOrderDetails->Post();
    }
    LoadFakeVisitor();
    backend.ClearRequests();

    TMsg::Send(TAddRebook{});
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_TRUE(dmMain->IsRebookActive());
    EXPECT_EQ(dmMain->vtRebook->RecordCount(), 2);
    EXPECT_TRUE(HasRow(dmMain->TableVisitor));
    // The rebook starts a new sale, order id 0, while the visitor stays loaded.
    EXPECT_EQ(dmMain->TableOrderId(), 0);   // a new sale around the rebook lines
    ASSERT_TRUE(backend.WaitForRequests(1));
    // The action codes button appearing shows that the promo lookup's answer was applied.
    ASSERT_TRUE(FakeWaitUntil([&] { return !w->btnPeekActionCodes->isHidden(); }, std::chrono::seconds(10)));
    int promoLookups = 0;
    for (const auto& r : backend.Requests())
        if (r.Path == "/GetPromoCode") {
            ++promoLookups;
            EXPECT_EQ(r.Header("code"), "ZOMER25");
        }
    EXPECT_EQ(promoLookups, 1);   // only the line sold with a code
    w->BindOrderDetailView(-1);
    // The rebook has no new lines, so the caption asks for no payment.
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Omboeken"));
}

// ---------------------------------------------------------------- show status and dropping an order

TEST_F(Sale, TheShowStatusFillsTheCapacityGridAndSizesItsArea)
{
    ASSERT_TRUE(ChooseGruffalo());
    EXPECT_TRUE(w->btnEditCapacity->isEnabled());
    EXPECT_FALSE(w->btnInfo->isHidden());
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightTickets);
    EXPECT_EQ(w->GridCapacities->BindedDataSet(), dmMain->TableCapacitiesView);
    // One rank: 36 x 2 = 72 rises to the least height of 77 below the show's row.
    ASSERT_EQ(dmMain->TableCapacitiesView->RecordCount(), 1);
    // One rank takes 36 x 2 = 72, which is raised to the minimum of 77, so the target is the
    // height of the show's row plus 77.
    EXPECT_EQ(w->CapacityTargetHeight(), w->btnInfo->parentWidget()->height() + 77);
    auto* types = StandIn<TStandInTicketTypes>(w->FrameTicketTypes);
    ASSERT_NE(types, nullptr);
    EXPECT_TRUE(types->Calls.contains(QStringLiteral("InitCategoryMode(true)")));

    // A show the back end does not know: the busy mask goes, nothing is rebound.
    types->Calls.clear();
    // Id 9 is unknown to the back end; the callback still runs, the mask goes, and the ticket
    // types are not bound again.
    uCommon::CurrentShowId = 9;
    bool finished = false;
    w->LoadShowStatus(true, [&] { finished = true; });
    ASSERT_TRUE(FakeWaitUntil([&] { return finished; }, std::chrono::seconds(10)));
    EXPECT_FALSE(w->BusyMaskVisible());
    EXPECT_FALSE(types->Calls.contains(QStringLiteral("BindTicketTypes")));
}

TEST_F(Sale, TheRefreshButtonDropsTheLockedOrderAndResetsTheSale)
{
    TOrderItem booklet;
    booklet.ShowId = 9010;
    booklet.TicketTypeId = 901;
    booklet.Count = 1;
    TMsg::Send(booklet);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GT(dmMain->TableOrderId(), 0);
    backend.ClearRequests();
    // Notes are cleared so only notices from the refresh count.
    Notes.clear();

    QTest::mouseClick(w->btnRefresh, Qt::LeftButton);
    ASSERT_TRUE(FakeWaitUntil([&] { return HasNote(QStringLiteral("Transactie verwijderd"), TNotificationType::Information); },
                              std::chrono::seconds(10)));
    // The refresh sends one DiscardOrder and returns the right side to the start tab.
    EXPECT_EQ(CountRequests("/DiscardOrder"), 1);
    EXPECT_EQ(dmMain->TableOrderId(), 0);
    EXPECT_TRUE(w->lblLastOrder->isHidden());
    EXPECT_EQ(w->TabControlMainRight->currentWidget(), w->TabItemRightStart);
}

TEST_F(Sale, AVisitorMessageLoadsTheVisitorIntoTheSale)
{
    auto* visitor = StandIn<TStandInVisitor>(w->FrameVisitor);
    ASSERT_NE(visitor, nullptr);
    // Unknown visitor: the error is shown centrally, the sale stays as it was.
    visitor->Calls.clear();
    // Visitor 5 is unknown: it is not bound, and the quick buttons stay at Contant first.
    TMsg::Send(TVisitorMessage{5});
    ASSERT_TRUE(FakeWaitUntil([&] { return CountRequests("/GetVisitor") == 1 && !w->BusyMaskVisible(); },
                              std::chrono::seconds(10)));
    QTest::qWait(50);
    EXPECT_FALSE(visitor->Calls.contains(QStringLiteral("Bind")));
    EXPECT_EQ(w->btnPayment1->text(), QStringLiteral("Contant"));

    TMsg::Send(TVisitorMessage{1001});
    ASSERT_TRUE(FakeWaitUntil([&] { return visitor->Calls.contains(QStringLiteral("Bind")); }, std::chrono::seconds(10)));
    EXPECT_TRUE(HasRow(dmMain->TableVisitor));
    EXPECT_FALSE(w->BusyMaskVisible());
    // A visitor may reserve at this venue with this account.
    EXPECT_EQ(w->btnPayment1->text(), QStringLiteral("Reserveren"));
    EXPECT_EQ(w->btnPayment2->text(), QStringLiteral("Contant"));
}

TEST_F(Sale, TheCapacityViewKeyFlipsAndKeepsItsSizeAndTheActionCodesKeyOpensItsPopUp)
{
    w->resize(1280, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(w->btnSwitchCapviewMode->isVisible());
    auto maximized = [] { return dmHelper->TableSettings.FieldByName(QStringLiteral("CapacityViewMaximized")).AsBoolean(); };
    const bool before = maximized();
    // Two clicks flip the setting and flip it back, so it ends as it began.
    for (const bool expect : {!before, before}) {
        SCOPED_TRACE(expect);
        QTest::mouseClick(w->btnSwitchCapviewMode, Qt::LeftButton);
        EXPECT_EQ(maximized(), expect);
        // When maximized, the cart lies MostRight and the summary has a right margin of 7;
        // otherwise Right and 0.
        EXPECT_EQ(TQLayout::Align(w->LayoutCart), expect ? TAlignLayout::MostRight : TAlignLayout::Right);
        EXPECT_EQ(TQLayout::Margins(w->LayoutSummaryAndCapacity).right(), expect ? 7 : 0);
        // Kept in the settings file for the next start.
        dmHelper->LoadSettings();
        EXPECT_EQ(maximized(), expect);
    }

    // The action codes applied to the sale, under their key; the frame's close takes them away.
    w->btnPeekActionCodes->show();
    ASSERT_TRUE(w->PopupActionCodes->isHidden());
    QTest::mouseClick(w->btnPeekActionCodes, Qt::LeftButton);
    EXPECT_TRUE(w->PopupActionCodes->isVisible());
    // The pop-up's top edge is level with the key's bottom edge, in window coordinates, and the
    // pop-up stays within the window's width.
    const QPoint under = w->btnPeekActionCodes->mapTo(w, QPoint(0, w->btnPeekActionCodes->height()));
    EXPECT_EQ(w->PopupActionCodes->y(), under.y());
    EXPECT_GE(w->PopupActionCodes->x(), 0);
    EXPECT_LE(w->PopupActionCodes->geometry().right(), w->width());
    // The promo frame's close callback must be set, and calling it hides the pop-up.
    ASSERT_TRUE(w->FramePromoCodes1->CustomDoClose);
    w->FramePromoCodes1->CustomDoClose();
    EXPECT_TRUE(w->PopupActionCodes->isHidden());
}

// A strip line whose card charge went out without a settling answer may have been charged: deleting it
// asks first (the one question every road that takes a card charge away asks, its keys "Ja" and "Nee"),
// and only "Ja" sends the deletion.
TEST_F(Sale, DeletingALineWhoseCardChargeIsUnsettledAsksFirst)
{
    // The file of unsettled charges is removed so charges left from earlier runs add no questions.
    QFile::remove(TdmCards::UnsettledChargesFileName());
    std::unique_ptr<TdmCards> own;
    // If no card module exists, one is made, and `own` holds it until the test ends.
    if (!dmCards)
        own = std::make_unique<TdmCards>();
    FakeOrder({Euro(10), Euro(12)});
    MemTable* lines = dmMain->TableOrderDetails;
    ASSERT_TRUE(lines->Locate(QStringLiteral("OrderItemId"), 90001));
    lines->Edit();
    lines->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("7000001234"));
    lines->Post();
    TUnsettledCardCharge charge;
    charge.OrderId = 5001;
    charge.Row = TUnsettledCardCharge::LineRow(90001);
    charge.Code = QStringLiteral("7000001234");
    charge.LastFour = QStringLiteral("1234");
    charge.Amount = Euro(10);
    dmCards->NoteUnsettledCharge(charge);
    w->BindOrderDetailView(-1);
    // The back end answers the deletion with an empty line list.
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"orderDetails":[]})"));
    backend.ClearRequests();

    const auto question = [&]() -> TSimpleTextDialog* {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* d = qobject_cast<TSimpleTextDialog*>(widget);
                // The window of this fixture is not shown: a dialog over it is shown, not visible.
                d && !d->isHidden() && d->MemoText->toPlainText().contains(QStringLiteral("is niet bevestigd: de kaart kan al zijn afgewaardeerd")))
                return d;
        return nullptr;
    };
    TSimpleTextDialog* asked = nullptr;
    // If no question appears, the failure message gives the deletions sent, whether a card module
    // exists, the order id and whether the charge is still noted.
    w->DoDeleteOrderItems(90001, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (asked = question()) != nullptr; }, 3000))
        << "the line went without a question; deletions sent: " << CountRequests("/DiscardOrderItems")
        << ", card module: " << (dmCards ? "yes" : "no") << ", order " << dmMain->TableOrderId() << ", kept: "
        << (dmCards && dmCards->UnsettledCharge(5001, charge.Row, charge.Code) ? "yes" : "no");
    // The question shows the card only as its last four characters and names the order.
    EXPECT_TRUE(asked->MemoText->toPlainText().contains(QStringLiteral("kaart ***1234"))) << asked->MemoText->toPlainText().toStdString();
    EXPECT_TRUE(asked->MemoText->toPlainText().contains(QStringLiteral("bestelling 5001")));
    EXPECT_TRUE(asked->MemoText->toPlainText().endsWith(QStringLiteral("De regel toch verwijderen?")))
        << asked->MemoText->toPlainText().toStdString();
    EXPECT_EQ(asked->btnYes->text(), QStringLiteral("Ja"));
    EXPECT_EQ(asked->btnNo->text(), QStringLiteral("Nee"));
    // "Nee" sends nothing, which the 100 ms wait afterwards confirms.
    asked->btnNo->click();
    QTest::qWait(100);
    EXPECT_EQ(CountRequests("/DiscardOrderItems"), 0);

    w->DoDeleteOrderItems(90001, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (asked = question()) != nullptr; }, 3000));
    // "Ja" sends exactly one deletion.
    asked->btnYes->click();
    ASSERT_TRUE(FakeWaitUntil([&] { return CountRequests("/DiscardOrderItems") == 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WaitIdle());
    // The charge is forgotten so its note does not stay behind for later tests.
    dmCards->ForgetUnsettledCharge(5001, charge.Row);
}
