// Through the window against the demo venue, following the README: a sale booked back, whose two
// orders lead to each other by the "Teruggeboekt in" and "Terugboeking van" links and are both in the
// history, then the key above the order column back to selling; a rebook whose orders lead to each
// other by "Omgeboekt naar", "Teruggeboekt in" and "Terugboeking van"; a table booking's order opening its
// table; a strip card that no sale has activated yet; today's cash book at the hall's desk. Pictures at the start size and at 1920 x 1080,
// in both themes, go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/uFrameOrderDetailActions.h"
#include "orders/uFrameOrderItems.h"
#include "orders/uFrameOrderPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/cards/uFormScanUnitcards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>

#include <QLabel>
#include <QTabBar>
#include <QPushButton>
#include <QToolButton>

#include <map>
#include <set>

namespace {

class EndToEndDemoBooks : public TDemoDeskE2eFixture
{
protected:

    // The widget at the start size and at 1920 x 1080, in both themes.
    void Shots(const QString& area, const std::function<QWidget*()>& widget)
    {
        E2eShotsAtEverySize(w, area, [&] { return QList<QPair<QString, QWidget*>>{{QString(), widget()}}; });
    }
    void ShotsOfTheSalePage(const QString& area)
    {
        Shots(area, [this] { return static_cast<QWidget*>(w); });
    }
    // The visible link of the order column with that name (a line's "Teruggeboekt in" and the like).
    QPushButton* Link(const char* name) const
    {
        for (QPushButton* b : w->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // The rows of the history grid that show this order number.
    int HistoryRowsOf(TTQGrid* history, int orderId) const
    {
        int n = 0;
        for (int r = 0; r < history->model()->rowCount(); ++r)
            n += history->model()->index(r, 0).data().toString() == QString::number(orderId) ? 1 : 0;
        return n;
    }
    // A ticket of De Gruffalo sold in cash: its order's id, or 0 where a step failed.
    int SellATicketInCash()
    {
        if (!ChooseGruffalo()
            || !Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }))
            return 0;
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        if (!Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }))
            return 0;
        const int sold = dmMain->TableOrderId();
        Click(w->btnPayment1);   // Contant
        Click(w->btnCommitOrder);
        if (sold <= 0 || !Step("the sale is committed", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }))
            return 0;
        return sold;
    }
};

} // namespace

// A ticket of De Gruffalo sold in cash, loaded again by its number and booked back in cash. The booked-back
// line's "Teruggeboekt in" opens the book-back order, whose line's "Terugboeking van" leads back; F9 lists
// both orders. The refresh key above the order column empties it for the next sale.
TEST_F(EndToEndDemoBooks, ABookBackLeadsToItsOrderAndBackAndTheKeyAboveTheOrderStartsAfresh)
{
    const int sold = SellATicketInCash();
    ASSERT_GT(sold, 0);

    ASSERT_TRUE(Search(QString::number(sold)));
    ASSERT_TRUE(Step("the sale is loaded", [&] { return dmMain->TableOrderId() == sold && Idle(); }));
    if (!w->btnBookBackOrderItems->isEnabled())
        Click(w->btnSelectAll);
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    QToolButton* cash = nullptr;
    ASSERT_TRUE(Step("book back offers cash", [&] {
        bookback = Open<TfrmBookback>();
        if (bookback)
            for (QToolButton* b : bookback->PaymentTypeButtons())
                if (b->text() == QStringLiteral("Contant"))
                    cash = b;
        return cash != nullptr;
    }));
    Click(cash);
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the ticket is booked back", [&] { return bookback.isNull() && CountRequests("/BookbackOrderItems") == 1 && Idle(); }));

    // The sale again: its line names the book-back.
    ASSERT_TRUE(Search(QString::number(sold)));
    QPushButton* bookedBackIn = nullptr;
    ASSERT_TRUE(Step("the sale shows where its ticket went", [&] {
        return dmMain->TableOrderId() == sold && Idle() && (bookedBackIn = Link("btnBookedBackIn")) != nullptr;
    }));
    EXPECT_EQ(bookedBackIn->text(), QStringLiteral("Teruggeboekt in"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-booked-back"));
    Click(bookedBackIn);
    int bookbackId = 0;
    QPushButton* bookbackBy = nullptr;
    ASSERT_TRUE(Step("Teruggeboekt in opens the book-back order", [&] {
        bookbackId = dmMain->TableOrderId();
        return bookbackId > 0 && bookbackId != sold && Idle() && (bookbackBy = Link("btnBookbackBy")) != nullptr;
    }));
    EXPECT_EQ(bookbackBy->text(), QStringLiteral("Terugboeking van"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-bookback-order"));
    Click(bookbackBy);
    ASSERT_TRUE(Step("Terugboeking van leads back to the sale", [&] { return dmMain->TableOrderId() == sold && Idle(); }));

    // F9: the sale and its book-back, both.
    OpenTab(w->TabItemHistory);
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(Step("F9 lists both orders", [&] {
        return w->ActiveLeftTab() == w->TabItemHistory && Idle() && HistoryRowsOf(history, sold) > 0
               && HistoryRowsOf(history, bookbackId) > 0;
    }));
    Shots(QStringLiteral("demo-books-history"), [this] { return w->TabItemHistory; });

    // The refresh key above the order column ("Reset de tillora"): the loaded order goes, the start page shows.
    ASSERT_TRUE(w->btnRefresh->isVisible());
    EXPECT_EQ(w->btnRefresh->toolTip(), QStringLiteral("Reset de tillora"));
    Click(w->btnRefresh);
    ASSERT_TRUE(Step("the order column is empty", [&] { return dmMain->TableOrderId() == 0 && !HasRow(dmMain->TableOrderDetails) && Idle(); }));
    ShotsOfTheSalePage(QStringLiteral("demo-books-after-reset"));
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(Step("a show sells again", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
}

// F9 opens on "Vandaag": it lists what was paid today, among which the orders to load (4001 to 4004,
// paid before the run began) and today's till sale (4990), and not yesterday's sale (4985).
TEST_F(EndToEndDemoBooks, TodaysHistoryListsTheOrdersPaidToday)
{
    OpenTab(w->TabItemHistory);
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(Step("F9 lists today's orders", [&] {
        return w->ActiveLeftTab() == w->TabItemHistory && Idle() && HistoryRowsOf(history, 4990) > 0;
    }));
    for (const int order : {4001, 4002, 4003, 4004})
        EXPECT_GT(HistoryRowsOf(history, order), 0) << order;
    EXPECT_EQ(HistoryRowsOf(history, 4985), 0) << "yesterday's sale";
    Shots(QStringLiteral("demo-books-history-today"), [this] { return w->TabItemHistory; });
}

// A new cash book at "Kassa Hal" takes today's play day: its revenue per payment type is what the desk
// took today as the orders listed today say (4001 to 4004 among them, with 4001's PIN and wallet
// payments), the orders sold before the demo started included. At every size, in both themes.
TEST_F(EndToEndDemoBooks, TodaysCashBookAtTheHallCountsTheOrdersPaidToday)
{
    // What each desk took today per payment type, read from the orders the back end lists for today.
    const std::string bearer = backend.Requests().back().Header("Authorization");
    const auto ask = [&](const char* path, std::vector<std::pair<std::string, std::string>> headers) {
        TFakeRequest r;
        r.Method = "GET";
        r.Path = path;
        r.Headers = std::move(headers);
        r.Headers.insert(r.Headers.begin(), {"Authorization", bearer});
        return QJsonDocument::fromJson(QByteArray::fromStdString(backend.RouteFor("GET", path)(r).Body)).object();
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.time() < QTime(3, 0) ? now.date().addDays(-1) : now.date();
    const std::string from = QDateTime(day, QTime(3, 0)).toString(Qt::ISODate).toStdString();
    const std::string to = QDateTime(day.addDays(1), QTime(3, 0)).toString(Qt::ISODate).toStdString();
    std::set<int> listed;
    for (const QJsonValue& row : ask("/GetOrderHistory", {{"fromDateTime", from}, {"toDateTime", to}, {"searchstring", ""},
                                                          {"visitorId", "0"}})["orderHistory"].toArray())
        listed.insert(row.toObject()["OrderId"].toInt());
    std::map<int, qint64> hall;   // payment type -> cents
    for (const int id : listed) {
        const QJsonObject order = ask("/GetOrderDetails", {{"orderId", std::to_string(id)}});
        if (order["orderInfo"].toArray().first().toObject()["tilloraName"].toString() != QLatin1String("Kassa Hal"))
            continue;
        for (const QJsonValue& p : order["paymentDetails"].toArray())
            hall[p.toObject()["PaymentTypeId"].toInt()] += qRound64(p.toObject()["Amount"].toDouble() * 100);
    }
    for (const int id : {4001, 4002, 4003, 4004})
        ASSERT_TRUE(listed.count(id)) << id;
    ASSERT_GT(hall[2], 0) << "PIN";
    ASSERT_GT(hall[12], 0) << "Cadeaubon";

    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(OpenCashBooks(books));
    const int asked = CountRequests("/OrderedPaymentTypes");
    Click(books->btnAdd);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a new cash book opens with the day's revenue", [&] {
        return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle()
               && CountRequests("/OrderedPaymentTypes") > asked && book->TablePaymentTypes->RecordCount() > 0;
    }));
    std::string desk;
    for (const auto& r : backend.Requests())
        if (r.Path == "/OrderedPaymentTypes")
            desk = r.Header("tilloraIdPayments");
    ASSERT_EQ(desk, "1") << "the desk logged in at: Kassa Hal";
    std::set<int> shown;
    for (int i = 0; i < book->TablePaymentTypes->RecordCount(); ++i) {
        const TRecordView row = book->TablePaymentTypes->Record(i);
        const int type = row.AsInteger(QStringLiteral("id"));
        SCOPED_TRACE(row.AsString(QStringLiteral("name")).toStdString());
        shown.insert(type);
        EXPECT_EQ(row.AsCurrency(QStringLiteral("TheoOmzet")), Currency::FromCents(hall.count(type) ? hall[type] : 0));
    }
    for (const int type : {1, 2, 12})
        EXPECT_TRUE(shown.count(type)) << type;
    Shots(QStringLiteral("demo-books-cashbook-today"), [&] { return static_cast<QWidget*>(book.data()); });
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Step("the cash book closes", [&] { return book.isNull() && Idle(); }));
}

// At a venue with a rebook payment type (the demo's has none: the run gives it one), a ticket of De
// Gruffalo sold in cash, loaded again and rebooked ("Acties", "Omboeken") to a new ticket of the same
// show. The sold line then names its rebook: "Omgeboekt naar" opens the rebook order, whose credit line's
// "Terugboeking van" leads back, and "Teruggeboekt in" opens the rebook order as well.
TEST_F(EndToEndDemoBooks, ARebookLeadsToItsOrderAndBack)
{
    SetMember("RebookPaymenttypeId", 2);
    const int sold = SellATicketInCash();
    ASSERT_GT(sold, 0);

    // The sale loaded, its ticket chosen and rebooked from "Acties".
    ASSERT_TRUE(Search(QString::number(sold)));
    ASSERT_TRUE(Step("the sale is loaded", [&] { return dmMain->TableOrderId() == sold && Idle(); }));
    if (dmMain->CurrentCountSelectedOrderDetails == 0)
        Click(w->btnSelectAll);
    ASSERT_EQ(dmMain->CurrentCountSelectedOrderDetails, 1);
    Click(w->btnOrderDetailActions);
    TframeOrderDetailActions* actions = nullptr;
    ASSERT_TRUE(Step("the actions offer the rebook", [&] {
        actions = w->PopupOrderDetailActions->findChild<TframeOrderDetailActions*>();
        return w->PopupOrderDetailActions->isVisible() && actions && actions->btnRebook->isVisible();
    }));
    Click(actions->btnRebook);
    ASSERT_TRUE(Step("the rebook is under way", [&] { return dmMain->IsRebookActive() && Idle(); }));

    // The new ticket, of equal value: the pay key reads "Omboeken".
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(Step("the ticket types show again", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
    QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(Step("the new ticket is added", [&] { return CountRequests("/AddOrderItem") == 2 && Idle(); }));
    const int rebook = dmMain->TableOrderId();
    ASSERT_GT(rebook, 0);
    ASSERT_NE(rebook, sold);
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Omboeken"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-rebook-sale"));
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the rebook is committed", [&] {
        return CountRequests("/CommitOrder") == 2 && dmMain->TableOrderId() == 0 && !dmMain->IsRebookActive() && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();

    // The sale again: its line names where it went.
    ASSERT_TRUE(Search(QString::number(sold)));
    QPushButton* rebookedTo = nullptr;
    QPushButton* bookedBackIn = nullptr;
    ASSERT_TRUE(Step("the sale shows its rebook", [&] {
        return dmMain->TableOrderId() == sold && Idle() && (rebookedTo = Link("btnRebookBy")) != nullptr
               && (bookedBackIn = Link("btnBookedBackIn")) != nullptr;
    }));
    EXPECT_EQ(rebookedTo->text(), QStringLiteral("Omgeboekt naar"));
    EXPECT_EQ(bookedBackIn->text(), QStringLiteral("Teruggeboekt in"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-rebooked"));
    Click(rebookedTo);
    QPushButton* bookbackBy = nullptr;
    ASSERT_TRUE(Step("Omgeboekt naar opens the rebook order", [&] {
        return dmMain->TableOrderId() == rebook && Idle() && (bookbackBy = Link("btnBookbackBy")) != nullptr;
    }));
    EXPECT_EQ(bookbackBy->text(), QStringLiteral("Terugboeking van"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-rebook-order"));
    Click(bookbackBy);
    ASSERT_TRUE(Step("Terugboeking van leads back to the sale", [&] {
        return dmMain->TableOrderId() == sold && Idle() && (bookedBackIn = Link("btnBookedBackIn")) != nullptr;
    }));
    Click(bookedBackIn);
    ASSERT_TRUE(Step("Teruggeboekt in opens the rebook order", [&] { return dmMain->TableOrderId() == rebook && Idle(); }));
}

// Order 4006, a finished table booking, loaded by its number: the order column shows its table, and
// clicking it opens the table booking on that table.
TEST_F(EndToEndDemoBooks, ATableBookingsOrderOpensItsTable)
{
    ASSERT_TRUE(Search(QStringLiteral("4006")));
    ASSERT_TRUE(Step("order 4006 and its table", [&] { return dmMain->TableOrderId() == 4006 && HasRow(dmMain->tblHorecaTablesInOrder) && Idle(); }));
    QPushButton* table = nullptr;
    ASSERT_TRUE(Step("the table shows in the order column", [&] { return (table = Link("btnGotoTable")) != nullptr; }));
    ShotsOfTheSalePage(QStringLiteral("demo-books-table-order"));
    Click(table);
    QPointer<TfrmHorecaRetailReserveTable> booking;
    ASSERT_TRUE(Step("the table booking opens on its table", [&] {
        booking = Open<TfrmHorecaRetailReserveTable>();
        return booking && !booking->LoadDataBusy() && booking->TileOf(21) && Idle();
    }));
    Shots(QStringLiteral("demo-books-tables"), [&] { return static_cast<QWidget*>(booking.data()); });
}

// A reservation loaded by its number (4912, made at "Kassa Hal") has no payments, yet the order column
// names the desk that made it, as it names the desk a paid order was paid at; no payment title or
// total shows for money that never came in.
TEST_F(EndToEndDemoBooks, ALoadedReservationNamesItsDesk)
{
    ASSERT_TRUE(Search(QStringLiteral("4912")));
    ASSERT_TRUE(Step("the reservation 4912", [&] { return dmMain->TableOrderId() == 4912 && dmMain->OrderStatus() == 2 && Idle(); }));
    TFrameOrderItems* panel = w->findChild<TFrameOrderItems*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(Step("its desk shows", [&] { return panel->FrameOrderPaymentTypes && panel->FrameOrderPaymentTypes->isVisible(); }));
    TFrameOrderPaymentTypes* block = panel->FrameOrderPaymentTypes;
    EXPECT_EQ(block->LblTillora->text(), QStringLiteral("Kassa:"));
    EXPECT_EQ(block->lblTilloraName->text(), QStringLiteral("Kassa Hal"));
    EXPECT_TRUE(block->lblTilloraName->isVisible());
    EXPECT_FALSE(block->lblPaymentTitle->isVisible());
    EXPECT_FALSE(block->lblTotal->isVisible());
    EXPECT_TRUE(block->Lines.isEmpty());
    ShotsOfTheSalePage(QStringLiteral("demo-books-reservation-desk"));

    // A new sale afterwards shows no desk of the reservation.
    Click(w->btnRefresh);
    ASSERT_TRUE(Step("the order column empties", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
    QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == 1 && HasRow(dmMain->TableOrderDetails) && Idle(); }));
    EXPECT_FALSE(panel->FrameOrderPaymentTypes && panel->FrameOrderPaymentTypes->isVisible());
}

// The README's top-up: a show chosen, F6, "Cadeaubon opladen", wallet 1000000001 (€ 12,50) topped up by
// € 25,00 with the wallet's product, paid in cash and committed; the wallet then holds € 37,50.
TEST_F(EndToEndDemoBooks, AWalletTopUpPaidInCashLoadsTheWallet)
{
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
    OpenTab(w->TabItemProducts);   // F6
    QAbstractButton* topUp = nullptr;
    ASSERT_TRUE(Step("the products panel offers the top-up", [&] {
        topUp = w->TabItemProducts->findChild<QAbstractButton*>(QStringLiteral("btnWalletAsWalletCard"));
        return w->ActiveLeftTab() == w->TabItemProducts && topUp && topUp->isVisible() && Idle();
    }));
    EXPECT_EQ(topUp->text(), QStringLiteral("Cadeaubon opladen"));
    Click(topUp);
    QPointer<TfrmGiftCardBuy> sale;
    ASSERT_TRUE(Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    QTest::keyClicks(sale->tbCardNumber, QStringLiteral("1000000001"));
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the wallet shows with its product", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    EXPECT_EQ(sale->lblValueCurrentBalace->text(), QStringLiteral("€ 12,50"));
    EXPECT_EQ(sale->_ddProductsOnCardTypes->currentText(), QStringLiteral("Cadeaubon"));
    sale->_tbAmount->selectAll();
    QTest::keyClicks(sale->_tbAmount, QStringLiteral("25"));
    Shots(QStringLiteral("demo-books-wallet-top-up"), [&] { return static_cast<QWidget*>(sale.data()); });
    Click(sale->_btnActionOnCard);
    ASSERT_TRUE(Step("the top-up is in the order", [&] {
        return sale.isNull() && CountRequests("/AddOrderItem") == 1 && HasRow(dmMain->TableOrderDetails) && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    QJsonObject item;
    for (const auto& r : backend.Requests())
        if (r.Path == "/AddOrderItem")
            item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
    EXPECT_EQ(item.value("ticketTypeId").toInt(), 907) << "the wallet's product";
    EXPECT_EQ(item.value("showId").toInt(), 9040);
    EXPECT_EQ(item.value("externalTypeId").toInt(), 2);
    EXPECT_EQ(item.value("externalRef1").toString(), QStringLiteral("1000000001"));
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal € 25,00"));
    ShotsOfTheSalePage(QStringLiteral("demo-books-wallet-top-up-order"));

    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the top-up is committed", [&] {
        return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();

    // The wallet looked up again: its balance holds the top-up.
    OpenTab(w->TabItemProducts);
    ASSERT_TRUE(Step("the products panel again", [&] { return w->ActiveLeftTab() == w->TabItemProducts && topUp->isVisible() && Idle(); }));
    Click(topUp);
    ASSERT_TRUE(Step("the card sale opens again", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }));
    QTest::keyClicks(sale->tbCardNumber, QStringLiteral("1000000001"));
    QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(Step("the wallet shows", [&] {
        return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
    }));
    EXPECT_EQ(sale->lblValueCurrentBalace->text(), QStringLiteral("€ 37,50"));
    Shots(QStringLiteral("demo-books-wallet-loaded"), [&] { return static_cast<QWidget*>(sale.data()); });
}

// A strip card that no sale has activated (1000000024) at the card scan of a strip-card ticket: the card
// panel says it is not activated, the line is not accepted and OK stays grey.
TEST_F(EndToEndDemoBooks, AStripCardNotYetActivatedIsNotAcceptedAndThePanelSaysWhy)
{
    CloseDialogs();
    FakeOrder({});
    AddStripCardLine(90001, 104, {{QStringLiteral("ShowTitle"), QStringLiteral("Open repetitie")},
                                  {QStringLiteral("ShowDateTimeStart"), TClock::Now()}});
    dmMain->OrderCalcTotals();
    w->BindPaymentType();
    w->DoCommitWithPreChecks(false, false, false, false);
    QPointer<TfrmScanUnitCards> scan;
    ASSERT_TRUE(Step("the strip card is asked", [&] { return !(scan = Open<TfrmScanUnitCards>()).isNull() && !scan->LoadDataBusy() && Idle(); }));
    ASSERT_EQ(scan->LineCount(), 1);
    ASSERT_TRUE(Step("the line's code has the keys", [&] { return QApplication::focusWidget() == scan->EditBarcode(0); }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1000000024"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(Step("the card is looked up", [&] { return !scan->BusyMaskVisible() && CountRequests("/GetGiftCardInfo") == 1 && scan->lblStripActivated->isVisibleTo(scan); }));
    EXPECT_EQ(scan->lblStripActivated->text(), QStringLiteral("Nee"));
    EXPECT_EQ(scan->lblStripUnitsLeft->text(), QStringLiteral("3"));
    EXPECT_FALSE(scan->TableOrderDetailsClone()->Current().AsBoolean(QStringLiteral("InternalCardOk")));
    EXPECT_FALSE(scan->btnYes->isEnabled());
    Shots(QStringLiteral("demo-books-strip-card-not-activated"), [&] { return static_cast<QWidget*>(scan.data()); });
}

// As "planner" on the pick-up tab of the next De Gruffalo: "Laat reserveringen vervallen" asks first,
// then empties the list of tickets to collect; the collected tickets and the waiting list stay, and so
// does every other order (4006, a table booking without lines of its own).
TEST_F(EndToEndDemoBooks, LettingTheReservationsLapseEmptiesThatListOnly)
{
    AddRole("ReserveringenLatenVervallen");
    uCommon::CurrentShowId = PickUpShowId();
    uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
    OpenTab(w->TabItemCollectors);
    TframeCollecting* frame = nullptr;
    ASSERT_TRUE(Step("the pick-up tab", [&] {
        return w->ActiveLeftTab() == w->TabItemCollectors && (frame = w->TabItemCollectors->findChild<TframeCollecting*>()) && Idle();
    })) << "tab visible " << w->IsLeftTabVisible(w->TabItemCollectors) << " messages " << Messages().size();
    frame->DoSecurityInits();
    frame->GetOrderDetailsForShow();
    ASSERT_TRUE(Step("the pick-up lists are filled", [&] { return frame->TableTicketsToBeTaken->RecordCount() > 0 && Idle(); }));
    const int taken = frame->TableTicketsTaken->RecordCount();
    const int waiting = frame->TableTicketsWaitingList->RecordCount();
    ASSERT_GT(taken, 0);
    Shots(QStringLiteral("demo-books-pickup-before"), [&] { return static_cast<QWidget*>(frame); });

    Click(frame->btnDropReservations);
    TSimpleTextDialog* ask = nullptr;
    ASSERT_TRUE(Step("it asks first", [&] { return !Messages().isEmpty() && (ask = Messages().last()) != nullptr; }));
    EXPECT_TRUE(ask->MemoText->toPlainText().startsWith(QStringLiteral("Weet u zeker dat u ALLE reserveringen wil verwijderen van")));
    Click(ask->btnYes);
    ASSERT_TRUE(Step("the reservations are gone", [&] {
        return CountRequests("/DeleteAllReservationsOrWaitingListFromShow") == 1 && frame->TableTicketsToBeTaken->RecordCount() == 0
               && Messages().isEmpty() && Idle();
    }));
    EXPECT_EQ(frame->TableTicketsTaken->RecordCount(), taken) << "the collected tickets stay";
    EXPECT_EQ(frame->TableTicketsWaitingList->RecordCount(), waiting) << "the waiting list stays";
    Shots(QStringLiteral("demo-books-pickup-after"), [&] { return static_cast<QWidget*>(frame); });

    ASSERT_TRUE(Search(QStringLiteral("4006")));
    ASSERT_TRUE(Step("the table booking is still there", [&] { return dmMain->TableOrderId() == 4006 && Idle(); }));
}
