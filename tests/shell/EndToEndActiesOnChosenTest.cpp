// Through the window against the demo venue, as "planner" at "Kassa Hal": the order's "Acties" act on
// the tickets shown chosen and on no other. Order 4001 holds a handed-out ticket, a booked-back one and
// tickets still to collect. After every load (the one after an action too) the "Alles" key reads what
// is chosen; "Alles" never chooses the handed-out ticket; a ticket chosen by hand after "Alles" is the
// one the action names. At the least size (1024 x 600), the start size (1200 x 760) and on a large
// screen (1920 x 1080), in both themes, with screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFrameOrderDetailActions.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "orders/uFrameOrderItems.h"

#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {

class EndToEndActiesOnChosen : public TDemoDeskE2eFixture
{
protected:
    bool OpenSession() override { return StartSession(QStringLiteral("planner")); }

    // The ticket lines the order panel shows.
    QList<TFrameOrderItemTicketDetail*> TicketLines() const
    {
        QList<TFrameOrderItemTicketDetail*> lines;
        for (TFrameOrderItemTicketDetail* l : w->findChildren<TFrameOrderItemTicketDetail*>())
            if (l->isVisibleTo(w))
                lines << l;
        return lines;
    }
    TFrameOrderItemTicketDetail* TicketLine(int orderItemId) const
    {
        for (TFrameOrderItemTicketDetail* l : TicketLines())
            if (l->OrderItemId == orderItemId)
                return l;
        return nullptr;
    }
    // The ids of the ticket lines the panel shows chosen, and of the order lines chosen (as numbers, sorted).
    QList<int> ShownChosen() const
    {
        QList<int> ids;
        for (TFrameOrderItemTicketDetail* l : TicketLines())
            if (l->btnSelect->isChecked())
                ids << l->OrderItemId;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static QList<int> Chosen()
    {
        QList<int> ids;
        for (const QString& id : dmMain->GetSelectedOrderItemIds())
            ids << id.toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The order's lines with a ticket number whose field says so.
    static QList<int> LinesWhere(const char* field, bool value)
    {
        QList<int> ids;
        MemTable* t = dmMain->TableOrderDetails;
        for (int i = 0; i < t->RecordCount(); ++i)
            if (t->Record(i).AsBoolean(QString::fromLatin1(field)) == value && !t->Record(i).AsBoolean(QStringLiteral("IsProduct")))
                ids << t->Record(i).AsInteger(QStringLiteral("OrderItemId"));
        return ids;
    }
    // The ids the last ticket action named, sorted.
    QList<int> NamedByTheLastAction() const
    {
        QList<int> ids;
        for (const auto& r : backend.Requests())
            if (r.Path == "/TicketUpdate") {
                ids.clear();
                for (const QString& id : QString::fromStdString(r.Header("includedOrderDetailIds")).split(u',', Qt::SkipEmptyParts))
                    ids << id.toInt();
            }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The panel shows every ticket chosen that is, and "Alles" reads pressed exactly when the lines chosen
    // are those it chooses: every line but the handed-out and booked-back ones.
    ::testing::AssertionResult KeyAndLinesAgree(const char* when) const
    {
        QList<int> ticketsChosen;
        const QList<int> chosen = Chosen();
        for (TFrameOrderItemTicketDetail* l : TicketLines())
            if (chosen.contains(l->OrderItemId))
                ticketsChosen << l->OrderItemId;
        std::sort(ticketsChosen.begin(), ticketsChosen.end());
        if (ShownChosen() != ticketsChosen)
            return ::testing::AssertionFailure() << when << ": the panel shows other tickets chosen than are";
        if (w->btnSelectAll->isChecked() != dmMain->AllOrderItemsSelected())
            return ::testing::AssertionFailure() << when << ": \"Alles\" reads " << w->btnSelectAll->isChecked()
                                                 << " over " << chosen.size() << " lines chosen";
        return ::testing::AssertionSuccess();
    }
    [[nodiscard]] ::testing::AssertionResult OpenActions(TframeOrderDetailActions*& actions)
    {
        Click(w->btnOrderDetailActions);
        return Step("the actions open", [&] {
            actions = w->PopupOrderDetailActions->findChild<TframeOrderDetailActions*>();
            return w->PopupOrderDetailActions->isVisible() && actions && actions->btnSetTicketsScanned->isVisible();
        });
    }
    // "Zet geselecteerde kaarten op gescand", until the order has been loaded again.
    [[nodiscard]] ::testing::AssertionResult SetScanned()
    {
        TframeOrderDetailActions* actions = nullptr;
        if (auto r = OpenActions(actions); !r)
            return r;
        const int updates = CountRequests("/TicketUpdate"), loads = CountRequests("/GetOrderDetails");
        Click(actions->btnSetTicketsScanned);
        return Step("the tickets are set scanned and the order loaded again", [&] {
            return CountRequests("/TicketUpdate") == updates + 1 && CountRequests("/GetOrderDetails") > loads && Idle();
        });
    }
};

} // namespace

TEST_F(EndToEndActiesOnChosen, AnActionNamesTheTicketsShownChosenAndAllesReadsTheSelection)
{
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        QTest::qWait(200);
        ASSERT_TRUE(Search(QStringLiteral("4001")));
        ASSERT_TRUE(Step("order 4001 is loaded", [&] {
            return dmMain->TableOrderId() == 4001 && Idle() && w->btnOrderDetailActions->isVisible() && !TicketLines().isEmpty();
        }));
        const QList<int> taken = LinesWhere("TicketTaken", true);
        ASSERT_EQ(taken.size(), 1) << "4001 has one handed-out ticket";
        const QList<int> open = [&] {
            QList<int> ids;
            for (TFrameOrderItemTicketDetail* l : TicketLines())
                if (!taken.contains(l->OrderItemId) && l->btnSelect->isEnabled())
                    ids << l->OrderItemId;
            return ids;
        }();
        ASSERT_GE(open.size(), 2) << "two tickets to choose from";
        ASSERT_TRUE(KeyAndLinesAgree("loaded"));
        EXPECT_TRUE(w->btnSelectAll->isChecked()) << "the load chose every ticket still to collect";
        EXPECT_FALSE(Chosen().contains(taken[0]));

        // "Alles" lets go of every line; the one ticket wanted, chosen by hand, is what the action names.
        Click(w->btnSelectAll);
        EXPECT_TRUE(Chosen().isEmpty());
        ASSERT_TRUE(KeyAndLinesAgree("Alles let go"));
        Click(TicketLine(open[0])->btnSelect);
        EXPECT_EQ(ShownChosen(), QList<int>{open[0]});
        ASSERT_TRUE(KeyAndLinesAgree("one ticket chosen"));
        EXPECT_FALSE(w->btnSelectAll->isChecked());
        ASSERT_TRUE(SetScanned());
        EXPECT_EQ(NamedByTheLastAction(), QList<int>{open[0]});

        // Loaded again: the lines come chosen as the back end has them, and "Alles" says so.
        ASSERT_TRUE(KeyAndLinesAgree("loaded after the action"));
        EXPECT_TRUE(w->btnSelectAll->isChecked());
        EXPECT_FALSE(Chosen().contains(taken[0])) << "a load never chooses the handed-out ticket";
        E2eInBothThemes([&] { E2eShot(QStringLiteral("acties-loaded-again-%1x%2").arg(size.width()).arg(size.height()), w); });

        // "Alles" lets go again; another ticket chosen by hand is the only one the next action names.
        Click(w->btnSelectAll);
        EXPECT_TRUE(Chosen().isEmpty()) << "\"Alles\" never chose more than the load";
        Click(TicketLine(open[1])->btnSelect);
        ASSERT_TRUE(KeyAndLinesAgree("another ticket chosen"));
        if (auto* panel = w->findChild<TFrameOrderItems*>())
            panel->scrollboxOrderDetail->ensureWidgetVisible(TicketLine(open[1]));
        TframeOrderDetailActions* actions = nullptr;
        ASSERT_TRUE(OpenActions(actions));
        E2eInBothThemes([&] { E2eShot(QStringLiteral("acties-one-chosen-%1x%2").arg(size.width()).arg(size.height()), w); });
        Click(actions->btnClose);
        ASSERT_TRUE(Step("the actions close", [&] { return !w->PopupOrderDetailActions->isVisible(); }));
        ASSERT_TRUE(SetScanned());
        EXPECT_EQ(NamedByTheLastAction(), QList<int>{open[1]});
        EXPECT_FALSE(NamedByTheLastAction().contains(taken[0]));

        // Pressed once more, "Alles" chooses every ticket a load chooses, and the handed-out one stays out.
        Click(w->btnSelectAll);
        Click(w->btnSelectAll);
        ASSERT_TRUE(KeyAndLinesAgree("Alles pressed"));
        EXPECT_TRUE(w->btnSelectAll->isChecked());
        EXPECT_FALSE(Chosen().contains(taken[0]));
        for (const int id : open)
            EXPECT_TRUE(Chosen().contains(id)) << id;
    }
}
