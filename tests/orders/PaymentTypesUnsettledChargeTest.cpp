// A wallet charge whose answer was lost after the back end carried it out: the charge is kept by order
// and card, so neither wiping its payment row in "Meer" nor closing the program lets the same card be
// charged a second time when it is scanned again; "Wissen" on such a row says so first. One that no
// payment carries any more is shown and waits for the cashier.
#include "tests/orders/PaymentTypesFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uCardPaymentsAtStake.h"
#include "ui/TQComponents.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uFormScanBarcode.h"
#include "core/Logging.h"

#include <QFile>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

#include <atomic>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class PaymentTypesUnsettledCharge : public TPaymentTypesFixture
{
protected:
    void SetUp() override
    {
        TPaymentTypesFixture::SetUp();
        // Each case starts without a charge kept by one before it: a charge confirmed for an order that
        // was never committed stays kept.
        ForgetAllKept();
        // The demo venue charges the card; the answer of the first charge is lost on the way back.
        const TFakeHandler demo = backend.RouteFor("GET", "/ChargeGiftCard");
        backend.On("GET", "/ChargeGiftCard", [this, demo](const TFakeRequest& r) {
            const TFakeAnswer answer = demo(r);
            return ++charges == 1 ? TFakeAnswer::Dropped() : answer;
        });
    }

    // The automatic wallet charge the commit opens; its outcome.
    bool ChargeWallets()
    {
        auto* charge = TFormBase::ChildForm<TfrmGiftcardAutoCharge>(owner);
        std::optional<bool> outcome;
        charge->OnCompleted = [&](bool ok) { outcome = ok; };
        charge->CustomShow(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet,
                           QStringLiteral("Automatisch afwaarderen cadeaubon"));
        EXPECT_TRUE(WaitFor([&] { return outcome.has_value(); }));
        delete charge;
        return outcome.value_or(false);
    }
    TSimpleTextDialog* Question() const
    {
        for (auto* m : dialog->findChildren<TSimpleTextDialog*>())
            if (m->isVisible())
                return m;
        return nullptr;
    }
    bool CardCharged() const
    {
        for (int i = 0; i < Payments()->RecordCount(); ++i)
            if (Payments()->Record(i).AsString("ExternalRef1") == kCard)
                return Payments()->Record(i).AsBoolean("ExtenalIsComplete");
        return false;
    }
    // Pictures of the question over the payment selection, at both sizes in both themes.
    void ShootQuestion()
    {
        const QString before = TStyles::Instance().CurrentStyleBook();
        for (const char* book : {"sbDarkWaikawa", "sbLightWaikawa"})
            for (const QSize size : {QSize(1200, 760), QSize(1920, 1080)}) {
                TStyles::Instance().ApplyStyleBook(QLatin1String(book));
                owner->resize(size);
                QTest::qWait(100);
                E2eShot(QStringLiteral("payment-wissen-unsettled-%1x%2").arg(size.width()).arg(size.height()), owner);
            }
        TStyles::Instance().ApplyStyleBook(before.isEmpty() ? QStringLiteral("sbLightWaikawa") : before);
    }

    void TearDown() override
    {
        ForgetAllKept();
        TPaymentTypesFixture::TearDown();
    }
    // Closed and started again: the payment selection closes, the payments are gone and the card
    // module reads the settings folder anew.
    void Restart()
    {
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete cards;
        Payments()->Close();
        cards = new TdmCards();
    }
    void ForgetAllKept()
    {
        const std::vector<TUnsettledCardCharge> kept = cards->KeptCharges();
        for (const TUnsettledCardCharge& k : kept)
            cards->ForgetUnsettledCharge(k.OrderId, k.Row);
    }

    std::atomic<int> charges{0};
};

} // namespace

TEST_F(PaymentTypesUnsettledCharge, WipingTheRowAsksFirstAndTheSameCardOnANewRowIsNotChargedAgain)
{
    // 5,00 on the card, the rest in cash.
    Open();
    PayWithCard("Cadeaubon", kCard);
    dialog->btnEditAmountClick();
    ASSERT_TRUE(dialog->EditNumberDialog());
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(5));
    dialog->EditNumberDialog()->close();
    Button("Contant")->click();
    ASSERT_EQ(AmountsInCents(), (QList<qint64>{500, 1500}));
    EXPECT_FALSE(ChargeWallets());
    ASSERT_EQ(charges.load(), 1);

    // "Wissen" says the charge may have gone through; No keeps the row.
    dialog->btnDeletePaymenttypeRowClick(0);
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->windowTitle(), "Afwaardering niet bevestigd");
    const QString order = QString::number(dm->TableOrderId());
    EXPECT_EQ(Question()->MemoText->toPlainText(),
              "Het afwaarderen van € 5,00 van kaart ***0011 voor bestelling " + order
                  + " is niet bevestigd: de kaart kan al zijn afgewaardeerd.\n\n"
                    "Wist u deze betaling, dan blijft wat al van de kaart is afgewaardeerd afgeschreven tot het in "
                    "Zelkora wordt teruggeboekt. Scant u kaart ***0011 opnieuw voor deze bestelling, dan wordt eerst het "
                    "saldo opgevraagd en wordt er niet dubbel afgewaardeerd. Betaalt u op een andere manier, controleer "
                    "dan in Zelkora of kaart ***0011 voor bestelling "
                  + order
                  + " al is afgewaardeerd.\n\n"
                    "Kiest u Nee, dan blijft de betaling staan en gaat ze bij het afronden van de bestelling mee, zonder "
                    "dubbel af te waarderen.\n\nDeze betaling toch wissen?");
    ShootQuestion();
    Question()->btnNo->click();
    QTest::qWait(20);
    EXPECT_EQ(AmountsInCents(), (QList<qint64>{500, 1500}));
    dialog->btnDeletePaymenttypeRowClick(0);
    ASSERT_NE(Question(), nullptr);
    Question()->btnYes->click();
    QTest::qWait(20);
    EXPECT_EQ(AmountsInCents(), QList<qint64>{1500});

    // The same card on a new row for the same 5,00, then pay: the card's balance shows the charge, none
    // is sent.
    PayWithCard("Cadeaubon", kCard);
    ASSERT_EQ(AmountsInCents(), (QList<qint64>{1500, 500}));
    EXPECT_EQ(Payments()->Current().AsInteger("Id"), 3);
    EXPECT_EQ(dialog->lblCardCurrentBalance->text(), Currency::FromCents(4500).ToDutch(true));
    EXPECT_TRUE(ChargeWallets());
    EXPECT_EQ(charges.load(), 1);
    EXPECT_TRUE(CardCharged());
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToChargeWallet());
}

// Whether a lost charge went through is not known, so neither is the card's balance: its row shows no
// balance as if it held (the one read before the charge, 50,00). Once the charge is settled as carried
// out, the row shows the balance after it.
TEST_F(PaymentTypesUnsettledCharge, ARowWhoseChargeIsUnknownShowsItsBalanceIsNotKnown)
{
    Open();
    PayWithCard("Cadeaubon", kCard);
    dialog->btnEditAmountClick();
    ASSERT_TRUE(dialog->EditNumberDialog());
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(5));
    dialog->EditNumberDialog()->close();
    Button("Contant")->click();
    EXPECT_FALSE(ChargeWallets());
    dialog->GridCurrentRowChanged(1);
    dialog->GridCurrentRowChanged(0);
    ASSERT_EQ(Payments()->Current().AsString("ExternalRef1"), kCard);
    EXPECT_EQ(dialog->lblCardCurrentBalance->text(), QStringLiteral("niet bekend (afwaardering niet bevestigd)"));

    // The charge settled by the card's look-up at the next commit: the balance after it.
    EXPECT_TRUE(ChargeWallets());
    EXPECT_TRUE(CardCharged());
    dialog->GridCurrentRowChanged(1);
    dialog->GridCurrentRowChanged(0);
    EXPECT_EQ(dialog->lblCardCurrentBalance->text(), Currency::FromCents(4500).ToDutch(true));
}

// A kept charge knows only its card's last four: asking for its card shows them, and notes no made-up
// code as one in play (the log would mask that text wherever it stood, and it could push a real code out
// of the ones the log masks).
TEST_F(PaymentTypesUnsettledCharge, TheScanOfAKeptChargeShowsItsLastFourWithoutAMadeUpCode)
{
    const QString card = QStringLiteral("1000000001");   // the demo's wallet card of 12,50
    Open();
    PayWithCard("Cadeaubon", card);
    EXPECT_FALSE(ChargeWallets());
    Restart();

    Open();
    ASSERT_TRUE(dialog->LayoutKeptCharges->isVisible());
    auto* scanKey = dialog->findChild<QToolButton*>(QStringLiteral("btnKeptChargeScan"));
    ASSERT_NE(scanKey, nullptr);
    scanKey->click();
    TformGetBarcode* scan = dialog->findChild<TformGetBarcode*>();
    ASSERT_NE(scan, nullptr);
    QStringList texts{scan->windowTitle()};
    for (QLabel* l : scan->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("Kaart ***0001 opvragen"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(RedactSecrets(QStringLiteral("volgnummer 00000001")), QStringLiteral("volgnummer 00000001"))
        << "no made-up code is masked in the log";
    scan->close();
}

TEST_F(PaymentTypesUnsettledCharge, AChargeLostBeforeTheProgramClosedIsSettledByTheCardAfterItStartsAgain)
{
    Open();
    PayWithCard("Cadeaubon", kCard);
    EXPECT_FALSE(ChargeWallets());
    ASSERT_EQ(charges.load(), 1);

    // Kept in the settings folder without the card code in the clear.
    QFile kept(TdmCards::UnsettledChargesFileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray stored = kept.readAll();
    EXPECT_FALSE(stored.contains(kCard.toLatin1())) << stored.constData();
    EXPECT_TRUE(stored.contains("\"0011\"")) << stored.constData();
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Closed and started again: the payments are gone, the card module reads its settings anew, and the
    // reloaded order is paid with the same card.
    Restart();
    std::optional<TServerResult> types;
    cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { types = r; });
    ASSERT_TRUE(WaitFor([&] { return types.has_value(); }));
    Open();
    // The card added again with its key: the look-up the key makes settles the kept charge, as "Kaart
    // scannen" does; the payment is back as charged before anything is charged.
    backend.ClearRequests();
    PayWithCard("Cadeaubon", kCard);
    ASSERT_EQ(AmountsInCents(), QList<qint64>{2000});
    EXPECT_EQ(Sent("/GetGiftCardInfo").size(), 1u);
    EXPECT_TRUE(CardCharged());
    EXPECT_TRUE(ChargeWallets());
    EXPECT_EQ(charges.load(), 1);
    EXPECT_TRUE(CardCharged());
    // Settled as charged: kept as money that moved until the commit that carries it is confirmed.
    EXPECT_TRUE(cards->UnsettledCharges().empty());
    EXPECT_EQ(cards->ChargedOfOrder(dm->TableOrderId()).size(), 1u);
    cards->OrderCommitConfirmed(dm->TableOrderId());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
}

// After a restart the kept charge no payment carries shows in the payment selection, and the order's
// own commit button waits. "Gecontroleerd" asks what to check in Zelkora: "Nee" keeps it, "Ja" forgets
// it (file and all) and the commit button is free again.
TEST_F(PaymentTypesUnsettledCharge, AKeptChargeNoPaymentCarriesIsShownAndGoesOnlyWhenTheCashierHasChecked)
{
    Open();
    PayWithCard("Cadeaubon", kCard);
    EXPECT_FALSE(ChargeWallets());
    Restart();

    Open();
    ASSERT_TRUE(dialog->LayoutKeptCharges->isVisible());
    QLabel* kept = dialog->findChild<QLabel*>(QStringLiteral("lblKeptCharge"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->text().startsWith(QStringLiteral("bestelling %1: kaart ***0011, € 20,00, ").arg(dm->TableOrderId())))
        << kept->text().toStdString();
    Button("Contant")->click();
    EXPECT_FALSE(dialog->btnCommitOrder->isEnabled());
    auto* checked = dialog->findChild<QToolButton*>(QStringLiteral("btnKeptChargeChecked"));
    ASSERT_NE(checked, nullptr);
    checked->click();
    ASSERT_NE(Question(), nullptr);
    EXPECT_TRUE(Question()->MemoText->toPlainText().contains(
        QStringLiteral("Controleer in Zelkora de transacties van kaart ***0011 bij bestelling %1.").arg(dm->TableOrderId())))
        << Question()->MemoText->toPlainText().toStdString();
    // The question asks for "Ja" or "Nee": its keys say so.
    EXPECT_TRUE(Question()->MemoText->toPlainText().contains(QStringLiteral("\"Ja\" vergeet deze afwaardering")));
    EXPECT_EQ(Question()->btnYes->text(), QStringLiteral("Ja"));
    EXPECT_EQ(Question()->btnNo->text(), QStringLiteral("Nee"));
    Question()->btnNo->click();
    QTest::qWait(20);
    EXPECT_EQ(cards->UnsettledCharges().size(), 1u);
    EXPECT_TRUE(dialog->LayoutKeptCharges->isVisible());
    checked = dialog->findChild<QToolButton*>(QStringLiteral("btnKeptChargeChecked"));
    ASSERT_NE(checked, nullptr);
    checked->click();
    ASSERT_NE(Question(), nullptr);
    Question()->btnYes->click();
    QTest::qWait(20);
    EXPECT_TRUE(cards->UnsettledCharges().empty());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    EXPECT_FALSE(dialog->LayoutKeptCharges->isVisible());
    EXPECT_TRUE(dialog->btnCommitOrder->isEnabled());
    EXPECT_EQ(charges.load(), 1);
}

// A charge the back end confirmed comes back on its order at the amount charged, whatever the card holds
// now (the look-up's balance, or the balance after the charge, never cuts it), once, with the last four
// of its card; its amount is fixed: the pencil and a click on the amount open no keypad. The order's
// next commit looks the order up first, since a commit may have gone out before the restart.
TEST_F(PaymentTypesUnsettledCharge, AConfirmedChargeComesBackAtTheAmountChargedWhateverTheCardHoldsNow)
{
    struct Case {
        const char* name;
        std::optional<Currency> after;
    };
    const Case cases[] = {
        {"the charge emptied the card", Currency()},
        {"less is left than was charged", Currency::FromCents(750)},
        {"the balance after is not known", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int orderId = dm->TableOrderId();
        ASSERT_GT(orderId, 0);
        TUnsettledCardCharge charge;
        charge.OrderId = orderId;
        charge.Row = TUnsettledCardCharge::PaymentRow(7);
        charge.Code = kCard;
        charge.Kind = int(TGiftCardKind::ZelkopayAsWallet);
        charge.PaymentTypeId = 12;
        cards->NoteChargeConfirmed(charge, Currency::FromCents(1250), c.after);
        // As after a restart: the payments are gone, the card module reads the settings folder anew.
        delete cards;
        Payments()->Close();
        cards = new TdmCards();

        EXPECT_EQ(RestoreChargedPayments(), 1);
        EXPECT_EQ(RestoreChargedPayments(), 0) << "restored once";
        ASSERT_EQ(AmountsInCents(), QList<qint64>{1250});
        const TRecordView row = Payments()->Record(0);
        EXPECT_TRUE(row.AsBoolean("ExtenalIsComplete"));
        EXPECT_EQ(row.AsString("ExternalRef1"), QStringLiteral("***0011"));
        EXPECT_EQ(row.AsInteger("PaymentTypeId"), 12);
        ASSERT_EQ(cards->ChargedOfOrder(orderId).size(), 1u);
        EXPECT_EQ(cards->ChargedOfOrder(orderId)[0].Row, TUnsettledCardCharge::PaymentRow(row.AsInteger("Id")));
        EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "the next commit looks the order up first";

        // Fixed: neither the pencil nor a click on the amount changes it.
        Open();
        ASSERT_EQ(dialog->DataGridOrderPayments->rowCount(), 1);
        for (const auto& edit : std::vector<std::function<void()>>{
                 [&] { dialog->btnEditAmount->click(); },
                 [&] { emit dialog->DataGridOrderPayments->cellClicked(0, 3); },
             }) {
            edit();
            QTest::qWait(20);
            EXPECT_EQ(dialog->findChild<TfrmEditNumber*>(), nullptr) << "no keypad";
            EXPECT_TRUE(dialog->lblMessage->text().contains(QStringLiteral("€ 12,50 afgewaardeerd: dat bedrag ligt vast")))
                << dialog->lblMessage->text().toStdString();
        }
        EXPECT_EQ(AmountsInCents(), QList<qint64>{1250});
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cards->OrderCommitConfirmed(orderId);
        dm->ForgetCommitsInDoubt();
        Payments()->Close();
    }
}
