// The foyer's desk at half past midnight, through the window against the demo venue, whose clock and
// the program's both stand at 00:30 and run on: the day view names the play day still running (it began
// yesterday at 03:00) and lists its shows, the arrows step one play day; a bar sale with the regular
// guests' discount shows no ticket number or scan state on its discount line; paid, the history (F9)
// names what was sold. At the least size (1024 x 600), the start size (1200 x 760) and on a large
// screen (1920 x 1080), in both themes, with screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/Clock.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uFormHorecaRetailDiscounts.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailCell.h"
#include "horeca/uFrameHorecaRetailMatrixCells.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "orders/history/HistoryParts.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderItemTicket.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameShowPerDay.h"
#include "tests/fakes/DemoVenue.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"

#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

class EndToEndNightDesk : public TEndToEndFixture
{
protected:
    void SetUp() override
    {
        // Both clocks at 00:30 of today's date, running on from there.
        fNight = QDateTime(QDate::currentDate(), QTime(0, 30));
        fRunning.start();
        const auto clock = [night = fNight, running = fRunning] { return night.addMSecs(running.elapsed()); };
        TClock::SetSource(clock);
        SetDemoClock(clock);
        TEndToEndFixture::SetUp();
    }
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
    }
    bool OpenSession() override
    {
        if (!OpenFoyerSession({}, QStringLiteral("bar")))
            return false;
        QApplication::setActiveWindow(w);
        return true;
    }
    void TearDown() override
    {
        if (HasFailure())
            E2eShot(QStringLiteral("night-desk-failure"), w);
        TSaleFixture::TearDown();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
        SetDemoClock({});
        TClock::Reset();
    }

    TframeOneDay* Day() const { return w->TabItemMatrix->findChild<TframeOneDay*>(); }
    // The shows of the day view's matrix, each with its start.
    QList<TfrmCell*> Cells() const { return w->TabItemMatrix->findChildren<TfrmCell*>(); }
    // Every show the day view lists starts within the play day the box names; the box names `day`.
    void ExpectThePlayDay(const QDate& day) const
    {
        TframeOneDay* frame = Day();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->cmbToday->date(), day);
        EXPECT_EQ(frame->cmbToday->text(), QLocale(QLocale::Dutch).toString(day, QStringLiteral("ddd dd-MM-yy")));
        const QList<TfrmCell*> cells = Cells();
        EXPECT_FALSE(cells.isEmpty());
        for (TfrmCell* cell : cells) {
            SCOPED_TRACE(cell->lblTitle->text().toStdString());
            EXPECT_GE(cell->StartTime, QDateTime(day, QTime(3, 0)));
            EXPECT_LT(cell->StartTime, QDateTime(day.addDays(1), QTime(3, 0)));
        }
    }
    // Clicks a key of the day view's bar and waits for the day it names.
    ::testing::AssertionResult StepTheDay(QAbstractButton* key, const QDate& day)
    {
        const int loads = CountRequests("/shows");
        Click(key);
        return Step("the day view loads its play day", [&] {
            return CountRequests("/shows") > loads && Idle() && Day()->cmbToday->date() == day && !Cells().isEmpty();
        });
    }
    TframeHorecaRetailCell* Tile(int id) const
    {
        for (auto* tab : FrameHorecaRetail->CategoryTabs())
            if (auto* tile = tab->frameHorecaRetailMatrixCells->ListMatrixCells.value(id))
                return tile;
        return nullptr;
    }

    QDateTime fNight;
    QElapsedTimer fRunning;
};

} // namespace

TEST_F(EndToEndNightDesk, TheDayViewTheShopsDiscountLineAndTheHistoryAtHalfPastMidnight)
{
    const QDate running = fNight.date().addDays(-1);   // the play day still running
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(200);
        const QString tag = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());

        Key(Qt::Key_F3);
        ASSERT_TRUE(Step("the day view", [&] { return w->ActiveLeftTab() == w->TabItemMatrix && Idle() && Day(); }));
        ASSERT_TRUE(StepTheDay(Day()->bntToday, running));
        ExpectThePlayDay(running);
        E2eShotsInBothThemes(QStringLiteral("night-day-view") + tag, w);
        ASSERT_TRUE(StepTheDay(Day()->bntNextDay, running.addDays(1)));
        ExpectThePlayDay(running.addDays(1));
        E2eShotsInBothThemes(QStringLiteral("night-day-view-next") + tag, w->TabItemMatrix);
        ASSERT_TRUE(StepTheDay(Day()->bntPrevDay, running));
        ASSERT_TRUE(StepTheDay(Day()->bntPrevDay, running.addDays(-1)));
        ExpectThePlayDay(running.addDays(-1));
        ASSERT_TRUE(StepTheDay(Day()->bntToday, running));
    }

    // ---- a bar sale with the regular guests' discount
    Key(Qt::Key_F11);
    ASSERT_TRUE(Step("the shop with its tiles", [&] {
        return w->ActiveLeftTab() == w->TabItemHorecaRetail && FrameHorecaRetail && FrameHorecaRetail->MatrixIsCreated()
               && Tile(3101) && Idle();
    }));
    QTest::mouseClick(Tile(3101), Qt::LeftButton);
    ASSERT_TRUE(Step("a Cola", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }));
    FrameHorecaRetailRight->Bind();
    Click(FrameHorecaRetailRight->btnShowDiscountComp);
    ASSERT_TRUE(Step("the discount pop-up", [&] { return FrameHorecaRetailRight->PopupDiscount->isVisible(); }));
    Click(FrameHorecaRetailRight->btnDiscount);
    QPointer<TFormDiscounts> discounts;
    ASSERT_TRUE(Step("Kies uw korting", [&] { return !(discounts = Open<TFormDiscounts>()).isNull() && Idle(); }));
    QToolButton* regular = nullptr;
    for (QToolButton* b : discounts->DiscountButtons())
        if (b->text() == QStringLiteral("Vaste gast"))
            regular = b;
    ASSERT_NE(regular, nullptr);
    Click(regular);
    ASSERT_TRUE(Step("the discount line", [&] { return discounts.isNull() && CountRequests("/AddOrderItem") == 2 && Idle(); }));
    Key(Qt::Key_Escape);
    const int orderId = dmMain->TableOrderId();
    ASSERT_GT(orderId, 0);

    // The discount line is no ticket: neither a number nor a scan state on it, nor anywhere in the order.
    TFrameOrderItemTicketDetail* discountLine = nullptr;
    for (TFrameOrderItemTicketDetail* line : OrderItemDetailTickets)
        if (line->lblTicketName->text() == QStringLiteral("Vaste gast"))
            discountLine = line;
    ASSERT_NE(discountLine, nullptr);
    EXPECT_EQ(discountLine->lblTicketNr->text(), QString());
    EXPECT_EQ(discountLine->lblScanned->text(), QString());
    for (QLabel* label : w->LayoutCart->findChildren<QLabel*>())
        if (label->isVisible())
            EXPECT_FALSE(label->text().startsWith(QStringLiteral("gescand")) || label->text().startsWith(QStringLiteral("nr:")))
                << label->text().toStdString();
    E2eShotsAtEverySize(w, QStringLiteral("night-shop-discount-line"), w);

    ASSERT_TRUE(PayInCashAndCommit());
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);

    // ---- F9: the bar sale's rows name what was sold, in the play day still running
    Key(Qt::Key_F9);
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    QStringList named;
    ASSERT_TRUE(Step("F9 lists the bar sale", [&] {
        named.clear();
        if (w->ActiveLeftTab() != w->TabItemHistory || !Idle() || !history->model())
            return false;
        int title = -1, type = -1;
        for (int c = 0; c < history->model()->columnCount(); ++c) {
            const QString caption = history->model()->headerData(c, Qt::Horizontal).toString();
            title = caption == QStringLiteral("Titel") ? c : title;
            type = caption == QStringLiteral("Kaart") ? c : type;
        }
        for (int r = 0; r < history->model()->rowCount(); ++r)
            if (history->model()->index(r, 0).data().toString() == QString::number(orderId))
                named << history->model()->index(r, title).data().toString() + " / " + history->model()->index(r, type).data().toString();
        return named.size() == 2;
    })) << named.join(u'|').toStdString();
    named.sort();
    EXPECT_EQ(named, (QStringList{QStringLiteral("Foyer en winkel / Cola"), QStringLiteral("Foyer en winkel / Vaste gast")}));
    EXPECT_FALSE(named.join(u'|').contains(OrderHistoryParts::kNotNamedByTheServer));
    E2eShotsAtEverySize(w, QStringLiteral("night-history"), w->TabItemHistory);
}
