// The shop's discounts: the lines they add, the combinations they refuse, the product line a product
// discount goes to, and the recomputation of a transaction discount.
#include "HorecaFixture.h"

#include <cmath>

namespace {

class ShopDiscounts : public THorecaFixture
{
protected:
    void SetUp() override
    {
        THorecaFixture::SetUp();
        ASSERT_TRUE(LoadShop(ShopJson({Product(11, "Cola", "8710001", 300, -1), Product(12, "Bitterballen", "", 750, 20)},
                                      {Discount(91, "Vaste gast", 0.15, true, 2), Discount(92, "Happy hour", 0.5, false, 1),
                                       Discount(93, "Personeel", 0.1, true, 3)})));
    }

    // The text as the notification strip shows it.
    static QString Shown(const char* text)
    {
        QString s = QString::fromUtf8(text);
        if (s.endsWith(u'.'))
            s.chop(1);
        return s;
    }
};

} // namespace

TEST_F(ShopDiscounts, TransactionDiscountTakesItsShareOfTheShopTotalAsOneLine)
{
    // Shop lines 3.00 + 7.50 + 9.50; a ticket line of 25.00 does not count.
    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 12, "Bitterballen", 7.5), Line(902, 12, "Bitterballen", 9.5),
                Line(903, 101, "Volwassene", 25.0, false)});
    EXPECT_EQ(horeca->RecalculateOrderDiscount(), Currency::FromCents(2000));
    horeca->TryAddDiscountToOrder(91);
    ASSERT_EQ(sent.size(), 1u);
    const TOrderItem& line = sent[0];
    EXPECT_EQ(line.TicketTypeId, 91);
    EXPECT_EQ(line.Ticketname, "Vaste gast");
    EXPECT_EQ(line.SalePrice, Currency::FromCents(-300));
    EXPECT_EQ(line.BookPrice, Currency::FromCents(-300));
    EXPECT_EQ(line.SortOrder, 9999);
    EXPECT_EQ(line.BTW, Currency());
    EXPECT_EQ(line.Prio, 5);
    EXPECT_EQ(line.Count, 1);
    EXPECT_TRUE(line.CapacityIsUnlimited);
    EXPECT_FALSE(line.IsShopProduct);
    EXPECT_FALSE(line.DoUpdateExisting);
    EXPECT_EQ(line.OrderId, 0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ShopDiscounts, TransactionAmountIsRoundedToCentsHalfAwayFromZero)
{
    // 0.15 x 0.30 = 0.045: half a cent, away from zero.
    OrderLines({Line(900, 11, "Cola", 0.3)});
    horeca->TryAddDiscountToOrder(91);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-5));
}

TEST_F(ShopDiscounts, CombinationsAreRefused)
{
    struct Case { const char* name; QJsonArray lines; int discount; const char* refusal; };
    const char* otherDiscount = "Een transactie korting kan niet gecombineerd worden met een andere korting.";
    const char* afterTransaction = "Een product korting kan niet gecombineerd worden met een transactie korting.";
    const Case cases[] = {
        {"second transaction", {Line(900, 11, "Cola", 3.0), Line(901, 91, "Vaste gast", -0.45, false)}, 93, otherDiscount},
        {"transaction after product", {Line(900, 11, "Cola", 3.0), Line(901, 92, "Cola / Happy hour", -1.5, true, 900)},
         91, otherDiscount},
        {"product after transaction", {Line(900, 11, "Cola", 3.0), Line(901, 93, "Personeel", -0.3, false)}, 92,
         afterTransaction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        notes.clear();
        pickRequests = 0;
        OrderLines(c.lines);
        horeca->TryAddDiscountToOrder(c.discount);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(pickRequests, 0);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].msg, Shown(c.refusal));
        EXPECT_EQ(notes[0].NotificationType, TNotificationType::ErrorPopup);
    }
}

TEST_F(ShopDiscounts, UnknownDiscountIsAnInformationAndChangesNothing)
{
    OrderLines({Line(900, 11, "Cola", 3.0)});
    horeca->TryAddDiscountToOrder(4711);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, Shown("Korting niet gevonden."));
    EXPECT_EQ(notes[0].NotificationType, TNotificationType::Information);
}

TEST_F(ShopDiscounts, ProductDiscountOnADiscountedRowGoesToAnotherRowOfThatLine)
{
    // Two Cola rows at one price (one line on the panel), the first already discounted; a second product
    // discount on top of a product discount is allowed.
    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 11, "Cola", 3.0),
                Line(902, 92, "Cola / Happy hour", -1.5, true, 900)});
    horeca->TryAddDiscountToOrder(92);
    EXPECT_EQ(pickRequests, 1);
    EXPECT_TRUE(sent.empty());

    // The cashier clicked the line whose first row is discounted; the discount goes to its free row, at
    // the row's own price.
    horeca->TryAddProductDiscountToOrder({900, 11, QStringLiteral("Cola"), Currency::FromCents(300)});
    ASSERT_EQ(sent.size(), 1u);
    const TOrderItem& line = sent[0];
    EXPECT_EQ(line.TicketTypeId, 92);
    EXPECT_EQ(line.DiscountedDealId, 901);
    EXPECT_EQ(line.Ticketname, "Cola / Happy hour");
    EXPECT_EQ(line.SalePrice, Currency::FromCents(-150));
    EXPECT_EQ(line.DiscountedDealIdPercentage, Currency::FromRaw(5000));
    EXPECT_TRUE(line.IsShopProduct);
    EXPECT_EQ(line.SortOrder, 9999);
    EXPECT_EQ(line.BTW, Currency());
}

// One product at two prices is two lines: the discount goes on the line picked, reckoned on its price,
// and that line is then no longer free; the other line stays free for a discount of its own.
TEST_F(ShopDiscounts, ProductDiscountGoesOnThePickedLineAtItsPrice)
{
    ASSERT_TRUE(LoadShop(ShopJson({Product(11, "Cola", "8710001", 100, -1)}, {Discount(95, "Gratis", 1.0, false)})));
    QJsonArray lines{Line(900, 11, "Cola", 1.0), Line(901, 11, "Cola", 3.0)};
    OrderLines(lines);
    horeca->TryAddDiscountToOrder(95);
    horeca->TryAddProductDiscountToOrder({901, 11, QStringLiteral("Cola"), Currency::FromCents(300)});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].DiscountedDealId, 901);
    EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-300));

    // The order as the back end gives it back: the discount line points to the picked line.
    lines.append(Line(902, 95, "Cola / Gratis", -3.0, true, 901));
    OrderLines(lines);
    sent.clear();
    horeca->TryAddDiscountToOrder(95);
    horeca->TryAddProductDiscountToOrder({901, 11, QStringLiteral("Cola"), Currency::FromCents(300)});
    EXPECT_TRUE(sent.empty()) << "the picked line carries its discount; the line at 1,00 is not taken instead";
    ASSERT_EQ(notes.size(), 1u);
    // The line at 1,00 has none: the refusal names the line picked, not every Cola.
    EXPECT_EQ(notes[0].msg, QString::fromUtf8("'Cola' van € 3,00 heeft al een korting toegewezen gekregen"));
    EXPECT_EQ(notes[0].NotificationType, TNotificationType::ErrorPopup);

    horeca->TryAddDiscountToOrder(95);
    horeca->TryAddProductDiscountToOrder({900, 11, QStringLiteral("Cola"), Currency::FromCents(100)});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].DiscountedDealId, 900);
    EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-100));
}

TEST_F(ShopDiscounts, ProductWhoseEveryLineIsDiscountedIsRefusedByName)
{
    OrderLines({Line(900, 11, "Cola", 3.0), Line(902, 92, "Cola / Happy hour", -1.5, true, 900)});
    horeca->TryAddDiscountToOrder(92);
    horeca->TryAddProductDiscountToOrder({900, 11, QStringLiteral("Cola"), Currency::FromCents(300)});
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].msg, "Alle horeca/retail producten met de naam: 'Cola' hebben al een korting toegewezen gekregen");
    EXPECT_EQ(notes[0].NotificationType, TNotificationType::ErrorPopup);
}

// Only a discount line of the shop pointing to a product line gives it a discount. A back end that
// fills the field on other lines too (the line's own id, another product's line, a transaction
// discount's line) takes nothing away: the Koffie at 3,50 is free and takes the discount.
TEST_F(ShopDiscounts, ProductLineIsTakenOnlyByADiscountLinePointingToIt)
{
    struct Case { const char* name; QJsonArray lines; };
    const Case cases[] = {
        {"its own id", {Line(900, 11, "Cola", 3.5, true, 900)}},
        {"another product's line", {Line(900, 11, "Cola", 3.5), Line(901, 12, "Bitterballen", 7.5, true, 900)}},
        {"a ticket line", {Line(900, 11, "Cola", 3.5), Line(902, 101, "Volwassene", 25.0, false, 900)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        notes.clear();
        OrderLines(c.lines);
        horeca->TryAddDiscountToOrder(92);
        horeca->TryAddProductDiscountToOrder({900, 11, QStringLiteral("Cola"), Currency::FromCents(350)});
        EXPECT_TRUE(notes.empty()) << (notes.empty() ? std::string() : notes[0].msg.toStdString());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].DiscountedDealId, 900);
        EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-175));
    }
}

TEST_F(ShopDiscounts, TransactionDiscountFollowsTheShopTotalRoundedToCents)
{
    // After a removal the shop lines total 12.34; the line of 2.00 is replaced by 0.1 x 12.34 = 1.234,
    // to cents as the first line was, so the order's total stays payable.
    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 12, "Bitterballen", 9.34), Line(905, 93, "Personeel", -2.0, false)});
    horeca->UpdateOrderDiscountIfAny();
    ASSERT_EQ(sent.size(), 1u);
    const TOrderItem& line = sent[0];
    EXPECT_EQ(line.SalePrice, Currency::FromCents(-123));
    EXPECT_EQ(line.BookPrice, Currency::FromCents(-123));
    EXPECT_TRUE(line.DoUpdateExisting);
    EXPECT_EQ(line.OrgOrderDetailId, 905);
    EXPECT_EQ(line.TicketTypeId, 93);
    EXPECT_EQ(line.Ticketname, "Personeel");
    EXPECT_FALSE(line.IsShopProduct);

    // Once the line carries the amount nothing more is sent.
    sent.clear();
    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 12, "Bitterballen", 9.34), Line(905, 93, "Personeel", -1.23, false)});
    horeca->UpdateOrderDiscountIfAny();
    EXPECT_TRUE(sent.empty());
}

// The share comes from the back end: one outside 0..1 is refused wherever a discount is taken, and a
// discount never takes more than the total (or line) it is taken from.
TEST_F(ShopDiscounts, ShareIsTakenOnlyWithinZeroToOne)
{
    enum TWay { OnTransaction, OnProduct, Recompute };
    struct Case { const char* name; TWay way; double share; double shopLine; int cents; };   // cents -1: refused
    const Case cases[] = {
        {"transaction 150 %", OnTransaction, 1.5, 20.0, -1},
        {"transaction -20 %", OnTransaction, -0.2, 20.0, -1},
        {"transaction just past 100 %", OnTransaction, 1.0001, 20.0, -1},
        {"transaction 100 %", OnTransaction, 1.0, 20.0, 2000},
        {"transaction 0 %", OnTransaction, 0.0, 20.0, 0},
        {"transaction on a negative shop total", OnTransaction, 0.15, -5.0, 0},
        {"product 150 %", OnProduct, 1.5, 3.05, -1},
        {"product -20 %", OnProduct, -0.2, 3.05, -1},
        {"product 100 %", OnProduct, 1.0, 3.05, 305},
        {"recompute 150 %", Recompute, 1.5, 20.0, -1},
        {"recompute -20 %", Recompute, -0.2, 20.0, -1},
        {"recompute 100 %", Recompute, 1.0, 20.0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadShop(ShopJson({Product(11, "Cola", "8710001", 300, -1)},
                                      {Discount(95, "Korting", c.share, c.way != OnProduct)})));
        sent.clear();
        notes.clear();
        pickRequests = 0;
        if (c.way == Recompute) {
            // A transaction line already in the order, with a share the back end has changed since.
            OrderLines({Line(900, 11, "Cola", c.shopLine), Line(905, 95, "Korting", -1.0, false)});
            horeca->UpdateOrderDiscountIfAny();
        } else {
            OrderLines({Line(900, 11, "Cola", c.shopLine)});
            horeca->TryAddDiscountToOrder(95);
            if (c.way == OnProduct && pickRequests == 1)
                horeca->TryAddProductDiscountToOrder(
                    {900, 11, QStringLiteral("Cola"), Currency::FromCents(std::llround(c.shopLine * 100))});
        }
        if (c.cents < 0) {
            EXPECT_TRUE(sent.empty());
            if (c.way != Recompute) {
                EXPECT_EQ(pickRequests, 0);   // refused before the cashier picks a line
                ASSERT_EQ(notes.size(), 1u);
                EXPECT_EQ(notes[0].msg, Shown("Ongeldig kortingspercentage."));
                EXPECT_EQ(notes[0].NotificationType, TNotificationType::Error);
            }
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].SalePrice, Currency::FromCents(-c.cents));
        EXPECT_EQ(sent[0].BookPrice, Currency::FromCents(-c.cents));
        EXPECT_TRUE(notes.empty());
    }
}

TEST_F(ShopDiscounts, ProductDiscountsAloneAreNeverRecomputed)
{
    OrderLines({Line(900, 11, "Cola", 3.0), Line(901, 11, "Cola", 3.0), Line(902, 92, "Cola / Happy hour", -1.5, true, 900)});
    horeca->UpdateOrderDiscountIfAny();
    OrderLines({Line(900, 11, "Cola", 3.0)});
    horeca->UpdateOrderDiscountIfAny();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(notes.empty());
}
