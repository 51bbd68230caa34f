// The card module's answers about the current order: each kind's line filter (text and predicate
// agreeing on sample lines), the checks the commit asks in their table, and the rebook guard.
#include "tests/core/DmMainFixture.h"
#include "visitors/uDmCards.h"

#include <QRegularExpression>

#include <map>

namespace {

// Venue settings: a switch for each card kind plus the ticket type ids the filters are built from.
// The expected tails 77, (11,12,13) and (21) come from these values.
const char* kMember = R"({"HasZelkopay":true,"HasCinevilleCard":true,"CinevilleCardTicketTypeId":77,
    "HasInterSolve":true,"MuseaCard_A_TicketTypeId":11,"MuseaCard_B_TicketTypeId":12,"MuseaCard_C_TicketTypeId":13,
    "interSolve_BGL_A_TicketTypeId":21,"HasCardCinemaDutch":true,"HasReservations":true})";

// The prefix every kind's line filter starts with: a ticked ticket line that is not a product, not
// cancelled externally, not booked back and has a positive count.
const QString kBase = QStringLiteral("(IsChecked = 1) and (IsProduct = 0) and (CancelExternalType = false) and "
                                     "(BookedBackIn = 0) and (Count > 0) and ");

// Reads the filter texts the back end's filters are written in ("(A = 1) and (B in (1,2)) and ..."),
// as far as the card filters use them, and evaluates them on a row: the independent reading of the text.
bool EvaluateFilterText(const QString& text, const TRecordView& row, bool* understood)
{
    // A term is (Field op value): op is =, >, <>, in or is not, and value is null, a quoted
    // string, true or false, an integer or a parenthesised id list. Each matched term is cut from
    // rest, so any text left over other than " and " means a form this reader does not know.
    static const QRegularExpression term(
        QStringLiteral(R"(\((\w+) (=|>|<>|in|is not) (null|'[^']*'|true|false|-?\d+|\([\d,]*\))\))"),
        QRegularExpression::CaseInsensitiveOption);
    QString rest = text;
    bool all = true;
    auto it = term.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        rest.replace(m.captured(0), QString());
        const QString field = m.captured(1);
        const QString op = m.captured(2).toLower();
        const QString value = m.captured(3);
        const int index = row.Table()->FieldIndex(field);
        // A field the table lacks has index -1 and falls through to the integer branch.
        const bool isBoolean = index >= 0 && row.Table()->FieldDef(index).Kind == TFieldKind::Boolean;
        bool holds = false;
        if (op == u"is not") {
            holds = !row.IsNull(field);
        } else if (op == u"in") {
            // The parentheses are stripped, so "(11,12,13)" gives 11, 12 and 13. A null field
            // never matches.
            const QStringList ids = value.mid(1, value.size() - 2).split(u',');
            holds = !row.IsNull(field) && ids.contains(QString::number(row.AsInteger(field)));
        } else if (value.startsWith(u'\'')) {
            const QString literal = value.mid(1, value.size() - 2);
            // A quoted literal supports = and <>. A null field fails both, so (X <> '') is false
            // for a null X.
            holds = !row.IsNull(field) && (op == u"=" ? row.AsString(field) == literal : row.AsString(field) != literal);
        } else if (isBoolean) {
            // A field without a value counts as false, as the module reads it.
            const bool wanted = value.compare(u"true", Qt::CaseInsensitive) == 0 || value == u"1";
            holds = op == u"=" ? row.AsBoolean(field) == wanted : row.AsBoolean(field) != wanted;
        } else {
            const int n = value.toInt();
            const int v = row.AsInteger(field);
            // Only =, > and <> reach this branch, so anything that is not = or > is taken as <>.
            holds = op == u"=" ? v == n : op == u">" ? v > n : v != n;
        }
        all = all && holds;
    }
    *understood = rest.remove(QStringLiteral(" and ")).trimmed().isEmpty();
    return all;
}

class CardChecks : public TDmMainFixture
{
protected:
    // Every test starts with the venue settings, order 5001 at status 3 and hot payment type 1.
    // The case table below changes status and payment type per case.
    void SetUp() override
    {
        TDmMainFixture::SetUp();
        // The card module is created after the fixture's data module and reset before it is torn
        // down, since its checks read that module's tables.
        cards = std::make_unique<TdmCards>();
        Fill(dm->TableMember, kMember);
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        dm->SetHotPaymentTypeId(1);
    }
    void TearDown() override
    {
        cards.reset();
        TDmMainFixture::TearDown();
    }
    void Lines(const QByteArray& json) { Fill(dm->TableOrderDetails, json.constData()); }
    void Payments(const QByteArray& json) { Fill(dm->TableOrderPaymentTypes, json.constData()); }
    std::unique_ptr<TdmCards> cards;
};

// A ticked ticket line of one card kind, open.
QByteArray Line(int id, const char* extra)
{
    // The defaults pass every base condition. The extra text is appended after Count, and the
    // lines built below add or repeat one key each to break a single condition.
    return QStringLiteral(R"({"OrderItemId":%1,"IsChecked":true,"IsProduct":false,"BookedBackIn":0,"Count":1,%2})")
        .arg(id)
        .arg(QLatin1String(extra))
        .toUtf8();
}

// Wallet type 2 makes a strip line under (WalletTypeId > 0). The accepted variant is already OK
// but not complete.
const QByteArray kStripOpen = Line(1, R"("WalletTypeId":2,"TicketTypeId":5,"TicketTypeName":"Strippenkaart 10")");
const QByteArray kStripAccepted =
    Line(2, R"("WalletTypeId":2,"TicketTypeId":5,"InternalCardOk":true,"InternalCardIsComplete":false)");
// 77 is the venue's card ticket type, 12 and 21 are the museum B and BGL ids from kMember, 6
// carries a voucher id, and 101 matches no kind.
const QByteArray kCineville = Line(3, R"("TicketTypeId":77)");
const QByteArray kCoupon = Line(4, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"V1")");
const QByteArray kMuseum = Line(5, R"("TicketTypeId":12)");
const QByteArray kBgl = Line(6, R"("TicketTypeId":21)");
const QByteArray kPlain = Line(7, R"("TicketTypeId":101)");

QByteArray Array(std::initializer_list<QByteArray> rows)
{
    // Joins the raw object texts into an array text without parsing them.
    QByteArrayList list(rows);
    return '[' + list.join(',') + ']';
}

} // namespace

TEST_F(CardChecks, EachKindsFilterTextAndPredicateAgreeOnSampleLines)
{
    struct TKindCase
    {
        TGiftCardKind Kind;
        const char* Tail;
    };
    // The museum tail lists all three ids from the settings in A, B, C order. BGL lists only its A
    // id.
    const TKindCase kinds[] = {
        {TGiftCardKind::ZelkopayAsUnit, "(WalletTypeId > 0)"},
        {TGiftCardKind::Cineville, "(TicketTypeId = 77)"},
        {TGiftCardKind::InterSolveCoupon, "(IntersolveIssuedVoucherId is not null) and (IntersolveIssuedVoucherId <> '')"},
        {TGiftCardKind::InterSolveGiftCardMusea, "(TicketTypeId in (11,12,13))"},
        {TGiftCardKind::InterSolveBGL, "(TicketTypeId in (21))"},
    };
    // Every kind's line, and lines that each break one condition of the base.
    Lines(Array({kStripOpen, kStripAccepted, kCineville, kCoupon, kMuseum, kBgl, kPlain,
                 Line(10, R"("TicketTypeId":77,"IsChecked":false)"), Line(11, R"("TicketTypeId":12,"IsProduct":true)"),
                 Line(12, R"("WalletTypeId":2,"CancelExternalType":true)"), Line(13, R"("TicketTypeId":21,"BookedBackIn":4711)"),
                 Line(14, R"("TicketTypeId":11,"Count":0)"), Line(15, R"("TicketTypeId":6,"IntersolveIssuedVoucherId":"")"),
                 Line(16, R"("TicketTypeId":13,"CancelExternalType":false)"), Line(17, R"("WalletTypeId":-1)")}));
    // For every line, the kind's predicate must agree with an independent reading of its text, and
    // each kind must match at least one line so the agreement is not vacuous.
    for (const auto& k : kinds) {
        const TCardLineFilter filter = cards->LineFilter(k.Kind);
        SCOPED_TRACE(filter.Text.toStdString());
        EXPECT_EQ(cards->GetFilter(k.Kind), kBase + QLatin1String(k.Tail));
        int matches = 0;
        for (int i = 0; i < dm->TableOrderDetails->RecordCount(); ++i) {
            const TRecordView row = dm->TableOrderDetails->Record(i);
            bool understood = false;
            const bool byText = EvaluateFilterText(filter.Text, row, &understood);
            // The test stops at the first text this reader cannot follow, because agreement
            // against a partial reading would mean nothing.
            ASSERT_TRUE(understood);
            EXPECT_EQ(filter.Predicate(row), byText) << "line " << row.AsInteger("OrderItemId");
            matches += byText;
        }
        EXPECT_GE(matches, 1);
    }
    // The same comma list with no spaces that appears inside the museum filter's in (...).
    EXPECT_EQ(cards->GetMuseaCardTicketTypeIds(), "11,12,13");
}

TEST_F(CardChecks, TheCommitsQuestionsFollowStatusPaymentTypeLinesAndPayments)
{
    struct TCase
    {
        const char* Name;
        int Status;
        int HotPaymentType;
        QByteArray Lines;
        QByteArray Payments;
        // validate strips, charge strips, Cineville, coupon, museum, BGL, wallet, cinema voucher, any external
        std::array<bool, 9> Expected;
    };
    const QByteArray allKinds = Array({kStripOpen, kStripAccepted, kCineville, kCoupon, kMuseum, kBgl, kPlain});
    // Columns follow the order of got below. At status 3 with payment type 1, every line kind
    // asks, while the wallet and cinema voucher checks come only from payments. Status 1 or 0
    // drops the strip and coupon checks. The reservation payment type turns every check off.
    const TCase cases[] = {
        {"every kind open", 3, 1, allKinds, "[]", {1, 1, 1, 1, 1, 1, 0, 0, 1}},
        {"a reservation asks for no line", 3, uCommon::RESERVATION_ID, allKinds, "[]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"authorised: no strip card or coupon", 1, 1, allKinds, "[]", {0, 0, 1, 0, 1, 1, 0, 0, 1}},
        {"paid: no strip card or coupon", 0, 1, allKinds, "[]", {0, 0, 1, 0, 1, 1, 0, 0, 1}},
        {"museum line already redeemed", 3, 1, Array({Line(5, R"("TicketTypeId":12,"ExternalRef2":"RETRY")")}), "[]",
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"accepted lines", 3, 1,
         Array({Line(3, R"("TicketTypeId":77,"InternalCardOk":true)"), Line(6, R"("TicketTypeId":21,"InternalCardOk":true)"),
                Line(2, R"("WalletTypeId":2,"InternalCardOk":true,"InternalCardIsComplete":true)")}),
         "[]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"strip payment never accepted", 3, 1, Array({kPlain}),
         R"([{"Id":1,"PaymentTypeId":14,"ExternalTypeId":1,"Amount":10,"ExternalIsOK":false}])", {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"wallet and cinema voucher to charge", 3, 1, Array({kPlain}),
         R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":5,"ExternalIsOK":true,"ExtenalIsComplete":false},
             {"Id":2,"PaymentTypeId":13,"ExternalTypeId":10,"Amount":3.5,"ExternalIsOK":true}])",
         {0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"charged, refused or empty payments", 3, 1, Array({kPlain}),
         R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":5,"ExternalIsOK":true,"ExtenalIsComplete":true},
             {"Id":2,"PaymentTypeId":13,"ExternalTypeId":10,"Amount":0,"ExternalIsOK":true},
             {"Id":3,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":4,"ExternalIsOK":false}])",
         {0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The order row, payment type, lines and payments are all refilled per case, so no case
        // inherits another's state.
        Fill(dm->TableOrder, QStringLiteral(R"({"Id":5001,"Status":%1})").arg(c.Status).toUtf8().constData());
        dm->SetHotPaymentTypeId(c.HotPaymentType);
        Lines(c.Lines);
        Payments(c.Payments);
        // One call per check, in the column order of Expected.
        const std::array<bool, 9> got = {cards->MemberHasWalletAndNeedsToValidateUnitCards(),
                                         cards->MemberHasWalletAndNeedsToChargeUnitCards(),
                                         cards->MemberHasCinevilleAndNeedsToCharge(),
                                         cards->MemberHasInterSolveCardsToRedeem(),
                                         cards->MemberHasMuseaCardsToRedeem(),
                                         cards->MemberHasBGLCardsToRedeem(),
                                         cards->MemberHasWalletAndNeedsToChargeWallet(),
                                         cards->MemberHasDutchCinemaCardAndNeedsToChargeCard(),
                                         cards->MemberHasExternalToChargeOrToRegister()};
        EXPECT_EQ(got, c.Expected);
    }
}

TEST_F(CardChecks, WithoutTheVenuesSwitchesOrAnOrderNothingIsAsked)
{
    Lines(Array({kStripOpen, kCineville, kCoupon, kMuseum, kBgl}));
    Payments(R"([{"Id":1,"PaymentTypeId":12,"ExternalTypeId":2,"Amount":5,"ExternalIsOK":true}])");
    // The switches are off while the ticket type ids stay set, so a false answer comes from the
    // switch and not from a filter matching nothing.
    Fill(dm->TableMember, R"({"HasZelkopay":false,"HasCinevilleCard":false,"HasInterSolve":false,"HasCardCinemaDutch":false,
                             "CinevilleCardTicketTypeId":77,"MuseaCard_B_TicketTypeId":12,"interSolve_BGL_A_TicketTypeId":21})");
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToValidateUnitCards());
    EXPECT_FALSE(cards->MemberHasCinevilleAndNeedsToCharge());
    EXPECT_FALSE(cards->MemberHasInterSolveCardsToRedeem());
    EXPECT_FALSE(cards->MemberHasMuseaCardsToRedeem());
    EXPECT_FALSE(cards->MemberHasBGLCardsToRedeem());
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToChargeWallet());
    // A card payment with an amount still stops a PIN desk without its port.
    EXPECT_TRUE(cards->MemberHasExternalToChargeOrToRegister());

    Fill(dm->TableMember, kMember);
    // With the switches back on but no order loaded, the line checks still answer false.
    dm->TableOrder->Close();
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToValidateUnitCards());
    EXPECT_FALSE(cards->MemberHasBGLCardsToRedeem());
}

TEST_F(CardChecks, TheChecksLeaveTheOrderTablesFilterAndCursorAsTheyWere)
{
    Lines(Array({kStripOpen, kCineville, kPlain, kBgl}));
    MemTable* lines = dm->TableOrderDetails;
    // A caller's own filter that hides the type 77 line. The checks must look past it and restore
    // it.
    lines->SetFilter("(TicketTypeId <> 77)", [](const TRecordView& r) { return r.AsInteger("TicketTypeId") != 77; });
    lines->SetFiltered(true);
    lines->SetRecNo(1);
    // The item under the cursor is recorded so its position can be compared after the checks.
    const int atItem = lines->Current().AsInteger("OrderItemId");
    // The hidden Cineville line still counts.
    EXPECT_TRUE(cards->MemberHasCinevilleAndNeedsToCharge());
    EXPECT_TRUE(cards->MemberHasExternalToChargeOrToRegister());
    EXPECT_TRUE(lines->Filtered());
    EXPECT_EQ(lines->FilterText(), "(TicketTypeId <> 77)");
    // Three of the four lines are visible, which shows the caller's filter is back in force.
    EXPECT_EQ(lines->RecordCount(), 3);
    EXPECT_EQ(lines->Current().AsInteger("OrderItemId"), atItem);
}

// ---------------------------------------------------------------- the rebook guard

class CardRebookGuard : public CardChecks
{
protected:
    // The lines being rebooked away, as the rebooking copies them.
    void Rebooking(std::initializer_list<QByteArray> rows)
    {
        // Each copied line is marked as a rebook by inserting IsRebook after IsChecked. Line
        // always writes "IsChecked":true, so the replace always finds it.
        QByteArrayList marked;
        for (QByteArray row : rows)
            marked << row.replace(R"("IsChecked":true)", R"("IsChecked":true,"IsRebook":true)");
        Fill(dm->vtRebook, ('[' + marked.join(',') + ']').constData());
    }
    // CancelExternalType and InternalCardOk by order line.
    std::map<int, std::pair<bool, bool>> Marks()
    {
        std::map<int, std::pair<bool, bool>> out;
        for (int i = 0; i < dm->TableOrderDetails->RecordCount(); ++i) {
            const TRecordView r = dm->TableOrderDetails->Record(i);
            // A boolean field absent from a line reads as false, as item 7 shows below.
            out[r.AsInteger("OrderItemId")] = {r.AsBoolean("CancelExternalType"), r.AsBoolean("InternalCardOk")};
        }
        return out;
    }
    using TMarks = std::map<int, std::pair<bool, bool>>;
};

TEST_F(CardRebookGuard, StripTicketsGoOnlyToAsManyNewStripTickets)
{
    // Two strip tickets are rebooked away. Their ticket type name is the one quoted by the refusal
    // later.
    Rebooking({Line(101, R"("WalletTypeId":2,"TicketTypeName":"Strippenkaart 10")"),
               Line(102, R"("WalletTypeId":2,"TicketTypeName":"Strippenkaart 10")")});
    Lines(Array({Line(1, R"("WalletTypeId":2)"), Line(2, R"("WalletTypeId":2)"), kPlain}));
    QString why = "stale";
    // why starts as "stale" to prove that success clears it to empty.
    EXPECT_TRUE(cards->ValidateRebookTicketsOnExternals(why));
    EXPECT_EQ(why, "");
    // Both new strip lines keep the cards of the lines they replace; the plain line is left alone.
    EXPECT_EQ(Marks(), (TMarks{{1, {true, true}}, {2, {true, true}}, {7, {false, false}}}));
    // Both new strip lines now count as accepted, so validating unit cards is no longer asked.
    EXPECT_FALSE(cards->MemberHasWalletAndNeedsToValidateUnitCards());

    // Into one new strip ticket: refused, with the name of a rebooked ticket type.
    Lines(Array({Line(1, R"("WalletTypeId":2)"), kPlain}));
    // Two rebooked strip tickets cannot go into a single new strip line. The message quotes the
    // rebooked lines' ticket type name.
    EXPECT_FALSE(cards->ValidateRebookTicketsOnExternals(why));
    EXPECT_EQ(why, "Tickets die betaald zijn met externe kaarten, zoals 'Strippenkaart 10' kunnen alleen worden "
                   "omgeboekt naar een gelijk aantal kaarten van hetzelfde type.");
}

TEST_F(CardRebookGuard, CinevilleTicketsCannotBeRebooked)
{
    Rebooking({kPlain});
    // Accepted before: the guard clears the mark first, so the line asks for its card again.
    Lines(Array({Line(3, R"("TicketTypeId":77,"InternalCardOk":true)")}));
    QString why;
    // A type 77 line among the new lines is refused outright, whatever was rebooked away.
    EXPECT_FALSE(cards->ValidateRebookTicketsOnExternals(why));
    EXPECT_EQ(why, "Cineville kaarten kunnen niet worden omgeboekt. De klant dient zelf online te annuleren.");
}

TEST_F(CardRebookGuard, WithoutARebookNoLineChanges)
{
    // No rebook rows are filled here, so the guard must pass and leave both lines' marks
    // untouched.
    Lines(Array({Line(1, R"("WalletTypeId":2,"InternalCardOk":true,"CancelExternalType":true)"), kCineville}));
    QString why = "stale";
    EXPECT_TRUE(cards->ValidateRebookTicketsOnExternals(why));
    EXPECT_EQ(why, "");
    EXPECT_EQ(Marks(), (TMarks{{1, {true, true}}, {3, {false, false}}}));
}
