// The automatic charge at the commit against a fake back end: nothing to charge, a refused card in
// the middle, the strip price and strips listed, charges one after another, and a charge lost in
// transport that is not sent again.
#include "tests/core/OrderFixture.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QTextEdit>

#include <atomic>

namespace {

class CardCharge : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        cards = std::make_unique<TdmCards>();
        Fill(dm->TableMember, R"({"HasZelkopay":true,"HasCardCinemaDutch":true})");
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        Fill(dm->TableOrderPaymentTypes, "[]");
    }
    void TearDown() override
    {
        delete dialog.data();
        cards.reset();
        TOrderFixture::TearDown();
    }
    // Runs a charge and waits for its end.
    void Run(TExternalType type, TGiftCardKind kind)
    {
        dialog = new TfrmGiftcardAutoCharge();
        dialog->OnCompleted = [this](bool ok) { outcomes << ok; };
        dialog->CustomShow(type, kind, QStringLiteral("Automatisch afwaarderen cadeaubon"));
        ASSERT_TRUE(WaitFor([&] { return !outcomes.isEmpty() && !dialog->LoadDataBusy(); }));
        QTest::qWait(50);
    }
    QStringList Messages() const
    {
        QStringList out;
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                out << m->MemoText->toPlainText();
        return out;
    }
    static TFakeAnswer Charged(const char* amount, const char* before, const char* after)
    {
        return TFakeAnswer::Json(QStringLiteral(R"({"chargeAmount":%1,"prevBalance":%2,"currentBalance":%3,"hasError":false,"hasMessage":false,"message":""})")
                                     .arg(QLatin1String(amount), QLatin1String(before), QLatin1String(after))
                                     .toStdString());
    }
    std::unique_ptr<TdmCards> cards;
    QPointer<TfrmGiftcardAutoCharge> dialog;
    QList<bool> outcomes;
};

} // namespace

TEST_F(CardCharge, NothingOpenEndsAtOnceWithTrue)
{
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":5,"ExternalIsOK":true,"ExtenalIsComplete":true},
        {"Id":2,"PaymentTypeId":13,"ExternalTypeId":10,"Amount":5,"ExternalIsOK":true}])");
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(outcomes, QList<bool>{true});
    EXPECT_EQ(dialog->lblStatus->text(), "");
    EXPECT_EQ(backend.RequestCount(), 0u);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
}

TEST_F(CardCharge, ARefusedCardStopsTheRunAfterMarkingWhatWasCharged)
{
    Fill(dm->TableOrderPaymentTypes, R"([
        {"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":10,"ExternalIsOK":true,"ExternalRef1":"W1"},
        {"Id":2,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":7.5,"ExternalIsOK":true,"ExternalRef1":"W2"},
        {"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":2.5,"ExternalIsOK":true,"ExternalRef1":"W3"}])");
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest& r) {
        most = std::max(most.load(), ++inFlight);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        --inFlight;
        if (r.Header("cardIdentifier") == "W2")
            return TFakeAnswer::Json(R"({"chargeAmount":0,"prevBalance":0,"currentBalance":0,"hasError":true,"hasMessage":true,"message":"Onvoldoende saldo"})");
        return Charged("10", "25", "15");
    });
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(outcomes, QList<bool>{false});
    const auto sent = Sent("/ChargeGiftCard");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(sent[0].Header("cardType"), "3");
    EXPECT_EQ(sent[0].Header("cardIdentifier"), "W1");
    EXPECT_EQ(sent[0].Header("moneyToCharge"), "10.00");
    EXPECT_EQ(sent[0].Header("orderId"), "5001");
    EXPECT_EQ(sent[1].Header("moneyToCharge"), "7.50");
    const auto complete = [&](int id) {
        EXPECT_TRUE(dm->TableOrderPaymentTypes->Locate("Id", id));
        return dm->TableOrderPaymentTypes->Current().AsBoolean("ExtenalIsComplete");
    };
    EXPECT_TRUE(complete(1));
    EXPECT_FALSE(complete(2));
    EXPECT_FALSE(complete(3));
    EXPECT_EQ(dialog->lblStatus->text(), "Afwaardering kaart: W1 \nAfwaardering: € 10,00 \nVorig: € 25,00 \nNieuw: € 15,00 \n\n");
    EXPECT_EQ(Messages(), QStringList{"Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: "
                                      "\"W2\"\n\nOnvoldoende saldo"});
    EXPECT_TRUE(cards->MemberHasWalletAndNeedsToChargeWallet());
}

TEST_F(CardCharge, AStripLineIsChargedOneStripAtItsPrice)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":3,"WalletTypeId":2,"ExternalRef1":"S1",
         "InternalCardOk":true,"InternalCardAmountPerUnit":250},
        {"OrderItemId":2,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":1,"WalletTypeId":2,"ExternalRef1":"S2",
         "InternalCardOk":true,"InternalCardAmountPerUnit":250,"CancelExternalType":true}])");
    backend.On("GET", "/ChargeGiftCard", Charged("2.5", "10", "7.5"));
    Run(TExternalType::StripCard, TGiftCardKind::ZelkopayAsUnit);
    EXPECT_EQ(outcomes, QList<bool>{true});
    // The line the rebook guard marked is never charged.
    const auto sent = Sent("/ChargeGiftCard");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("cardType"), "2");
    EXPECT_EQ(sent[0].Header("moneyToCharge"), "2.50");
    EXPECT_EQ(dialog->lblStatus->text(), "Afwaardering kaart: S1 \nVorig: 4 \nNieuw: 3 \n\n");
    EXPECT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", 1));
    EXPECT_TRUE(dm->TableOrderDetails->Current().AsBoolean("InternalCardIsComplete"));
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToChargeUnitCards());
}

TEST_F(CardCharge, AChargeLostInTransportIsNotSentAgain)
{
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":13,"ExternalTypeId":10,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"B1"}])");
    backend.On("GET", "/ChargeGiftCard", TFakeAnswer::Dropped());
    Run(TExternalType::DutchCinemaCard, TGiftCardKind::BioscoopBon);
    EXPECT_EQ(outcomes, QList<bool>{false});
    QTest::qWait(300);
    EXPECT_EQ(Sent("/ChargeGiftCard").size(), 1u);
    EXPECT_EQ(Sent("/ChargeGiftCard")[0].Header("cardType"), "0");
    const QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: \"B1\"\n\n"))
        << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), 100);
    EXPECT_FALSE(dm->TableOrderPaymentTypes->Current().AsBoolean("ExtenalIsComplete"));
}
