// The card look-up against the demo back end: the headers it sends, the values derived from the card's
// type, a code with a control character refused before anything is sent; and the barcode dialog's
// "ZK" rule.
#include "tests/core/DemoSaleFixture.h"
#include "tests/visitors/MarkupProbe.h"
#include "visitors/uDmCards.h"
#include "ui/TQComponents.h"
#include "visitors/uFormScanBarcode.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

// Gives each test a fresh TdmCards on top of the demo sale fixture, with helpers that turn the
// callback-based look-ups into blocking calls.
class CardLookup : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        // Created after the base SetUp and deleted in TearDown before the base TearDown, so the
        // cards module exists only while the fixture's demo back end does.
        cards = new TdmCards();
    }
    void TearDown() override
    {
        delete cards;
        TDemoSaleFixture::TearDown();
    }
    // Starts a look-up and waits for its callback. If the wait runs out, the EXPECT fails and a
    // default-constructed TServerResult is returned in place of the answer, so callers always get
    // a value back.
    TServerResult Look(TGiftCardKind kind, const QString& code)
    {
        std::optional<TServerResult> result;
        cards->GetGiftCardInfo(kind, code, true, [&](const TServerResult& r) { result = r; });
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
        return result.value_or(TServerResult());
    }
    // Loads the wallet card types into the module. Returns false when no answer comes within the
    // wait or when the answer carries an error. Later look-ups use these types to fill the unit
    // fields.
    bool LoadTypes()
    {
        std::optional<TServerResult> result;
        cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { result = r; });
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }
    TdmCards* cards = nullptr;
};

TEST_F(CardLookup, StripCardUnitsComeFromItsTypeOnceTypesAreLoaded)
{
    // Without the types the card keeps what the back end sent.
    ASSERT_FALSE(Look(TGiftCardKind::ZelkopayAsWallet, "1000000004").HasError());
    EXPECT_EQ(cards->TableCardInfo->Current().AsInteger("TotalUnitsLeft"), 0);
    EXPECT_EQ(cards->TableCardInfo->Current().AsInteger("AmountPerUnit"), 0);

    ASSERT_TRUE(LoadTypes());
    // Clears the request log so that Sent below holds only the second look-up's request.
    backend.ClearRequests();
    // The space and tab around the code are gone from the header checked below, so the code is
    // trimmed before it is sent.
    ASSERT_FALSE(Look(TGiftCardKind::ZelkopayAsWallet, " 1000000004\t").HasError());
    // Both unit values come from the loaded type: 4 units times 1000 gives 4000, which matches the
    // 40,00 balance below when counted in cents.
    EXPECT_EQ(cards->TableCardInfo->Current().AsInteger("TotalUnitsLeft"), 4);
    EXPECT_EQ(cards->TableCardInfo->Current().AsInteger("AmountPerUnit"), 1000);
    // A strip card holds whole strips: 40,00 at 10,00 a strip, nothing left over for the charge
    // note to show as a broken strip.
    EXPECT_EQ(cards->TableCardInfo->Current().AsCurrency("currentBalance"), Currency::FromUnits(40));
    EXPECT_TRUE(cards->TableCardInfo->Current().AsBoolean("IsActivated"));
    // Exactly one request goes out, carrying the trimmed card code and the kind's name as headers.
    const auto sent = Sent("/GetGiftCardInfo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("cardIdentifier"), "1000000004");
    EXPECT_EQ(sent[0].Header("cardType"), "ZelkopayAsWallet");
    // A card without a holder asks for none.
    EXPECT_TRUE(Sent("/GetVisitor").empty());
}

TEST_F(CardLookup, ACodeWithAControlCharacterIsRefusedUnsent)
{
    backend.ClearRequests();
    // The CR LF in the code would end a header line. The look-up must answer with an error and a
    // message and send no request at all.
    const TServerResult r = Look(TGiftCardKind::ZelkopayAsWallet, "1000\r\nX-Evil: 1");
    EXPECT_TRUE(r.HasError());
    EXPECT_FALSE(r.Message.isEmpty());
    EXPECT_TRUE(Sent("/GetGiftCardInfo").empty());
}

TEST_F(CardLookup, AnUnknownCardAnswersWithTheBackEndsError)
{
    // "42" is not known to the demo back end, whose own message is passed through unchanged as the
    // result's Message.
    const TServerResult r = Look(TGiftCardKind::ZelkopayAsWallet, "42");
    EXPECT_TRUE(r.HasError());
    EXPECT_EQ(r.Message, "Deze kaart is niet bekend.");
}

// One row of the barcode dialog table: the kind, the text typed, whether Enter or the OK button
// submits, and the code expected both in the callback and back in the edit box.
struct TZkCase
{
    const char* Name;
    TGiftCardKind Kind;
    const char* Typed;
    bool ByEnter;
    const char* HandedOn;
};

TEST(BarcodeDialog, TheZkPrefixIsDroppedOnlyOnEnterForWalletKinds)
{
    // The ZK prefix is dropped only when all of these hold: it is submitted by Enter, the kind is
    // one of the two Zelkopay kinds, and the prefix is upper case. OK, lower case, a voucher kind
    // or an empty box hand the text on as typed, exactly once.
    const TZkCase cases[] = {
        {"wallet by Enter", TGiftCardKind::ZelkopayAsWallet, "ZK1234567890", true, "1234567890"},
        {"strip card by Enter", TGiftCardKind::ZelkopayAsUnit, "ZK1234567890", true, "1234567890"},
        {"wallet by OK", TGiftCardKind::ZelkopayAsWallet, "ZK1234567890", false, "ZK1234567890"},
        {"lower case", TGiftCardKind::ZelkopayAsWallet, "zk1234567890", true, "zk1234567890"},
        {"voucher", TGiftCardKind::BioscoopBon, "ZK1234567890", true, "ZK1234567890"},
        {"empty", TGiftCardKind::ZelkopayAsWallet, "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh dialog per case, so no text or handler carries over from the case before.
        auto* d = new TformGetBarcode();
        d->GiftCardKind = c.Kind;
        d->SetTitle("Cadeaubon");
        QStringList got;
        d->OnGetBarcode = [&](const QString& code) { got << code; };
        d->show();
        d->EditBarcode->setText(QString::fromLatin1(c.Typed));
        if (c.ByEnter)
            QTest::keyClick(d->EditBarcode, Qt::Key_Return);
        else
            d->btnYes->click();
        EXPECT_EQ(got, QStringList{QString::fromLatin1(c.HandedOn)});
        // The edit box is rewritten to the code that was handed on.
        EXPECT_EQ(d->EditBarcode->text(), QString::fromLatin1(c.HandedOn));
        // The title set above is appended to the dialog's fixed prefix.
        EXPECT_EQ(d->windowTitle(), "Scan barcode: Cadeaubon");
        EXPECT_FALSE(d->isHidden());   // the caller closes it
        delete d;
    }
}

TEST(BarcodeDialog, TheMessageTheCallerPutsShowsAsPlainText)
{
    const TMarkupProbe probe;
    TformGetBarcode d;
    d.show();
    d.lblMessage->setText(probe.Markup);   // the payment selection puts the back end's message here
    d.lblMessage->show();
    // The label must show the caller's text as plain text, so the probe's markup draws no picture.
    EXPECT_FALSE(TMarkupProbe::DrawsThePicture(&d));
}

TEST_F(CardLookup, TheHolderIsLoadedBeforeTheCallbackAndKeptForACardWithoutOne)
{
    backend.ClearRoutes();
    // Only card "777" has a holder (1002); every other code answers with holder 0. Every answer
    // has needsActivation true and one voucher.
    backend.On("GET", "/GetGiftCardInfo", [](const TFakeRequest& r) {
        const int holder = r.Header("cardIdentifier") == "777" ? 1002 : 0;
        return TFakeAnswer::Json(QString(R"({"giftCard":{"Id":"x","typeId":1,"zkVisitorId":%1,"currentBalance":5.0,)"
                                         R"("cardIsUsable":true,"needsActivation":true,"giftCardVouchers":[{"isValid":true,"title":"Gratis koffie",)"
                                         R"("valueIsPercentage":false,"voucherId":"V1","voucherValue":250}]}})")
                                     .arg(holder)
                                     .toStdString());
    });
    backend.On("GET", "/GetVisitor", [](const TFakeRequest&) {
        // The prefix arrives with spaces around it. The FullName checked below shows it trimmed
        // and placed after the last name.
        return TFakeAnswer::Json(R"({"visitor":{"Firstname":"Piet","lastNamePrefix":" van ","Lastname":"Dijk",)"
                                 R"("dateOfBirth":"1980-05-04T00:00:00"}})");
    });
    bool visitorLoadedFirst = false;
    std::optional<TServerResult> result;
    cards->GetGiftCardInfo(TGiftCardKind::ZelkopayAsWallet, "777", true, [&](const TServerResult& r) {
        // This is read inside the callback: the visitor table already has a row when the result is
        // delivered, so the holder is fetched before the callback and not after it.
        visitorLoadedFirst = HasRow(cards->TableVisitor);
        result = r;
    });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(visitorLoadedFirst);
    EXPECT_EQ(Sent("/GetVisitor").at(0).Header("visitorId"), "1002");
    EXPECT_EQ(cards->TableVisitor->Current().AsString("FullName"), "Piet Dijk van");
    EXPECT_EQ(cards->TableVisitor->Current().Value("DateOfBirth").toDate(), QDate(1980, 5, 4));
    // needsActivation true in the answer shows as IsActivated false.
    EXPECT_FALSE(cards->TableCardInfo->Current().AsBoolean("IsActivated"));
    ASSERT_EQ(cards->TableInterSolveVouchers->RecordCount(), 1);
    EXPECT_EQ(cards->TableInterSolveVouchers->Current().AsString("title"), "Gratis koffie");
    EXPECT_EQ(cards->TableInterSolveVouchers->Current().AsInteger("voucherValue"), 250);

    // A card without a holder calls back at once and leaves the last holder in place.
    Look(TGiftCardKind::ZelkopayAsWallet, "778");
    // This is still the single request from "777": the card "778", with holder 0, caused no
    // visitor call.
    EXPECT_EQ(Sent("/GetVisitor").size(), 1u);
    EXPECT_EQ(cards->TableVisitor->Current().AsString("FullName"), "Piet Dijk van");
}
