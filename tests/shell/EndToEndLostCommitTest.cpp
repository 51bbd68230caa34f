// Through the window against the demo venue, with every work area as the program has it: a sale whose
// commit answer is lost on the way back after the back end committed it, settled at the next press and
// leaving nothing behind for the next order; and a search for a number that names no order while an
// order is open, which keeps that order. Pictures of the order column go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

class EndToEndLostCommit : public TDemoDeskE2eFixture
{
protected:

    // The message dialog that is up, with its caption.
    // The order column at both sizes, in both themes.
    void ShotsOfTheOrderColumn(const QString& area) { E2eShotsAtEverySize(w, area, w->LayoutOrderItems->parentWidget()); }
    // The payments a commit of that order sent: (payment type, amount) in their order.
    QList<QPair<int, double>> CommittedPayments(int orderId) const
    {
        QList<QPair<int, double>> out;
        for (const auto& r : backend.Requests()) {
            if (r.Path != "/CommitOrder" || QString::fromStdString(r.Header("orderId")).toInt() != orderId)
                continue;
            const QByteArray payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
            for (const QJsonValue& v : QJsonDocument::fromJson(payments).array())
                out << qMakePair(v.toObject().value("paymentTypeId").toInt(), v.toObject().value("amount").toDouble());
        }
        return out;
    }
};

} // namespace

// The demo commits the sale but its answer is lost. The next press finds the order committed and sends
// nothing again; the till is reset as after any commit, so the next order (the demo's open order 4005)
// starts without the finished sale's payment and commits with its own only.
TEST_F(EndToEndLostCommit, AFinishedSaleLeavesNothingBehindForTheNextOrder)
{
    const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
    auto lost = std::make_shared<std::atomic<bool>>(false);
    backend.On("POST", "/CommitOrder", [commits, lost](const TFakeRequest& r) {
        TFakeAnswer a = commits(r);
        if (!lost->exchange(true))
            return TFakeAnswer::Dropped();
        return a;
    });

    ASSERT_TRUE(Tickets(1));
    const int sold = dmMain->TableOrderId();
    ASSERT_GT(sold, 0);
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the outcome is unknown", [&] {
        return (unknown = Message(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
    }));
    EXPECT_EQ(dmMain->TableOrderId(), sold) << "the sale stays until its outcome is known";
    Click(unknown->btnYes);

    Click(w->btnCommitOrder);
    TSimpleTextDialog* done = nullptr;
    ASSERT_TRUE(Step("the next press finds the order committed", [&] {
        return (done = Message(QStringLiteral("Bestelling afgerond"))) != nullptr && dmMain->TableOrderId() == sold && Idle();
    }));
    EXPECT_TRUE(done->MemoText->toPlainText().startsWith(QStringLiteral("De bestelling %1 was al afgerond").arg(sold)));
    EXPECT_EQ(CountRequests("/CommitOrder"), 1) << "nothing is committed twice";
    Click(done->btnYes);
    ASSERT_TRUE(Step("the message closes", [&] { return Message(QStringLiteral("Bestelling afgerond")) == nullptr; }));
    ShotsOfTheOrderColumn(QStringLiteral("lost-commit-finished-order"));
    EXPECT_FALSE(HasRow(dmMain->TableOrderPaymentTypes)) << "the finished sale's payment is gone with it";

    // ---- the next order, opened from the search box: nothing of the finished sale in it
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    ShotsOfTheOrderColumn(QStringLiteral("lost-commit-next-order"));
    EXPECT_FALSE(HasRow(dmMain->TableOrderPaymentTypes));
    dmMain->OrderCalcTotals();
    const Currency due = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_GT(due, Currency());
    Click(w->btnPayment1);
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("order 4005 is committed", [&] {
        return CountRequests("/CommitOrder") == 2 && dmMain->TableOrderId() == 0 && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CommittedPayments(4005), (QList<QPair<int, double>>{{1, due.ToDouble()}}));
    EXPECT_EQ(CommittedPayments(sold).size(), 1);
}

// The commit's answer is lost, and the order's look-up then answers without its state. One press of the
// pay key asks the order once and ends in the question that says it is not known, with the key that sends
// nothing focused; "Later" keeps the order and sends nothing. Nothing is committed twice.
TEST_F(EndToEndLostCommit, APressWhoseLookUpCannotTellAsksOnceAndEndsInTheQuestion)
{
    const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
    auto lost = std::make_shared<std::atomic<bool>>(false);
    backend.On("POST", "/CommitOrder", [commits, lost](const TFakeRequest& r) {
        if (!lost->exchange(true))
            return TFakeAnswer::Dropped();
        return commits(r);
    });
    ASSERT_TRUE(Tickets(1));
    const int sold = dmMain->TableOrderId();
    ASSERT_GT(sold, 0);
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the outcome is unknown", [&] {
        return (unknown = Message(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
    }));
    Click(unknown->btnYes);
    ASSERT_TRUE(Step("the message closes", [&] { return Message(QStringLiteral("Afronding onbekend")) == nullptr; }));

    // The look-up names the order but not its state.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderDetails":[]})")
                                                                .arg(sold)
                                                                .toStdString()));
    const int looked = CountRequests("/GetOrderDetails");
    Click(w->btnCommitOrder);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the press ends in the question", [&] {
        question = Message(QStringLiteral("Afronding onbekend"));
        return question && question->MemoText->toPlainText().startsWith(QStringLiteral("Het is niet bekend of bestelling"))
               && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    QTest::qWait(500);
    EXPECT_EQ(CountRequests("/GetOrderDetails"), looked + 1) << "one look-up for the press";
    EXPECT_EQ(CountRequests("/CommitOrder"), 1) << "nothing is committed twice";
    EXPECT_TRUE(question->MemoText->toPlainText().contains(QStringLiteral("Is bestelling %1 in Zelkora al afgerond?").arg(sold)));
    EXPECT_EQ(QApplication::focusWidget(), question->btnNo) << "the key that sends nothing has the focus";
    E2eShotsAtEverySize(w, QStringLiteral("lost-commit-press-not-known"), static_cast<QWidget*>(w));
    Click(question->btnNo);   // Later
    ASSERT_TRUE(Step("the question closes", [&] { return Message(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }));
    QTest::qWait(300);
    EXPECT_EQ(CountRequests("/CommitOrder"), 1);
    EXPECT_EQ(dmMain->TableOrderId(), sold) << "the order stays";
    EXPECT_TRUE(dmMain->CommitOutcomeUnknown());
}

// Order open with two tickets; the cashier types a number that names no order. The back end says so,
// and the open order is still the one on screen, in the title and in the next ticket added.
TEST_F(EndToEndLostCommit, ASearchThatFindsNothingKeepsTheOpenOrder)
{
    ASSERT_TRUE(Tickets(2));
    const int open = dmMain->TableOrderId();
    ASSERT_GT(open, 0);
    const QString pay = w->btnCommitOrder->text();
    ASSERT_EQ(w->lblLastOrder->text(), QStringLiteral("(%1)").arg(open));

    ASSERT_TRUE(Search(QStringLiteral("5")));
    ASSERT_TRUE(Step("nothing found", [&] { return HasNote(QStringLiteral("Niets gevonden"), TNotificationType::Information); }));
    // The search of visitors and open orders opened with the number lies over the column; it goes first.
    CloseDialogs();
    ASSERT_TRUE(Step("the search closes", [&] { return Idle(); }));
    ShotsOfTheOrderColumn(QStringLiteral("search-nothing-found"));
    EXPECT_EQ(dmMain->TableOrderId(), open);
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 2);
    EXPECT_EQ(w->btnCommitOrder->text(), pay);
    EXPECT_EQ(w->lblLastOrder->text(), QStringLiteral("(%1)").arg(open));
    EXPECT_TRUE(w->lblLastOrder->isVisible());

    // The next ticket goes to the open order.
    ASSERT_TRUE(Tickets(1));
    int lastOrderId = -1;
    for (const auto& r : backend.Requests())
        if (r.Path == "/AddOrderItem") {
            const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
            for (auto it = item.begin(); it != item.end(); ++it)
                if (it.key().compare(QLatin1String("OrderId"), Qt::CaseInsensitive) == 0)
                    lastOrderId = it.value().toInt();
        }
    EXPECT_EQ(lastOrderId, open);
    EXPECT_EQ(dmMain->TableOrderId(), open);
    EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 3);
}
