// Through the window against the demo venue, as the README has a new user follow it: today's books at
// "Kassa Hal" (a new cash book and the history's "Vandaag") read the same before and after every seated
// show of the week has been looked at (chosen and its room map opened); and the user "planner" finds
// the order's "Acties" key, whose keys set the chosen tickets scanned and scannable again. At every
// size, in both themes; the pictures go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/uFrameOrderDetailActions.h"
#include "ui/TQGrids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace {

class EndToEndDemoStillBooks : public TDemoDeskE2eFixture
{
protected:

    // What the demo answers a request of this session, asked in-process.
    QJsonObject Ask(const char* path, std::vector<std::pair<std::string, std::string>> headers)
    {
        TFakeRequest r;
        r.Method = "GET";
        r.Path = path;
        r.Headers = std::move(headers);
        r.Headers.insert(r.Headers.begin(), {"Authorization", backend.Requests().back().Header("Authorization")});
        return QJsonDocument::fromJson(QByteArray::fromStdString(backend.RouteFor("GET", path)(r).Body)).object();
    }

    // A new cash book at the hall's desk, from the menu's "Kassa opmaken": its revenue per payment type,
    // and pictures of it at every size in both themes under `area`. The book and the list close.
    [[nodiscard]] ::testing::AssertionResult NewCashBook(std::map<int, Currency>& revenue, const QString& area)
    {
        QPointer<TfrmCashBooks> books;
        if (auto r = OpenCashBooks(books); !r)
            return r;
        const int asked = CountRequests("/OrderedPaymentTypes");
        Click(books->btnAdd);
        QPointer<TfrmCashBook> book;
        if (auto r = Step("a new cash book opens with the day's revenue", [&] {
                return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle()
                       && CountRequests("/OrderedPaymentTypes") > asked && book->TablePaymentTypes->RecordCount() > 0;
            });
            !r)
            return r;
        revenue.clear();
        for (int i = 0; i < book->TablePaymentTypes->RecordCount(); ++i) {
            const TRecordView row = book->TablePaymentTypes->Record(i);
            revenue[row.AsInteger(QStringLiteral("id"))] = row.AsCurrency(QStringLiteral("TheoOmzet"));
        }
        E2eShotsAtEverySize(w, area, book.data());
        Key(Qt::Key_Escape);
        if (auto r = Step("the cash book closes", [&] { return book.isNull() && Idle(); }); !r)
            return r;
        Click(books->btnClose);
        return Step("the cash books list closes", [&] { return Open<TfrmCashBooks>() == nullptr && Idle(); });
    }

    // The history's "Vandaag" (F9): each row's texts, in the order listed; pictures under `area`.
    [[nodiscard]] ::testing::AssertionResult Today(QStringList& rows, const QString& area)
    {
        const int asked = CountRequests("/GetOrderHistory");
        OpenTab(w->TabItemHistory);
        auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
        if (!history)
            return ::testing::AssertionFailure() << "no history grid";
        if (auto r = Step("F9 lists today's orders", [&] {
                return w->ActiveLeftTab() == w->TabItemHistory && CountRequests("/GetOrderHistory") > asked && Idle()
                       && history->model()->rowCount() > 0;
            });
            !r)
            return r;
        rows.clear();
        for (int r = 0; r < history->model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < history->model()->columnCount(); ++c)
                cells << history->model()->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        E2eShotsAtEverySize(w, area, w->TabItemHistory);
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// A venue's person opens a new cash book at "Kassa Hal" and the history's "Vandaag", looks at every
// seated show of the week around today (chosen, its room map opened with F5), and opens both again:
// the same revenue per payment type and the same orders. Today's books hold today's sales only: 4001 to
// 4004 and 4990, sold at the hall's desk before the demo started.
TEST_F(EndToEndDemoStillBooks, TodaysBooksAtTheHallStayTheSameAfterEverySeatedShowOfTheWeekIsViewed)
{
    std::map<int, Currency> bookBefore;
    QStringList todayBefore;
    ASSERT_TRUE(NewCashBook(bookBefore, QStringLiteral("demo-still-books-cashbook-before")));
    ASSERT_TRUE(Today(todayBefore, QStringLiteral("demo-still-books-today-before")));
    std::set<int> orders;
    for (const QString& row : todayBefore)
        orders.insert(row.section(u'|', 0, 0).toInt());
    EXPECT_EQ(orders, (std::set<int>{4001, 4002, 4003, 4004, 4990}));

    // The seated shows of the week around today, as the programme has them.
    const QDate today = QDate::currentDate();
    std::vector<QJsonObject> seated;
    for (const QJsonValue& v : Ask("/shows", {{"FromDateTime", QDateTime(today.addDays(-7), QTime(0, 0)).toString(Qt::ISODate).toStdString()},
                                              {"ToDateTime", QDateTime(today.addDays(8), QTime(0, 0)).toString(Qt::ISODate).toStdString()},
                                              {"SerieId", "0"}})["shows"].toArray())
        if (v.toObject()["roommapId"].toInt() > 0)
            seated.push_back(v.toObject());
    ASSERT_GE(seated.size(), 15u) << "a seated show every evening, and the rehearsal";
    for (const QJsonObject& show : seated) {
        const int id = show["id"].toInt();
        SCOPED_TRACE(id);
        uCommon::CurrentShowId = id;
        uCommon::CurrentShowTitle = show["title"].toString();
        uCommon::CurrentShowStart = QDateTime::fromString(show["dateTimeStart"].toString(), Qt::ISODate);
        w->LoadShowStatus(true, nullptr);
        ASSERT_TRUE(Step("the show is chosen", [&] { return Idle(); }));
        const auto mapsAsked = [&] {
            int n = 0;
            for (const auto& r : backend.Requests())
                n += r.Path == "/GetSeats" && r.Header("showId") == std::to_string(id);
            return n;
        };
        Key(Qt::Key_F5);
        ASSERT_TRUE(Step("its room map shows", [&] { return w->ActiveLeftTab() == w->TabItemRoommap && mapsAsked() > 0 && Idle(); }));
        Key(Qt::Key_F4);
        ASSERT_TRUE(Step("back to the list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }));
    }

    std::map<int, Currency> bookAfter;
    QStringList todayAfter;
    ASSERT_TRUE(NewCashBook(bookAfter, QStringLiteral("demo-still-books-cashbook-after")));
    ASSERT_TRUE(Today(todayAfter, QStringLiteral("demo-still-books-today-after")));
    EXPECT_EQ(bookAfter, bookBefore);
    EXPECT_EQ(todayAfter, todayBefore);
}

namespace {

// The user the README names for the order's "Acties": "planner", at "Kassa Hal".
class EndToEndDemoPlannerActions : public EndToEndDemoStillBooks
{
protected:
    bool OpenSession() override { return StartSession(QStringLiteral("planner")); }
};

} // namespace

// As "planner", order 4001 loaded by its number shows "Acties" above its lines; with all its lines
// chosen, "Zet geselecteerde kaarten op gescand" sets its tickets scanned in the books, and "Geselecteerde
// kaarten weer scanbaar maken" makes them scannable again. The pop-up at every size, in both themes.
TEST_F(EndToEndDemoPlannerActions, ThePlannerFindsActiesAndItsKeysSetTheTicketsScannedAndBack)
{
    ASSERT_TRUE(Search(QStringLiteral("4001")));
    ASSERT_TRUE(Step("order 4001 is loaded", [&] { return dmMain->TableOrderId() == 4001 && Idle(); }));
    ASSERT_TRUE(Step("Acties shows", [&] { return w->btnOrderDetailActions->isVisible(); }));
    Click(w->btnSelectAll);
    if (dmMain->CurrentCountSelectedOrderDetails == 0)
        Click(w->btnSelectAll);
    ASSERT_GT(dmMain->CurrentCountSelectedOrderDetails, 0);

    const auto openActions = [&](TframeOrderDetailActions*& actions) {
        Click(w->btnOrderDetailActions);
        return Step("the actions open", [&] {
            actions = w->PopupOrderDetailActions->findChild<TframeOrderDetailActions*>();
            return w->PopupOrderDetailActions->isVisible() && actions && actions->btnSetTicketsScanned->isVisible();
        });
    };
    // The scan status 4001's tickets read in the books, of the lines the last ticket action named.
    const auto statusOfTheLinesNamed = [&] {
        QStringList named;
        for (const auto& r : backend.Requests())
            if (r.Path == "/TicketUpdate")
                named = QString::fromStdString(r.Header("includedOrderDetailIds")).split(u',', Qt::SkipEmptyParts);
        QStringList status;
        for (const QJsonValue& v : Ask("/GetOrderDetails", {{"orderId", "4001"}})["orderDetails"].toArray()) {
            const QJsonObject l = v.toObject();
            if (named.contains(QString::number(l["OrderItemId"].toInt())) && !l["Barcode"].toString().isEmpty())
                status << l["TicketScanStatus"].toString();
        }
        status.removeDuplicates();
        return status;
    };

    TframeOrderDetailActions* actions = nullptr;
    ASSERT_TRUE(openActions(actions));
    EXPECT_EQ(actions->btnSetTicketsScanned->text(), QStringLiteral("Zet geselecteerde kaarten op gescand"));
    EXPECT_EQ(actions->btnSetTicketsNotScanned->text(), QStringLiteral("Geselecteerde kaarten weer scanbaar maken"));
    EXPECT_TRUE(actions->btnActionSetTicketsNotTaken->isVisible());
    EXPECT_FALSE(actions->btnRebook->isVisible()) << "the demo venue has no rebook payment type";
    E2eShotsAtEverySize(w, QStringLiteral("demo-planner-actions"), w);

    int updates = CountRequests("/TicketUpdate");
    Click(actions->btnSetTicketsScanned);
    ASSERT_TRUE(Step("the tickets are set scanned", [&] { return CountRequests("/TicketUpdate") == updates + 1 && Idle(); }));
    EXPECT_EQ(statusOfTheLinesNamed(), QStringList{QStringLiteral("S")}) << "every ticket chosen reads scanned";
    E2eShotsAtEverySize(w, QStringLiteral("demo-planner-actions-scanned"), w);

    if (!w->PopupOrderDetailActions->isVisible())
        ASSERT_TRUE(openActions(actions));
    updates = CountRequests("/TicketUpdate");
    Click(actions->btnSetTicketsNotScanned);
    ASSERT_TRUE(Step("the tickets are scannable again", [&] { return CountRequests("/TicketUpdate") == updates + 1 && Idle(); }));
    EXPECT_EQ(statusOfTheLinesNamed(), QStringList{QStringLiteral("N")}) << "every ticket named reads scannable";
}
