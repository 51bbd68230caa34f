// The file of kept card charges is one the next start reads whole: the program writes it compact, and a
// start reads any file it wrote, whatever the number of records (none is dropped to make room); an open
// order's charged payment comes back from it. A record written twice (the same id and the same card's
// check) comes back once; two entries of one id that differ keep the one that guards most.
#include "core/Utils.h"
#include "tests/visitors/KeptChargeFixture.h"
#include "visitors/uDmCards.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kCode = QStringLiteral("6064000011117890");

class KeptChargeFile : public TKeptChargeFixture
{
protected:
    // Card kCode charged 20,00 for order 5001 at the commit, the commit's answer lost: its record is
    // confirmed, and what a start must bring back.
    void ChargedForOpenOrder()
    {
        backend.On("GET", "/GetGiftCardInfo", TFakeAnswer::Json(R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":50,"cardIsUsable":true},"notification":4,"message":""})"));
        backend.On("GET", "/ChargeGiftCard", TFakeAnswer::Json(R"({"chargeAmount":20,"prevBalance":50,"currentBalance":30,"hasError":false,"hasMessage":false,"message":""})"));
        MemTable* p = dm->TableOrderPaymentTypes;
        if (!p->Active())
            p->Open();
        p->AppendRecord({{"Id", 3}, {"PaymentTypeId", 12}, {"ExternalTypeId", 2}, {"Amount", 20}, {"ExternalIsOK", true},
                         {"ExternalRef1", kCode}});
        ChargeAtCommit();
        ASSERT_EQ(outcomes, QList<bool>{true});
        delete dialog.data();
        ASSERT_EQ(cards->ChargedOfOrder(5001).size(), 1u);
    }
    // As after a restart: no payments on the till, the card module reads the file anew.
    void Restart()
    {
        cards.reset();
        dm->TableOrderPaymentTypes->Close();
        dm->ForgetCommitsInDoubt();
        cards = std::make_unique<TdmCards>();
    }
    static QByteArray FileBytes()
    {
        QFile file(TdmCards::UnsettledChargesFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonArray Entries() { return QJsonDocument::fromJson(FileBytes()).object().value("unsettledCardCharges").toArray(); }
    static void WriteEntries(const QJsonArray& entries)
    {
        QFile file(TdmCards::UnsettledChargesFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"unsettledCardCharges", entries}}).toJson(QJsonDocument::Compact));
    }
    // The entry of the same charge whose outcome is not known.
    static QJsonObject NotKnown(QJsonObject entry)
    {
        entry.insert("state", "unknown");
        entry.remove("after");
        return entry;
    }
    // An entry under the same id with another card's check, on another payment.
    static QJsonObject OtherCard(QJsonObject entry)
    {
        entry.insert("codeCheck", QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
        entry.insert("row", "payment:4");
        return entry;
    }
    static bool SetAside()
    {
        return !QDir(Utils::GetSettingsPath()).entryList({"UnsettledCardCharges-onleesbaar-*"}, QDir::Files).isEmpty();
    }
    // The payments on the till: (shown card, cents, charged).
    QList<std::tuple<QString, qint64, bool>> Payments() const
    {
        QList<std::tuple<QString, qint64, bool>> out;
        MemTable* p = dm->TableOrderPaymentTypes;
        for (int i = 0; p->Active() && i < p->RecordCount(); ++i)
            out << std::make_tuple(p->Record(i).AsString("ExternalRef1"), p->Record(i).AsCurrency("Amount").Raw() / 100,
                                   p->Record(i).AsBoolean("ExtenalIsComplete"));
        return out;
    }
};

} // namespace

// Far more records than the old limit of 1 MiB took, all of other orders and not settled (as an
// earlier session left them), then order 5001's charge: the program writes the file whole, compact, and
// the next start reads every record of it, sets nothing aside, and order 5001 opened again gets its
// charged payment back.
TEST_F(KeptChargeFile, AFileOfManyRecordsIsReadWholeAndTheOpenOrdersPaymentComesBack)
{
    constexpr int kOthers = 3000;
    QJsonArray earlier;
    for (int i = 0; i < kOthers; ++i)
        earlier.append(QJsonObject{
            {"id", QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'))}, {"orderId", 6000 + i},
            {"row", QStringLiteral("line:%1").arg(i + 1)}, {"lastFour", QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0'))},
            {"kind", 4}, {"paymentTypeId", 0}, {"amount", QStringLiteral("%1.0000").arg(5 + i % 50)},
            {"voucherId", QStringLiteral("voucher-%1").arg(i)}, {"reference", QStringLiteral("ref-%1").arg(i)},
            {"at", "2026-12-15T14:02:00Z"}, {"state", "unknown"},
            {"codeSalt", "c2FsdHNhbHRzYWx0c2FsdA=="}, {"codeCheck", "Y2hlY2tjaGVja2NoZWNrY2hlY2tjaGVja2NoZWNrMTI="},
            {"before", QJsonObject{{"balance", "30.0000"}, {"needsActivation", false},
                                   {"vouchers", QJsonObject{{QStringLiteral("voucher-%1").arg(i), true}}}}}});
    WriteEntries(earlier);
    Restart();
    ASSERT_EQ(cards->KeptCharges().size(), std::size_t(kOthers));

    ChargedForOpenOrder();
    ASSERT_EQ(cards->KeptCharges().size(), std::size_t(kOthers + 1));
    const QByteArray written = FileBytes();
    EXPECT_GT(written.size(), 1024 * 1024) << "beyond what a start read before";
    EXPECT_FALSE(written.contains('\n')) << "written compact";

    Restart();
    EXPECT_FALSE(cards->UnsettledFileUnreadable()) << cards->UnreadableUnsettledText().toStdString();
    EXPECT_FALSE(SetAside());
    ASSERT_EQ(cards->KeptCharges().size(), std::size_t(kOthers + 1)) << "every record read";
    EXPECT_EQ(cards->UnsettledCharges().size(), std::size_t(kOthers));
    EXPECT_EQ(cards->UnsettledChargesOfOrder(6000 + kOthers - 1).size(), 1u);

    AnswerOrder(5001, 3, QStringLiteral("[]"), 20);
    LoadOrder(5001);
    EXPECT_EQ(Payments(), (QList<std::tuple<QString, qint64, bool>>{{"***7890", 2000, true}}));
}

// The record of order 5001's charge written twice in the file. The same entry twice is one record and
// one payment; two entries of one id that differ keep the one whose outcome is not known (the card is
// looked up before anything else, no payment is put back as if it had moved); an entry of that id with
// another card's check is another charge and keeps its own record under an id of its own.
TEST_F(KeptChargeFile, ARecordWrittenTwiceComesBackOnce)
{
    ChargedForOpenOrder();
    const QJsonArray once = Entries();
    ASSERT_EQ(once.size(), 1);
    const QJsonObject entry = once[0].toObject();

    struct TCase
    {
        const char* Name;
        QJsonObject Second;
        std::size_t Records;
        std::size_t Charged;   // confirmed records of 5001
        std::size_t Open;      // records of 5001 whose outcome is not known
        int PaymentsBack;
    };
    const QJsonObject unknown = NotKnown(entry);
    const QJsonObject otherCard = OtherCard(entry);
    const TCase cases[] = {
        {"the same entry twice", entry, 1, 1, 0, 1},
        {"the second not confirmed", unknown, 1, 0, 1, 0},
        {"another card's check under the id", otherCard, 2, 2, 0, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool secondFirst : {false, true}) {
            SCOPED_TRACE(secondFirst ? "the second entry first" : "in order");
            WriteEntries(secondFirst ? QJsonArray{c.Second, entry} : QJsonArray{entry, c.Second});
            Restart();
            EXPECT_FALSE(cards->UnsettledFileUnreadable());
            EXPECT_EQ(cards->KeptCharges().size(), c.Records);
            EXPECT_EQ(cards->ChargedOfOrder(5001).size(), c.Charged);
            EXPECT_EQ(cards->UnsettledChargesOfOrder(5001).size(), c.Open);
            EXPECT_EQ(Entries().size(), qsizetype(c.Records)) << "the file holds it once from then on";
            if (c.Records == 2)
                EXPECT_NE(cards->KeptCharges()[0].Id, cards->KeptCharges()[1].Id);
            AnswerOrder(5001, 3, QStringLiteral("[]"), 20);
            LoadOrder(5001);
            EXPECT_EQ(Payments().size(), c.PaymentsBack);
        }
    }
}

// Behind another card's entry of the same id, an entry written twice is still one record, and a
// confirmed and a not-known entry of one card are still one (the not-known one): each entry is held
// against every entry of its id and its card, not against the first of its id alone, in any order.
TEST_F(KeptChargeFile, AnEntryWrittenTwiceBehindAnotherCardsEntryOfItsIdComesBackOnce)
{
    ChargedForOpenOrder();
    const QJsonArray once = Entries();
    ASSERT_EQ(once.size(), 1);
    const QJsonObject entry = once[0].toObject();
    const QJsonObject unknown = NotKnown(entry);
    const QJsonObject otherCard = OtherCard(entry);

    struct TCase
    {
        const char* Name;
        QJsonArray Entries;
        std::size_t Charged;   // confirmed records of 5001
        std::size_t Open;      // records of 5001 whose outcome is not known
        int PaymentsBack;
    };
    const TCase cases[] = {
        {"another card first, then the entry twice", {otherCard, entry, entry}, 2, 0, 2},
        {"the entry, another card, the entry again", {entry, otherCard, entry}, 2, 0, 2},
        {"another card first, then confirmed and not known", {otherCard, entry, unknown}, 1, 1, 1},
        {"another card first, then not known and confirmed", {otherCard, unknown, entry}, 1, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteEntries(c.Entries);
        Restart();
        EXPECT_FALSE(cards->UnsettledFileUnreadable());
        ASSERT_EQ(cards->KeptCharges().size(), 2u) << "one record per card";
        EXPECT_NE(cards->KeptCharges()[0].Id, cards->KeptCharges()[1].Id);
        EXPECT_EQ(cards->ChargedOfOrder(5001).size(), c.Charged);
        EXPECT_EQ(cards->UnsettledChargesOfOrder(5001).size(), c.Open);
        EXPECT_EQ(Entries().size(), 2) << "the file holds each once from then on";
        AnswerOrder(5001, 3, QStringLiteral("[]"), 20);
        LoadOrder(5001);
        EXPECT_EQ(Payments().size(), c.PaymentsBack);
    }
}
