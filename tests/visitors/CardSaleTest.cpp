// The card sale dialog and the new-card dialog against the demo back end: the amount checks per card
// kind, the order line each kind adds, the strip-card and wallet sales that save the card first, the
// missing till product, the busy look-up and the role that guards validity and activation; and the
// new wallet card, from the narrowed type list to the sale dialog looking the new card up.
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "tests/core/DemoSaleFixture.h"
#include "tests/fakes/UnclearAnswers.h"
#include "tests/visitors/MarkupProbe.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/cards/uFormGiftCardCreate.h"
#include "visitors/cards/uGiftCardSale.h"
#include "visitors/uDmCards.h"

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <atomic>
#include <memory>
#include <optional>

namespace {

// A card answer of the look-up with the fields a sale reads.
struct TCardAnswer
{
    // The defaults give a card of type 1 with no holder, already activated and rechargeable. Tests
    // override only the leading fields, in aggregate order.
    int TypeId = 1;
    int Holder = 0;
    bool NeedsActivation = false;
    bool Rechargeable = true;
    const char* Name = "Kaart";
};

// Builds the look-up answer as JSON text. %1 appears twice, so the code fills both Id and code.
// The three-argument arg fills %4 to %6 with the two flags as JSON literals and the name. Balance,
// status and validity are fixed, and all four limits are zero.
std::string CardAnswer(const std::string& code, const TCardAnswer& c)
{
    return QString(R"({"giftCard":{"Id":"%1","typeId":%2,"zkProductId":0,"voucherId":"0","zkVisitorId":%3,)"
                   R"("currentBalance":10.0,"minActivationValue":0,"maxActivationValue":0,"minReloadValue":0,)"
                   R"("maxReloadValue":0,"cardStatusDescription":"Actief","cardIsUsable":true,"isRechargable":%4,)"
                   R"("needsActivation":%5,"name":"%6","code":"%1","validUntil":"2027-06-30T00:00:00"}})")
        .arg(QString::fromStdString(code))
        .arg(c.TypeId)
        .arg(c.Holder)
        .arg(c.Rechargeable ? "true" : "false", c.NeedsActivation ? "true" : "false", c.Name)
        .toStdString();
}

// An answer with a single product, id 808, on the given show. sales and booking go into the JSON
// as written, so "1.5" becomes a booking amount of 1,50. variable sets variablePriceAsBookPrice.
std::string ProductsAnswer(int showId, const char* sales, const char* booking, bool variable)
{
    return QString(R"({"productOnCardTypes":[{"showId":%1,"name":"Opwaardering","salesAmount":%2,"bookingAmount":%3,)"
                   R"("sortOrder":1,"productId":808,"variablePriceAsBookPrice":%4}]})")
        .arg(showId)
        .arg(sales, booking, variable ? "true" : "false")
        .toStdString();
}

} // namespace

// Fixture for the sale and new-card dialogs. It loads the till's products and the wallet card
// types, then records every order line and visitor message the dialogs publish.
class CardSaleDialog : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        // Loads the till's product data before any dialog opens.
        ASSERT_TRUE(dm->daProducts->UpdateDataSet());
        cards = new TdmCards();
        std::optional<TServerResult> types;
        // The types must be present: the new-card tests list them and count them after each
        // dialog.
        cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { types = r; });
        ASSERT_TRUE(WaitFor([&] { return types.has_value(); }));
        ASSERT_TRUE(HasRow(cards->TableAvailableCardTypes));
        // Each line is stored together with the number of SaveCard requests sent up to that
        // moment, so a test can prove the card was saved before its line was added.
        fItemId = TMsg::Subscribe<TOrderItem>([this](const TOrderItem& item) {
            Items.push_back(item);
            SavesBeforeItem.push_back(int(Sent("/SaveCard").size()));
        });
        fVisitorId = TMsg::Subscribe<TVisitorMessage>([this](const TVisitorMessage& m) { Visitors << m.VisitorId; });
        // Grants exactly one role, DeActivateWallet, and only while MayChangeWallets is set; every
        // other role check answers false.
        TFormBase::RoleCheck = [this](TRolls role) { return role == TRolls::DeActivateWallet && MayChangeWallets; };
    }
    void TearDown() override
    {
        // The QPointer is null once the dialog has been destroyed, and deleting null does nothing.
        delete dialog.data();
        // Cleared so that the role rule does not reach tests outside this fixture.
        TFormBase::RoleCheck = nullptr;
        TMsg::UnSubscribe<TOrderItem>(fItemId);
        TMsg::UnSubscribe<TVisitorMessage>(fVisitorId);
        delete cards;
        TDemoSaleFixture::TearDown();
    }

    // Opens the sale dialog; a barcode given is looked up (and a wallet's products loaded) before it returns.
    TfrmGiftCardBuy* Open(TGiftCardKind kind, int showId, const QString& barcode)
    {
        dialog = new TfrmGiftCardBuy();
        dialog->CustomShow(kind, showId, QStringLiteral("Kaart"), barcode);
        // Only a given barcode starts a look-up, so only then is there something to wait for.
        if (!barcode.isEmpty())
            EXPECT_TRUE(WaitFor([&] { return !dialog->IsBusy() && !dialog->BusyMaskVisible(); }));
        // Both Zelkopay kinds count as wallets here and load products after a card is found. The
        // wait's result is ignored, so tests whose product answer fails or is empty can still open
        // the dialog.
        const bool wallet = kind == TGiftCardKind::ZelkopayAsUnit || kind == TGiftCardKind::ZelkopayAsWallet;
        if (wallet && HasRow(cards->TableCardInfo))
            WaitFor([&] { return dialog->_ddProductsOnCardTypes->count() > 0; }, 3000);
        return dialog;
    }
    void Sell(const QString& amount = QString())
    {
        // A null amount, the default, leaves the box as it is; an empty string clears it.
        if (!amount.isNull())
            dialog->_tbAmount->setText(amount);
        const size_t before = Items.size();
        dialog->_btnActionOnCard->click();
        // Returns at the first sign the click was handled: a new line, a destroyed dialog, a
        // message over it, or the busy mask gone, for up to 5 s. It then waits for the mask to go
        // and gives queued events 20 ms.
        WaitFor([&] { return Items.size() > before || !dialog || MessageOver(dialog) || !dialog->BusyMaskVisible(); }, 5000);
        WaitFor([&] { return !dialog || !dialog->BusyMaskVisible(); });
        QTest::qWait(20);
    }
    static TSimpleTextDialog* MessageOver(QWidget* form)
    {
        if (!form)
            return nullptr;
        // Message dialogs are children of the form; the last one findChildren returns is taken.
        const auto found = form->findChildren<TSimpleTextDialog*>();
        return found.isEmpty() ? nullptr : found.last();
    }
    QString Message() const
    {
        TSimpleTextDialog* m = MessageOver(dialog);
        // Empty when no message dialog is open, so tests that expect none compare with an empty
        // string.
        return m ? m->MemoText->toPlainText() : QString();
    }
    bool Closed()
    {
        // The short wait lets a pending close take effect; a destroyed dialog counts as closed.
        QTest::qWait(20);
        return !dialog || !dialog->isVisible();
    }

    TdmCards* cards = nullptr;
    // A guarded pointer, so tests and TearDown can tell when a dialog has been deleted.
    QPointer<TfrmGiftCardBuy> dialog;
    std::vector<TOrderItem> Items;
    // Parallel to Items: entry i is the SaveCard count at the moment line i arrived.
    std::vector<int> SavesBeforeItem;
    QList<int> Visitors;
    // Read by the role check set in SetUp; tests set it before opening a dialog.
    bool MayChangeWallets = false;

private:
    int fItemId = 0;
    int fVisitorId = 0;
};

// ---------------------------------------------------------------- the amount checks

struct TCheckCase
{
    const char* Name;
    TGiftCardKind Kind;
    const char* Number;
    bool NeedsActivation;
    bool Rechargeable;
    const char* Amount;
    const char* Message;   // empty: accepted
    // The expected ResetAmount: whether the check tells the dialog to put the amount back.
    bool Reset;
};

TEST(CardSaleCheck, TheAmountIsCheckedAgainstTheCardOfEachKind)
{
    // An in-memory card row with just the fields Validate reads. Each case fills it with
    // activation limits 5 to 150 and reload limits 10 to 100.
    MemTable card;
    card.AddField("needsActivation", TFieldKind::Boolean);
    card.AddField("isRechargable", TFieldKind::Boolean);
    for (const char* f : {"minActivationValue", "maxActivationValue", "minReloadValue", "maxReloadValue"})
        card.AddField(f, TFieldKind::Currency);
    const auto B = TGiftCardKind::BioscoopBon;
    const auto M = TGiftCardKind::InterSolveGiftCardMusea;
    const char* museum = "1234567890123456789";
    // Only an activation amount outside its limits resets the amount. Reload errors, a card that
    // cannot be reloaded, and museum errors keep it. An empty amount fails the reload check just
    // as an amount below the minimum does. A museum card needs exactly 19 digits and must still be
    // waiting for activation.
    const TCheckCase cases[] = {
        {"activation above the maximum", B, "2", true, false, "200", "Het activatie bedrag is minimaal 5,00 en maximaal 150,00", true},
        {"activation below the minimum", B, "2", true, false, "4,99", "Het activatie bedrag is minimaal 5,00 en maximaal 150,00", true},
        {"activation at the maximum", B, "2", true, false, "150,00", "", false},
        {"reload below the minimum", B, "2", false, true, "5", "Het opwaarderingsbedrag is minimaal € 10,00 en maximaal € 100,00", false},
        {"reload at the minimum", B, "2", false, true, "10", "", false},
        {"not rechargeable", B, "2", false, false, "25", "Deze kaart kan niet worden opgeladen", false},
        {"no amount", B, "2", false, true, "", "Het opwaarderingsbedrag is minimaal € 10,00 en maximaal € 100,00", false},
        {"museum of 18 digits", M, "123456789012345678", true, false, "25", "Het formaat van de Museum jaarkaart barcode is onjuist.", false},
        {"museum of 19 with a letter", M, "123456789012345678A", true, false, "25", "Het formaat van de Museum jaarkaart barcode is onjuist.", false},
        {"museum activated", M, museum, false, false, "25", "Kan geen geactiveerde kaarten verkopen.", false},
        {"museum to activate", M, museum, true, false, "25", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Closing and reopening empties the table, so each case checks a single fresh row.
        card.Close();
        card.Open();
        card.AppendRecord({{"needsActivation", c.NeedsActivation}, {"isRechargable", c.Rechargeable},
                           {"minActivationValue", QVariant::fromValue(Currency::FromUnits(5))},
                           {"maxActivationValue", QVariant::fromValue(Currency::FromUnits(150))},
                           {"minReloadValue", QVariant::fromValue(Currency::FromUnits(10))},
                           {"maxReloadValue", QVariant::fromValue(Currency::FromUnits(100))}});
        const TRecordView row = card.Current();
        const auto check = CardSale::Validate(c.Kind, &row, QString::fromLatin1(c.Number), QString::fromUtf8(c.Amount));
        // Ok must be exactly the inverse of an expected message.
        EXPECT_EQ(check.Ok, QByteArray(c.Message).isEmpty());
        EXPECT_EQ(check.Message, QString::fromUtf8(c.Message));
        EXPECT_EQ(check.ResetAmount, c.Reset);
    }
    // Without a card row the check fails but gives no message to show.
    const auto none = CardSale::Validate(B, nullptr, "2", "25");
    EXPECT_FALSE(none.Ok);
    EXPECT_TRUE(none.Message.isEmpty());
}

TEST(CardSaleCheck, TheReferenceCountsMillisecondsFromTheEndOf1899)
{
    // Day zero at midnight gives "0". In the second case, 46370 whole days of 86,400,000 ms give
    // 4,006,368,000,000, and 10:30:15.250 adds 36,000,000 + 1,800,000 + 15,250 = 37,815,250, which
    // makes 4006405815250.
    EXPECT_EQ(CardSale::MillisecondReference(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "0");
    EXPECT_EQ(CardSale::MillisecondReference(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15, 250))), "4006405815250");
}

// ---------------------------------------------------------------- cinema vouchers

TEST_F(CardSaleDialog, AVoucherToActivateStartsAtItsMinimumAndResetsAnAmountOutsideItsLimits)
{
    // Card 2000000002 still needs activation, so the amount starts at the activation minimum of
    // 5,00.
    Open(TGiftCardKind::BioscoopBon, 9060, "2000000002");
    EXPECT_EQ(dialog->_tbAmount->text(), "5,00");
    EXPECT_EQ(dialog->_btnActionOnCard->text(), "Opslaan voor activatie + opwaarderen");
    EXPECT_EQ(dialog->BusyConnectingText(), "Contact maken met de Bioscoopbon server");
    EXPECT_TRUE(dialog->grInfo->isVisible());
    EXPECT_FALSE(dialog->Row(TCardSaleRow::Status)->isVisible());
    // 200 is above the maximum of 150. The error shows and, because this is an activation amount,
    // the box is put back to 5,00.
    Sell("200");
    EXPECT_EQ(dialog->lblError->text(), "Het activatie bedrag is minimaal 5,00 en maximaal 150,00");
    EXPECT_TRUE(dialog->RectError->isVisible());
    EXPECT_EQ(dialog->_tbAmount->text(), "5,00");
    EXPECT_TRUE(Items.empty());
    EXPECT_FALSE(Closed());
}

TEST_F(CardSaleDialog, AnActivatedVoucherKeepsAnAmountBelowItsReloadMinimum)
{
    // 2000000001 is already activated, so the button offers only a reload.
    Open(TGiftCardKind::BioscoopBon, 9060, "2000000001");
    EXPECT_EQ(dialog->_btnActionOnCard->text(), "Opslaan voor opwaarderen");
    Sell("5");
    EXPECT_EQ(dialog->lblError->text(), "Het opwaarderingsbedrag is minimaal € 10,00 en maximaal € 100,00");
    // A reload error keeps the typed 5, unlike the activation case above.
    EXPECT_EQ(dialog->_tbAmount->text(), "5");
    EXPECT_TRUE(Items.empty());
}

TEST_F(CardSaleDialog, AVoucherSaleAddsOneLineWithTheCardAndTheMomentAndCloses)
{
    // Fixes the clock so that ExternalRef2 equals the reference the previous test computes for
    // this moment.
    TClockOverride clock(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15, 250)));
    Open(TGiftCardKind::BioscoopBon, 9060, "2000000002");
    Sell("25");
    ASSERT_EQ(Items.size(), 1u);
    const TOrderItem& item = Items[0];
    // One line for the whole voucher. It has count 1, the typed 25 as both sale and book price,
    // and no VAT. The code goes in ExternalRef1 and ExtraInfo, and the amount appears in the name.
    EXPECT_EQ(item.Count, 1);
    EXPECT_EQ(item.Prio, 3);
    EXPECT_EQ(item.TicketTypeId, 910);
    EXPECT_EQ(item.ShowId, 9060);
    EXPECT_EQ(item.ExternalTypeId, 10);
    EXPECT_EQ(item.ExternalRef1, "2000000002");
    EXPECT_EQ(item.ExternalRef2, "4006405815250");
    EXPECT_EQ(item.ExtraInfo, "2000000002");
    EXPECT_EQ(item.SalePrice, Currency::FromUnits(25));
    EXPECT_EQ(item.BookPrice, Currency::FromUnits(25));
    EXPECT_EQ(item.BTW, Currency());
    EXPECT_EQ(item.Ticketname, "Nationale Bioscoopbon (€ 25,00)");
    EXPECT_TRUE(Closed());
}

// The amount box of a voucher: the look-up leaves the keys there; it takes an amount of at most two
// decimals; Enter in it sells as the sale key does; a card scanned into it is refused.
TEST_F(CardSaleDialog, TheVoucherAmountTakesTwoDecimalsSellsOnEnterAndRefusesAScan)
{
    Open(TGiftCardKind::BioscoopBon, 9060, QString());
    // The focus check below needs the dialog to be the active window.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClicks(dialog->tbCardNumber, "2000000002");
    QTest::keyClick(dialog->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !dialog->IsBusy() && dialog->grInfo->isVisible(); }));
    QTest::qWait(50);
    // After a look-up by Enter, focus moves to the amount box, which holds the activation minimum.
    EXPECT_EQ(QApplication::focusWidget(), dialog->_tbAmount);
    EXPECT_EQ(dialog->_tbAmount->text(), "5,00");

    // A person types, key by key (a third decimal is not taken).
    auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c) {
            QTest::keyClick(dialog->_tbAmount, *c);
            QTest::qWait(80);
        }
    };
    dialog->_tbAmount->clear();
    // The last 5 would be a third decimal and is not taken.
    type("12,505");
    EXPECT_EQ(dialog->_tbAmount->text(), "12,50");

    // Each case starts from an amount typed earlier, either with the caret at the end or with the
    // whole text selected, and expects it back unchanged after the scan.
    struct Case { const char* name; const char* before; bool selected; };
    const Case cases[] = {
        {"caret at the end", "12,50", false},
        {"amount selected", "12,50", true},
        {"whole euros", "12", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->_tbAmount->setText(c.before);
        if (c.selected)
            dialog->_tbAmount->selectAll();
        QTest::qWait(80);
        // A scanner: the whole code within milliseconds, then Enter.
        QTest::keyClicks(dialog->_tbAmount, "6299000000099999");
        QTest::keyClick(dialog->_tbAmount, Qt::Key_Return);
        // The scanned digits are removed and the amount from before the scan is restored, whether
        // it was selected or not.
        EXPECT_EQ(dialog->_tbAmount->text(), c.before);
        EXPECT_TRUE(dialog->RectError->isVisible());
        EXPECT_EQ(dialog->lblError->text(),
                  "Er is een kaartnummer in het bedrag gescand; dat is niet overgenomen. Scan een kaart in het vak "
                  "\"Kaartnummer\" en typ het bedrag.");
        EXPECT_TRUE(Items.empty());
        EXPECT_FALSE(Closed());
        // A pause between cases, as between typed keys.
        QTest::qWait(80);
    }

    // Enter after an amount typed by hand sells, as the sale key does.
    dialog->_tbAmount->clear();
    type("12,5");
    // Enter here sells: 12,5 becomes a line of 1250 cents.
    QTest::keyClick(dialog->_tbAmount, Qt::Key_Return);
    ASSERT_EQ(Items.size(), 1u);
    EXPECT_EQ(Items[0].SalePrice, Currency::FromCents(1250));
    EXPECT_TRUE(Closed());
}

// The demo back end activates and loads a voucher once its sale is paid, as a back end does.
TEST_F(CardSaleDialog, APaidVoucherSaleActivatesAndLoadsTheVoucher)
{
    Open(TGiftCardKind::BioscoopBon, 9060, "2000000002");
    // Before the sale the card is not activated.
    EXPECT_EQ(dialog->lblValueIsActivated->text(), "Nee");
    Sell("25");
    ASSERT_EQ(Items.size(), 1u);
    // The line goes into the order with a payment row of type 1 for 25, and the order is
    // committed.
    ASSERT_TRUE(AddTicket(0, 1, Items[0]));
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromUnits(25))}});
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value());
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();

    // A fresh look-up shows the demo back end's new state: activated, 25 loaded, and only a reload
    // left to offer.
    Open(TGiftCardKind::BioscoopBon, 9060, "2000000002");
    EXPECT_EQ(dialog->lblValueIsActivated->text(), "Ja");
    EXPECT_EQ(dialog->lblValueCurrentBalace->text(), "€ 25,00");
    EXPECT_EQ(dialog->_btnActionOnCard->text(), "Opslaan voor opwaarderen");
}

// ---------------------------------------------------------------- museum cards

TEST_F(CardSaleDialog, AMuseumCardSaleTakesItsVatFromTheShowsTicketTypes)
{
    Open(TGiftCardKind::InterSolveGiftCardMusea, 9090, "5000000000000000003");
    // The price is fixed and the box is disabled, so Sell is called without an amount.
    EXPECT_EQ(dialog->_tbAmount->text(), "64,90");
    EXPECT_FALSE(dialog->_tbAmount->isEnabled());
    EXPECT_EQ(dialog->_btnActionOnCard->text(), "Opslaan voor verkoop");
    // Cleared so that Sent below counts only this sale's ticket-types request.
    backend.ClearRequests();
    Sell();
    ASSERT_TRUE(WaitFor([&] { return !Items.empty(); }));
    const auto asked = Sent("/TicketTypes");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("ShowId"), "9090");
    EXPECT_EQ(asked[0].Header("VisitorId"), "0");
    EXPECT_EQ(asked[0].Header("ForcedKenmerkIds"), "0");
    const TOrderItem& item = Items[0];
    // The VAT comes from the show's ticket types. They are asked for once, for show 9090, with
    // VisitorId and ForcedKenmerkIds both 0.
    EXPECT_EQ(item.BTW, Currency::FromUnits(21));
    EXPECT_EQ(item.ExternalTypeId, 50);
    EXPECT_EQ(item.TicketTypeId, 909);
    EXPECT_EQ(item.SalePrice, Currency::FromCents(6490));
    EXPECT_EQ(item.Ticketname, "Museumkaart (€ 64,90)");
    // There is no clock override here, so only the form of the reference is checked: non-empty and
    // digits only.
    EXPECT_FALSE(item.ExternalRef2.isEmpty());
    EXPECT_TRUE(Helpers::IsDigitOnly(item.ExternalRef2));
    EXPECT_TRUE(Closed());
}

TEST_F(CardSaleDialog, AnActivatedMuseumCardIsNotSold)
{
    Open(TGiftCardKind::InterSolveGiftCardMusea, 9090, "5000000000000000004");
    // The look-up already sees the card as activated and the button says so. Selling is refused
    // with the check's message.
    EXPECT_EQ(dialog->_btnActionOnCard->text(), "Is al geactiveerd.");
    Sell();
    EXPECT_EQ(dialog->lblError->text(), "Kan geen geactiveerde kaarten verkopen.");
    EXPECT_TRUE(Items.empty());
}

// ---------------------------------------------------------------- strip cards and wallets

TEST_F(CardSaleDialog, AStripCardIsSavedBeforeItsLineAndItsHolderIsAskedFor)
{
    // Only code 123 is known: a strip card of type 2 with holder 42, rechargeable and not waiting
    // for activation. Any other code gets the back end's 404 refusal.
    backend.On("GET", "/GetGiftCardInfo", [](const TFakeRequest& r) {
        if (r.Header("cardIdentifier") != "123")
            return TFakeAnswer::Json(R"({"notification":2,"message":"Deze kaart is niet bekend."})", 404);
        return TFakeAnswer::Json(CardAnswer("123", {2, 42, false, true, "Strippenkaart Piet"}));
    });
    backend.On("GET", "/GetProductsOnWalletType", [](const TFakeRequest&) {
        return TFakeAnswer::Json(ProductsAnswer(9050, "100.0", "1.5", false));
    });
    // Opened with "ZK123": the box shows 123 and the look-up sends 123, so the prefix is dropped
    // here too.
    Open(TGiftCardKind::ZelkopayAsUnit, 0, "ZK123");
    EXPECT_EQ(dialog->tbCardNumber->text(), "123");
    EXPECT_EQ(Sent("/GetGiftCardInfo").back().Header("cardIdentifier"), "123");
    // The amount is taken from the product's sales amount of 100.0.
    EXPECT_EQ(dialog->_tbAmount->text(), "100,00");
    // The holder is published once, as a visitor message with id 42.
    EXPECT_EQ(Visitors, QList<int>{42});
    Sell();
    ASSERT_EQ(Items.size(), 1u);
    // One SaveCard request had gone out before the line was published.
    EXPECT_EQ(SavesBeforeItem[0], 1);
    const TOrderItem& item = Items[0];
    // The strip card's line carries its unit data in ExtraInfo. It takes its ticket type and show
    // from the product (808 and 9050) and books 1.5 as 150 cents.
    EXPECT_EQ(item.ExtraInfo, "[Unit card] [Unit=1000] 123");
    EXPECT_EQ(item.ExternalTypeId, 1);
    EXPECT_EQ(item.ExternalRef1, "123");
    EXPECT_TRUE(item.ExternalRef2.isEmpty());
    EXPECT_EQ(item.TicketTypeId, 808);
    EXPECT_EQ(item.ShowId, 9050);
    EXPECT_EQ(item.SalePrice, Currency::FromUnits(100));
    EXPECT_EQ(item.BookPrice, Currency::FromCents(150));
    EXPECT_TRUE(Closed());
}

TEST_F(CardSaleDialog, ACardOfTheWrongWalletKindIsRefusedAndCleared)
{
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        const char* Code;
        const char* Message;
    };
    // Demo card 1000000001 is a money wallet and 1000000004 a strip card; each is opened in the
    // other kind's dialog.
    const TCase cases[] = {
        {"money wallet as strip card", TGiftCardKind::ZelkopayAsUnit, "1000000001",
         "Gebruikt u een Kadobon kaart? U kunt hier alleen strippenkaarten gebruiken."},
        {"strip card as wallet", TGiftCardKind::ZelkopayAsWallet, "1000000004",
         "Gebruikt u een strippenkaart? U kunt hier alleen wallets opwaarderen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        Open(c.Kind, 0, c.Code);
        // The card is refused with a message, the card data is closed, the info group is hidden,
        // and no products are asked for.
        EXPECT_EQ(Message(), QString::fromUtf8(c.Message));
        EXPECT_FALSE(cards->TableCardInfo->Active());
        EXPECT_FALSE(dialog->grInfo->isVisible());
        EXPECT_TRUE(Sent("/GetProductsOnWalletType").empty());
        // Deleted in each case; the QPointer then turns null, so TearDown has nothing left to
        // delete.
        delete dialog.data();
    }
}

TEST_F(CardSaleDialog, ACardOfATypeTheTillDoesNotKnowStillLoadsItsProducts)
{
    // Type 77 is not among the loaded types, yet the products are still asked for by the card's
    // own type id.
    backend.On("GET", "/GetGiftCardInfo", [](const TFakeRequest&) { return TFakeAnswer::Json(CardAnswer("777", {77})); });
    backend.On("GET", "/GetProductsOnWalletType", [](const TFakeRequest&) {
        return TFakeAnswer::Json(ProductsAnswer(9040, "25.0", "0", true));
    });
    Open(TGiftCardKind::ZelkopayAsUnit, 0, "777");
    const auto asked = Sent("/GetProductsOnWalletType");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header("walletTypeId"), "77");
    EXPECT_EQ(dialog->_ddProductsOnCardTypes->count(), 1);
    EXPECT_TRUE(Message().isEmpty());
}

struct TTopUpCase
{
    const char* Name;
    bool VariablePrice;
    // The BookPrice expected on the line.
    Currency BookPrice;
};

TEST_F(CardSaleDialog, AWalletTopUpBooksTheAmountOnlyForAVariablePriceProduct)
{
    // A variable-price product books the typed 25; a fixed one books its own 2.5, as 250 cents.
    // The sale price is the typed 25 in both cases, not the product's 50.
    const TTopUpCase cases[] = {
        {"variable price", true, Currency::FromUnits(25)},
        {"fixed booking amount", false, Currency::FromCents(250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Items.clear();
        // Replaces the products route for each case. The flag is captured by value, so the route
        // keeps its own copy of it.
        backend.On("GET", "/GetProductsOnWalletType", [variable = c.VariablePrice](const TFakeRequest&) {
            return TFakeAnswer::Json(ProductsAnswer(9040, "50.0", "2.5", variable));
        });
        Open(TGiftCardKind::ZelkopayAsWallet, 0, "1000000001");
        // The busy text names the wallet server for this kind.
        EXPECT_EQ(dialog->BusyConnectingText(), "Contact maken met de ZK Wallet server");
        Sell("25");
        ASSERT_EQ(Items.size(), 1u);
        EXPECT_EQ(Items[0].SalePrice, Currency::FromUnits(25));
        EXPECT_EQ(Items[0].BookPrice, c.BookPrice);
        EXPECT_EQ(Items[0].ExternalTypeId, 2);
        EXPECT_EQ(Items[0].ExtraInfo, "1000000001");
        EXPECT_EQ(Items[0].ShowId, 9040);
        EXPECT_TRUE(Closed());
        delete dialog.data();
    }
}

TEST_F(CardSaleDialog, ASaveErrorAddsNoLineAndKeepsTheDialog)
{
    // Every save fails with a 500 and the back end's refusal.
    backend.On("POST", "/SaveCard", [](const TFakeRequest&) {
        return TFakeAnswer::Json(R"({"notification":2,"message":"Kaart kon niet worden bewaard."})", 500);
    });
    Open(TGiftCardKind::ZelkopayAsWallet, 0, "1000000001");
    Sell("25");
    // Waits until the save was sent and its answer handled. The extra 50 ms gives a line time to
    // arrive, if one were going to.
    ASSERT_TRUE(WaitFor([&] { return !Sent("/SaveCard").empty() && !dialog->BusyMaskVisible(); }));
    QTest::qWait(50);
    EXPECT_TRUE(Items.empty());
    EXPECT_FALSE(Closed());
}

TEST_F(CardSaleDialog, AProductTheTillDoesNotSellIsRefusedAndOnlyWalletDialogsStay)
{
    // The message the wallet dialog shows; the voucher dialog closes without it.
    const QString refused = "Product voor pas niet actief. Mogelijke oorzaken: de opvoering van dit product is niet "
                            "gekoppeld aan deze kassa. De show Id van dit product is niet juist in de member ingevuld.";
    // The product is on show 9999, the same show both dialogs open on.
    backend.On("GET", "/GetProductsOnWalletType", [](const TFakeRequest&) {
        return TFakeAnswer::Json(ProductsAnswer(9999, "25.0", "0", true));
    });
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        const char* Code;
        const char* Amount;
        bool Stays;
    };
    const TCase cases[] = {
        {"voucher", TGiftCardKind::BioscoopBon, "2000000002", "25", false},
        {"wallet", TGiftCardKind::ZelkopayAsWallet, "1000000001", "25", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Open(c.Kind, 9999, c.Code);
        QPointer<TFormBase> owner = dialog.data();
        Sell(c.Amount);
        EXPECT_TRUE(Items.empty());
        // The voucher dialog closes with no line; the wallet dialog stays open with the message.
        if (c.Stays) {
            EXPECT_EQ(Message(), refused);
            EXPECT_FALSE(Closed());
        } else {
            EXPECT_TRUE(Closed());
        }
        delete dialog.data();
    }
}

TEST_F(CardSaleDialog, ASecondEnterWhileALookUpRunsSendsNothing)
{
    // The 400 ms delay keeps the first look-up running when the second Enter arrives.
    backend.On("GET", "/GetGiftCardInfo", [](const TFakeRequest&) {
        TFakeAnswer a = TFakeAnswer::Json(CardAnswer("1000000001", {1}));
        a.Delay = std::chrono::milliseconds(400);
        return a;
    });
    Open(TGiftCardKind::ZelkopayAsWallet, 0, QString());
    dialog->tbCardNumber->setText("1000000001");
    QTest::keyClick(dialog->tbCardNumber, Qt::Key_Return);
    // The dialog is busy from the first Enter until the answer comes.
    EXPECT_TRUE(dialog->IsBusy());
    QTest::keyClick(dialog->tbCardNumber, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !dialog->IsBusy(); }));
    QTest::qWait(100);
    // The second Enter sent nothing.
    EXPECT_EQ(Sent("/GetGiftCardInfo").size(), 1u);
}

TEST_F(CardSaleDialog, OnlyTheWalletRoleMayChangeValidityAndActivation)
{
    // Runs once without and once with the wallet role granted by the fixture's RoleCheck.
    for (bool role : {false, true}) {
        SCOPED_TRACE(role ? "with the role" : "without the role");
        MayChangeWallets = role;
        Open(TGiftCardKind::ZelkopayAsWallet, 0, "1000000001");
        EXPECT_EQ(dialog->_tbDateUntil->isEnabled(), role);
        EXPECT_EQ(dialog->_cbActionActivate->isEnabled(), role);
        EXPECT_EQ(dialog->_btnUpdateCard->isEnabled(), role);
        // The update button is visible either way; only its enabled state follows the role.
        EXPECT_TRUE(dialog->_btnUpdateCard->isVisible());
        EXPECT_EQ(dialog->_btnActionOnCard->text(), "Opwaarderen");
        delete dialog.data();
    }
}

// ---------------------------------------------------------------- new wallet card

TEST_F(CardSaleDialog, TheNewCardDialogListsOnlyTheKindsTypesAndGivesThemAllBack)
{
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        const char* Type;
        const char* Prefix;
    };
    // Each kind lists only its one type, and the code starts with the kind's prefix and is 38
    // characters long.
    const TCase cases[] = {
        {"strip card", TGiftCardKind::ZelkopayAsUnit, "Strippenkaart 10 ritten", "0002{"},
        {"wallet", TGiftCardKind::ZelkopayAsWallet, "Cadeaubon", "0001{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* create = new TformGiftCardCreate();
        create->CustomShow(c.Kind);
        ASSERT_EQ(create->cmbCardTypes->count(), 1);
        EXPECT_EQ(create->cmbCardTypes->itemText(0), c.Type);
        EXPECT_TRUE(create->tbCode->text().startsWith(c.Prefix));
        EXPECT_EQ(create->tbCode->text().size(), 38);
        EXPECT_TRUE(create->btnYes->isEnabled());
        // Cancelling gives the shared table back its full list of two types.
        create->btnNo->click();
        QTest::qWait(20);
        EXPECT_EQ(cards->TableAvailableCardTypes->RecordCount(), 2);
    }
}

TEST_F(CardSaleDialog, ANewCardIsCreatedAndLookedUpByTheSaleDialog)
{
    // Opened empty; the create button shows the new-card dialog as a child of the sale dialog.
    Open(TGiftCardKind::ZelkopayAsUnit, 0, QString());
    dialog->btnCreateCard->click();
    TformGiftCardCreate* create = dialog->findChild<TformGiftCardCreate*>();
    ASSERT_NE(create, nullptr);
    const QString code = create->tbCode->text();
    backend.ClearRequests();
    create->btnYes->click();
    // Yes saves the card, and the sale dialog then looks up the new code.
    ASSERT_TRUE(WaitFor([&] { return !Sent("/GetGiftCardInfo").empty() && !dialog->IsBusy(); }));
    const auto saved = Sent("/SaveCard");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Header("cardType"), "ZelkopayAsUnit");
    // The body holds type 2, the generated code, and a validity one year from today; only the date
    // part is compared.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(saved[0].Body)).object();
    EXPECT_EQ(body.value("typeId").toInt(), 2);
    EXPECT_EQ(body.value("code").toString(), code);
    EXPECT_EQ(body.value("validUntil").toString().left(10),
              QDate::currentDate().addYears(1).toString("yyyy-MM-dd"));
    // The sale dialog takes the new code into its box and looks it up.
    EXPECT_EQ(dialog->tbCardNumber->text(), code);
    EXPECT_EQ(Sent("/GetGiftCardInfo")[0].Header("cardIdentifier"), code.toStdString());
    QTest::qWait(20);
    // The create dialog is gone and the full type list is back.
    EXPECT_EQ(dialog->findChild<TformGiftCardCreate*>(), nullptr);
    EXPECT_EQ(cards->TableAvailableCardTypes->RecordCount(), 2);
}

TEST_F(CardSaleDialog, ACreateErrorOrNoTypesShowUnderTheCreateCaption)
{
    // Every save is refused with a 409 and the back end's message.
    backend.On("POST", "/SaveCard", [](const TFakeRequest&) {
        return TFakeAnswer::Json(R"({"notification":2,"message":"Deze code bestaat al."})", 409);
    });
    auto* create = new TformGiftCardCreate();
    create->CustomShow(TGiftCardKind::ZelkopayAsWallet);
    create->btnYes->click();
    TSimpleTextDialog* message = nullptr;
    // The message appears over the create dialog with the create caption and an error frame, and
    // the create dialog stays open.
    ASSERT_TRUE(WaitFor([&] { return (message = MessageOver(create)) != nullptr; }));
    EXPECT_EQ(message->MemoText->toPlainText(), "Deze code bestaat al.");
    EXPECT_EQ(message->windowTitle(), "Fout in het aanmaken.");
    EXPECT_TRUE(message->ErrorFrame());
    EXPECT_TRUE(create->isVisible());
    delete create;

    // With the types closed the dialog finds none. Its message is already there when CustomShow
    // returns, the Yes key is disabled and no code is made.
    cards->TableAvailableCardTypes->Close();
    create = new TformGiftCardCreate();
    create->CustomShow(TGiftCardKind::ZelkopayAsWallet);
    message = MessageOver(create);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MemoText->toPlainText(), "Geen kaart types gevonden.");
    EXPECT_EQ(message->windowTitle(), "Fout in het aanmaken.");
    EXPECT_FALSE(create->btnYes->isEnabled());
    EXPECT_TRUE(create->tbCode->text().isEmpty());
    delete create;
}

// Only the back end's own words settle the creation of a card. After any other answer the card may have
// been made: the next attempt looks the code up first and creates it only when it is not there. A
// refusal is created again at once; a confirmation goes out once.
TEST_F(CardSaleDialog, ACardSaveThatNeitherConfirmsNorRefusesIsLookedUpBeforeTheNext)
{
    // next gives each case its own card code, starting at 1000000100.
    int next = 0;
    // Each answer comes with a meaning: confirmed, refused or unknown. A refusal is tested only as
    // not carried out, and a confirmation only as carried out; an unknown answer is tested both
    // ways.
    for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(409), TFakeAnswer())) {
        for (const bool carriedOut : {true, false}) {
            if ((c.Meaning == TAnswerMeaning::Refused && carriedOut) || (c.Meaning == TAnswerMeaning::Confirmed && !carriedOut))
                continue;
            SCOPED_TRACE(c.Name + (carriedOut ? ", carried out" : ", not carried out"));
            // A code of its own per case: what one case leaves unsettled is not the next case's card.
            const std::string code = std::to_string(1000000100 + next++);
            const TFakeAnswer confirmation = TFakeAnswer::Json(CardAnswer(code, {2}));
            TFakeAnswer answer = c.Answer;
            // The confirmed answer keeps the case's status code but carries the card as its body.
            if (c.Meaning == TAnswerMeaning::Confirmed) {
                answer = confirmation;
                answer.Status = c.Answer.Status;
            }
            backend.ClearRequests();
            // Shared so that the handlers, which copy the pointers, and the test see one state.
            // made says whether the card exists at the back end; saves counts how many saves
            // arrived.
            auto made = std::make_shared<std::atomic<bool>>(false);
            auto saves = std::make_shared<std::atomic<int>>(0);
            // The first save makes the card only if carriedOut is set and is answered with the
            // case's answer. Any later save makes the card and confirms it.
            backend.On("POST", "/SaveCard", [=](const TFakeRequest&) {
                if (++*saves == 1) {
                    if (carriedOut)
                        *made = true;
                    return answer;
                }
                *made = true;
                return confirmation;
            });
            // The look-up finds the card once a save has made it; otherwise it answers 404.
            backend.On("GET", "/GetGiftCardInfo", [=](const TFakeRequest&) {
                return *made ? confirmation
                             : TFakeAnswer::Json(R"({"notification":2,"message":"Kaart niet gevonden."})", 404);
            });
            const auto create = [&] {
                std::optional<TServerResult> out;
                cards->CreateCard(TGiftCardKind::ZelkopayAsWallet, QString::fromStdString(code), 2,
                                  QDateTime(QDate(2027, 6, 30), QTime(0, 0)), [&](const TServerResult& r) { out = r; });
                EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
                return out.value_or(TServerResult());
            };
            const TServerResult first = create();
            const bool unknown = c.Meaning == TAnswerMeaning::Unknown;
            EXPECT_EQ(first.HasError(), c.Meaning != TAnswerMeaning::Confirmed) << first.Message.toStdString();
            // Only an unknown answer leaves the outcome open for this code.
            EXPECT_EQ(cards->CardSaveOutcomeUnknown(QString::fromStdString(code)), unknown);
            if (c.Meaning == TAnswerMeaning::Confirmed) {
                EXPECT_EQ(saves->load(), 1);
                continue;
            }
            const TServerResult second = create();
            EXPECT_FALSE(second.HasError()) << second.Message.toStdString();
            QStringList paths;
            for (const auto& r : backend.Requests())
                paths << QString::fromStdString(r.Path);
            // Refused: the card is saved again at once. Unknown and made: the look-up finds it and
            // no second save goes out. Unknown and not made: the look-up misses and one save
            // follows.
            const QStringList expected = !unknown     ? QStringList{"/SaveCard", "/SaveCard"}
                                         : carriedOut ? QStringList{"/SaveCard", "/GetGiftCardInfo"}
                                                      : QStringList{"/SaveCard", "/GetGiftCardInfo", "/SaveCard"};
            EXPECT_EQ(paths, expected);
            // The second attempt settles the outcome.
            EXPECT_FALSE(cards->CardSaveOutcomeUnknown(QString::fromStdString(code)));
        }
    }
}

TEST_F(CardSaleDialog, ASaleClosedDuringItsSaveGivesTheCardTablesTheirControlsBack)
{
    // Each save takes 400 ms, long enough to close the dialog while it runs.
    backend.SlowDown("POST", "/SaveCard", std::chrono::milliseconds(400));
    Open(TGiftCardKind::ZelkopayAsWallet, 0, "1000000001");
    dialog->_tbAmount->setText("25");
    dialog->_btnActionOnCard->click();
    ASSERT_TRUE(WaitFor([&] { return !Sent("/SaveCard").empty(); }));
    // While the save runs, the card tables have their controls disabled.
    EXPECT_TRUE(cards->TableAvailableCardTypes->ControlsDisabled());
    delete dialog.data();
    // 700 ms lets the slowed save's answer arrive after the dialog is gone; both tables must then
    // have their controls back.
    QTest::qWait(700);
    EXPECT_FALSE(cards->TableAvailableCardTypes->ControlsDisabled());
    EXPECT_FALSE(cards->TableCardInfo->ControlsDisabled());
}

TEST_F(CardSaleDialog, TheBackEndsTextsShowAsPlainText)
{
    const TMarkupProbe probe;
    // The look-up fails with the probe's markup as the back end's message.
    backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest&) {
        return TFakeAnswer::Json(
            QJsonDocument(QJsonObject{{"notification", 2}, {"message", probe.Markup}}).toJson(QJsonDocument::Compact).toStdString(),
            404);
    });
    Open(TGiftCardKind::ZelkopayAsWallet, 0, "1000000001");
    ASSERT_FALSE(dialog->lblError->isHidden());
    // The text arrives unchanged, and the label does not render it as markup.
    EXPECT_EQ(dialog->lblError->text(), probe.Markup);
    EXPECT_FALSE(TMarkupProbe::DrawsThePicture(dialog));
}

// ---------------------------------------------------------------- the card sold is the card looked up

// The cashier looks one card up and types another number without looking it up: nothing is saved or
// sold under the typed number, and the first card's data go nowhere. Once looked up, the second card
// is sold with its own number and data.
TEST_F(CardSaleDialog, ANumberChangedAfterTheLookUpSellsNothingUntilItIsLookedUp)
{
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        int ShowId;
        const char* First;
        const char* Typed;
        const char* TypedBalance;   // the typed card's own balance, once looked up
        int TicketTypeId;
    };
    // For each kind, a first card is looked up and a second is typed after it. The typed card's
    // own balance and ticket type show that it is sold as itself.
    const TCase cases[] = {
        {"wallet top-up", TGiftCardKind::ZelkopayAsWallet, 0, "1000000001", "1000000011", "€ 50,00", 907},
        {"cinema voucher", TGiftCardKind::BioscoopBon, 9060, "2000000002", "2000000001", "€ 15,00", 910},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Items.clear();
        Open(c.Kind, c.ShowId, c.First);
        ASSERT_EQ(dialog->LookedUpNumber(), c.First);
        backend.ClearRequests();
        dialog->tbCardNumber->setText(c.Typed);
        // Editing the number forgets the looked-up one at once, hides the card info and asks for a
        // new look-up.
        EXPECT_TRUE(dialog->LookedUpNumber().isEmpty());
        EXPECT_FALSE(dialog->grInfo->isVisible());
        EXPECT_EQ(dialog->lblError->text(), TfrmGiftCardBuy::kLookUpAgainMessage);
        // Neither the sale nor a save goes out under the typed number.
        Sell("25");
        dialog->SaveCard();
        QTest::qWait(50);
        EXPECT_TRUE(Items.empty());
        EXPECT_TRUE(Sent("/SaveCard").empty());
        EXPECT_TRUE(dialog->RectError->isVisible());
        EXPECT_FALSE(Closed());

        // Looked up, the typed card is sold as itself.
        dialog->GetCardInfo();
        ASSERT_TRUE(WaitFor([&] { return !dialog->IsBusy() && dialog->grInfo->isVisible(); }));
        // A wallet must also have its products loaded before it can be sold.
        if (c.Kind == TGiftCardKind::ZelkopayAsWallet)
            ASSERT_TRUE(WaitFor([&] { return dialog->_ddProductsOnCardTypes->count() > 0; }));
        EXPECT_EQ(dialog->lblValueCurrentBalace->text(), QString::fromUtf8(c.TypedBalance));
        Sell("25");
        ASSERT_EQ(Items.size(), 1u);
        EXPECT_EQ(Items[0].ExternalRef1, c.Typed);
        EXPECT_EQ(Items[0].ExtraInfo, c.Typed);
        EXPECT_EQ(Items[0].TicketTypeId, c.TicketTypeId);
        const auto saved = Sent("/SaveCard");
        // The wallet is saved first, with the typed card's own code, Id and holder 1001; a voucher
        // sale saves nothing.
        if (c.Kind == TGiftCardKind::ZelkopayAsWallet) {
            ASSERT_EQ(saved.size(), 1u);
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(saved[0].Body)).object();
            EXPECT_EQ(body.value("code").toString(), c.Typed);
            EXPECT_EQ(body.value("Id").toString(), c.Typed);   // the card's own data, not the first card's
            EXPECT_EQ(body.value("zkVisitorId").toInt(), 1001);
        } else {
            EXPECT_TRUE(saved.empty());
        }
        EXPECT_TRUE(Closed());
        delete dialog.data();
    }
}

// A number typed while its predecessor is still being looked up: the answer is not about the number in
// the box, and is not shown.
TEST_F(CardSaleDialog, AnAnswerForANumberChangedDuringItsLookUpIsNotShown)
{
    // 300 ms gives time to change the number while the look-up runs.
    backend.SlowDown("GET", "/GetGiftCardInfo", std::chrono::milliseconds(300));
    Open(TGiftCardKind::ZelkopayAsWallet, 0, QString());
    dialog->tbCardNumber->setText("1000000001");
    dialog->GetCardInfo();
    ASSERT_TRUE(dialog->IsBusy());
    dialog->tbCardNumber->setText("1000000011");
    ASSERT_TRUE(WaitFor([&] { return !dialog->IsBusy(); }));
    QTest::qWait(50);
    // The answer is dropped: no info, no looked-up number, the look-up-again message, and no
    // products fetched.
    EXPECT_FALSE(dialog->grInfo->isVisible());
    EXPECT_TRUE(dialog->LookedUpNumber().isEmpty());
    EXPECT_EQ(dialog->lblError->text(), TfrmGiftCardBuy::kLookUpAgainMessage);
    EXPECT_TRUE(Sent("/GetProductsOnWalletType").empty());
    Sell("25");
    EXPECT_TRUE(Items.empty());
    EXPECT_TRUE(Sent("/SaveCard").empty());
}

// A second card in the same dialog whose type's products cannot be had: the first card's products and
// show leave with it; nothing is saved or sold, and the cashier is told why.
TEST_F(CardSaleDialog, ACardWhoseProductsCouldNotBeLoadedIsNotSold)
{
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        const char* First;
        TFakeAnswer Products;   // for the second card's type
        // The error text expected after the second card's look-up and after the attempted sale.
        const char* Message;
    };
    const TCase cases[] = {
        {"wallet, products fail", TGiftCardKind::ZelkopayAsWallet, "1000000001",
         TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout"})", 500), TfrmGiftCardBuy::kProductsFailedMessage},
        {"strip card, products fail", TGiftCardKind::ZelkopayAsUnit, "1000000004",
         TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout"})", 500), TfrmGiftCardBuy::kProductsFailedMessage},
        {"wallet, no answer", TGiftCardKind::ZelkopayAsWallet, "1000000001", TFakeAnswer::Dropped(),
         TfrmGiftCardBuy::kProductsFailedMessage},
        {"wallet, no products for the type", TGiftCardKind::ZelkopayAsWallet, "1000000001",
         TFakeAnswer::Json(R"({"productOnCardTypes":[]})"), TfrmGiftCardBuy::kNoProductsMessage},
    };
    // Kept so that every other wallet type still gets the demo products.
    const TFakeHandler demoProducts = backend.RouteFor("GET", "/GetProductsOnWalletType");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only walletTypeId 99 gets the case's answer; that is the type card 1000000005's look-up
        // sends.
        backend.On("GET", "/GetProductsOnWalletType", [demoProducts, answer = c.Products](const TFakeRequest& r) {
            return r.Header("walletTypeId") == "99" ? answer : demoProducts(r);
        });
        Open(c.Kind, 0, c.First);
        // The first card is loaded with its one product and a show.
        ASSERT_EQ(dialog->_ddProductsOnCardTypes->count(), 1);
        ASSERT_GT(dialog->CardShowId, 0);
        backend.ClearRequests();
        // The second card, of type 99, is looked up in the same dialog.
        dialog->tbCardNumber->setText("1000000005");
        dialog->GetCardInfo();
        ASSERT_TRUE(WaitFor([&] { return !Sent("/GetProductsOnWalletType").empty() && !dialog->IsBusy(); }));
        ASSERT_TRUE(WaitFor([&] { return dialog->RectError->isVisible(); }));
        EXPECT_EQ(dialog->lblError->text(), QString::fromUtf8(c.Message));
        // The first card's products and show are gone, and the products table has no row.
        EXPECT_EQ(dialog->_ddProductsOnCardTypes->count(), 0);
        EXPECT_EQ(dialog->CardShowId, 0);
        EXPECT_FALSE(HasRow(cards->TableProductsOnWalletType));
        // Selling is refused and leaves the same message in place.
        Sell("25");
        EXPECT_TRUE(Items.empty());
        EXPECT_TRUE(Sent("/SaveCard").empty());
        EXPECT_EQ(dialog->lblError->text(), QString::fromUtf8(c.Message));
        EXPECT_FALSE(Closed());
        delete dialog.data();
    }
}
