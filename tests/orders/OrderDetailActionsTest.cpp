// The pop-up of actions on the selected lines: select the first N lines, the three ticket states and
// the rebook button.
#include "orders/uFrameOrderDetailActions.h"
#include "tests/orders/OrderDialogsFixture.h"
#include "ui/TQComponents.h"

#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Each callback of the frame and each published TAddRebook adds a word to Events, in order, so a
// test can check both which effects happened and their order.
class OrderDetailActionsTest : public TOrderDialogsFixture
{
protected:
    void SetUp() override
    {
        TOrderDialogsFixture::SetUp();
        frame = new TframeOrderDetailActions(form, form->pnlBase);
        frame->DoClose = [this] { Events << "close"; };
        frame->DoUpdateOrderDetailSelection = [this] { Events << "selection"; };
        frame->DoAfterMutate = [this] { Events << "after mutate"; };
        // The subscription id is kept so TearDown can remove the handler before the fixture goes
        // away.
        fRebookId = TMsg::Subscribe<TAddRebook>([this](const TAddRebook&) { Events << "rebook"; });
        frame->show();
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TAddRebook>(fRebookId);
        TOrderDialogsFixture::TearDown();
    }

    // The IsChecked flag of every order line, in table order.
    QList<bool> CheckedColumn() const
    {
        QList<bool> out;
        for (int i = 0; i < dm->TableOrderDetails->RecordCount(); ++i)
            out << dm->TableOrderDetails->Record(i).AsBoolean("IsChecked");
        return out;
    }

    TframeOrderDetailActions* frame = nullptr;

private:
    int fRebookId = 0;
};

TEST_F(OrderDetailActionsTest, SelectChecksTheFirstLinesAndUnchecksTheRest)
{
    SetOrder(900, 0);
    Fill(dm->TableOrderDetails, R"([{"OrderId":900,"OrderItemId":1,"IsChecked":false},
        {"OrderId":900,"OrderItemId":2,"IsChecked":true},{"OrderId":900,"OrderItemId":3,"IsChecked":false},
        {"OrderId":900,"OrderItemId":4,"IsChecked":true},{"OrderId":900,"OrderItemId":5,"IsChecked":true}])");
    // A value of 7 set before Init shows that Init resets the count, to 1 as checked next.
    frame->nbCountTickets->setValue(7);
    frame->Init();
    EXPECT_EQ(frame->nbCountTickets->value(), 1);
    frame->nbCountTickets->setValue(3);
    frame->btnDoSelectNumberInDetail->click();
    EXPECT_EQ(CheckedColumn(), (QList<bool>{true, true, true, false, false}));
    // Selecting only reports the new selection; the pop-up stays open.
    EXPECT_EQ(Events, QStringList{"selection"});
}

TEST_F(OrderDetailActionsTest, StatusButtonsWithNothingCheckedDoNothing)
{
    SellAndLoad(2);
    dm->OrderSelectAllItems(false, 0);
    backend.ClearRequests();
    for (TTQButton* b : {frame->btnSetTicketsScanned, frame->btnSetTicketsNotScanned, frame->btnActionSetTicketsNotTaken})
        b->click();
    // Gives any request that a click might have sent time to arrive before checking that none did.
    QTest::qWait(200);
    EXPECT_TRUE(Sent("/TicketUpdate").empty());
    EXPECT_FALSE(Notices.contains("Mutatie uitgevoerd"));
    EXPECT_TRUE(Events.isEmpty());
}

TEST_F(OrderDetailActionsTest, StatusButtonsSendTheCheckedLinesAndConfirmOnlyASuccess)
{
    struct TCase
    {
        const char* name;
        // A pointer to a button member, so every case can click its own button on the same frame.
        TTQButton* TframeOrderDetailActions::*button;
        TTicketSetStatusType status;
        bool fail;
    };
    const TCase cases[] = {
        {"scanned", &TframeOrderDetailActions::btnSetTicketsScanned, TTicketSetStatusType::SetScannedStatus, false},
        {"scannable again", &TframeOrderDetailActions::btnSetTicketsNotScanned, TTicketSetStatusType::ClearScannedStatus, false},
        {"to collect", &TframeOrderDetailActions::btnActionSetTicketsNotTaken, TTicketSetStatusType::ClearTakenStatus, false},
        {"refused", &TframeOrderDetailActions::btnSetTicketsScanned, TTicketSetStatusType::SetScannedStatus, true},
    };
    const int orderId = SellAndLoad(2);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing answer is installed only for the last case and then stays installed, so it
        // must remain the last case.
        if (c.fail)
            backend.On("POST", "/TicketUpdate",
                       TFakeAnswer::Json(R"({"hasError":"true","notification":2,"message":"Niet toegestaan."})", 400));
        // Every pass checks all lines again, so the ids sent can be compared with the current
        // selection.
        CheckAll();
        const QStringList ids = dm->GetSelectedOrderItemIds();
        ASSERT_FALSE(ids.isEmpty());
        backend.ClearRequests();
        Events.clear();
        Notices.clear();
        (frame->*c.button)->click();
        ASSERT_TRUE(WaitFor([&] { return !Sent("/TicketUpdate").empty(); }));
        const TFakeRequest sent = Sent("/TicketUpdate").front();
        EXPECT_EQ(sent.Header("orderId"), std::to_string(orderId));
        EXPECT_EQ(sent.Header("ticketSetStatusType"), std::to_string(int(c.status)));
        // The checked line ids are sent as one comma-separated header.
        EXPECT_EQ(QString::fromStdString(sent.Header("includedOrderDetailIds")), ids.join(','));
        if (c.fail) {
            QTest::qWait(300);
            EXPECT_FALSE(Notices.contains("Mutatie uitgevoerd"));
            EXPECT_TRUE(Events.isEmpty());
        } else {
            // A success runs the after-mutate callback and then closes the pop-up, both counted by
            // the wait.
            ASSERT_TRUE(WaitFor([&] { return Events.size() == 2; }));
            EXPECT_EQ(Events, (QStringList{"after mutate", "close"}));
            EXPECT_TRUE(Notices.contains("Mutatie uitgevoerd"));
        }
    }
}

TEST_F(OrderDetailActionsTest, RebookButtonFollowsTheVenueTheRoleAndTheOrder)
{
    struct TCase
    {
        const char* name;
        int rebookType;
        bool role;
        int status;
        const char* lines;
        bool visible, enabled;
    };
    const char* sold = R"([{"OrderId":900,"OrderItemId":2,"Count":1,"BookedBackIn":7},{"OrderId":900,"OrderItemId":1,"Count":1}])";
    const TCase cases[] = {
        {"paid order", 14, true, 0, sold, true, true},
        {"reservation", 14, true, 2, sold, true, false},
        // A book-back order's lines, and an order booked back whole, hold nothing to rebook.
        {"book-back order", 14, true, 0, R"([{"OrderId":900,"OrderItemId":3,"Count":-1}])", true, false},
        {"booked back whole", 14, true, 0, R"([{"OrderId":900,"OrderItemId":2,"Count":1,"BookedBackIn":7}])", true, false},
        {"no rebook payment type", 0, true, 0, sold, false, true},
        {"no book-back role", 14, false, 0, sold, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetMember(QStringLiteral(R"([{"RebookPaymenttypeId":%1,"HasReservations":true}])").arg(c.rebookType).toUtf8().constData());
        if (c.role)
            SetRoles({"Sale", "Terugboeken"});
        else
            SetRoles({"Sale"});
        SetOrder(900, c.status);
        Fill(dm->TableOrderDetails, c.lines);
        frame->Init();
        EXPECT_EQ(frame->btnRebook->isVisibleTo(frame), c.visible);
        if (c.visible)
            EXPECT_EQ(frame->btnRebook->isEnabled(), c.enabled);
        // The tooltip is checked only for a paid order whose button is disabled, since that is the
        // case where nothing is left to rebook.
        if (c.visible && !c.enabled && c.status == 0)
            EXPECT_EQ(frame->btnRebook->toolTip(),
                      "Deze bestelling heeft geen verkochte kaarten die nog kunnen worden omgeboekt.");
    }
    Events.clear();
    // The last case leaves the button hidden but enabled; the click publishes the rebook and then
    // closes the pop-up.
    frame->btnRebook->click();
    EXPECT_EQ(Events, (QStringList{"rebook", "close"}));
}

TEST_F(OrderDetailActionsTest, CloseButtonCloses)
{
    frame->btnClose->click();
    EXPECT_EQ(Events, QStringList{"close"});
}

} // namespace
