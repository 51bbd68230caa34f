// A confirmed card charge kept on disk and the order it belongs to, loaded by the main data module's own
// load (no window involved): on an order still open it comes back as a fixed payment that waits for its
// card, and the charge road never charges that card a second time for the order; on an order the back
// end already committed it is settled against the order's committed payments; a scanned card is taken
// only when it is the card that was charged.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "tests/visitors/KeptChargeFixture.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <tuple>

namespace {

const QString kCode = QStringLiteral("6064000011117890");

class KeptChargeOrderLoad : public TKeptChargeFixture
{
protected:
    // A wallet payment of 20,00 on the card, not yet charged, as row `id`.
    void WalletPayment(int id)
    {
        MemTable* p = dm->TableOrderPaymentTypes;
        if (!p->Active())
            p->Open();
        p->AppendRecord({{"Id", id}, {"PaymentTypeId", 12}, {"ExternalTypeId", 2}, {"Amount", 20}, {"ExternalIsOK", true},
                         {"ExternalRef1", kCode}});
    }
    void Load(int orderId) { LoadOrder(orderId); }
    // The order as the back end has it: its status and its committed payments.
    void OrderAnswer(int orderId, int status, const char* payments = "[]")
    {
        AnswerOrder(orderId, status, QLatin1String(payments), 20);
    }
    // The payments as (ExternalRef1, cents, charged).
    QList<std::tuple<QString, qint64, bool>> Payments() const
    {
        QList<std::tuple<QString, qint64, bool>> out;
        MemTable* p = dm->TableOrderPaymentTypes;
        for (int i = 0; p->Active() && i < p->RecordCount(); ++i)
            out << std::make_tuple(p->Record(i).AsString("ExternalRef1"), p->Record(i).AsCurrency("Amount").Raw() / 100,
                                   p->Record(i).AsBoolean("ExtenalIsComplete"));
        return out;
    }
    // Charged 20,00 for order 5001, then the program started again: the record is all that is left.
    void ChargedThenRestarted()
    {
        backend.On("GET", "/GetGiftCardInfo", TFakeAnswer::Json(R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":50,"cardIsUsable":true},"notification":4,"message":""})"));
        backend.On("GET", "/ChargeGiftCard", TFakeAnswer::Json(R"({"chargeAmount":20,"prevBalance":50,"currentBalance":30,"hasError":false,"hasMessage":false,"message":""})"));
        WalletPayment(3);
        ChargeAtCommit();
        ASSERT_EQ(outcomes, QList<bool>{true});
        ASSERT_EQ(Sent("/ChargeGiftCard").size(), 1u);
        delete dialog.data();
        cards.reset();
        dm->TableOrderPaymentTypes->Close();
        dm->ForgetCommitsInDoubt();
        cards = std::make_unique<TdmCards>();
        ASSERT_EQ(cards->ChargedOfOrder(5001).size(), 1u);
    }

};

} // namespace

// Loaded again by the data module's own load and paid with the same card: the charge comes back on the
// payment, the card is not charged a second time, and the commit goes with the card's code.
TEST_F(KeptChargeOrderLoad, AnOrderLoadedAgainGetsItsChargeBackAndTheSameCardIsNeverChargedTwice)
{
    ChargedThenRestarted();
    OrderAnswer(5001, 3);
    Load(5001);
    ASSERT_EQ(Payments(), (QList<std::tuple<QString, qint64, bool>>{{"***7890", 2000, true}})) << "the payment comes back";
    EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "its commit is looked up first";
    EXPECT_FALSE(dm->PaymentAwaitingCardScan().isEmpty()) << "and waits for the card";

    // The cashier pays with the same card as a new payment: the charge on record goes there instead.
    WalletPayment(7);
    ChargeAtCommit();
    EXPECT_EQ(outcomes, QList<bool>{true});
    EXPECT_EQ(Sent("/ChargeGiftCard").size(), 1u) << "no second charge of the card for the order";
    EXPECT_EQ(Payments(), (QList<std::tuple<QString, qint64, bool>>{{kCode, 2000, true}}));
    ASSERT_EQ(cards->ChargedOfOrder(5001).size(), 1u);
    EXPECT_EQ(cards->ChargedOfOrder(5001)[0].Row, QStringLiteral("payment:7"));
    EXPECT_TRUE(dm->PaymentAwaitingCardScan().isEmpty());
}

// A restored payment takes a scanned card only when it is the card that was charged: the last four alone
// are not enough, and nothing of the code stands readable on disk.
TEST_F(KeptChargeOrderLoad, ARestoredPaymentTakesOnlyTheCardThatWasCharged)
{
    ChargedThenRestarted();
    QFile file(TdmCards::UnsettledChargesFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    EXPECT_FALSE(onDisk.contains(kCode.toLatin1())) << onDisk.constData();
    EXPECT_FALSE(onDisk.contains("60640000111")) << onDisk.constData();
    EXPECT_TRUE(onDisk.contains("\"codeCheck\"")) << onDisk.constData();

    OrderAnswer(5001, 3);
    Load(5001);
    ASSERT_EQ(Payments().size(), 1);
    const int row = dm->TableOrderPaymentTypes->Record(0).AsInteger("Id");
    struct TCase
    {
        const char* Name;
        QString Scanned;
        bool Taken;
    };
    const TCase cases[] = {
        {"another card", QStringLiteral("6064000022224444"), false},
        {"another card with the same last four", QStringLiteral("6064000099997890"), false},
        {"the card", QStringLiteral(" ") + kCode + QStringLiteral(" "), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString why;
        EXPECT_EQ(cards->TakeScannedCardCode(row, c.Scanned, why), c.Taken) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.Taken);
        EXPECT_EQ(dm->PaymentAwaitingCardScan().isEmpty(), c.Taken);
        EXPECT_EQ(dm->TableOrderPaymentTypes->Record(0).AsString("ExternalRef1"), c.Taken ? kCode : QStringLiteral("***7890"));
    }
}

// On an order the back end already committed no payment comes back: the record is settled against the
// order's committed payments. Found there, it goes and the cashier is told the order was paid with it;
// not found, it stays and the cashier is told so.
TEST_F(KeptChargeOrderLoad, OnACommittedOrderTheChargeIsSettledAgainstItsCommittedPayments)
{
    struct TCase
    {
        const char* Name;
        const char* Payments;
        bool Settled;
    };
    const TCase cases[] = {
        {"paid with the card", R"([{"Id":1,"Name":"Cadeaubon","Amount":20,"PaymentTypeId":12,"ExternalTypeId":2,"ExternalRef1":"6064000011117890"}])", true},
        {"paid otherwise", R"([{"Id":1,"Name":"Contant","Amount":20,"PaymentTypeId":1}])", false},
        {"the card for another amount", R"([{"Id":1,"Name":"Cadeaubon","Amount":10,"PaymentTypeId":12,"ExternalTypeId":2,"ExternalRef1":"6064000011117890"}])", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            if (!cards->CloseCommittedWithoutPayment(k.Id))
                cards->ForgetUnsettledCharge(k.OrderId, k.Row);
        ChargedThenRestarted();
        Notices.clear();
        OrderAnswer(5001, 0, c.Payments);
        Load(5001);
        EXPECT_TRUE(Payments().isEmpty()) << "a paid order never gets a payment row back";
        EXPECT_FALSE(dm->CommitOutcomeUnknown()) << "nothing holds its pick-up";
        // Not found there: kept as a charge of an order committed without it, no longer as a payment to restore.
        EXPECT_TRUE(cards->ChargedOfOrder(5001).empty());
        EXPECT_EQ(cards->CommittedWithoutPayment().empty(), c.Settled);
        ASSERT_EQ(Notices.size(), 1) << Notices.join(u'|').toStdString();
        EXPECT_EQ(Notices[0].contains(QStringLiteral("is al afgerond en betaald met kaart ***7890 (€ 20,00)")), c.Settled)
            << Notices[0].toStdString();
        EXPECT_EQ(Notices[0].contains(QStringLiteral("is afgerond zonder deze kaartbetaling")), !c.Settled)
            << Notices[0].toStdString();
    }
}

// A reservation paid off with a card, its commit lost, the program started again (with or without
// another order committed meanwhile): opened again, the reservation's doubt is measured against its
// status when it was opened, so a look-up that still shows it reserved sends the commit, once, with the
// card's code; nothing reads "was al afgerond", and the record is still kept when the commit goes.
TEST_F(KeptChargeOrderLoad, AReservationPaidOffWithACardIsCommittedOnceAfterARestart)
{
    for (const bool anotherOrderMeanwhile : {false, true}) {
        SCOPED_TRACE(anotherOrderMeanwhile ? "another order committed meanwhile" : "nothing else meanwhile");
        backend.ClearRequests();
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            cards->ForgetUnsettledCharge(k.OrderId, k.Row);
        dm->TableOrderPaymentTypes->Close();
        Fill(dm->TableOrder, R"({"Id":5001,"Status":2})");
        ChargedThenRestarted();
        backend.On("POST", "/CommitOrder", [](const TFakeRequest& r) {
            return TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})")
                                         .arg(QString::fromStdString(r.Header("orderId")))
                                         .toStdString());
        });
        // As the window commits: after a lost answer the order is looked up first and the checks run for
        // the state found; the commit then decides on that same answer.
        const auto commit = [&] {
            std::optional<TOrderState> found;
            if (dm->CommitOutcomeUnknown()) {
                dm->LookUpCommitInDoubt([&](TOrderState state) { found = state; });
                EXPECT_TRUE(WaitFor([&] { return found.has_value(); }));
            }
            std::optional<TServerResult> out;
            dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { out = r; }, found);
            EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
            return out.value_or(TServerResult());
        };
        if (anotherOrderMeanwhile) {
            OrderAnswer(5002, 3);
            Load(5002);
            // Paid cash, as the till sends any sale with an amount due.
            Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"Name":"Contant","Amount":20,"PaymentTypeId":1}])");
            const TServerResult other = commit();
            ASSERT_FALSE(other.HasError()) << other.Message.toStdString();
        }
        OrderAnswer(5001, 2);
        Load(5001);
        ASSERT_EQ(Payments().size(), 1);
        ASSERT_TRUE(dm->CommitOutcomeUnknown());
        const TServerResult waits = commit();
        EXPECT_TRUE(waits.HasError());
        EXPECT_TRUE(waits.Message.contains(QStringLiteral("scan kaart ***7890 opnieuw"))) << waits.Message.toStdString();
        QString why;
        ASSERT_TRUE(cards->TakeScannedCardCode(dm->TableOrderPaymentTypes->Record(0).AsInteger("Id"), kCode, why));

        const int commitsBefore = int(Sent("/CommitOrder").size());
        const TServerResult result = commit();
        EXPECT_FALSE(result.HasError()) << result.Message.toStdString();
        EXPECT_FALSE(dm->OrderCommitFoundDone());
        EXPECT_FALSE(result.Message.contains(QStringLiteral("was al afgerond")));
        const auto sent = Sent("/CommitOrder");
        ASSERT_EQ(int(sent.size()), commitsBefore + 1) << "the commit goes out once";
        EXPECT_EQ(sent.back().Header("orderId"), "5001");
        EXPECT_NE(QUrl::fromPercentEncoding(QByteArray::fromStdString(sent.back().Header("orderPayments"))).indexOf(kCode), -1)
            << "with the card's code";
        EXPECT_EQ(cards->ChargedOfOrder(5001).size(), 1u) << "kept until the commit's confirmation is taken in";
        EXPECT_EQ(Sent("/ChargeGiftCard").size(), 1u);
    }
}

// After a restart the order is read as every road reads it. Authorised (status 1) is committed: no
// payment comes back, the record is settled against the committed payment (or kept as committed without
// it) and no commit of the order is held in doubt. A state that cannot be read (status 9, a paid flag
// null or "misschien") is never committed: the order opens, the payment comes back and its commit
// asks the cashier, sending nothing.
TEST_F(KeptChargeOrderLoad, AnOrderReadAsCommittedIsSettledAndAnUnreadableStateIsAsked)
{
    const QString byCard =
        QStringLiteral(R"([{"Id":1,"Name":"Cadeaubon","Amount":20,"PaymentTypeId":12,"ExternalTypeId":2,"ExternalRef1":"%1"}])").arg(kCode);
    const QString cash = QStringLiteral(R"([{"Id":1,"Name":"Contant","Amount":20,"PaymentTypeId":1}])");
    enum class TRead { SettledWithPayment, CommittedWithout, Asked };
    struct TCase
    {
        const char* Name;
        const char* State;   // the order's status and paid flag as the back end writes them
        QString Payments;
        TRead Read;
    };
    const TCase cases[] = {
        {"authorised, paid with the card", R"("orderStatus":1,"OrderIsPayed":false)", byCard, TRead::SettledWithPayment},
        {"authorised, paid otherwise", R"("orderStatus":1,"OrderIsPayed":false)", cash, TRead::CommittedWithout},
        {"status 9", R"("orderStatus":9,"OrderIsPayed":false)", byCard, TRead::Asked},
        {"paid flag null", R"("orderStatus":0,"OrderIsPayed":null)", byCard, TRead::Asked},
        {"paid flag \"misschien\"", R"("orderStatus":0,"OrderIsPayed":"misschien")", byCard, TRead::Asked},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            if (!cards->CloseCommittedWithoutPayment(k.Id))
                cards->ForgetUnsettledCharge(k.OrderId, k.Row);
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        ChargedThenRestarted();
        backend.ClearRequests();
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":5001,%1,
                       "orderDetails":[{"OrderId":5001,"OrderItemId":5001,"TicketTypeId":101,"SalePrice":20,"Count":1}],
                       "paymentDetails":%2})")
                                         .arg(QLatin1String(c.State), c.Payments)
                                         .toStdString()));
        backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"OrderId":5001,"TransactieStatus":0})"));
        Load(5001);
        if (c.Read != TRead::Asked) {
            EXPECT_TRUE(Payments().isEmpty()) << "a committed order gets no payment back";
            EXPECT_FALSE(dm->CommitOutcomeUnknown()) << "no commit of it is in doubt";
            EXPECT_TRUE(cards->ChargedOfOrder(5001).empty());
            EXPECT_EQ(cards->CommittedWithoutPayment().size(), c.Read == TRead::CommittedWithout ? 1u : 0u)
                << "settled, or kept as committed without its payment";
            EXPECT_TRUE(Sent("/CommitOrder").empty());
            continue;
        }
        ASSERT_EQ(Payments(), (QList<std::tuple<QString, qint64, bool>>{{"***7890", 2000, true}})) << "kept on the till";
        EXPECT_EQ(cards->ChargedOfOrder(5001).size(), 1u);
        ASSERT_TRUE(dm->CommitOutcomeUnknown());
        QString why;
        ASSERT_TRUE(cards->TakeScannedCardCode(dm->TableOrderPaymentTypes->Record(0).AsInteger("Id"), kCode, why));
        std::optional<TServerResult> result;
        dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(result->HasError());
        EXPECT_TRUE(dm->CommitDoubtNeedsCashier()) << result->Message.toStdString();
        EXPECT_FALSE(dm->OrderCommitFoundDone());
        EXPECT_TRUE(Sent("/CommitOrder").empty()) << "nothing committed on a guess";
        EXPECT_EQ(cards->ChargedOfOrder(5001).size(), 1u) << "the record stays";
        dm->CommitDoubtAnsweredByCashier(5001, false);
        dm->TableOrderPaymentTypes->Close();
    }
}

// A charge kept for an order whose state the back end gives in a form this program cannot read does not
// stay open for good: it is marked so (on disk too, for the next start's notice), a state read again
// clears the mark, and the cashier can close it, though not while the order is open on the desk.
TEST_F(KeptChargeOrderLoad, AChargeOfAnOrderWhoseStateCannotBeReadIsNamedAndClosedByTheCashier)
{
    Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
    ChargedThenRestarted();
    const auto loadWith = [&](const char* state) {
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":5001,%1,
                       "orderDetails":[{"OrderId":5001,"OrderItemId":5001,"TicketTypeId":101,"SalePrice":20,"Count":1}],
                       "paymentDetails":[]})")
                                         .arg(QLatin1String(state))
                                         .toStdString()));
        Load(5001);
    };
    loadWith(R"("orderStatus":9,"OrderIsPayed":false)");
    ASSERT_EQ(cards->ChargedOfUnreadableOrders().size(), 1u);
    const QString id = cards->ChargedOfUnreadableOrders()[0].Id;
    cards.reset();
    cards = std::make_unique<TdmCards>();
    ASSERT_EQ(cards->ChargedOfUnreadableOrders().size(), 1u) << "kept so over a restart";
    EXPECT_TRUE(TdmCards::CloseUnreadableOrderQuestion(cards->ChargedOfUnreadableOrders()[0]).contains(QStringLiteral("Zelkora")));

    QString why;
    EXPECT_FALSE(cards->CloseChargeOfUnreadableOrder(id, why)) << "not while its order is on the desk";
    EXPECT_TRUE(why.contains(QStringLiteral("5001"))) << why.toStdString();

    // Read again with a state it knows: no longer of an unreadable order.
    loadWith(R"("orderStatus":3,"OrderIsPayed":false)");
    EXPECT_TRUE(cards->ChargedOfUnreadableOrders().empty());
    loadWith(R"("orderStatus":9,"OrderIsPayed":false)");
    ASSERT_EQ(cards->ChargedOfUnreadableOrders().size(), 1u);

    Fill(dm->TableOrder, R"({"Id":6000,"Status":3})");
    ASSERT_TRUE(cards->CloseChargeOfUnreadableOrder(id, why)) << why.toStdString();
    EXPECT_TRUE(cards->ChargedOfOrder(5001).empty());
    cards.reset();
    cards = std::make_unique<TdmCards>();
    EXPECT_TRUE(cards->ChargedOfOrder(5001).empty()) << "gone from the file";
}
