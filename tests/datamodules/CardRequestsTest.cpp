// The card module's requests against a fake back end: the values a look-up derives from the card's
// type, the save and create bodies byte for byte, the visit, validation and cancel headers, codes
// refused before sending, new wallet codes and closing the tables.
#include "tests/core/OrderFixture.h"
#include "core/Clock.h"
#include "visitors/uDmCards.h"

#include <QRegularExpression>

namespace {

// Each test gets a fresh card module, a member whose HasZelkopay flag is on and an order with Id
// 5001 and Status 3, all against the fixture's fake back end.
class CardRequests : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        // The card module is built after the base setup and dropped before the base teardown. The
        // member and order tables and the back end it reads from therefore exist for its whole
        // life.
        cards = std::make_unique<TdmCards>();
        Fill(dm->TableMember, R"({"HasZelkopay":true})");
        // The Id 5001 stored here is what validation later sends as its orderId header.
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
    }
    void TearDown() override
    {
        // The module goes first, so nothing of it is left when the base fixture tears down what it
        // used.
        cards.reset();
        TOrderFixture::TearDown();
    }
    // Waits for a callback's result.
    template <typename Start>
    TServerResult Await(Start start)
    {
        std::optional<TServerResult> result;
        start([&](const TServerResult& r) { result = r; });
        // If the callback never fires, WaitFor's failure is recorded and a default TServerResult
        // is returned, so the test runs on to its own checks instead of stopping here.
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
        return result.value_or(TServerResult());
    }
    static TFakeAnswer Json(const char* body) { return TFakeAnswer::Json(body); }
    std::unique_ptr<TdmCards> cards;
};

// Type 1 charges 0 cents a unit and allows a top-up. Type 2 charges 1000 cents a unit and allows
// none. The look-up test relies on both.
const char* kTypes = R"([{"Id":1,"Name":"Cadeaubon","additionalPaymentAllowed":true,"amountPerUnit":0,"sortOrder":1},
                         {"Id":2,"Name":"Strippenkaart 10","additionalPaymentAllowed":false,"amountPerUnit":1000,"sortOrder":2}])";

} // namespace

// A wallet product, loaded types and a known type id make the look-up take units, price and top-up
// from the type. Missing any one of them leaves the reply's own values.
TEST_F(CardRequests, ALookUpTakesUnitsPriceAndTopUpFromTheCardsType)
{
    struct TCase
    {
        const char* Name;
        bool HasWallet;
        bool TypesLoaded;
        int TypeId;
        int Units, PerUnit;
        bool Rechargable;
    };
    // The reply itself says 9 units at 7 cents, rechargeable.
    const TCase cases[] = {
        {"strip card: 47.50 at 1000 cents a unit", true, true, 2, 4, 1000, false},
        {"money wallet: 0 cents a unit", true, true, 1, 0, 0, true},
        {"no wallet product", false, true, 2, 9, 7, true},
        {"types not loaded", true, false, 2, 9, 7, true},
        {"type unknown", true, true, 99, 9, 7, true},
    };
    // First case: 47.50 is 4750 cents, and 4750 / 1000 gives 4.75, which drops to 4 units;
    // additionalPaymentAllowed false makes the card not rechargeable. Second case: a price of 0
    // gives 0 units rather than a division.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The member is refilled on every pass because one case turns the wallet product off, and
        // a later case must see it on again.
        Fill(dm->TableMember, c.HasWallet ? R"({"HasZelkopay":true})" : R"({"HasZelkopay":false})");
        if (c.TypesLoaded)
            Fill(cards->TableAvailableCardTypes, kTypes);
        else
            cards->TableAvailableCardTypes->Close();
        // Old requests are cleared so that the check for /GetVisitor below sees only this case's
        // traffic.
        backend.ClearRequests();
        // Only typeId changes between cases. zkVisitorId 0 means the card has no holder.
        backend.On("GET", "/GetGiftCardInfo", TFakeAnswer::Json(QStringLiteral(
            R"({"giftCard":{"Id":"C1","typeId":%1,"zkVisitorId":0,"currentBalance":47.50,"TotalUnitsLeft":9,)"
            R"("AmountPerUnit":7,"isRechargable":true}})").arg(c.TypeId).toStdString()));
        const TServerResult r = Await([&](TRestCallback done) {
            cards->GetGiftCardInfo(TGiftCardKind::ZelkopayAsUnit, "C1", true, done);
        });
        ASSERT_FALSE(r.HasError()) << r.Message.toStdString();
        const TRecordView card = cards->TableCardInfo->Current();
        EXPECT_EQ(card.AsInteger("TotalUnitsLeft"), c.Units);
        EXPECT_EQ(card.AsInteger("AmountPerUnit"), c.PerUnit);
        EXPECT_EQ(card.AsBoolean("isRechargable"), c.Rechargable);
        // The balance is the reply's 47.50, read as 4750 cents, whichever case derived the units.
        EXPECT_EQ(card.AsCurrency("currentBalance"), Currency::FromCents(4750));
        // A card without a holder asks for none.
        EXPECT_TRUE(Sent("/GetVisitor").empty());
    }
}

TEST_F(CardRequests, SavingWithoutACardSendsNothing)
{
    // TableCardInfo holds no card at this point, so the save answers with a critical "No card." at
    // once.
    const TServerResult r = Await([&](TRestCallback done) { cards->SaveCard(TGiftCardKind::ZelkopayAsWallet, "1234", done); });
    EXPECT_EQ(r.Message, "No card.");
    EXPECT_EQ(r.NotificationType(), TNotificationType::Critical);
    EXPECT_EQ(backend.RequestCount(), 0u);
}

// Creating sends a fresh card with the given type, a trimmed code and the clock's now as birthDay.
// The reply then replaces the module's card. A save afterwards sends that stored card.
TEST_F(CardRequests, CreateAndSaveSendTheirBodiesByteForByteAndTheReplyRefillsTheCard)
{
    backend.On("POST", "/SaveCard", [](const TFakeRequest&) {
        return TFakeAnswer::Json(
            R"({"giftCard":{"Id":"77","typeId":3,"zkProductId":907,"voucherId":"0","zkVisitorId":1002,"refPos":12,)"
            R"("currentBalance":25.5,"minActivationValue":5,"maxActivationValue":150.25,"minReloadValue":0,)"
            R"("maxReloadValue":100,"maxDevalueAmount":0,"cardStatusDescription":"Actief","message":"",)"
            R"("cardIsUsable":true,"isRechargable":true,"needsActivation":false,"name":"Café","code":"6064",)"
            R"("birthDay":"1980-05-04T00:00:00","validUntil":"2027-01-31T00:00:00","tagDecimal":0.5,"hasVouchers":false},)"
            R"("result":"ok","notification":4,"message":""})");
    });
    // The clock is fixed so that birthDay in the create body is exactly 2026-03-05T14:30:15.250Z.
    const TClockOverride clock(QDateTime(QDate(2026, 3, 5), QTime(14, 30, 15, 250)));
    const TServerResult created = Await([&](TRestCallback done) {
        cards->CreateCard(TGiftCardKind::ZelkopayAsWallet, " 0003{AB}é\t ", 3, QDateTime(QDate(2027, 3, 5), QTime(0, 0)), done);
    });
    ASSERT_FALSE(created.HasError()) << created.Message.toStdString();
    ASSERT_EQ(Sent("/SaveCard").size(), 1u);
    const TFakeRequest create = Sent("/SaveCard")[0];
    // The create call sends cardType as the kind's name, while validation sends the kind's number.
    EXPECT_EQ(create.Header("cardType"), "ZelkopayAsWallet");
    EXPECT_EQ(create.Header("Content-Type"), "application/json");
    // The field order is fixed, with currentBalance, birthDay and validUntil last. A new card goes
    // out with needsActivation true and zeros or empty text elsewhere.
    EXPECT_EQ(create.Body,
              R"({"Id":"","typeId":3,"zkProductId":0,"voucherId":"0","zkVisitorId":0,"refPos":0,"minActivationValue":0,)"
              R"("maxActivationValue":0,"minReloadValue":0,"maxReloadValue":0,"maxDevalueAmount":0,)"
              R"("cardStatusDescription":"","message":"","isRechargable":false,"needsActivation":true,"Name":"",)"
              R"("code":"0003{AB}\u00e9","tagDecimal":0,"hasVouchers":false,"currentBalance":0,)"
              R"("birthDay":"2026-03-05T14:30:15.250Z","validUntil":"2027-03-05T00:00:00.000Z"})");
    // The reply is the card as the back end stored it.
    ASSERT_TRUE(HasRow(cards->TableCardInfo));
    EXPECT_EQ(cards->TableCardInfo->Current().AsString("Id"), "77");
    // The reply's 25.5 becomes 2550 cents.
    EXPECT_EQ(cards->TableCardInfo->Current().AsCurrency("currentBalance"), Currency::FromCents(2550));

    // Saved again under its number: the stored card's values, numbers with a point.
    backend.ClearRequests();
    // The code "  6064\n" is trimmed to 6064. The header follows this call's kind, ZelkopayAsUnit,
    // not the kind the card was created with.
    const TServerResult saved =
        Await([&](TRestCallback done) { cards->SaveCard(TGiftCardKind::ZelkopayAsUnit, "  6064\n", done); });
    ASSERT_FALSE(saved.HasError());
    ASSERT_EQ(Sent("/SaveCard").size(), 1u);
    EXPECT_EQ(Sent("/SaveCard")[0].Header("cardType"), "ZelkopayAsUnit");
    EXPECT_EQ(Sent("/SaveCard")[0].Body,
              R"({"Id":"77","typeId":3,"zkProductId":907,"voucherId":"0","zkVisitorId":1002,"refPos":12,)"
              R"("minActivationValue":5,"maxActivationValue":150.25,"minReloadValue":0,"maxReloadValue":100,)"
              R"("maxDevalueAmount":0,"cardStatusDescription":"Actief","message":"","isRechargable":true,)"
              R"("needsActivation":false,"Name":"Caf\u00e9","code":"6064","tagDecimal":0.5,"hasVouchers":false,)"
              R"("currentBalance":25.5,"birthDay":"1980-05-04T00:00:00.000Z","validUntil":"2027-01-31T00:00:00.000Z"})");
}

// A status code other than 0 or 200 is an error for BGL. Its Description becomes the message and
// the notification type is Error. The museum kind answers 409 without an error.
TEST_F(CardRequests, ValidationSendsItsHeadersAndTurnsARefusalIntoAnError)
{
    struct TCase
    {
        const char* Name;
        TGiftCardKind Kind;
        int Code;
        bool Error;
    };
    const TCase cases[] = {
        {"BGL refused", TGiftCardKind::InterSolveBGL, 409, true},
        {"museum reads its own reply", TGiftCardKind::InterSolveGiftCardMusea, 409, false},
        {"code 0 passes", TGiftCardKind::InterSolveBGL, 0, false},
        {"code 200 passes", TGiftCardKind::InterSolveCoupon, 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        backend.On("GET", "/ValidateGiftCard", TFakeAnswer::Json(QStringLiteral(
            R"({"status":{"Code":%1,"Description":"Kaart is al gebruikt"},"notification":4,"message":""})").arg(c.Code).toStdString()));
        const TServerResult r = Await([&](TRestCallback done) {
            // 1250 cents travels as "12.50", and the reference travels as its decimal digits.
            // Passing true yields paramStrings NeedsActivation=True.
            cards->ValidateVisit(c.Kind, "4000123", "V7", 638765432101234567LL, Currency::FromCents(1250), true, done);
        });
        EXPECT_EQ(r.HasError(), c.Error);
        if (c.Error) {
            EXPECT_EQ(r.NotificationType(), TNotificationType::Error);
            EXPECT_EQ(r.Message, "Kaart is al gebruikt");
        }
        ASSERT_EQ(Sent("/ValidateGiftCard").size(), 1u);
        const TFakeRequest sent = Sent("/ValidateGiftCard")[0];
        // Here cardType is the kind's numeric value, not its name.
        EXPECT_EQ(sent.Header("cardType"), std::to_string(int(c.Kind)));
        EXPECT_EQ(sent.Header("cardIdentifier"), "4000123");
        EXPECT_EQ(sent.Header("voucherId"), "V7");
        EXPECT_EQ(sent.Header("chargeAmount"), "12.50");
        EXPECT_EQ(sent.Header("refPos"), "638765432101234567");
        EXPECT_EQ(sent.Header("orderId"), "5001");
        EXPECT_EQ(sent.Header("paramStrings"), "NeedsActivation=True");
    }
}

TEST_F(CardRequests, VisitsAndCancelsCarryTheirReferences)
{
    backend.On("GET", "/RegisterCardVisit", Json(R"({"VisitId":"VIS-9","notification":4,"message":""})"));
    backend.On("GET", "/CancelVisitCard", Json(R"({"notification":4,"message":""})"));
    backend.On("GET", "/CancelGiftCardPurchase", Json(R"({"notification":4,"message":""})"));

    QString visitId;
    std::optional<TServerResult> registered;
    // The visit id reaches the caller through the callback's second argument, taken from the
    // reply's VisitId.
    cards->RegisterVisit(TGiftCardKind::Cineville, "CV-12345678", 7311, [&](const TServerResult& r, const QString& id) {
        registered = r;
        visitId = id;
    });
    ASSERT_TRUE(WaitFor([&] { return registered.has_value(); }));
    EXPECT_FALSE(registered->HasError());
    EXPECT_EQ(visitId, "VIS-9");
    const TFakeRequest reg = Sent("/RegisterCardVisit").at(0);
    // Cineville is sent as cardType 1.
    EXPECT_EQ(reg.Header("cardType"), "1");
    EXPECT_EQ(reg.Header("cardIdentifier"), "CV-12345678");
    EXPECT_EQ(reg.Header("showId"), "7311");

    // The cancel reuses the visit id that the registration returned.
    Await([&](TRestCallback done) { cards->CancelVisit(TGiftCardKind::Cineville, "CV-12345678", 7311, visitId, done); });
    const TFakeRequest cancel = Sent("/CancelVisitCard").at(0);
    EXPECT_EQ(cancel.Header("visitId"), "VIS-9");
    EXPECT_EQ(cancel.Header("showId"), "7311");

    Await([&](TRestCallback done) {
        cards->CancelCharge(TGiftCardKind::InterSolveGiftCardMusea, "M-1", "638765432101234567", done);
    });
    const TFakeRequest charge = Sent("/CancelGiftCardPurchase").at(0);
    // The museum gift card is sent as cardType 5.
    EXPECT_EQ(charge.Header("cardType"), "5");
    EXPECT_EQ(charge.Header("cardIdentifier"), "M-1");
    // The reference of the charge travels as the order id.
    EXPECT_EQ(charge.Header("orderId"), "638765432101234567");
}

TEST_F(CardRequests, ACodeThatIsNotPrintableAsciiIsRefusedUnsent)
{
    // The codes hold a CR/LF pair, a non-ASCII letter and a tab. Each would otherwise end up in a
    // request header.
    for (const QString code : {QStringLiteral("12\r\nX-Evil: 1"), QStringLiteral("café"), QStringLiteral("12\t3")}) {
        SCOPED_TRACE(code.toStdString());
        std::vector<TServerResult> results;
        const auto keep = [&](const TServerResult& r) { results.push_back(r); };
        cards->ValidateVisit(TGiftCardKind::InterSolveBGL, code, "", 1, Currency(), false, keep);
        cards->CancelCharge(TGiftCardKind::InterSolveBGL, code, "1", keep);
        cards->CancelVisit(TGiftCardKind::Cineville, code, 1, "v", keep);
        cards->RegisterVisit(TGiftCardKind::Cineville, code, 1, [&](const TServerResult& r, const QString&) { keep(r); });
        cards->GetGiftCardInfo(TGiftCardKind::ZelkopayAsWallet, code, false, keep);
        // The count is checked straight after the calls with no waiting. Every refusal therefore
        // calls back before its call returns.
        ASSERT_EQ(results.size(), 5u);
        for (const auto& r : results) {
            EXPECT_TRUE(r.HasError());
            EXPECT_EQ(r.Message, TdmCards::InvalidCodeMessage);
        }
    }
    // None of the fifteen refused calls reached the back end.
    EXPECT_EQ(backend.RequestCount(), 0u);
    // Outer blanks are trimmed before the last four digits are kept.
    EXPECT_EQ(TdmCards::MaskedCode(" 6064361234567890 "), "***7890");
}

TEST_F(CardRequests, NewWalletCodesCarryThePaddedTypeIdAndARandomGuid)
{
    // With no card types loaded, no code can be made, and the result is empty.
    EXPECT_EQ(cards->GenerateCode(), "");
    Fill(cards->TableAvailableCardTypes, R"([{"Id":3,"sortOrder":1}])");
    const QString first = cards->GenerateCode();
    // Type id 3 is padded to four digits, followed by 32 upper-case hex digits in braces.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^0003\{[0-9A-F]{32}\}$)")).match(first).hasMatch()) << first.toStdString();
    // Two calls with the same type still differ, because the braced part is random.
    EXPECT_NE(cards->GenerateCode(), first);
    Fill(cards->TableAvailableCardTypes, R"([{"Id":12345,"sortOrder":1}])");
    // A type id longer than four digits is kept whole, not cut.
    EXPECT_TRUE(cards->GenerateCode().startsWith("12345{"));
}

TEST_F(CardRequests, ASoftCloseKeepsTheCardTypes)
{
    Fill(cards->TableAvailableCardTypes, kTypes);
    Fill(cards->TableCardInfo, R"({"Id":"C1"})");
    Fill(cards->TableValidateVisit, R"({"Code":0})");
    // A soft close shuts the card and validation tables but leaves the card types open with their
    // rows.
    cards->CloseAllTables(false);
    EXPECT_TRUE(HasRow(cards->TableAvailableCardTypes));
    EXPECT_FALSE(cards->TableCardInfo->Active());
    EXPECT_FALSE(cards->TableValidateVisit->Active());
    // Only a full close shuts the card types too.
    cards->CloseAllTables(true);
    EXPECT_FALSE(cards->TableAvailableCardTypes->Active());
}

// 900000000000.00 is 90000000000000 cents. At 1000 cents a unit that is 90000000000 units, beyond
// the int range, so the count is held at 2147483647.
TEST_F(CardRequests, AStripCountPastTheIntegerRangeStaysAtItsTopInsteadOfWrapping)
{
    Fill(dm->TableMember, R"({"HasZelkopay":true})");
    Fill(cards->TableAvailableCardTypes, kTypes);
    backend.On("GET", "/GetGiftCardInfo", TFakeAnswer::Json(
        R"({"giftCard":{"Id":"C1","typeId":2,"zkVisitorId":0,"currentBalance":900000000000.00}})"));
    const TServerResult r = Await([&](TRestCallback done) {
        cards->GetGiftCardInfo(TGiftCardKind::ZelkopayAsUnit, "C1", false, done);
    });
    ASSERT_FALSE(r.HasError()) << r.Message.toStdString();
    EXPECT_EQ(cards->TableCardInfo->Current().AsInteger("TotalUnitsLeft"), 2147483647);
}

// A code as the screen and the log show it: the last four of a card's code, nothing of a code of four
// or fewer, and no stars where there is no code at all (a cash or PIN payment carries none).
TEST(CardCodes, AMaskedCodeShowsItsLastFourAndNoCodeAsNone)
{
    const struct { const char* Code; const char* Shown; } cases[] = {
        {" 6064361234567890 ", "***7890"},
        {"1000000001", "***0001"},
        {"12345", "***2345"},
        {"1234", "***"},
        {"7", "***"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        // The cases are plain ASCII, so reading them as Latin-1 keeps them unchanged.
        EXPECT_EQ(TdmCards::MaskedCode(QString::fromLatin1(c.Code)).toStdString(), c.Shown);
    }
}
