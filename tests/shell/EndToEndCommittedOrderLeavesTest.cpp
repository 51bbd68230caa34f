// Through the window against the demo venue: a sale of two tickets paid 5,00 on the demo's wallet card
// and the rest cash; the back end commits it and the answer is lost. The trash looks the order up, the
// back end has it committed, the cashier reads "al afgerond en betaald", and the load that opens it
// again gets no answer. The order has left the till as after any commit: "Betaal", the trash, a line or
// a payment wiped send nothing for it, no unpaid copy of it stays, and the card, charged once, keeps its
// record until the order is opened again.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFormPaymentTypes.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QAbstractButton>
#include <QImage>
#include <QTableWidget>

#include <atomic>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class EndToEndCommittedOrderLeaves : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // The commit is carried out and its answer lost on the way back.
        LoseArmedCommitAnswers();
        // The order's loads, once armed: the first (the drop's look-up) is answered, the next dropped.
        const TFakeHandler orders = backend.RouteFor("GET", "/GetOrderDetails");
        backend.On("GET", "/GetOrderDetails", [this, orders](const TFakeRequest& r) {
            if (dropLoadsAfter.load() >= 0 && dropLoadsAfter.fetch_sub(1) <= 0)
                return TFakeAnswer::Dropped();
            return orders(r);
        });
    }
    QStringList Paths() const
    {
        QStringList out;
        for (const auto& r : backend.Requests())
            out << QString::fromStdString(r.Path);
        return out;
    }
    int OrderChangesSent() const
    {
        return CountRequests("/CommitOrder") + CountRequests("/DiscardOrder") + CountRequests("/DiscardOrderItems");
    }

    std::atomic<int> dropLoadsAfter{-1};
};

} // namespace

TEST_F(EndToEndCommittedOrderLeaves, AfterAlAfgerondAndAFailedReopenNothingOfTheOrderGoesOut)
{
    ASSERT_TRUE(Tickets(2));
    ASSERT_TRUE(PayCardAndRestCash(kCard));
    const int orderId = dmMain->TableOrderId();
    loseNextCommitAnswer = true;
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the commit's outcome is unknown", [&] { return Message(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    CloseDialogs();
    if (auto* charge = Open<TfrmGiftcardAutoCharge>())
        Click(charge->btnYes);
    ASSERT_TRUE(Step("the messages close", [&] { return Message(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }));
    ASSERT_EQ(CountRequests("/ChargeGiftCard"), 1);
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);
    ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
    ASSERT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u);

    // The trash: the card's question, then the look-up finds the order committed; its reopen is lost.
    backend.ClearRequests();
    dropLoadsAfter = 1;
    dmMain->OrderSelectAllItems(true, 0);
    w->BindOrderDetailView(-1);
    Click(w->btnDeleteOrderItems);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the cashier is asked about the card", [&] { return (question = Question()) != nullptr; }));
    Click(question->btnYes);
    TSimpleTextDialog* paid = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the order was paid, and its reopen fails", [&] {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().startsWith(QStringLiteral("Bestelling %1 was al afgerond en betaald").arg(orderId)))
                paid = d;
        return paid != nullptr && CountRequests("/GetOrderDetails") == 2 && Idle();
    }, 20000)) << DialogTexts().join(u'|').toStdString() << " " << Paths().join(u',').toStdString();
    QTest::qWait(200);
    Click(paid->btnYes);
    ASSERT_TRUE(Step("the messages close", [&] { CloseMessages(); return Messages().isEmpty() && Idle(); }));
    const QStringList shots = E2eShotsAtEverySize(w, QStringLiteral("committed-order-left-reopen-failed"), w);

    EXPECT_EQ(CountRequests("/GetOrderDetails"), 2) << "looked up, then the reopen";
    EXPECT_EQ(OrderChangesSent(), 0) << Paths().join(u',').toStdString();
    EXPECT_NE(dmMain->TableOrderId(), orderId) << "no copy of the order on the till";
    EXPECT_FALSE(HasRow(Payments())) << "no payment of it to pay again";
    EXPECT_FALSE(HasRow(dmMain->TableOrderDetails));
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());

    // Every road that would commit or drop it sends nothing for it: the keys that would are idle, and
    // pressed where they can be, nothing goes out.
    backend.ClearRequests();
    const auto press = [&](QAbstractButton* key) {
        if (key->isEnabled() && key->isVisible())
            QTest::mouseClick(key, Qt::LeftButton);
        QTest::qWait(300);
        CloseDialogs();
        CloseMessages();
    };
    press(w->btnCommitOrder);
    dmMain->OrderSelectAllItems(true, 0);
    w->BindOrderDetailView(-1);
    press(w->btnDeleteOrderItems);
    press(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment = Open<TfrmPaymentTypes>();
    if (payment) {
        EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 0) << "no payment of the order is offered";
        payment->close();
    }
    CloseDialogs();
    CloseMessages();
    ASSERT_TRUE(Step("the till is idle", [&] { return Idle(); }));
    EXPECT_EQ(OrderChangesSent(), 0) << Paths().join(u',').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "the card was charged once";
    EXPECT_NE(dmMain->TableOrderId(), orderId);
    EXPECT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u) << "the record is kept, not deleted";

    // Opened again once the back end answers: an ordinary load of a committed order that settles the record.
    dropLoadsAfter = -1;
    backend.ClearRequests();
    TypeAtTheTop(QString::number(orderId));
    ASSERT_TRUE(Step("the order opens as it stands", [&] { return dmMain->TableOrderId() == orderId && Idle(); }, 20000));
    QTest::qWait(200);
    CloseMessages();
    EXPECT_EQ(dmMain->OrderStatus(), 0);
    EXPECT_FALSE(HasRow(Payments())) << "a paid order gets no payment row back";
    EXPECT_TRUE(dmCards->ChargedOfOrder(orderId).empty());
    EXPECT_TRUE(dmCards->KeptCharges().empty()) << "settled against its committed payment";
    EXPECT_EQ(OrderChangesSent(), 0);
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());

    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}
