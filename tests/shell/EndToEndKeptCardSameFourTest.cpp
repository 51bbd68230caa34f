// Through the window, against the demo venue with every work area as the program has it: a card charge
// kept for the order is its card's alone. Another card ending in the same four digits is any other card
// in payment selection ("Kaart scannen" refuses it, the card key adds it as a payment of its own, and the
// commit charges it), whatever its balance shows. The kept card added again with its key while its
// charge waits is never a second row: beside its payment restored after a restart it is that payment's
// scan, beside its payment whose charge is not known its look-up settles the charge.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFormPaymentTypes.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QUrl>

#include <atomic>

namespace {

const QString kCard = QStringLiteral("1000000011");    // the demo's wallet card of 50,00
const QString kOther = QStringLiteral("1000990011");   // another wallet card ending in the same four

class EndToEndKeptCardSameFour : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // The other card is a money card of the demo's first type, at a balance each case sets.
        const TFakeHandler lookUps = backend.RouteFor("GET", "/GetGiftCardInfo");
        backend.On("GET", "/GetGiftCardInfo", [this, lookUps](const TFakeRequest& r) {
            if (r.Header("cardIdentifier") != kOther.toStdString())
                return lookUps(r);
            TFakeRequest asMoneyCard = r;
            for (auto& [name, value] : asMoneyCard.Headers)
                if (QString::fromStdString(name).compare(QStringLiteral("cardIdentifier"), Qt::CaseInsensitive) == 0)
                    value = "1000000001";
            TFakeAnswer answer = lookUps(asMoneyCard);
            QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object();
            QJsonObject card = body.value("giftCard").toObject();
            card["Id"] = kOther;
            card["code"] = kOther;
            card["currentBalance"] = double(otherCents.load()) / 100;
            body["giftCard"] = card;
            answer.Body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
            return answer;
        });
        // The demo charges its card; the answer of a charge can be made to get lost on the way back.
        const TFakeHandler charges = backend.RouteFor("GET", "/ChargeGiftCard");
        backend.On("GET", "/ChargeGiftCard", [this, charges](const TFakeRequest& r) {
            if (dropNextChargeUnseen.exchange(false))
                return TFakeAnswer::Dropped();   // lost on the way there: nothing charged
            TFakeAnswer answer;
            if (r.Header("cardIdentifier") == kOther.toStdString()) {
                const qint64 asked = qRound64(QString::fromStdString(r.Header("moneyToCharge")).toDouble() * 100);
                const qint64 before = otherCents.fetch_sub(asked);
                answer = TFakeAnswer::Json(QStringLiteral(R"({"chargeAmount":%1,"prevBalance":%2,"currentBalance":%3,
                    "hasError":false,"hasMessage":false,"message":""})")
                                               .arg(double(asked) / 100)
                                               .arg(double(before) / 100)
                                               .arg(double(before - asked) / 100)
                                               .toStdString());
            } else {
                answer = charges(r);
            }
            return loseNextCharge.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        backend.On("POST", "/CommitOrder", [this, commits](const TFakeRequest& r) {
            return loseNextCommit.exchange(false) ? TFakeAnswer::Dropped() : commits(r);
        });
    }
    // The payments as (card code, cents, charged) in their order.
    static QList<std::tuple<QString, qint64, bool>> PaymentRows()
    {
        QList<std::tuple<QString, qint64, bool>> out;
        for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i)
            out << std::make_tuple(Payments()->Record(i).AsString("ExternalRef1"),
                                   Payments()->Record(i).AsCurrency("Amount").Raw() / 100,
                                   Payments()->Record(i).AsBoolean("ExtenalIsComplete"));
        return out;
    }
    std::vector<std::string> ChargedCards() const
    {
        std::vector<std::string> out;
        for (const auto& r : backend.Requests())
            if (r.Path == "/ChargeGiftCard")
                out.push_back(r.Header("cardIdentifier"));
        return out;
    }
    // The card codes of the payments the last commit of the order sent.
    QStringList LastCommittedCards(int orderId) const
    {
        const QList<QJsonArray> commits = CommitsOf(orderId);
        QStringList out;
        if (!commits.isEmpty())
            for (const QJsonValue& v : commits.last())
                out << v.toObject().value("externalRef1").toString();
        return out;
    }

    // A new order of two programme booklets (10,00): 5,00 on the demo's card, charged or with its answer
    // lost, and 5,00 cash.
    ::testing::AssertionResult OrderWithCardPayment(bool lost)
    {
        if (auto r = AddBooklets(); !r)
            return r;
        CardAndCashPayments(kCard);
        loseNextCharge = lost;
        std::optional<bool> outcome;
        auto r = RunTheCharge(outcome);
        CloseDialogs();
        if (!r)
            return r;
        if (outcome.value_or(true) == lost)
            return ::testing::AssertionFailure() << "the charge did not end as asked";
        return ::testing::AssertionSuccess();
    }
    // The program stops (what it held in memory is gone) and starts again; the notice is closed.
    ::testing::AssertionResult Restart()
    {
        dmMain->ForgetCommitsInDoubt();
        dmMain->OrderRemoveAllOrderInfo(false);
        w->BindOrderDetailView(-1);
        dmCards->LoadUnsettledCharges();
        w->ShowKeptCardCharges();
        TSimpleTextDialog* said = nullptr;
        if (auto r = Step("the charge is said after the login", [&] {
                return (said = ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen"))) != nullptr;
            });
            !r)
            return r;
        Click(said->btnYes);
        return Step("the notice closes", [&] { return ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen")) == nullptr; });
    }
    void ExpectShots()
    {
        for (const QString& file : shots) {
            const QImage image(file);
            EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
        }
    }

    std::atomic<bool> loseNextCharge{false};
    std::atomic<bool> dropNextChargeUnseen{false};
    std::atomic<bool> loseNextCommit{false};
    std::atomic<qint64> otherCents{5000};
    QStringList shots;
};

} // namespace

// The kept card's charge lost (the demo did charge it: 50,00 -> 45,00) and its payment wiped: the record
// waits above the payments. The other card, at the kept card's balance before and at that less the
// amount: "Kaart scannen" refuses it without a look-up, the card key adds it as a payment of its own and
// the record stays; no question names ***0011. Once the cashier has checked the record in Zelkora, the
// commit charges the other card, and the kept card is charged no more.
TEST_F(EndToEndKeptCardSameFour, AnotherCardEndingInTheSameFourIsAnyCardInPaymentSelection)
{
    for (int round = 0; round < 2; ++round) {
        // The kept card holds 50,00 before the first round's charge, 45,00 before the second's.
        const qint64 before = 5000 - 500 * round;
        const qint64 cents = round == 0 ? before : before - 500;
        SCOPED_TRACE(round == 0 ? "at the kept card's balance before" : "at that less the amount");
        otherCents = cents;
        backend.ClearRequests();
        ASSERT_TRUE(OrderWithCardPayment(true));
        const int orderId = dmMain->TableOrderId();
        QPointer<TfrmPaymentTypes> payment;
        ASSERT_TRUE(OpenPaymentSelection(payment));
        Click(payment->DataGridOrderPayments->cellWidget(RowOf(kCard), 0));   // Wissen
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(Step("Wissen asks first", [&] { return (question = Question()) != nullptr; }));
        Click(question->btnYes);
        ASSERT_TRUE(Step("the row goes and the record waits", [&] {
            return Question() == nullptr && RowOf(kCard) < 0 && payment->LayoutKeptCharges->isVisible() && Idle();
        }));

        // "Kaart scannen" with the other card: refused, not looked up.
        const int lookUps = CountRequests("/GetGiftCardInfo");
        QAbstractButton* scanKey = payment->findChild<QAbstractButton*>(QStringLiteral("btnKeptChargeScan"));
        ASSERT_NE(scanKey, nullptr);
        Click(scanKey);
        QPointer<TformGetBarcode> scan;
        ASSERT_TRUE(Step("the card is asked for", [&] { return !(scan = Open<TformGetBarcode>()).isNull(); }));
        QTest::keyClicks(scan->EditBarcode, kOther);
        QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
        ASSERT_TRUE(Step("the other card is refused", [&] {
            return scan && scan->lblMessage->isVisible()
                   && scan->lblMessage->text()
                          == QStringLiteral("Dit is niet de kaart van deze afwaardering (kaart ***0011, € 5,00).");
        })) << (scan ? scan->lblMessage->text().toStdString() : std::string());
        EXPECT_EQ(CountRequests("/GetGiftCardInfo"), lookUps);
        QTest::qWait(300);   // what the road changed settles before the pictures
        if (round == 0)
            shots << E2eShotsAtEverySize(w, QStringLiteral("same-four-scan-refused"), [&] {
                return QList<QPair<QString, QWidget*>>{{QString(), scan.data()}, {QStringLiteral("-window"), w}};
            });
        QTest::keyClick(scan->EditBarcode, Qt::Key_Escape);
        ASSERT_TRUE(Step("the scan closes", [&] { return Open<TformGetBarcode>() == nullptr; }));

        // The card key with the other card: a payment of its own, for what is left; the record stays.
        ASSERT_TRUE(AddCard(payment, kOther));
        QTest::qWait(100);
        EXPECT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{QString(), 500, false}, {kOther, 500, false}}));
        EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(u'|').toStdString();
        EXPECT_FALSE(payment->lblMessage->isVisible() && payment->lblMessage->text().contains(QStringLiteral("***0011")))
            << payment->lblMessage->text().toStdString();
        ASSERT_EQ(dmCards->UnsettledChargesToSettle(orderId).size(), 1u) << "the record stays";
        EXPECT_TRUE(payment->LayoutKeptCharges->isVisible());
        EXPECT_FALSE(payment->btnCommitOrder->isEnabled()) << "the record still holds the commit";
        QTest::qWait(300);   // what the road changed settles before the pictures
        if (round == 0)
            shots << E2eShotsAtEverySize(w, QStringLiteral("same-four-added-as-payment"), payment);

        // Checked in Zelkora: "Gecontroleerd", "Ja". Pay: the other card is charged, once.
        Click(payment->findChild<QAbstractButton*>(QStringLiteral("btnKeptChargeChecked")));
        ASSERT_TRUE(Step("Gecontroleerd asks", [&] { return (question = Question()) != nullptr; }));
        Click(question->btnYes);
        ASSERT_TRUE(Step("the record goes", [&] { return Question() == nullptr && payment->btnCommitOrder->isEnabled(); }));
        Click(payment->btnCommitOrder);
        ASSERT_TRUE(Step("the order is committed", [&] { return dmMain->TableOrderId() != orderId && Idle(); }, 20000))
            << DialogTexts().join(u'|').toStdString();
        EXPECT_EQ(ChargedCards(), (std::vector<std::string>{kCard.toStdString(), kOther.toStdString()}))
            << "the kept card once (its lost answer), the other card when it pays";
        EXPECT_EQ(otherCents.load(), cents - 500);
        EXPECT_TRUE(LastCommittedCards(orderId).contains(kOther));
        CloseDialogs();
    }
    ExpectShots();
}

// The kept card charged, the commit lost, the program started again: the order opened again has the
// card's payment back, waiting for its scan. The cashier goes to payment selection instead: the other
// card with the card key is a payment of its own (the restored one still waits), the kept card with
// the card key is the restored payment's scan: no second row. Pay: the other card is charged, the kept
// card is not charged again, and the commit carries both codes.
TEST_F(EndToEndKeptCardSameFour, TheKeptCardAddedAgainAfterARestartIsItsPaymentsScan)
{
    otherCents = 5000;
    ASSERT_TRUE(OrderWithCardPayment(false));
    const int orderId = dmMain->TableOrderId();
    loseNextCommit = true;
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the commit's outcome is unknown", [&] {
        return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle();
    }, 20000)) << DialogTexts().join(u'|').toStdString();
    CloseDialogs();
    ASSERT_TRUE(Restart());
    ASSERT_TRUE(Search(QString::number(orderId)));
    ASSERT_TRUE(Step("the order is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
    QPointer<TformGetBarcode> scan;
    ASSERT_TRUE(Step("the card is asked for", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }));
    QTest::keyClick(scan->EditBarcode, Qt::Key_Escape);
    ASSERT_TRUE(Step("the scan closes", [&] { return Open<TformGetBarcode>() == nullptr; }));
    ASSERT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{QStringLiteral("***0011"), 500, true}}));
    // The notice that the order waits for the card, read whole in its message (too long for the strip).
    CloseNoticeMessages();

    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    const Currency rest = dmMain->CurrentSumSelectedOrderDetails - Currency::FromUnits(5);
    ASSERT_TRUE(AddCard(payment, kOther));
    QTest::qWait(100);
    EXPECT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{QStringLiteral("***0011"), 500, true},
                                                                       {kOther, rest.Raw() / 100, false}}))
        << "the other card is not the restored payment's scan";
    EXPECT_EQ(dmCards->PaymentsAwaitingScan().size(), 1);

    ASSERT_TRUE(AddCard(payment, kCard));
    QTest::qWait(100);
    EXPECT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{kCard, 500, true}, {kOther, rest.Raw() / 100, false}}))
        << "the kept card is its payment's scan, not a second row";
    EXPECT_TRUE(dmCards->PaymentsAwaitingScan().isEmpty());
    EXPECT_TRUE(payment->lblMessage->text().startsWith(QStringLiteral("Kaart ***0011 is gescand voor haar afgewaardeerde betaling")))
        << payment->lblMessage->text().toStdString();
    // The card panel shows the card as its look-up found it.
    EXPECT_EQ(payment->lblCardCurrentBalance->text(), Currency::FromCents(4500).ToDutch(true));
    EXPECT_EQ(payment->lblCardIsReloadable->text(), QStringLiteral("Ja"));
    EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(u'|').toStdString();
    QTest::qWait(300);   // what the road changed settles before the pictures
    shots << E2eShotsAtEverySize(w, QStringLiteral("card-added-again-after-restart"), payment);

    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the order is committed", [&] { return dmMain->TableOrderId() != orderId && Idle(); }, 20000))
        << DialogTexts().join(u'|').toStdString();
    EXPECT_EQ(ChargedCards(), (std::vector<std::string>{kCard.toStdString(), kOther.toStdString()}));
    EXPECT_EQ(LastCommittedCards(orderId), (QStringList{kCard, kOther}));
    EXPECT_TRUE(dmCards->KeptCharges().empty());
    CloseDialogs();
    ExpectShots();
}

// In the same session: the kept card's charge without an answer, its payment still there; the back end
// did charge the card, or never got the request. The card key with the same card looks it up and settles
// the charge on that payment: charged at the amount, or not charged and charged at the commit; one row
// either way, no "dezelfde barcode" refusal, and the card is charged once in all.
TEST_F(EndToEndKeptCardSameFour, TheKeptCardAddedAgainBesideItsUnknownChargeSettlesIt)
{
    struct TCase
    {
        const char* Name;
        bool Charged;   // the back end carried the lost charge out
        qint64 BalanceBefore;   // the card before the look-up (the first case charged it 50,00 -> 45,00)
        qint64 BalanceAfter;
        const char* Said;
        const char* Shots;
    };
    const TCase cases[] = {
        {"the back end charged the card", true, 4500, 4500, "Kaart ***0011 was al met € 5,00 afgewaardeerd",
         "card-added-again-unknown-charge"},
        {"the request never reached the back end", false, 4500, 4000,
         "Kaart ***0011 is niet afgewaardeerd; de afwaardering van € 5,00 is vervallen.", "card-added-again-not-charged"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        dropNextChargeUnseen = !c.Charged;
        ASSERT_TRUE(OrderWithCardPayment(true));
        loseNextCharge = false;
        const int orderId = dmMain->TableOrderId();
        QPointer<TfrmPaymentTypes> payment;
        ASSERT_TRUE(OpenPaymentSelection(payment));
        ASSERT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{kCard, 500, false}, {QString(), 500, false}}));
        ASSERT_EQ(dmCards->UnsettledChargesOfOrder(orderId).size(), 1u);

        ASSERT_TRUE(AddCard(payment, kCard));
        QTest::qWait(100);
        EXPECT_EQ(PaymentRows(), (QList<std::tuple<QString, qint64, bool>>{{kCard, 500, c.Charged}, {QString(), 500, false}}))
            << "one row of the card";
        EXPECT_TRUE(dmCards->UnsettledChargesOfOrder(orderId).empty()) << "settled by the look-up";
        EXPECT_EQ(dmCards->ChargedOfOrder(orderId).size(), c.Charged ? 1u : 0u);
        EXPECT_TRUE(payment->lblMessage->text().startsWith(QString::fromUtf8(c.Said))) << payment->lblMessage->text().toStdString();
        EXPECT_FALSE(payment->lblMessage->text().contains(QStringLiteral("dezelfde barcode")));
        EXPECT_EQ(payment->lblCardCurrentBalance->text(), Currency::FromCents(c.BalanceBefore).ToDutch(true));
        EXPECT_TRUE(DialogTexts().isEmpty()) << DialogTexts().join(u'|').toStdString();
        EXPECT_EQ(payment->lblCardIsReloadable->text(), QStringLiteral("Ja")) << "the card as its look-up found it";
        QTest::qWait(300);   // the card panel settles before the pictures
        shots << E2eShotsAtEverySize(w, QString::fromLatin1(c.Shots), payment);

        Click(payment->btnCommitOrder);
        ASSERT_TRUE(Step("the order is committed", [&] { return dmMain->TableOrderId() != orderId && Idle(); }, 20000))
            << DialogTexts().join(u'|').toStdString();
        // The lost request, and for the one never carried out the charge at the commit.
        EXPECT_EQ(ChargedCards(), std::vector<std::string>(c.Charged ? 1 : 2, kCard.toStdString()));
        std::optional<Currency> balance;
        dmCards->TableCardInfo->Close();
        dmCards->GetGiftCardInfo(TGiftCardKind::ZelkopayAsWallet, kCard, false,
                                 [&](const TServerResult&) { balance = dmCards->ChargeSnapshot().value_or(TCardSnapshot{}).Balance; });
        ASSERT_TRUE(Step("the card is looked up", [&] { return balance.has_value(); }));
        EXPECT_EQ(*balance, Currency::FromCents(c.BalanceAfter)) << "the card is charged once in all";
        CloseDialogs();
    }
    ExpectShots();
}
