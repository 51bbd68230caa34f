// A kept card charge belongs to the card it was made with, told by the whole code's check alone.
// Another card whose code ends in the same four characters (one card in ten thousand does) is any other
// card on every road that meets the record: the charge at the commit on the record's own order, on
// another order and beside a payment restored after a restart, and a committed order's payments. It is
// charged when it pays, the record stays as it was, and no question names the kept card. Its balance is
// set to what would fool a comparison of balances: the kept card's balance before the charge, and that
// less the amount.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "tests/visitors/KeptChargeFixture.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTextEdit>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

const QString kKept = QStringLiteral("6064000011117890");    // the card the record was made with
const QString kOther = QStringLiteral("6064000099997890");   // another card, the same last four

enum class TRoad { SameOrderRowWiped, OtherOrder, BesideRestoredPayment, CommittedOrder };

class KeptChargeSameFour : public TKeptChargeFixture
{
protected:
    void SetUp() override
    {
        TKeptChargeFixture::SetUp();
        // Each card answers with its own balance; a charge lowers it.
        backend.On("GET", "/GetGiftCardInfo", [this](const TFakeRequest& r) {
            const qint64 cents = r.Header("cardIdentifier") == kOther.toStdString() ? otherCents.load() : keptCents.load();
            return TFakeAnswer::Json(QStringLiteral(R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":%1,
                "cardIsUsable":true},"notification":4,"message":""})")
                                         .arg(double(cents) / 100)
                                         .toStdString());
        });
        backend.On("GET", "/ChargeGiftCard", [this](const TFakeRequest& r) {
            std::atomic<qint64>& balance = r.Header("cardIdentifier") == kOther.toStdString() ? otherCents : keptCents;
            const qint64 asked = qRound64(QString::fromStdString(r.Header("moneyToCharge")).toDouble() * 100);
            const qint64 before = balance.fetch_sub(asked);
            const qint64 cents = before - asked;
            return TFakeAnswer::Json(QStringLiteral(R"({"chargeAmount":%1,"prevBalance":%2,"currentBalance":%3,
                "hasError":false,"hasMessage":false,"message":""})")
                                         .arg(double(asked) / 100)
                                         .arg(double(before) / 100)
                                         .arg(double(cents) / 100)
                                         .toStdString());
        });
    }
    // A wallet payment of 20,00 on `code`, not yet charged, as row `id`.
    void WalletPayment(int id, const QString& code)
    {
        MemTable* p = dm->TableOrderPaymentTypes;
        if (!p->Active())
            p->Open();
        p->AppendRecord({{"Id", id}, {"PaymentTypeId", 12}, {"ExternalTypeId", 2}, {"Amount", 20}, {"ExternalIsOK", true},
                         {"ExternalRef1", code}});
    }
    // 20,00 of the kept card for `orderId` on payment row 3, with the card at 50,00 before: its outcome
    // not known, or confirmed.
    void KeepCharge(int orderId, bool confirmed)
    {
        TUnsettledCardCharge c;
        c.OrderId = orderId;
        c.Row = TUnsettledCardCharge::PaymentRow(3);
        c.Code = kKept;
        c.Amount = Currency::FromUnits(20);
        c.Kind = int(TGiftCardKind::ZelkopayAsWallet);
        c.PaymentTypeId = 12;
        c.Before = TCardSnapshot{Currency::FromUnits(50), false, {}};
        if (confirmed)
            cards->NoteChargeConfirmed(c, c.Amount, Currency::FromUnits(30));
        else
            cards->NoteUnsettledCharge(c);
    }
    // The program started again: only what is on disk is left.
    void Restart()
    {
        cards.reset();
        dm->TableOrderPaymentTypes->Close();
        dm->ForgetCommitsInDoubt();
        cards = std::make_unique<TdmCards>();
    }
    void OrderAnswer(int status, const QString& payments) { AnswerOrder(5001, status, payments, 40); }
    void Load() { LoadOrder(5001); }
    // The charge the commit opens; false when it did not end (a question waits) or failed.
    bool Charge()
    {
        delete dialog.data();
        std::optional<bool> outcome;
        dialog = new TfrmGiftcardAutoCharge();
        dialog->OnCompleted = [&](bool ok) { outcome = ok; };
        dialog->CustomShow(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet,
                           QStringLiteral("Automatisch afwaarderen cadeaubon"));
        WaitFor([&] { return outcome.has_value() && !dialog->LoadDataBusy(); }, 8000);
        return outcome.value_or(false);
    }
    // The texts of the dialogs that are up (a question, an error).
    static QStringList DialogTexts()
    {
        QStringList out;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TSimpleTextDialog* d : top->findChildren<TSimpleTextDialog*>())
                if (d->isVisible())
                    out << d->MemoText->toPlainText();
        return out;
    }
    std::vector<std::string> ChargedCards() const
    {
        std::vector<std::string> out;
        for (const TFakeRequest& r : Sent("/ChargeGiftCard"))
            out.push_back(r.Header("cardIdentifier"));
        return out;
    }
    bool OtherCardRowCharged() const
    {
        MemTable* p = dm->TableOrderPaymentTypes;
        for (int i = 0; p->Active() && i < p->RecordCount(); ++i)
            if (p->Record(i).AsString("ExternalRef1") == kOther)
                return p->Record(i).AsBoolean("ExtenalIsComplete") && p->Record(i).AsCurrency("Amount") == Currency::FromUnits(20);
        return false;
    }

    std::atomic<qint64> keptCents{3000};
    std::atomic<qint64> otherCents{0};
};

} // namespace

TEST_F(KeptChargeSameFour, AnotherCardWithTheSameLastFourIsAnyCardOnEveryRoad)
{
    struct TCase
    {
        const char* Name;
        TRoad Road;
        qint64 OtherCents;
    };
    const TCase cases[] = {
        {"same order, its row wiped; the other card at the kept card's balance before", TRoad::SameOrderRowWiped, 5000},
        {"same order, its row wiped; the other card at that less the amount", TRoad::SameOrderRowWiped, 3000},
        {"another order; the other card at the kept card's balance before", TRoad::OtherOrder, 5000},
        {"another order; the other card at that less the amount", TRoad::OtherOrder, 3000},
        {"beside its payment restored after a restart; at the balance before", TRoad::BesideRestoredPayment, 5000},
        {"beside its payment restored after a restart; at that less the amount", TRoad::BesideRestoredPayment, 3000},
        {"a committed order paid with the other card", TRoad::CommittedOrder, 5000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh start: nothing kept, no payments, the order open.
        for (const TUnsettledCardCharge& k : std::vector<TUnsettledCardCharge>(cards->KeptCharges()))
            if (!cards->CloseCommittedWithoutPayment(k.Id))
                cards->ForgetUnsettledCharge(k.OrderId, k.Id);
        Restart();
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        backend.ClearRequests();
        Notices.clear();
        otherCents = c.OtherCents;
        keptCents = 3000;

        const int keptOrder = c.Road == TRoad::OtherOrder ? 4001 : 5001;
        const bool confirmed = c.Road == TRoad::BesideRestoredPayment || c.Road == TRoad::CommittedOrder;
        KeepCharge(keptOrder, confirmed);
        Restart();
        ASSERT_EQ(cards->KeptCharges().size(), 1u);
        const TUnsettledCardCharge kept = cards->KeptCharges().front();

        if (c.Road == TRoad::CommittedOrder) {
            // The back end committed the order with the other card's payment of the same amount.
            OrderAnswer(0, QStringLiteral(R"([{"Id":1,"Name":"Cadeaubon","Amount":20,"PaymentTypeId":12,
                "ExternalTypeId":2,"ExternalRef1":"%1"}])")
                               .arg(kOther));
            Load();
            ASSERT_EQ(cards->KeptCharges().size(), 1u) << "the record is not settled by another card's payment";
            // Kept as money the back end did not book, for the cashier to close once settled in Zelkora.
            EXPECT_EQ(cards->KeptCharges().front().State, TKeptChargeState::CommittedWithout);
            ASSERT_EQ(Notices.size(), 1);
            EXPECT_TRUE(Notices[0].contains(QStringLiteral("afgerond zonder deze kaartbetaling"))) << Notices[0].toStdString();
            EXPECT_FALSE(Notices[0].contains(QStringLiteral("is al afgerond en betaald met"))) << Notices[0].toStdString();
            continue;
        }
        int restoredRow = 0;
        if (c.Road == TRoad::BesideRestoredPayment) {
            OrderAnswer(3, QStringLiteral("[]"));
            Load();
            ASSERT_EQ(cards->PaymentsAwaitingScan().size(), 1);
            restoredRow = cards->PaymentsAwaitingScan().first().first;
            EXPECT_EQ(cards->PaymentAwaitingScanOf(kOther), 0) << "the other card is not the restored payment's scan";
            EXPECT_EQ(cards->PaymentAwaitingScanOf(kKept), restoredRow);
            backend.ClearRequests();
        }
        // The other card pays 20,00 of the order on a row of its own.
        WalletPayment(9, kOther);
        if (c.Road == TRoad::SameOrderRowWiped) {
            ASSERT_EQ(cards->UnsettledChargesToSettle(5001).size(), 1u)
                << "no row carries the kept card: the cashier settles it, the other card does not hide it";
        }

        EXPECT_TRUE(Charge()) << DialogTexts().join(u'|').toStdString();
        EXPECT_TRUE(DialogTexts().isEmpty()) << "no question, no error: " << DialogTexts().join(u'|').toStdString();
        EXPECT_EQ(ChargedCards(), std::vector<std::string>{kOther.toStdString()}) << "the other card is charged";
        EXPECT_TRUE(OtherCardRowCharged());
        EXPECT_EQ(otherCents.load(), c.OtherCents - 2000);

        // The record stays as it was, with its order, row (its restored payment's, after a restart) and state.
        const QString keptRow = restoredRow > 0 ? TUnsettledCardCharge::PaymentRow(restoredRow) : kept.Row;
        const auto still = std::find_if(cards->KeptCharges().begin(), cards->KeptCharges().end(),
                                        [&](const TUnsettledCardCharge& k) { return k.OrderId == keptOrder && k.Row == keptRow; });
        ASSERT_NE(still, cards->KeptCharges().end()) << "the kept record stays";
        EXPECT_EQ(still->State, kept.State);
        EXPECT_EQ(still->Amount, Currency::FromUnits(20));
        if (c.Road == TRoad::SameOrderRowWiped)
            EXPECT_EQ(cards->UnsettledChargesToSettle(5001).size(), 1u) << "and still holds the order's commit";
        if (c.Road == TRoad::BesideRestoredPayment) {
            EXPECT_EQ(cards->PaymentsAwaitingScan().size(), 1) << "the restored payment still waits for its own card";
            EXPECT_EQ(cards->PaymentAwaitingScanOf(kKept), restoredRow);
        }
    }
}

// The rule itself: the kept card by its whole code (spaces around it do not count), never another
// card, its last four or the restored row's text; a record kept without a check (an earlier version's)
// is no card's. Line records and other orders' records ask the same rule.
TEST_F(KeptChargeSameFour, OnlyTheWholeCodeTellsTheRecordsCard)
{
    KeepCharge(5001, false);
    TUnsettledCardCharge line;
    line.OrderId = 4001;
    line.Row = TUnsettledCardCharge::LineRow(17);
    line.Code = kKept;
    line.Amount = Currency::FromUnits(10);
    line.Kind = int(TGiftCardKind::ZelkopayAsUnit);
    cards->NoteUnsettledCharge(line);
    Restart();
    ASSERT_EQ(cards->KeptCharges().size(), 2u);
    TUnsettledCardCharge legacy = cards->KeptCharges().front();
    legacy.CodeSalt.clear();
    legacy.CodeCheck.clear();

    struct TCase
    {
        const char* Name;
        QString Code;
        bool Kept;
    };
    const TCase cases[] = {
        {"the kept card", kKept, true},
        {"the kept card with spaces", QStringLiteral("  ") + kKept + QStringLiteral(" "), true},
        {"another card, the same last four", kOther, false},
        {"the last four alone", QStringLiteral("7890"), false},
        {"the restored row's text", QStringLiteral("***7890"), false},
        {"another card", QStringLiteral("6064000011110000"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const TUnsettledCardCharge& k : cards->KeptCharges())
            EXPECT_EQ(TdmCards::CodeMatchesCharge(k, c.Code), c.Kept) << k.Row.toStdString();
        EXPECT_FALSE(TdmCards::CodeMatchesCharge(legacy, c.Code)) << "a record without a check is no card's";
        EXPECT_EQ(cards->UnsettledCharge(5001, TUnsettledCardCharge::PaymentRow(7), c.Code).has_value(), c.Kept);
        EXPECT_EQ(cards->UnsettledCharge(4001, TUnsettledCardCharge::LineRow(17), c.Code).has_value(), c.Kept);
        EXPECT_EQ(cards->UnsettledChargesElsewhere(5001, c.Code).size(), c.Kept ? 1u : 0u);
        EXPECT_EQ(cards->UnsettledChargesElsewhere(4001, c.Code).size(), c.Kept ? 1u : 0u);
        // Asked before charging for order 6001: a question about the kept card only when it is that card.
        const std::optional<TCheckBeforeCharging> check =
            cards->CheckBeforeCharging(6001, c.Code, TCardSnapshot{Currency::FromUnits(31), false, {}});
        EXPECT_EQ(check.has_value(), c.Kept);
        EXPECT_EQ(cards->KeptCharges().size(), 2u) << "asking forgets nothing";
    }
}
