// The automatic charge at the commit against a fake back end: nothing to charge, a refused card in
// the middle, the strip price and strips listed, charges one after another, a charge lost in
// transport that is not sent again but settled by the card's balance at the next attempt, the answers
// that count as a charge, and the codes shown by their last four characters.
#include "tests/core/OrderFixture.h"
#include "tests/visitors/CardAnswerCases.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include "core/ErrorMail.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/ServerResult.h"
#include "core/Utils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextEdit>

#include <QElapsedTimer>

#include <atomic>
#include <functional>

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
    // The card as the look-up answers it.
    static TFakeAnswer Card(const char* balance)
    {
        return TFakeAnswer::Json(QStringLiteral(R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":%1,"cardIsUsable":true},"notification":4,"message":""})")
                                     .arg(QLatin1String(balance))
                                     .toStdString());
    }
    // One open wallet payment of 15.00 on the card 6064000011117890.
    void OneWalletPayment()
    {
        Fill(dm->TableOrderPaymentTypes,
             R"([{"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"6064000011117890"}])");
    }
    bool PaymentCharged()
    {
        EXPECT_TRUE(dm->TableOrderPaymentTypes->Locate("Id", 3));
        return dm->TableOrderPaymentTypes->Current().AsBoolean("ExtenalIsComplete");
    }
    // A card module of its own, as at a new start without any unsettled charge kept.
    void FreshCards()
    {
        cards.reset();
        QFile::remove(TdmCards::UnsettledChargesFileName());
        cards = std::make_unique<TdmCards>();
    }
    // The pay button again: a new dialog for the same order.
    void RunAgain(TExternalType type, TGiftCardKind kind)
    {
        delete dialog.data();
        outcomes.clear();
        Run(type, kind);
    }

    // A charge started; waits until it ends or asks the cashier first.
    void Start(TExternalType type, TGiftCardKind kind)
    {
        delete dialog.data();
        outcomes.clear();
        dialog = new TfrmGiftcardAutoCharge();
        dialog->OnCompleted = [this](bool ok) { outcomes << ok; };
        dialog->CustomShow(type, kind, QStringLiteral("Automatisch afwaarderen cadeaubon"));
        ASSERT_TRUE(WaitFor([&] { return (!outcomes.isEmpty() && !dialog->LoadDataBusy()) || Question(); }));
        QTest::qWait(50);
    }
    // The question asked before a card is charged.
    TSimpleTextDialog* Question() const
    {
        if (!dialog)
            return nullptr;
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible() && m->windowTitle() == "Afwaardering niet bevestigd")
                return m;
        return nullptr;
    }
    // The card module as at a new start: it reads what the settings folder holds now.
    void RestartCards()
    {
        cards.reset();
        cards = std::make_unique<TdmCards>();
    }
    static void RemoveKeptFiles()
    {
        QDir dir(Utils::GetSettingsPath());
        for (const QString& f : dir.entryList({"UnsettledCardCharges*", "CardCodeKey.dat"}, QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir.filePath(f));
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
        {"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":10,"ExternalIsOK":true,"ExternalRef1":"7000000000000001"},
        {"Id":2,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":7.5,"ExternalIsOK":true,"ExternalRef1":"7000000000000002"},
        {"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":2.5,"ExternalIsOK":true,"ExternalRef1":"7000000000000003"}])");
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest& r) {
        most = std::max(most.load(), ++inFlight);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        --inFlight;
        if (r.Header("cardIdentifier") == "7000000000000002")
            return TFakeAnswer::Json(R"({"chargeAmount":0,"prevBalance":0,"currentBalance":0,"hasError":true,"hasMessage":true,"message":"Onvoldoende saldo"})");
        return Charged("10", "25", "15");
    });
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(outcomes, QList<bool>{false});
    const auto sent = Sent("/ChargeGiftCard");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(sent[0].Header("cardType"), "3");
    EXPECT_EQ(sent[0].Header("cardIdentifier"), "7000000000000001");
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
    EXPECT_EQ(dialog->lblStatus->text(), "Afwaardering kaart: ***0001 \nAfwaardering: € 10,00 \nVorig: € 25,00 \nNieuw: € 15,00 \n\n");
    EXPECT_EQ(Messages(), QStringList{"Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: "
                                      "\"***0002\"\n\nOnvoldoende saldo"});
    EXPECT_TRUE(cards->MemberHasWalletAndNeedsToChargeWallet());
}

// The back end refuses a wallet card quoting its code in its own words (a wallet code does not pass a
// bank card's check digit): the log, the REST log lines and an error mail quoting those words hold the
// code's last four only.
TEST_F(CardCharge, ARefusalQuotingTheCardsCodeReachesTheLogAndTheMailWithItsLastFourOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString oldFolder = WriteToLog().Folder();
    WriteToLog().SetFolder(folder.path());
    QStringList restLines;
    const int subscription = TMsg::Subscribe<TRestLog>([&](const TRestLog& l) { restLines << l.LogLine; });
    const QString code = QStringLiteral("6064000011117891");   // fails the check digit
    Fill(dm->TableOrderPaymentTypes,
         QStringLiteral(R"([{"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"%1"}])")
             .arg(code)
             .toUtf8()
             .constData());
    backend.On("GET", "/ChargeGiftCard",
               TFakeAnswer::Json(QStringLiteral(R"({"chargeAmount":0,"prevBalance":0,"currentBalance":0,"hasError":true,"hasMessage":true,"message":"Kaart %1 is geblokkeerd."})")
                                     .arg(code)
                                     .toStdString()));
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    TMsg::UnSubscribe<TRestLog>(subscription);
    WriteToLog().SetFolder(oldFolder);
    ASSERT_EQ(outcomes, QList<bool>{false});

    QFile log(QDir(folder.path()).filePath(WriteToLog().FileName(0)));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Kaart ***7891 is geblokkeerd."))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(code)) << logged.toStdString();
    for (const QString& line : restLines)
        EXPECT_FALSE(line.contains(code)) << line.toStdString();
    // An error report that quotes the back end's words (as a failed request's mail does).
    const QString mail = TErrorMail::MailText(QStringLiteral("Afwaarderen mislukt: Kaart %1 is geblokkeerd.").arg(code));
    EXPECT_TRUE(mail.contains(QStringLiteral("Kaart ***7891 is geblokkeerd."))) << mail.toStdString();
    EXPECT_FALSE(mail.contains(code)) << mail.toStdString();
}

TEST_F(CardCharge, AStripLineIsChargedOneStripAtItsPrice)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":3,"WalletTypeId":2,"ExternalRef1":"5500000000000001",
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
    EXPECT_EQ(dialog->lblStatus->text(), "Afwaardering kaart: ***0001 \nVorig: 4 \nNieuw: 3 \n\n");
    EXPECT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", 1));
    EXPECT_TRUE(dm->TableOrderDetails->Current().AsBoolean("InternalCardIsComplete"));
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToChargeUnitCards());
}

TEST_F(CardCharge, AChargeLostInTransportIsNotSentAgain)
{
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":13,"ExternalTypeId":10,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"6064000011117890"}])");
    backend.On("GET", "/ChargeGiftCard", TFakeAnswer::Dropped());
    Run(TExternalType::DutchCinemaCard, TGiftCardKind::BioscoopBon);
    EXPECT_EQ(outcomes, QList<bool>{false});
    QTest::qWait(300);
    EXPECT_EQ(Sent("/ChargeGiftCard").size(), 1u);
    EXPECT_EQ(Sent("/ChargeGiftCard")[0].Header("cardType"), "0");
    const QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: \"***7890\"\n\n"))
        << messages[0].toStdString();
    EXPECT_GT(messages[0].size(), 100);
    EXPECT_FALSE(dm->TableOrderPaymentTypes->Current().AsBoolean("ExtenalIsComplete"));
}

TEST_F(CardCharge, AChargeWhoseAnswerWasLostIsSettledByTheCardsBalanceNeverSentAgainBlind)
{
    struct Case {
        const char* name;
        std::function<TFakeAnswer()> balanceAfterwards;   // the look-up at the second attempt
        std::size_t charges;                              // ChargeGiftCard received in all
        bool outcome;
        bool charged;
        const char* shows;                                // in the status or the message
    };
    const Case cases[] = {
        {"the balance shows the charge", [] { return Card("10"); }, 1, true, true,
         "Afwaardering kaart: ***7890 \nAfwaardering: € 15,00 \nVorig: € 25,00 \nNieuw: € 10,00 \n\n"},
        {"the balance is as before", [] { return Card("25"); }, 2, true, true,
         "Afwaardering kaart: ***7890 \nAfwaardering: € 15,00 \nVorig: € 25,00 \nNieuw: € 10,00 \n\n"},
        {"the balance changed otherwise", [] { return Card("20"); }, 1, false, false,
         "Het saldo van de kaart is € 20,00; vóór het afwaarderen was het € 25,00."},
        {"the card cannot be looked up",
         [] { return TFakeAnswer::Json(R"({"notification":2,"message":"Kaartserver onbereikbaar"})", 503); }, 1, false,
         false, "De kaart kon niet worden opgevraagd: Kaartserver onbereikbaar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCards();   // no unsettled charge of the case before
        OneWalletPayment();
        backend.ClearRequests();
        std::atomic<int> lookUps{0};
        std::atomic<int> chargesSent{0};
        backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) {
            return ++lookUps == 1 ? Card("25") : c.balanceAfterwards();
        });
        backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
            return ++chargesSent == 1 ? TFakeAnswer::Dropped() : Charged("15", "25", "10");
        });
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        ASSERT_EQ(outcomes, QList<bool>{false});
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].contains("Druk opnieuw op afrekenen: eerst wordt het saldo van de kaart opgevraagd"))
            << Messages()[0].toStdString();
        EXPECT_FALSE(PaymentCharged());

        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        QTest::qWait(100);
        EXPECT_EQ(Sent("/ChargeGiftCard").size(), c.charges);
        EXPECT_EQ(outcomes, QList<bool>{c.outcome});
        EXPECT_EQ(PaymentCharged(), c.charged);
        EXPECT_EQ(cards->MemberHasWalletAndNeedsToChargeWallet(), !c.charged);
        const QString shown = dialog ? dialog->lblStatus->text() + Messages().join(u'\n') : QString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.shows))) << shown.toStdString();
        if (!c.outcome) {
            ASSERT_EQ(Messages().size(), 1);
            EXPECT_TRUE(Messages()[0].contains("Er is niets afgewaardeerd. Controleer in Zelkora of deze kaart voor "
                                               "bestelling 5001 al met € 15,00 is afgewaardeerd"))
                << Messages()[0].toStdString();
            // Asked again, it still sends nothing.
            RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
            EXPECT_EQ(Sent("/ChargeGiftCard").size(), c.charges);
            EXPECT_EQ(outcomes, QList<bool>{false});
        }
        delete dialog.data();
    }
}

TEST_F(CardCharge, OnlyAReadableAnswerSettlesAChargeAnyOtherIsLookedUpBeforeTheNextCharge)
{
    std::vector<TCardAnswerCase> answers = UnsettlingCardAnswers();
    answers.push_back({"refused", TFakeAnswer::Json(R"({"chargeAmount":0,"prevBalance":0,"currentBalance":0,"hasError":true,"hasMessage":true,"message":"Onvoldoende saldo"})"), true});
    for (const TCardAnswerCase& a : answers)
        for (const bool carriedOut : {true, false}) {
            SCOPED_TRACE(std::string(a.Name) + (carriedOut ? ", carried out" : ", not carried out"));
            FreshCards();
            OneWalletPayment();
            backend.ClearRequests();
            std::atomic<qint64> cents{2500};
            std::atomic<int> charges{0};
            const auto money = [](qint64 c) { return Currency::FromCents(c).ToFixed(2).toStdString(); };
            backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) { return Card(money(cents).c_str()); });
            backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
                if (++charges == 1) {
                    if (carriedOut)
                        cents -= 1500;
                    return a.Answer;
                }
                const qint64 before = cents;
                cents -= 1500;
                return Charged("15", money(before).c_str(), money(cents).c_str());
            });
            RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
            ASSERT_EQ(outcomes, QList<bool>{false});
            EXPECT_FALSE(PaymentCharged());
            ASSERT_EQ(Messages().size(), 1);
            if (a.Readable)
                EXPECT_TRUE(Messages()[0].endsWith("\n\nOnvoldoende saldo")) << Messages()[0].toStdString();
            else
                EXPECT_TRUE(Messages()[0].contains("het saldo van de kaart opgevraagd")) << Messages()[0].toStdString();

            // The next press: what went out unsettled is looked up first; a refusal is simply charged again.
            backend.ClearRequests();
            RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
            const bool settledByLookUp = !a.Readable && carriedOut;
            EXPECT_EQ(charges.load(), settledByLookUp ? 1 : 2);
            EXPECT_EQ(outcomes, QList<bool>{true});
            EXPECT_TRUE(PaymentCharged());
            ASSERT_FALSE(backend.Requests().empty());
            EXPECT_EQ(backend.Requests().front().Path, "/GetGiftCardInfo");
            if (!a.Readable)
                EXPECT_EQ(cents.load(), 1000);   // 15,00 off the card once
            EXPECT_TRUE(Messages().isEmpty());
            delete dialog.data();
        }
}

TEST_F(CardCharge, AChargeCountsOnlyWhenItsAnswerConfirmsIt)
{
    struct Case {
        const char* name;
        TFakeAnswer answer;
        bool charged;
        const char* message;   // what the cashier reads after the card
    };
    const Case cases[] = {
        {"confirmed", Charged("15", "25", "10"), true, ""},
        {"empty object", TFakeAnswer::Json("{}"), false, "Het antwoord van de server bevestigt de afwaardering niet."},
        {"error notification", TFakeAnswer::Json(R"({"notification":2,"message":"Kaart geblokkeerd"})"), false,
         "Kaart geblokkeerd"},
        {"less than asked", Charged("5", "5", "0"), false, "De server meldt een afwaardering van € 5,00 in plaats van € 15,00."},
        {"error flag without a text", TFakeAnswer::Json(R"({"hasError":true})"), false, "De kaart is niet afgewaardeerd."},
        {"no error flag", TFakeAnswer::Json(R"({"chargeAmount":15,"prevBalance":25,"currentBalance":10})"), false,
         "Het antwoord van de server bevestigt de afwaardering niet."},
        {"not JSON", TFakeAnswer::Text("<html>ok</html>", 200, "text/html"), false, "Het antwoord van de server is niet leesbaar."},
        {"confirmed at 201", [] { TFakeAnswer a = Charged("15", "25", "10"); a.Status = 201; return a; }(), true, ""},
        {"confirmed, error flag cleared as a number",
         TFakeAnswer::Json(R"({"chargeAmount":15,"prevBalance":25,"currentBalance":10,"hasError":0})"), true, ""},
        {"error flag as a number",
         TFakeAnswer::Json(R"({"chargeAmount":15,"prevBalance":25,"currentBalance":10,"hasError":1,"message":"Kaart geblokkeerd"})"),
         false, "Kaart geblokkeerd"},
        {"error flag as text",
         TFakeAnswer::Json(R"({"chargeAmount":15,"prevBalance":25,"currentBalance":10,"hasError":"1","message":"Kaart geblokkeerd"})"),
         false, "Kaart geblokkeerd"},
        {"error notification as text",
         TFakeAnswer::Json(R"({"chargeAmount":15,"prevBalance":25,"currentBalance":10,"hasError":false,"notification":"2","message":"Kaart geblokkeerd"})"),
         false, "Kaart geblokkeerd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCards();   // no unsettled charge of the case before
        OneWalletPayment();
        backend.On("GET", "/GetGiftCardInfo", Card("25"));
        backend.On("GET", "/ChargeGiftCard", c.answer);
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        EXPECT_EQ(outcomes, QList<bool>{c.charged});
        EXPECT_EQ(PaymentCharged(), c.charged);
        if (c.charged) {
            EXPECT_TRUE(Messages().isEmpty());
        } else {
            ASSERT_EQ(Messages().size(), 1);
            EXPECT_TRUE(Messages()[0].startsWith(
                QStringLiteral("Controleer de transactie. Een fout heeft plaatsgevonden bij het afwaarderen van kaart: "
                               "\"***7890\"\n\n")
                + QString::fromUtf8(c.message)))
                << Messages()[0].toStdString();
        }
        delete dialog.data();
    }
}

TEST_F(CardCharge, StripBalancesAreCountedExactlyAndGroupedAsTheProgramGroups)
{
    struct Case {
        const char* name;
        int centsPerStrip;
        const char* before;
        const char* after;
        const char* status;
    };
    const Case cases[] = {
        {"thousands", 250, "12345.01", "12342.51", "Vorig: 4.938,00 \nNieuw: 4.937,00 \n\n"},
        {"past the range of a plain product", 300, "900000000000.01", "899999999997.01",
         "Vorig: 300.000.000.000,00 \nNieuw: 299.999.999.999,00 \n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case a line never charged: the record of the last case's charge of this line is settled.
        cards->OrderCommitConfirmed(5001);
        Fill(dm->TableOrderDetails, QStringLiteral(R"([{"OrderItemId":1,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":1,
            "WalletTypeId":2,"ExternalRef1":"5500000000000001","InternalCardOk":true,"InternalCardAmountPerUnit":%1}])")
                                        .arg(c.centsPerStrip)
                                        .toUtf8()
                                        .constData());
        const QString price = Currency::FromCents(c.centsPerStrip).ToFixed(2);
        backend.On("GET", "/ChargeGiftCard", Charged(price.toLatin1().constData(), c.before, c.after));
        RunAgain(TExternalType::StripCard, TGiftCardKind::ZelkopayAsUnit);
        EXPECT_EQ(outcomes, QList<bool>{true});
        EXPECT_EQ(dialog->lblStatus->text(), QStringLiteral("Afwaardering kaart: ***0001 \n") + QString::fromUtf8(c.status));
        delete dialog.data();
    }
}

TEST_F(CardCharge, ARefusedChargeKeepsTheDialogWithWhatWasChargedUntilTheCashierClosesItWithEnter)
{
    backend.On("GET", "/ChargeGiftCard", [](const TFakeRequest& r) {
        if (r.Header("cardIdentifier") == "7000000000000002")
            return TFakeAnswer::Json(R"({"hasError":true,"hasMessage":true,"message":"Onvoldoende saldo"})");
        return Charged("10", "25", "15");
    });
    struct Case {
        const char* name;
        const char* payments;
        const char* status;   // what the dialog lists under the message
    };
    const Case cases[] = {
        {"nothing charged", R"([{"Id":2,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":7.5,"ExternalIsOK":true,"ExternalRef1":"7000000000000002"}])",
         ""},
        {"one charged first", R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":10,"ExternalIsOK":true,"ExternalRef1":"7000000000000001"},
            {"Id":2,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":7.5,"ExternalIsOK":true,"ExternalRef1":"7000000000000002"}])",
         "Afwaardering kaart: ***0001"},
    };
    // Enter as the cashier presses it: to the control that has the keys.
    auto enter = [this] {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_Return);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dm->TableOrderPaymentTypes, c.payments);
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(outcomes, QList<bool>{false});
        TSimpleTextDialog* message = nullptr;
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                message = m;
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->MemoText->toPlainText().endsWith("Onvoldoende saldo"));
        enter();
        QTest::qWait(100);
        if (!*c.status) {
            // Nothing was charged: the dialog has nothing to list and goes with the message.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000)) << "no empty window stays";
            delete dialog.data();
            continue;
        }
        ASSERT_TRUE(dialog && dialog->isVisible());
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_TRUE(dialog->lblStatus->text().startsWith(QString::fromLatin1(c.status))) << dialog->lblStatus->text().toStdString();
        // Nothing closes it by itself; Enter presses its OK.
        QTest::qWait(300);
        ASSERT_TRUE(dialog && dialog->isVisible());
        enter();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
        delete dialog.data();
    }
}

// A charge lost on order 5001 after the back end carried it out (or not), then a till reset, and the
// same card pays order 5002: the card is looked up first. Charged before: nothing goes out until the
// cashier, told what to check in Zelkora, confirms; not charged: the kept charge is forgotten and the
// card charged for 5002 at once.
TEST_F(CardCharge, TheSameCardOnAnotherOrderIsLookedUpBeforeItIsCharged)
{
    struct Case {
        const char* name;
        bool carriedOut;   // the lost charge took 15,00 off the card
        bool answer;       // the cashier's answer to the question, when asked
    };
    const Case cases[] = {{"charged, the cashier says not returned", true, false},
                          {"charged, the cashier says returned", true, true},
                          {"not charged", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveKeptFiles();
        RestartCards();
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        OneWalletPayment();
        std::atomic<qint64> cents{2500};
        std::atomic<int> charges{0};
        const auto money = [](qint64 v) { return Currency::FromCents(v).ToFixed(2).toStdString(); };
        backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) { return Card(money(cents).c_str()); });
        backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
            const qint64 before = cents;
            if (++charges == 1) {
                if (c.carriedOut)
                    cents -= 1500;
                return TFakeAnswer::Dropped();
            }
            cents -= 1500;
            return Charged("15", money(before).c_str(), money(cents).c_str());
        });
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        ASSERT_EQ(outcomes, QList<bool>{false});

        // The till is reset; order 5002 is paid with the same card.
        delete dialog.data();
        Fill(dm->TableOrder, R"({"Id":5002,"Status":3})");
        Fill(dm->TableOrderPaymentTypes,
             R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"6064000011117890"}])");
        backend.ClearRequests();
        Start(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        ASSERT_FALSE(backend.Requests().empty());
        EXPECT_EQ(backend.Requests().front().Path, "/GetGiftCardInfo");
        if (!c.carriedOut) {
            EXPECT_EQ(Question(), nullptr);
            EXPECT_EQ(outcomes, QList<bool>{true});
            EXPECT_EQ(charges.load(), 2);
            EXPECT_TRUE(cards->UnsettledCharges().empty());
            continue;
        }
        TSimpleTextDialog* question = Question();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(charges.load(), 1) << "nothing goes out before the cashier answers";
        const QString text = question->MemoText->toPlainText();
        EXPECT_TRUE(text.startsWith("Het afwaarderen van € 15,00 van kaart ***7890 voor bestelling 5001")) << text.toStdString();
        EXPECT_TRUE(text.contains("Controleer in Zelkora de transacties van kaart ***7890 bij bestelling 5001")) << text.toStdString();
        EXPECT_TRUE(text.endsWith("Bij \"Ja\" wordt kaart ***7890 nu met € 15,00 afgewaardeerd voor bestelling 5002."))
            << text.toStdString();
        (c.answer ? question->btnYes : question->btnNo)->click();
        ASSERT_TRUE(WaitFor([&] { return !outcomes.isEmpty() && !dialog->LoadDataBusy(); }));
        EXPECT_EQ(outcomes, QList<bool>{c.answer});
        EXPECT_EQ(charges.load(), c.answer ? 2 : 1);
        EXPECT_EQ(cards->UnsettledCharges().size(), c.answer ? 0u : 1u);
        delete dialog.data();
    }
}

// The file of kept charges as a restart finds it. One that cannot be read loses nothing silently: it
// is said, set aside under a name of its own with what it held, and every card is looked up and asked
// about before it is charged, until the cashier has checked. A file of the previous version (with a
// hash of the code, its key file gone) is read and its charge kept; it holds no check of the code, so no
// card tells it, not even one ending in its four digits: it holds its order until the cashier has
// checked in Zelkora.
TEST_F(CardCharge, AFileOfKeptChargesThatCannotBeReadLosesNothingAndEveryCardIsAskedAboutFirst)
{
    const QByteArray entry =
        R"({"orderId":5001,"row":"payment:3","lastFour":"7890","codeHash":"4c1f0e33d3a2b41f9b5e2c3f6a7d8e9f0a1b2c3d4e5f60718293a4b5c6d7e8f9","amount":"15.0000","voucherId":"","reference":"","before":{"balance":"25.0000","needsActivation":false,"vouchers":{}}})";
    const QByteArray whole = "{\"unsettledCardCharges\":[" + entry + "]}";
    struct Case {
        const char* name;
        std::function<void(const QString& file)> write;
        bool readable;
    };
    const auto bytes = [](const QByteArray& b) {
        return [b](const QString& file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b);
        };
    };
    // Past what a start reads (64 MiB, far above what the program writes): a sparse tail, cheap to make.
    const auto large = [whole](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole);
        ASSERT_TRUE(f.resize(qint64(64) * 1024 * 1024 + 10));
    };
    QByteArray wrongType = whole;
    wrongType.replace("\"orderId\":5001", "\"orderId\":\"5001\"");
    const Case cases[] = {
        {"cut short", bytes(whole.left(whole.size() / 2)), false},
        {"over its size limit", large, false},
        {"a field of another type", bytes(wrongType), false},
        {"a link to /dev/zero", [](const QString& file) { ASSERT_TRUE(QFile::link("/dev/zero", file)); }, false},
        {"the previous version's file, its key file missing", bytes(whole), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveKeptFiles();
        const QString name = TdmCards::UnsettledChargesFileName();
        c.write(name);
        QElapsedTimer took;
        took.start();
        RestartCards();
        EXPECT_LT(took.elapsed(), 2000) << "read within its limit";
        OneWalletPayment();
        std::atomic<int> charges{0};
        backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) { return Card("10"); });
        backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
            ++charges;
            return Charged("15", "10", "-5");
        });
        backend.ClearRequests();
        if (c.readable) {
            // Nothing lost: the charge is kept, and the card's balance shows it was made.
            ASSERT_EQ(cards->UnsettledCharges().size(), 1u);
            EXPECT_FALSE(cards->UnsettledFileUnreadable());
            EXPECT_TRUE(TdmCards::SetAsideUnsettledFiles().isEmpty());
            QFile rewritten(name);
            ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
            EXPECT_FALSE(rewritten.readAll().contains("codeHash")) << "no hash of the code is kept";
            EXPECT_FALSE(cards->UnsettledCharge(5001, "payment:3", "6064000011117890")) << "no card tells it";
            EXPECT_EQ(cards->UnsettledChargesToSettle(5001).size(), 1u) << "it holds its order for the cashier";
            EXPECT_EQ(cards->UnsettledCharges().size(), 1u);
            continue;
        }
        // Said, and set aside with what it held.
        EXPECT_TRUE(cards->UnsettledFileUnreadable());
        EXPECT_TRUE(cards->UnreadableUnsettledText().startsWith(
            "Het bestand met niet-bevestigde kaartafwaarderingen van een eerdere sessie kon niet worden gelezen: "))
            << cards->UnreadableUnsettledText().toStdString();
        EXPECT_FALSE(QFileInfo(name).exists() || QFileInfo(name).isSymLink());
        const QStringList aside = TdmCards::SetAsideUnsettledFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(cards->UnreadableUnsettledText().contains(QFileInfo(aside[0]).fileName()));
        if (QFileInfo(aside[0]).isSymLink()) {
            EXPECT_EQ(QFileInfo(aside[0]).symLinkTarget(), "/dev/zero");
        } else {
            QFile kept(aside[0]);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.size(), QFileInfo(aside[0]).size());
            EXPECT_GT(kept.size(), 0);
        }
        // Every card is looked up and asked about before it is charged.
        Start(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        ASSERT_NE(Question(), nullptr);
        EXPECT_EQ(backend.Requests().front().Path, "/GetGiftCardInfo");
        EXPECT_TRUE(Question()->MemoText->toPlainText().startsWith(
            "De niet-bevestigde kaartafwaarderingen van een eerdere sessie konden niet worden gelezen. Controleer in "
            "Zelkora of kaart ***7890 (saldo nu € 10,00) niet al is afgewaardeerd"))
            << Question()->MemoText->toPlainText().toStdString();
        Question()->btnNo->click();
        ASSERT_TRUE(WaitFor([&] { return !outcomes.isEmpty(); }));
        EXPECT_EQ(charges.load(), 0);
        // A start anew still asks: the file stays set aside until the cashier has checked.
        RestartCards();
        EXPECT_TRUE(cards->UnsettledFileUnreadable());
        cards->UnreadableUnsettledChecked();
        EXPECT_FALSE(cards->UnsettledFileUnreadable());
        EXPECT_TRUE(TdmCards::SetAsideUnsettledFiles().isEmpty());
        EXPECT_EQ(QDir(Utils::GetSettingsPath()).entryList({"UnsettledCardCharges-gecontroleerd-*"}, QDir::Files | QDir::System).size(), 1)
            << "kept, marked checked";
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        EXPECT_EQ(outcomes, QList<bool>{true});
        EXPECT_EQ(charges.load(), 1);
        delete dialog.data();
    }
}

// A charge is on disk before its request leaves (so a stop in between leaves a trace), confirmed with
// what was charged and the balances around it, still there after a restart, and gone only once the
// commit that carries it is confirmed. A refusal leaves nothing kept.
TEST_F(CardCharge, EveryChargeIsKeptFromItsRequestUntilItsOrdersCommitIsConfirmed)
{
    RemoveKeptFiles();
    RestartCards();
    OneWalletPayment();
    std::string onDiskWhenSent;
    backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) { return Card("25"); });
    backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
        QFile f(TdmCards::UnsettledChargesFileName());
        if (f.open(QIODevice::ReadOnly))
            onDiskWhenSent = f.readAll().toStdString();
        return Charged("15", "25", "10");
    });
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    ASSERT_EQ(outcomes, QList<bool>{true});
    EXPECT_NE(onDiskWhenSent.find("\"state\":\"sent\""), std::string::npos) << onDiskWhenSent;
    EXPECT_NE(onDiskWhenSent.find("\"lastFour\":\"7890\""), std::string::npos) << onDiskWhenSent;
    EXPECT_EQ(onDiskWhenSent.find("6064000011117890"), std::string::npos) << "only the last four are kept";

    const auto confirmedOf5001 = [&] {
        const std::vector<TUnsettledCardCharge> charged = cards->ChargedOfOrder(5001);
        EXPECT_EQ(charged.size(), 1u);
        if (charged.size() != 1)
            return;
        EXPECT_EQ(charged[0].Row, "payment:3");
        EXPECT_EQ(charged[0].Amount, Currency::FromUnits(15));
        ASSERT_TRUE(charged[0].Before.has_value());
        EXPECT_EQ(charged[0].Before->Balance, Currency::FromUnits(25));
        EXPECT_EQ(charged[0].After, std::optional<Currency>(Currency::FromUnits(10)));
        EXPECT_TRUE(cards->UnsettledCharges().empty()) << "a confirmed charge holds nothing up";
    };
    confirmedOf5001();
    RestartCards();
    confirmedOf5001();
    cards->OrderCommitConfirmed(5002);
    confirmedOf5001();
    cards->OrderCommitConfirmed(5001);
    EXPECT_TRUE(cards->KeptCharges().empty());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));

    // Refused: the card was not charged, so nothing stays kept.
    OneWalletPayment();
    backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
        return TFakeAnswer::Json(R"({"chargeAmount":0,"prevBalance":0,"currentBalance":0,"hasError":true,"hasMessage":true,"message":"Onvoldoende saldo"})");
    });
    RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(outcomes, QList<bool>{false});
    EXPECT_TRUE(cards->KeptCharges().empty());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    delete dialog.data();
}

// After a lost charge of the card's whole balance, a look-up that names no balance (or none that is a
// number) is not a balance of 0,00: the charge stays unknown, the cashier is told, nothing is charged
// again and the payment is not marked charged.
TEST_F(CardCharge, ALookUpThatNamesNoBalanceNeverSettlesALostCharge)
{
    struct Case {
        const char* name;
        const char* lookUp;
        const char* why;   // what the cashier reads of the look-up
    };
    const Case cases[] = {
        {"balance missing", R"({"giftCard":{"Id":"g","typeId":1,"cardIsUsable":true},"notification":4,"message":""})",
         "het antwoord noemt geen saldo"},
        {"balance as words", R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":"nul","cardIsUsable":true},"notification":4,"message":""})",
         "kon niet worden verwerkt"},
        {"balance null", R"({"giftCard":{"Id":"g","typeId":1,"currentBalance":null,"cardIsUsable":true},"notification":4,"message":""})",
         "het antwoord noemt geen saldo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCards();
        Fill(dm->TableOrderPaymentTypes,
             R"([{"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":15,"ExternalIsOK":true,"ExternalRef1":"6064000011117890"}])");
        std::atomic<int> lookUps{0};
        std::atomic<int> chargesSent{0};
        const std::string second = c.lookUp;
        backend.On("GET", "/GetGiftCardInfo", [&, second](const TFakeRequest&) {
            return ++lookUps == 1 ? Card("15") : TFakeAnswer::Json(second);
        });
        backend.On("GET", "/ChargeGiftCard", [&](const TFakeRequest&) {
            ++chargesSent;
            return TFakeAnswer::Dropped();
        });
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        ASSERT_EQ(outcomes, QList<bool>{false});
        RunAgain(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
        EXPECT_EQ(outcomes, QList<bool>{false});
        EXPECT_EQ(chargesSent.load(), 1);
        EXPECT_FALSE(PaymentCharged());
        EXPECT_EQ(cards->UnsettledCharges().size(), 1u);
        const QString shown = Messages().join(u'\n');
        EXPECT_TRUE(shown.contains("het is niet vast te stellen of die is gelukt")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.why))) << shown.toStdString();
        delete dialog.data();
    }
}

// One entry that does not read costs only itself: the good ones are listed and keep holding their
// orders, the bad one is kept aside on its own, and the key file of the previous version goes whatever
// the file held.
TEST_F(CardCharge, OneBadEntryAmongGoodOnesIsSetAsideAloneAndTheGoodOnesHoldTheirOrders)
{
    const QByteArray unknown5001 =
        R"({"orderId":5001,"row":"payment:3","lastFour":"7890","kind":3,"amount":"15.0000","before":{"balance":"25.0000"}})";
    const QByteArray bad = R"({"orderId":"vijf","row":"payment:4","lastFour":"4444","amount":"9.0000"})";
    const QByteArray confirmed5002 =
        R"({"orderId":5002,"row":"payment:1","lastFour":"1234","kind":3,"paymentTypeId":12,"amount":"12.5000","state":"confirmed","after":"0.0000"})";
    const QByteArray sent5003 = R"({"orderId":5003,"row":"payment:2","lastFour":"5555","kind":3,"amount":"4.0000","state":"sent"})";
    struct Case {
        const char* name;
        QByteArray file;
        bool wholeFileAside;
    };
    const Case cases[] = {
        {"one bad entry among good ones",
         "{\"unsettledCardCharges\":[" + unknown5001 + "," + bad + "," + confirmed5002 + "," + sent5003 + "]}", false},
        {"nothing that reads", "{\"unsettledCardCharges\":[" + bad.left(30), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveKeptFiles();
        for (const auto& [name, bytes] : {std::pair{TdmCards::UnsettledChargesFileName(), c.file},
                                          std::pair{TdmCards::CardCodeKeyFileName(), QByteArray("sleutel")}}) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        RestartCards();
        EXPECT_FALSE(QFile::exists(TdmCards::CardCodeKeyFileName())) << "the old key goes whatever the file held";
        EXPECT_TRUE(cards->UnsettledFileUnreadable());
        const QStringList aside = TdmCards::SetAsideUnsettledFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile asideFile(aside[0]);
        ASSERT_TRUE(asideFile.open(QIODevice::ReadOnly));
        const QByteArray asideBytes = asideFile.readAll();
        if (c.wholeFileAside) {
            EXPECT_EQ(asideBytes, c.file);
            EXPECT_TRUE(cards->KeptCharges().empty());
            continue;
        }
        EXPECT_TRUE(asideBytes.contains("vijf")) << asideBytes.constData();
        EXPECT_FALSE(asideBytes.contains("7890") || asideBytes.contains("1234")) << "only what did not read is set aside";
        EXPECT_TRUE(cards->UnreadableUnsettledText().startsWith(
            "1 kaartafwaardering(en) in het bestand van een eerdere sessie konden niet worden gelezen: het veld \"orderId\" "
            "van afwaardering 2"))
            << cards->UnreadableUnsettledText().toStdString();
        // The good ones: listed, and each holds its order.
        ASSERT_EQ(cards->UnsettledCharges().size(), 2u);
        EXPECT_EQ(cards->UnsettledChargesOfOrder(5001).size(), 1u);
        EXPECT_EQ(cards->UnsettledChargesOfOrder(5003).size(), 1u) << "a charge in flight at the stop is unknown";
        ASSERT_EQ(cards->ChargedOfOrder(5002).size(), 1u);
        EXPECT_EQ(cards->ChargedOfOrder(5002)[0].Amount, Currency::FromCents(1250));
        QFile kept(TdmCards::UnsettledChargesFileName());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray stored = kept.readAll();
        EXPECT_TRUE(stored.contains("7890") && stored.contains("1234") && stored.contains("5555")) << stored.constData();
        EXPECT_FALSE(stored.contains("vijf") || stored.contains("\"sent\"")) << stored.constData();

        // The next start reads the file whole: it says what waits (the entry set aside, not yet checked),
        // not that the file could not be read, and the good ones still hold their orders.
        RestartCards();
        EXPECT_TRUE(cards->UnsettledFileUnreadable()) << "every card is still asked about first";
        const QString later = cards->UnreadableUnsettledText();
        EXPECT_TRUE(later.startsWith("Bij een eerdere start konden niet alle niet-bevestigde kaartafwaarderingen worden "
                                     "gelezen. Die zijn apart gezet als"))
            << later.toStdString();
        EXPECT_FALSE(later.contains("kon niet worden gelezen")) << later.toStdString();
        EXPECT_EQ(cards->UnsettledCharges().size(), 2u);
        cards->UnreadableUnsettledChecked();
        EXPECT_TRUE(cards->UnreadableUnsettledText().isEmpty());
    }
    RemoveKeptFiles();
}

// Written first or not at all: a charge whose record cannot be written to the settings folder (a folder
// stands where the file goes) does not go out, and the cashier is told which file could not be written.
TEST_F(CardCharge, AChargeWhoseRecordCannotBeWrittenIsNotSent)
{
    RemoveKeptFiles();
    const QString file = TdmCards::UnsettledChargesFileName();
    ASSERT_TRUE(QDir().mkpath(file));
    OneWalletPayment();
    backend.On("GET", "/GetGiftCardInfo", Card("50"));
    backend.On("GET", "/ChargeGiftCard", Charged("15", "50", "35"));
    Run(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet);
    QDir(file).removeRecursively();

    EXPECT_EQ(outcomes, QList<bool>{false});
    QTest::qWait(300);
    EXPECT_TRUE(Sent("/ChargeGiftCard").empty()) << "a charge the settings folder does not hold went out";
    EXPECT_FALSE(PaymentCharged());
    const QStringList messages = Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(file))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Er is niets afgewaardeerd"))) << messages[0].toStdString();
    EXPECT_TRUE(cards->UnsettledChargesOfOrder(5001).empty());
}

// With the card tables there, a text "Id" is a card's code and keeps its last four in the log; an id the
// program gives a record (a kept charge's, a doubt's) stays whole, so the log still names it.
TEST_F(CardCharge, AnIdTheProgramGivesIsNeverMaskedBesideTheCardsCode)
{
    EXPECT_EQ(RedactSecrets(QStringLiteral(R"({"Id":"6064000011117890"})")), QStringLiteral(R"({"Id":"***7890"})"));
    const QString line =
        QStringLiteral(R"(Een onzeker verzoek kon niet worden gelezen: [{"id":"0f8c2f4e-9a1b-4c3d-8e7f-a1b2c3d4e5f6"}])");
    EXPECT_EQ(RedactSecrets(line), line);
}
