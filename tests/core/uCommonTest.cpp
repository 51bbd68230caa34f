/*
 * Checks the enum helpers that give a value's member name and read a name back, and the role enum
 * against a names file in the test data directory. It also checks the rank colour table and how
 * indexes beyond it map, the set type for phases, and that LoadOrder publishes the order id on the
 * message bus. ExpectNamesRoundTrip is the shared check applied to each enum type in turn.
 */
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Each ordinal below EnumCount must have a non-empty name that reads back to the same value, also
// when upper-cased, so reading a name ignores case. One past the last ordinal gives an empty name,
// and an unknown name gives no value.
template <typename E>
void ExpectNamesRoundTrip()
{
    for (int i = 0; i < EnumCount<E>(); ++i) {
        const QString name = EnumName(E(i));
        ASSERT_FALSE(name.isEmpty()) << i;
        EXPECT_EQ(EnumFromName<E>(name), E(i)) << name.toStdString();
        EXPECT_EQ(EnumFromName<E>(name.toUpper()), E(i)) << name.toStdString();
    }
    EXPECT_EQ(EnumName(E(EnumCount<E>())), QString());
    EXPECT_FALSE(EnumFromName<E>(u"Onbekend").has_value());
}

} // namespace

TEST(uCommon, EnumsTravelByMemberName)
{
    struct Case { QString got; const char* name; };
    // Casts such as TTilloraMode(12) pin the name at that ordinal, so inserting or reordering
    // members fails here.
    const Case cases[] = {
        {EnumName(TTilloraMode::VerkopenNormaal), "VerkopenNormaal"},
        {EnumName(TTilloraMode::TerugboekenBM), "TerugboekenBM"},
        {EnumName(TTilloraMode(12)), "IsTeruggeboektAndNietAfgehaald"},
        {EnumName(TTicketManagerType::Boca), "Boca"},
        {EnumName(TTicketManagerType(6)), "AdyenHoreca"},
        {EnumName(TGiftCardKind(6)), "None"},
        {EnumName(TGiftCardKind(7)), "InterSolveBGL"},
        {EnumName(TTilloraTypes(2)), "MixedTilloraHoreca"},
        {EnumName(TRevenueType(3)), "rtOwnUse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.name));

    ExpectNamesRoundTrip<TTilloraMode>();
    ExpectNamesRoundTrip<TTicketManagerType>();
    ExpectNamesRoundTrip<TGiftCardKind>();
    ExpectNamesRoundTrip<TTilloraTypes>();
    ExpectNamesRoundTrip<TTilloraState>();
    ExpectNamesRoundTrip<TModalMaskOpacityMode>();
    ExpectNamesRoundTrip<TSelectedDayStatus>();
    ExpectNamesRoundTrip<TShopDisplayMode>();
    ExpectNamesRoundTrip<TDiscountType>();
    ExpectNamesRoundTrip<TRevenueType>();
    ExpectNamesRoundTrip<TRolls>();
    // Fixed counts make an added member show up as a failure here.
    EXPECT_EQ(EnumCount<TTilloraMode>(), 13);
    EXPECT_EQ(EnumCount<TTicketManagerType>(), 7);
    EXPECT_EQ(EnumCount<TGiftCardKind>(), 8);
}

TEST(uCommon, RoleListHasTheBackEndsNamesInOrder)
{
    QFile f(qEnvironmentVariable("TILLORA_TEST_DATA") + QStringLiteral("/records/roles.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Text mode turns CRLF into LF so no name keeps a trailing \r. SkipEmptyParts drops the empty
    // piece after the final newline.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 75);
    ASSERT_EQ(EnumCount<TRolls>(), 75);
    // Each ordinal must carry the name on the same line of roles.txt, so both the names and their
    // order are fixed.
    for (int i = 0; i < 75; ++i)
        EXPECT_EQ(EnumName(TRolls(i)), expected[i]) << "ordinal " << i;

    // Ordinals the work areas rely on.
    EXPECT_EQ(int(TRolls::KenmerkenManagement), 27);
    EXPECT_EQ(int(TRolls::KasOpmaakVerwijderen), 33);
    EXPECT_EQ(int(TRolls::Terugboeken), 39);
    EXPECT_EQ(int(TRolls::KasOpmaakVoorAndereKassaMaken), 55);
    EXPECT_EQ(int(TRolls::KasOpmaakShowOmzet), 63);
    EXPECT_EQ(int(TRolls::SecurityUserCanAddDiscountsInTillora), 72);
    EXPECT_EQ(int(TRolls::UserCannotAccessVisitorData), 74);
    // The lower-case name finds the member because reading ignores case.
    EXPECT_EQ(EnumFromName<TRolls>(u"terugboekenanderekassa"), TRolls::TerugboekenAndereKassa);
}

TEST(uCommon, RankColoursFollowTheTableAndWrapBeyondIt)
{
    struct Case { int index; QRgb colour; };
    // Indexes 0 to 53 read the 54-entry table. 54 and 108 wrap to entry 0 and 55 to entry 1, a
    // remainder by the table size. -1 gives entry 0 and not entry 53, so a negative index does not
    // wrap from the end.
    const Case cases[] = {
        {0, 0xFFA0A0A0}, {1, 0xFF2080C0}, {2, 0xFFC04020}, {3, 0xFFE0E0C0}, {4, 0xFF60A0E0},
        {5, 0xFF800000},   // intensity $80: red
        {8, 0xFF808000},   // red with green
        {11, 0xFF808080},  // grey
        {12, 0xFFC00000},  // next intensity $C0
        {26, 0xFF200000},  // $20 group
        {46, 0xFFA0A0A0},  // $A0 grey
        {53, 0xFFE0E0E0},  // the last
        {54, 0xFFA0A0A0},  // a 55th rank starts the table again
        {55, 0xFF2080C0},
        {108, 0xFFA0A0A0},
        {-1, 0xFFA0A0A0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uCommon::RankColor(c.index), c.colour) << "index " << c.index;
    ASSERT_EQ(uCommon::RankColorsArray.size(), 54u);
    // Every entry must be fully opaque.
    for (QRgb c : uCommon::RankColorsArray)
        EXPECT_EQ(qAlpha(c), 255);
}

TEST(uCommon, TilloraStatesIsASetOfPhases)
{
    // Equality compares the members held, not the order in which Include added them.
    TTilloraStates s{TTilloraState::tqsLogin, TTilloraState::tqsPreLoading};
    EXPECT_TRUE(s.Contains(TTilloraState::tqsLogin));
    EXPECT_FALSE(s.Contains(TTilloraState::tqsReset));
    s.Exclude(TTilloraState::tqsLogin);
    s.Include(TTilloraState::tqsReset);
    EXPECT_EQ(s, (TTilloraStates{TTilloraState::tqsReset, TTilloraState::tqsPreLoading}));
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
}

TEST(uCommon, LoadOrderAsksForTheOrderOnTheBus)
{
    int received = -1;
    const int id = TMsg::Subscribe<TOrderIdMessage>([&](TOrderIdMessage m) { received = m.OrderId; });
    // received is checked right after the call with no event loop run, so delivery must happen
    // inside LoadOrder.
    uCommon::LoadOrder(4242);
    // The handler captures the local received by reference, so it must leave the bus before the
    // test returns or a later message would write to a dead variable.
    TMsg::UnSubscribe<TOrderIdMessage>(id);
    EXPECT_EQ(received, 4242);
}
