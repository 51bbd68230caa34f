// Kept card charges each have a key of their own: two charged payments of one order come back after a
// restart each on its own payment, whatever the order of the file's entries, also when a wiped
// payment's number was taken by another card's payment; a file of the previous version (no keys) is
// read; a charge whose order the back end committed without it is kept, shown for what it is, and goes
// only when the cashier closes it; no record still open or charged is dropped to make room.
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "tests/visitors/KeptChargeFixture.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <optional>

namespace {

const QString kCardA = QStringLiteral("6064000011117890");
const QString kCardB = QStringLiteral("6064000022224444");

class KeptChargeKey : public TKeptChargeFixture
{
protected:
    void SetUp() override
    {
        TKeptChargeFixture::SetUp();
        // Card A holds 50,00, card B 40,00; a charge answers with the card's balance after it, or (for a
        // card in `lost`) drops the connection after the card was charged.
        backend.On("GET", "/GetGiftCardInfo", [this](const TFakeRequest& r) {
            const QString code = QString::fromStdString(r.Header("cardIdentifier"));
            return TFakeAnswer::Json(QStringLiteral(R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":%1,"cardIsUsable":true},"notification":4,"message":""})")
                                         .arg(balance.value(code))
                                         .toStdString());
        });
        backend.On("GET", "/ChargeGiftCard", [this](const TFakeRequest& r) {
            const QString code = QString::fromStdString(r.Header("cardIdentifier"));
            const int asked = QString::fromStdString(r.Header("moneyToCharge")).toDouble();
            const int before = balance.value(code);
            balance[code] = before - asked;
            if (lost.contains(code))
                return TFakeAnswer::Dropped();
            return TFakeAnswer::Json(QStringLiteral(R"({"chargeAmount":%1,"prevBalance":%2,"currentBalance":%3,"hasError":false,"hasMessage":false,"message":""})")
                                         .arg(asked)
                                         .arg(before)
                                         .arg(before - asked)
                                         .toStdString());
        });
        balance = {{kCardA, 50}, {kCardB, 40}};
    }
    MemTable* Payments() const { return dm->TableOrderPaymentTypes; }
    // A wallet payment of `euros` on `code`, not yet charged, numbered as the table numbers it.
    int WalletPayment(const QString& code, int euros)
    {
        if (!Payments()->Active())
            Payments()->Open();
        Payments()->Append();
        Payments()->FieldByName("PaymentTypeId").SetAsInteger(12);
        Payments()->FieldByName("ExternalTypeId").SetAsInteger(2);
        Payments()->FieldByName("Amount").SetAsCurrency(Currency::FromUnits(euros));
        Payments()->FieldByName("ExternalIsOK").SetAsBoolean(true);
        Payments()->FieldByName("ExternalRef1").SetAsString(code);
        Payments()->FieldByName("CardCurrentBalance").SetAsCurrency(Currency::FromUnits(balance.value(code)));
        Payments()->Post();
        return Payments()->Current().AsInteger("Id");
    }
    void Wipe(int paymentId)
    {
        ASSERT_TRUE(Payments()->Locate("Id", paymentId));
        Payments()->Delete();
    }
    // The charge at the commit, over every payment still to charge.
    void Charge()
    {
        ChargeAtCommit();
        if (!HasFatalFailure())
            delete dialog.data();
    }
    // What "Kaart scannen" does with a kept charge the card's balance shows was made: it becomes a
    // charged payment of the order, and its record that payment's.
    void FoundCharged(const TUnsettledCardCharge& kept, const QString& code)
    {
        const int row = cards->AppendChargedPayment(kept, code, Currency::FromUnits(balance.value(code)));
        TUnsettledCardCharge confirmed = kept;
        confirmed.Row = TUnsettledCardCharge::PaymentRow(row);
        cards->NoteChargeConfirmed(confirmed, kept.Amount, Currency::FromUnits(balance.value(code)), kept.Id);
    }
    // As after a restart: the payments are gone and the card module reads the file anew, its entries
    // reversed when asked.
    void Restart(bool reversed)
    {
        cards.reset();
        Payments()->Close();
        dm->ForgetCommitsInDoubt();
        if (reversed) {
            QFile file(TdmCards::UnsettledChargesFileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            QJsonArray kept = doc.value("unsettledCardCharges").toArray();
            QJsonArray back;
            for (auto it = kept.end(); it != kept.begin();)
                back.append(*--it);
            doc.insert("unsettledCardCharges", back);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QJsonDocument(doc).toJson());
        }
        cards = std::make_unique<TdmCards>();
    }
    void Load(int orderId, int status = 3, const char* payments = "[]")
    {
        AnswerOrder(orderId, status, QLatin1String(payments), 35);
        LoadOrder(orderId);
    }
    // The payment rows: card shown -> (row id, cents).
    std::map<QString, std::pair<int, qint64>> PaymentRows() const
    {
        std::map<QString, std::pair<int, qint64>> out;
        for (int i = 0; Payments()->Active() && i < Payments()->RecordCount(); ++i) {
            const TRecordView r = Payments()->Record(i);
            out[r.AsString("ExternalRef1")] = {r.AsInteger("Id"), r.AsCurrency("Amount").Raw() / 100};
        }
        return out;
    }

    QMap<QString, int> balance;
    QSet<QString> lost;
};

} // namespace

// Card A (20,00) and card B (15,00) charged for one order, the program started again. Each record comes
// back on a payment of its own, at its own amount, and takes only its own card's scan: in both orders of
// the file's entries, and when A's answer was lost, its payment wiped, B paid on the number A's payment
// had, and A then found charged by "Kaart scannen". The order's commit charges neither card again.
TEST_F(KeptChargeKey, TwoChargedPaymentsOfOneOrderComeBackEachOnItsOwnPayment)
{
    struct TCase
    {
        const char* Name;
        bool WipedNumberTakenAgain;
        bool Reversed;
    };
    const TCase cases[] = {
        {"both charged at the commit", false, false},
        {"both charged at the commit, entries reversed", false, true},
        {"A's payment wiped and its number taken by B", true, false},
        {"A's payment wiped and its number taken by B, entries reversed", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            cards->ForgetUnsettledCharge(k.OrderId, k.Id);
        ASSERT_TRUE(cards->KeptCharges().empty());
        Payments()->Close();
        backend.ClearRequests();
        balance = {{kCardA, 50}, {kCardB, 40}};
        lost.clear();

        if (c.WipedNumberTakenAgain) {
            lost = {kCardA};
            const int a = WalletPayment(kCardA, 20);
            Charge();
            ASSERT_EQ(outcomes, QList<bool>{false});
            Wipe(a);
            lost.clear();
            ASSERT_EQ(WalletPayment(kCardB, 15), a) << "the number is taken again";
            Charge();
            ASSERT_EQ(outcomes, QList<bool>{true});
            const std::vector<TUnsettledCardCharge> toSettle = cards->UnsettledChargesToSettle(5001);
            ASSERT_EQ(toSettle.size(), 1u) << "A's unknown charge is still kept";
            EXPECT_EQ(toSettle[0].LastFour, QStringLiteral("7890"));
            FoundCharged(toSettle[0], kCardA);
        } else {
            WalletPayment(kCardA, 20);
            WalletPayment(kCardB, 15);
            Charge();
            ASSERT_EQ(outcomes, QList<bool>{true});
        }
        ASSERT_EQ(cards->ChargedOfOrder(5001).size(), 2u);
        ASSERT_EQ(Sent("/ChargeGiftCard").size(), 2u);

        Restart(c.Reversed);
        Load(5001);
        const auto rows = PaymentRows();
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_TRUE(rows.count("***7890") && rows.count("***4444"));
        EXPECT_EQ(rows.at("***7890").second, 2000);
        EXPECT_EQ(rows.at("***4444").second, 1500);
        const std::vector<TUnsettledCardCharge> charged = cards->ChargedOfOrder(5001);
        ASSERT_EQ(charged.size(), 2u) << "both records stay";
        for (const TUnsettledCardCharge& k : charged) {
            SCOPED_TRACE(k.LastFour.toStdString());
            const auto& row = rows.at(QStringLiteral("***") + k.LastFour);
            EXPECT_EQ(k.Row, TUnsettledCardCharge::PaymentRow(row.first)) << "on its own payment";
            EXPECT_EQ(k.Amount.Raw() / 100, row.second);
        }
        EXPECT_NE(charged[0].Id, charged[1].Id);

        // Each payment takes its own card's scan, and only that.
        struct TScan
        {
            const char* Row;
            QString Card;
            bool Taken;
        };
        const TScan scans[] = {
            {"***7890", kCardB, false},
            {"***4444", kCardA, false},
            {"***7890", kCardA, true},
            {"***4444", kCardB, true},
        };
        for (const TScan& s : scans) {
            SCOPED_TRACE(std::string(s.Row) + " scanned with " + s.Card.right(4).toStdString());
            QString why;
            EXPECT_EQ(cards->TakeScannedCardCode(rows.at(QString::fromLatin1(s.Row)).first, s.Card, why), s.Taken)
                << why.toStdString();
        }
        EXPECT_TRUE(dm->PaymentAwaitingCardScan().isEmpty());

        // The commit's charge finds both charged: neither card is charged again.
        Charge();
        EXPECT_EQ(outcomes, QList<bool>{true});
        EXPECT_EQ(Sent("/ChargeGiftCard").size(), 2u);
        EXPECT_EQ(cards->ChargedOfOrder(5001).size(), 2u);
    }
}

// A file of the previous version names no keys: it is read, each entry gets a key of its own, kept in
// the file from then on; entries that named the same payment (a wiped payment's number taken again)
// both come back, each on a payment of its own.
TEST_F(KeptChargeKey, AFileWithoutKeysIsReadAndEachEntryGetsItsOwn)
{
    cards.reset();
    QFile file(TdmCards::UnsettledChargesFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"unsettledCardCharges":[
        {"orderId":5001,"row":"payment:1","lastFour":"7890","kind":3,"paymentTypeId":12,"amount":"20.0000","state":"confirmed","after":"30.0000"},
        {"orderId":5001,"row":"payment:1","lastFour":"4444","kind":3,"paymentTypeId":12,"amount":"15.0000","state":"confirmed","after":"25.0000"},
        {"orderId":5002,"row":"payment:2","lastFour":"5555","amount":"4.0000","before":{"balance":"9.0000"}}]})");
    file.close();
    cards = std::make_unique<TdmCards>();
    ASSERT_EQ(cards->KeptCharges().size(), 3u);
    QSet<QString> ids;
    for (const TUnsettledCardCharge& k : cards->KeptCharges())
        ids.insert(k.Id);
    EXPECT_EQ(ids.size(), 3) << "a key each";
    EXPECT_FALSE(ids.contains(QString()));

    // Kept in the file: the same keys after another start.
    Restart(false);
    QSet<QString> again;
    for (const TUnsettledCardCharge& k : cards->KeptCharges())
        again.insert(k.Id);
    EXPECT_EQ(again, ids);

    Load(5001);
    const auto rows = PaymentRows();
    ASSERT_EQ(rows.size(), 2u);
    for (const TUnsettledCardCharge& k : cards->ChargedOfOrder(5001)) {
        ASSERT_TRUE(rows.count(QStringLiteral("***") + k.LastFour)) << k.LastFour.toStdString();
        EXPECT_EQ(k.Row, TUnsettledCardCharge::PaymentRow(rows.at(QStringLiteral("***") + k.LastFour).first));
    }
    EXPECT_EQ(cards->UnsettledChargesOfOrder(5002).size(), 1u) << "the unknown one of another order stays as it was";
}

// The back end committed the order without the card's payment: the record is kept, shown for what it is,
// holds no other order up and is not brought back; nothing but the cashier's closing clears it (not a
// commit of the order, not a forget by its row, not a restart), and after the closing it is gone.
TEST_F(KeptChargeKey, AChargeOfAnOrderCommittedWithoutItIsKeptUntilTheCashierClosesIt)
{
    WalletPayment(kCardA, 20);
    Charge();
    ASSERT_EQ(outcomes, QList<bool>{true});
    const QString row = cards->ChargedOfOrder(5001).at(0).Row;
    Restart(false);
    Notices.clear();
    Load(5001, 0, R"([{"Id":1,"Name":"Contant","Amount":35,"PaymentTypeId":1}])");
    EXPECT_TRUE(PaymentRows().empty()) << "no payment comes back on a committed order";
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_TRUE(Notices[0].contains(QStringLiteral("Bestelling 5001 is afgerond zonder deze kaartbetaling"))) << Notices[0].toStdString();

    const auto shown = [&] {
        const std::vector<TUnsettledCardCharge> kept = cards->CommittedWithoutPayment();
        return kept.size() == 1 ? TdmCards::UnsettledChargeText(kept[0]) : QString();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(shown().startsWith(QStringLiteral("bestelling 5001: kaart ***7890, € 20,00, ")));
        EXPECT_TRUE(shown().endsWith(QStringLiteral(": afgerond zonder deze kaartbetaling"))) << shown().toStdString();
        EXPECT_TRUE(cards->ChargedOfOrder(0).empty()) << "not an order's charged payment any more";
        EXPECT_TRUE(cards->UnsettledCharges().empty()) << "not a charge of unknown outcome";
        // What must not clear it.
        cards->OrderCommitConfirmed(5001);
        cards->ForgetUnsettledCharge(5001, row);
        Restart(false);
        Load(5001, 0, R"([{"Id":1,"Name":"Contant","Amount":35,"PaymentTypeId":1}])");
    }

    const QString question = TdmCards::CloseCommittedWithoutQuestion(cards->CommittedWithoutPayment().at(0));
    for (const char* says : {"Bestelling 5001 is afgerond zonder deze kaartbetaling", "kaart ***7890", "€ 20,00",
                             "moet in Zelkora worden verrekend"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(says))) << says << ": " << question.toStdString();
    EXPECT_FALSE(question.contains(kCardA));
    // Closed: the log keeps the line.
    QTemporaryDir logs;
    WriteToLog().SetFolder(logs.path());
    EXPECT_TRUE(cards->CloseCommittedWithoutPayment(cards->CommittedWithoutPayment().at(0).Id));
    WriteToLog().SetFolder(QString());
    QFile log(QDir(logs.path()).filePath(WriteToLog().FileName(0)));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("(bestelling 5001: kaart ***7890, € 20,00, ")) && logged.contains(QStringLiteral("door de kassier afgesloten")))
        << logged.toStdString();
    EXPECT_TRUE(cards->KeptCharges().empty());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    Restart(false);
    EXPECT_TRUE(cards->KeptCharges().empty());
}

// Past the usual thousand, nothing still open, charged, or committed without its payment is dropped to
// make room: the oldest of each kind is still there after one more, and after a restart.
TEST_F(KeptChargeKey, NoRecordStillToSettleIsDroppedToMakeRoom)
{
    struct TCase
    {
        const char* Name;
        const char* State;
    };
    const TCase cases[] = {{"unknown", "unknown"}, {"charged", "confirmed"}, {"committed without", "committedWithout"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        cards.reset();
        QJsonArray entries;
        for (int i = 0; i < 1000; ++i)
            entries.append(QJsonObject{{"id", QStringLiteral("k%1").arg(i)}, {"orderId", 6000 + i}, {"row", "payment:1"},
                                       {"lastFour", "0011"}, {"kind", 3}, {"amount", "1.0000"},
                                       {"state", i == 0 ? QString::fromLatin1(c.State) : QStringLiteral("unknown")}});
        QFile file(TdmCards::UnsettledChargesFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"unsettledCardCharges", entries}}).toJson(QJsonDocument::Compact));
        file.close();
        cards = std::make_unique<TdmCards>();
        ASSERT_EQ(cards->KeptCharges().size(), 1000u);

        TUnsettledCardCharge one;
        one.OrderId = 5001;
        one.Row = TUnsettledCardCharge::PaymentRow(9);
        one.LastFour = QStringLiteral("0022");
        one.Kind = int(TGiftCardKind::ZelkopayAsWallet);
        one.Amount = Currency::FromUnits(2);
        cards->NoteUnsettledCharge(one);
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(restarted ? "after a restart" : "at once");
            if (restarted)
                Restart(false);
            const std::vector<TUnsettledCardCharge>& kept = cards->KeptCharges();
            EXPECT_EQ(kept.size(), 1001u);
            EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const TUnsettledCardCharge& k) { return k.Id == u"k0"; }))
                << "the oldest stays";
            EXPECT_FALSE(cards->UnsettledFileUnreadable());
        }
    }
}

// Two charged payments of one order restored after a restart take their cards' scans in any order: the
// card tells its payment, by the whole code's check. Where both cards end in the same four digits the
// scan's request, a refusal and the list of what is kept say what tells the two apart: the amount, the
// payment (its line) and the time.
TEST_F(KeptChargeKey, RestoredPaymentsTakeTheirCardsInAnyOrder)
{
    const QString kCardC = QStringLiteral("6064000033337890");   // another card ending as card A
    struct TCase
    {
        const char* Name;
        QString First;    // paid first: the first row
        QString Second;
    };
    const TCase cases[] = {
        {"two cards", kCardA, kCardB},
        {"two cards with the same last four", kCardA, kCardC},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            cards->ForgetUnsettledCharge(k.OrderId, k.Id);
        Payments()->Close();
        balance = {{kCardA, 50}, {kCardB, 40}, {kCardC, 40}};
        WalletPayment(c.First, 20);
        WalletPayment(c.Second, 15);
        Charge();
        ASSERT_EQ(outcomes, QList<bool>{true});
        Restart(false);
        Load(5001);
        ASSERT_EQ(cards->PaymentsAwaitingScan().size(), 2);
        const bool twins = c.First.right(4) == c.Second.right(4);

        const QString asked = cards->PaymentsAwaitingScanText();
        EXPECT_TRUE(asked.contains(QStringLiteral("in willekeurige volgorde"))) << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("(regel 1)")), twins) << asked.toStdString();
        EXPECT_EQ(asked.contains(QStringLiteral("(regel 2)")), twins) << asked.toStdString();

        // A card that is neither is refused, naming both with what tells them apart.
        QString why;
        EXPECT_EQ(cards->TakeScannedCard(QStringLiteral("6064000099990000"), why), 0);
        EXPECT_TRUE(why.startsWith(QStringLiteral("Kaart ***0000 is niet de kaart van een van deze betalingen"))) << why.toStdString();
        EXPECT_TRUE(why.contains(CardMoneyText(Currency::FromUnits(20))) && why.contains(CardMoneyText(Currency::FromUnits(15))))
            << why.toStdString();
        EXPECT_EQ(why.contains(QStringLiteral("(regel 1)")) && why.contains(QStringLiteral("(regel 2)")), twins) << why.toStdString();
        if (twins) {
            std::vector<TUnsettledCardCharge> kept = cards->ChargedOfOrder(5001);
            ASSERT_EQ(kept.size(), 2u);
            EXPECT_NE(TdmCards::UnsettledChargeText(kept[0]), TdmCards::UnsettledChargeText(kept[1]));
            EXPECT_NE(TdmCards::KeptChargeApart(kept[0]), QString());
        }

        // The second row's card first, then the first's: each is taken onto its own payment.
        for (const QString& card : {c.Second, c.First}) {
            SCOPED_TRACE(card.toStdString());
            const int row = cards->TakeScannedCard(card, why);
            EXPECT_GT(row, 0) << why.toStdString();
            ASSERT_TRUE(Payments()->Locate("Id", row));
            EXPECT_EQ(Payments()->Current().AsString("ExternalRef1"), card);
            EXPECT_EQ(Payments()->Current().AsCurrency("Amount"), Currency::FromUnits(card == c.First ? 20 : 15));
        }
        EXPECT_TRUE(cards->PaymentsAwaitingScan().isEmpty());
        EXPECT_EQ(cards->TakeScannedCard(c.First, why), 0) << "nothing waits any more";

        // The commit's charge finds both charged: neither card is charged again.
        backend.ClearRequests();
        Charge();
        EXPECT_EQ(outcomes, QList<bool>{true});
        EXPECT_TRUE(Sent("/ChargeGiftCard").empty());
    }
}

// Order numbers are each member's own. Member Noord's € 20,00 charge for its order 5001 never comes onto
// member Zuid's order 5001, and Zuid's 5001 being paid does not close it; it comes back on Noord's own
// open order. A record of an earlier version (no member in the file) is the member's whose session reads
// it, is written with that member, and the file stays one an earlier version reads.
TEST_F(KeptChargeKey, AKeptChargeIsItsMembersOrdersOnly)
{
    struct TCase
    {
        const char* Name;
        bool Legacy;   // written by an earlier version, read in Noord's session
    };
    for (const TCase c : {TCase{"charged in Noord's session", false}, TCase{"read from an earlier version's file", true}}) {
        SCOPED_TRACE(c.Name);
        cards.reset();
        RemoveKeptFiles();
        Payments()->Close();
        dm->MemberLoggedIn = QStringLiteral("Noord");
        if (c.Legacy) {
            QFile file(TdmCards::UnsettledChargesFileName());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(R"({"unsettledCardCharges":[{"orderId":5001,"row":"payment:1","lastFour":"7890","kind":3,
                "paymentTypeId":12,"amount":"20.0000","state":"confirmed","after":"30.0000"}]})");
            file.close();
            cards = std::make_unique<TdmCards>();
        } else {
            cards = std::make_unique<TdmCards>();
            WalletPayment(kCardA, 20);
            Charge();
            ASSERT_EQ(outcomes, QList<bool>{true});
        }
        ASSERT_EQ(cards->KeptCharges().size(), 1u);
        {
            QFile file(TdmCards::UnsettledChargesFileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QJsonObject kept =
                QJsonDocument::fromJson(file.readAll()).object().value("unsettledCardCharges").toArray().at(0).toObject();
            EXPECT_EQ(kept.value("member").toString(), QStringLiteral("Noord"));
            EXPECT_EQ(kept.value("orderId").toInt(), 5001) << "the fields an earlier version reads stay as they were";
        }

        // Zuid's order 5001, open and then paid: Noord's charge is not on it and stays Noord's.
        dm->MemberLoggedIn = QStringLiteral("Zuid");
        Restart(false);
        Notices.clear();
        Load(5001);
        EXPECT_TRUE(PaymentRows().empty()) << "another member's order of the same number";
        EXPECT_TRUE(cards->ChargedOfOrder(0).empty());
        EXPECT_FALSE(dm->CommitOutcomeUnknown()) << "no commit of Zuid's order is in doubt for it";
        Load(5001, 0, R"([{"Id":1,"Name":"Contant","Amount":35,"PaymentTypeId":1}])");
        cards->OrderCommitConfirmed(5001);
        EXPECT_TRUE(Notices.isEmpty()) << Notices.join(u'|').toStdString();
        ASSERT_EQ(cards->KeptCharges().size(), 1u);
        EXPECT_TRUE(cards->KeptCharges().front().IsCharged()) << "not closed by another member's order";
        // Zuid charging the same card number: Noord's charge is not judged by Zuid's card system, and is
        // never forgotten for it.
        EXPECT_TRUE(cards->UnsettledChargesElsewhere(6000, kCardA).empty());
        EXPECT_FALSE(cards->CheckBeforeCharging(6000, kCardA, TCardSnapshot{Currency::FromUnits(50), false, {}}).has_value());
        ASSERT_EQ(cards->KeptCharges().size(), 1u) << "Noord's record stays";

        // Noord again: the payment comes back on Noord's open order 5001.
        dm->MemberLoggedIn = QStringLiteral("noord");
        Restart(false);
        Load(5001);
        const auto rows = PaymentRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.begin()->first, QStringLiteral("***7890"));
        EXPECT_EQ(rows.begin()->second.second, 2000);
    }
    dm->MemberLoggedIn.clear();
}
