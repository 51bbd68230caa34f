// Through the window against the demo venue: a series discount whose answer is lost, and whose order
// cannot be loaded again either, stays in doubt for that order only. The cashier opens another order,
// sells it the series' tickets, enters its payment and presses the discount in the programme list: the
// discount goes out for that order, the first order is not loaded onto the desk, the payment stays, and
// the first order's doubt is still in the book. Pictures of the desk in both themes go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/DoubtBook.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/uButtonGrid.h"
#include "programme/uFrameProgramListClassic.h"
#include "programme/uFrameSeries.h"
#include "tests/fakes/DemoVenueState.h"

#include <QDate>

#include <atomic>
#include <memory>

namespace {

constexpr int kJazz = 2;   // the demo's "Jazz in de Foyer", one of the shows of the series "Muziek in de Foyer"

class EndToEndSeriesDiscountInDoubt : public TDemoDeskE2eFixture
{
protected:
    // The next jazz evening chosen, as a click in the programme does.
    bool ChooseJazz()
    {
        const QDate today = QDate::currentDate();
        for (int d = 1; d <= 7; ++d) {
            const QDate day = today.addDays(d);
            if (!Demo::PlaysOn(Demo::kShowKinds[kJazz], day))
                continue;
            uCommon::CurrentShowId = Demo::ShowId(day, kJazz);
            uCommon::CurrentShowTitle = Named("Jazz in de Foyer");
            uCommon::CurrentShowStart = QDateTime(day, QTime(21, 30));
            w->LoadShowStatus(true, nullptr);
            return WaitIdle() && HasRow(dmMain->TableTicketTypes);
        }
        return false;
    }
    // The programme list (F4) with its series panel shown afresh for the order on the desk, and the
    // series' discount key, enabled.
    ::testing::AssertionResult DiscountKey(QToolButton*& key)
    {
        Key(Qt::Key_F4);
        if (auto r = Step("the programme list", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }); !r)
            return r;
        auto* list = w->TabItemList->findChild<TFrameProgramListClassic*>();
        if (!list)
            return ::testing::AssertionFailure() << "no programme list";
        if (list->SeriesPanelShown())
            QTest::mouseClick(list->btnSerials, Qt::LeftButton);
        QTest::mouseClick(list->btnSerials, Qt::LeftButton);
        TButtonGrid* grid = list->FrameSeries->GridSerial;
        return Step("the series and its enabled discount key", [&] {
            key = nullptr;
            for (int r = 0; list->SeriesPanelShown() && r < grid->rowCount(); ++r)
                if (grid->CellText(QStringLiteral("Name"), r) == Named("Muziek in de Foyer"))
                    key = grid->Button(TFrameSeries::ColApplySerial, r);
            return key && key->isEnabled() && key->isVisible() && Idle();
        });
    }
    // The requests to that route about that order.
    int RequestsAbout(const std::string& path, int orderId) const
    {
        int n = 0;
        for (const auto& r : backend.Requests())
            n += r.Path == path && QString::fromStdString(r.Header("orderId")).toInt() == orderId;
        return n;
    }
    // The cash entered on the desk's payments.
    static Currency CashOnTheDesk()
    {
        Currency cash;
        MemTable* p = dmMain->TableOrderPaymentTypes;
        for (int i = 0; HasRow(p) && i < p->RecordCount(); ++i)
            if (p->Record(i).AsInteger("PaymentTypeId") == 1)
                cash += p->Record(i).AsCurrency("Amount");
        return cash;
    }
    // The book's doubts of the series discount, by order.
    static QList<int> DiscountsInDoubt()
    {
        QList<int> orders;
        for (const TDoubt& d : TDoubtBook::Main().Doubts())
            if (d.Request == QLatin1String("UpdateSeriesDiscount"))
                orders << d.Subject.Keys.value(QStringLiteral("order")).toInt();
        return orders;
    }
};

} // namespace

TEST_F(EndToEndSeriesDiscountInDoubt, ALostDiscountHoldsUpNeitherTheNextOrderNorItsPayment)
{
    w->resize(E2eRunSizes(kE2eSizes).first());
    QCoreApplication::processEvents();

    // The first discount is carried out but its answer lost; the first order cannot be loaded again.
    auto lostOrder = std::make_shared<std::atomic<int>>(0);
    auto discounts = std::make_shared<std::atomic<int>>(0);
    const TFakeHandler demoDiscount = backend.RouteFor("GET", "/UpdateSeriesDiscount");
    backend.On("GET", "/UpdateSeriesDiscount", [demoDiscount, discounts](const TFakeRequest& r) {
        TFakeAnswer a = demoDiscount(r);
        return ++*discounts == 1 ? TFakeAnswer::Dropped() : a;
    });
    const TFakeHandler demoDetails = backend.RouteFor("GET", "/GetOrderDetails");
    backend.On("GET", "/GetOrderDetails", [demoDetails, lostOrder](const TFakeRequest& r) {
        if (*lostOrder != 0 && QString::fromStdString(r.Header("orderId")).toInt() == *lostOrder)
            return TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html");
        return demoDetails(r);
    });

    // ---- the first order: three jazz tickets, and its discount's answer lost
    ASSERT_TRUE(ChooseJazz());
    ASSERT_TRUE(Tickets(3));
    const int first = dmMain->TableOrderId();
    ASSERT_GT(first, 0);
    *lostOrder = first;
    QToolButton* key = nullptr;
    ASSERT_TRUE(DiscountKey(key));
    Click(key);
    ASSERT_TRUE(Step("the discount's outcome is not known", [&] {
        return CountRequests("/UpdateSeriesDiscount") == 1 && RequestsAbout("/GetOrderDetails", first) >= 1 && Idle()
               && !NoteTexts().filter(QStringLiteral("Het antwoord op de seriekorting is niet aangekomen")).isEmpty();
    })) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(DiscountsInDoubt(), QList<int>{first});
    CloseNoticeMessages();   // read whole in a message where the strip is too narrow for it

    // ---- another order opened from the search box, sold the series' tickets and paid in cash
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    ASSERT_TRUE(ChooseJazz());
    ASSERT_TRUE(Tickets(3));
    ASSERT_EQ(dmMain->TableOrderId(), 4005);
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant, the whole amount
    ASSERT_TRUE(Step("nothing left to settle", [&] { return payment->btnYes->isEnabled(); }));
    Click(payment->btnYes);
    ASSERT_TRUE(Step("the cash is on the desk", [&] {
        return Open<TfrmPaymentTypes>() == nullptr && CashOnTheDesk() > Currency() && Idle();
    }));
    const Currency cash = CashOnTheDesk();

    // ---- its discount pressed: it goes out for 4005, and the first order stays off the desk
    const int reloadsOfFirst = RequestsAbout("/GetOrderDetails", first);
    dmMain->OrderCalcTotals();
    const Currency fullPrice = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_TRUE(DiscountKey(key));
    Click(key);
    ASSERT_TRUE(Step("the discount for 4005 is answered", [&] {
        return RequestsAbout("/UpdateSeriesDiscount", 4005) == 1 && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_EQ(CountRequests("/UpdateSeriesDiscount"), 2) << "nothing sent again for the first order";
    EXPECT_EQ(RequestsAbout("/GetOrderDetails", first), reloadsOfFirst) << "the first order is not loaded for another's discount";
    EXPECT_EQ(dmMain->TableOrderId(), 4005);
    dmMain->OrderCalcTotals();
    EXPECT_LT(dmMain->CurrentSumSelectedOrderDetails, fullPrice) << "the desk shows 4005's discounted lines";
    EXPECT_EQ(CashOnTheDesk(), cash) << "the entered payment stays";
    EXPECT_EQ(DiscountsInDoubt(), QList<int>{first}) << "the first order's doubt is kept, and only it";

    E2eShotsAtEverySize(w, QStringLiteral("series-discount-in-doubt-next-order"), static_cast<QWidget*>(w));
}
