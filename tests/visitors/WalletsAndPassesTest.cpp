// The visitor's passes and wallet cards: the buttons, the balances fetched one card after another and
// written on them, the error style, the "empty" rules, and what a click sends.
#include "tests/visitors/VisitorFixture.h"
#include "tests/visitors/MarkupProbe.h"

#include "core/Messages.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "visitors/uFrameVisitorWalletsAndPasses.h"

#include <QKeySequence>
#include <QPushButton>

namespace {

// The fixture builds one wallets-and-passes frame on the owner form and supplies helpers that
// reshape the fake back end's card look-up answers.
class WalletsAndPasses : public TVisitorFixture
{
protected:
    void SetUp() override
    {
        TVisitorFixture::SetUp();
        frame = new TFrameVisitorWalletsAndPasses(owner.get(), owner.get());
        frame->resize(300, 400);
    }
    // Waits until the frame reports that no wallet balance is still being fetched; WaitFor's
    // result is returned so an ASSERT fails on timeout.
    bool Loaded() { return WaitFor([&] { return !frame->LoadingWallets(); }); }
    // The demo's card of that code with a balance of 0 instead of `balance`.
    void EmptyCard(const std::string& code, const QString& balance)
    {
        // The current handler is captured first and the new one delegates to it, so EmptyCard and
        // UnknownCard calls stack on the demo's routes.
        const TFakeHandler walletCards = backend.RouteFor("GET", "/GetGiftCardInfo");
        backend.On("GET", "/GetGiftCardInfo", [walletCards, code, balance](const TFakeRequest& r) {
            TFakeAnswer a = walletCards(r);
            // Only the named card's body is rewritten, by exact text: EmptyCard("7000000010",
            // "12.5") turns "currentBalance":12.5 into "currentBalance":0, so the balance has to
            // be spelled as the body spells it.
            if (r.Header("cardIdentifier") == code)
                a.Body = QString::fromStdString(a.Body)
                             .replace("\"currentBalance\":" + balance, "\"currentBalance\":0")
                             .toStdString();
            return a;
        });
    }
    // The wallet look-up answers that card as unknown, as a back end does for a card it lost.
    void UnknownCard(const std::string& code)
    {
        const TFakeHandler walletCards = backend.RouteFor("GET", "/GetGiftCardInfo");
        backend.On("GET", "/GetGiftCardInfo", [walletCards, code](const TFakeRequest& r) {
            // Every other card still goes to the earlier handler.
            if (r.Header("cardIdentifier") == code)
                return Notice(404, 2, "Kaart onbekend");
            return walletCards(r);
        });
    }
    // Builds a JSON notice body with the given HTTP status. For example, Notice(404, 2, "Kaart
    // onbekend") answers {"notification":2,"message":"Kaart onbekend"} with 404; the message is
    // inserted unescaped.
    static TFakeAnswer Notice(int status, int notification, const char* message)
    {
        return TFakeAnswer::Json(QStringLiteral(R"({"notification":%1,"message":"%2"})").arg(notification).arg(QLatin1String(message)).toStdString(),
                                 status);
    }
    // Reads a wallet button's lblBalance child, giving an empty string if the button has none.
    static QString Balance(QPushButton* b)
    {
        const auto* l = b->findChild<QLabel*>(QStringLiteral("lblBalance"));
        return l ? l->text() : QString();
    }
    // True only when the button has at least one label and every label uses the error style, so a
    // button without labels never counts as error styled.
    static bool ErrorStyled(QPushButton* b)
    {
        const auto labels = b->findChildren<QLabel*>();
        return !labels.isEmpty() && std::all_of(labels.begin(), labels.end(), [](QLabel* l) {
            return TStyles::StyleLookup(l) == QLatin1String("_labelErrorStyle");
        });
    }
    TFrameVisitorWalletsAndPasses* frame = nullptr;   // owned by the owner form
};

} // namespace

TEST_F(WalletsAndPasses, BalancesAreFetchedOneAfterAnotherAndWrittenOnTheButtons)
{
    EmptyCard("7000000003", "30");   // a strip card with nothing left
    UnknownCard("7000000099");
    ASSERT_TRUE(LoadVisitor(kBram));
    // Clearing the log leaves only the look-ups BindPasses starts.
    backend.ClearRequests();
    frame->BindPasses();
    // Right after binding, the frame is loading and the wallet group is disabled; the group is
    // enabled again only once every answer is in.
    EXPECT_TRUE(frame->LoadingWallets());
    EXPECT_FALSE(frame->gpWallets->isEnabled());
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(frame->gpWallets->isEnabled());

    const auto sent = Sent("/GetGiftCardInfo");
    // Bram's four cards are asked one after another in this order, each with card type 3.
    ASSERT_EQ(sent.size(), 4u);
    const char* codes[] = {"7000000001", "7000000003", "7000000010", "7000000099"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].Header("cardIdentifier"), codes[i]);
        EXPECT_EQ(sent[i].Header("cardType"), "3");
    }
    const auto& buttons = frame->WalletButtons();
    ASSERT_EQ(buttons.size(), 4);
    // One strip reads singular and other counts read plural; a card with nothing left and a card
    // the back end doesn't know are both error styled, and the unknown card shows the notice's
    // message as its balance.
    EXPECT_EQ(Balance(buttons[0]), "Tegoed: 1 strip");
    EXPECT_FALSE(ErrorStyled(buttons[0]));
    EXPECT_EQ(Balance(buttons[1]), "Tegoed: 0 strippen");
    EXPECT_TRUE(ErrorStyled(buttons[1]));
    // A money balance of 12.5 is written with a euro sign and a decimal comma: "€ 12,50".
    EXPECT_EQ(Balance(buttons[2]), QStringLiteral("Tegoed: € 12,50"));
    EXPECT_FALSE(ErrorStyled(buttons[2]));
    EXPECT_EQ(Balance(buttons[3]), "Kaart onbekend");
    EXPECT_TRUE(ErrorStyled(buttons[3]));
    // The card type's name moves into a label of its own.
    EXPECT_TRUE(buttons[2]->text().isEmpty());
    EXPECT_TRUE(LabelTexts(buttons[2]).contains("Cadeaubon"));
    EXPECT_TRUE(frame->lblNoWallets->isHidden());
}

// The demo's visitors hold only cards the demo knows: loading them shows balances, and no error
// reaches the window's banner.
TEST_F(WalletsAndPasses, TheDemoKnowsEveryCardItsVisitorsHold)
{
    // Collects every server result raised during the test, so the end can check that none carried
    // an error.
    const auto results = Collect<TServerResult>();
    struct Case { const char* name; int visitor; QStringList balances; };
    const Case cases[] = {
        {"Bram Visser", kBram, {"Tegoed: 1 strip", "Tegoed: 3 strippen", QStringLiteral("Tegoed: € 12,50"), QStringLiteral("Tegoed: € 25,00")}},
        {"Anna de Vries", kAnna, {QStringLiteral("Tegoed: € 5,00")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadVisitor(c.visitor));
        frame->BindPasses();
        ASSERT_TRUE(Loaded());
        QStringList balances;
        for (QPushButton* b : frame->WalletButtons())
            balances << Balance(b);
        EXPECT_EQ(balances, c.balances);
    }
    for (const TServerResult& r : *results)
        EXPECT_FALSE(r.HasError()) << r.Message.toStdString();
}

TEST_F(WalletsAndPasses, ThreeStripsAndAnEmptyMoneyCard)
{
    // Only the money card is emptied: its 12.5 becomes 0 and shows as "€ 0,00" in the error style,
    // while the strip card keeps "3 strippen".
    EmptyCard("7000000010", "12.5");
    ASSERT_TRUE(LoadVisitor(kBram));
    frame->BindPasses();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Balance(frame->WalletButtons()[1]), "Tegoed: 3 strippen");
    EXPECT_EQ(Balance(frame->WalletButtons()[2]), QStringLiteral("Tegoed: € 0,00"));
    EXPECT_TRUE(ErrorStyled(frame->WalletButtons()[2]));
}

// A wallet row with an empty card type and code, and a pass row with id 0 and an empty title,
// count as nothing: no buttons, both "none" labels shown, and loading already over.
TEST_F(WalletsAndPasses, ASingleRowWithoutCardTypeCountsAsNoWalletAndAsksNothing)
{
    ASSERT_TRUE(LoadVisitor(kAnna));
    Fill(dm->TableVisitorWallets, R"([{"cardTypeName":"","code":"","isUnitCard":false}])");
    Fill(dm->TableVisitorPasses, R"([{"id":0,"title":""}])");
    backend.ClearRequests();
    frame->BindPasses();
    EXPECT_FALSE(frame->lblNoWallets->isHidden());
    EXPECT_FALSE(frame->lblNoPasses->isHidden());
    EXPECT_EQ(frame->lblNoWallets->text(), "Geen wallets gekoppeld");
    EXPECT_TRUE(frame->WalletButtons().isEmpty());
    EXPECT_TRUE(frame->PassButtons().isEmpty());
    EXPECT_FALSE(frame->LoadingWallets());
    // The wait gives any queued look-up time to be sent before the test asserts that none was.
    QTest::qWait(50);
    EXPECT_TRUE(Sent("/GetGiftCardInfo").empty());
}

// Anna is bound while Bram's first look-up is still out; the wait after loading lets any late
// answer from Bram's run arrive, and the single remaining button must carry only Anna's own
// labels.
TEST_F(WalletsAndPasses, AnotherVisitorBoundMidRunGetsNoLabelOfTheFirst)
{
    // Anna's card is answered as unknown so that its label text can be told apart from anything
    // Bram's cards would bring.
    UnknownCard("6064361234567890");
    ASSERT_TRUE(LoadVisitor(kBram));
    frame->BindPasses();
    ASSERT_TRUE(WaitFor([&] { return !Sent("/GetGiftCardInfo").empty(); }));
    ASSERT_TRUE(LoadVisitor(kAnna));
    frame->BindPasses();
    ASSERT_TRUE(Loaded());
    QTest::qWait(100);
    ASSERT_EQ(frame->WalletButtons().size(), 1);
    QPushButton* only = frame->WalletButtons()[0];
    EXPECT_EQ(only->property(TFrameVisitorWalletsAndPasses::kCodeProperty).toString(), "6064361234567890");
    // Anna's one card answered as unknown: only its own answer, once.
    EXPECT_EQ(LabelTexts(only), (QStringList{"Kaart onbekend", "Theaterbon"}));
}

// Pass 602 is the expired one: only it gets the error button style, and a click still sends a
// detail message carrying its id.
TEST_F(WalletsAndPasses, AnExpiredPassIsShownAsAnErrorAndStillOpensTheEditor)
{
    ASSERT_TRUE(LoadVisitor(kBram));
    auto shown = Collect<TShowPassDetailMessage>();
    frame->BindPasses();
    ASSERT_EQ(frame->PassButtons().size(), 2);
    EXPECT_TRUE(frame->lblNoPasses->isHidden());
    QPushButton* expired = nullptr;
    for (QPushButton* b : frame->PassButtons())
        if (b->property(TFrameVisitorWalletsAndPasses::kPassIdProperty).toInt() == 602)
            expired = b;
    ASSERT_NE(expired, nullptr);
    EXPECT_EQ(TStyles::StyleLookup(expired), "_buttonerrorstyle");
    for (QPushButton* b : frame->PassButtons())
        if (b != expired)
            EXPECT_NE(TStyles::StyleLookup(b), "_buttonerrorstyle");
    expired->click();
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(shown->at(0).PassId, 602);
}

// Clicking the strip card (index 0) and the money card (index 2) sends one sale message each, with
// the card's barcode, the kind for unit or wallet, and no show (ShowId 0).
TEST_F(WalletsAndPasses, AWalletButtonOpensTheCardSaleForItsCard)
{
    ASSERT_TRUE(LoadVisitor(kBram));
    auto sales = Collect<TBuyGiveCardMessage>();
    frame->BindPasses();
    ASSERT_TRUE(Loaded());
    frame->WalletButtons()[0]->click();
    frame->WalletButtons()[2]->click();
    ASSERT_EQ(sales->size(), 2u);
    EXPECT_EQ(sales->at(0).Title, "Strippenkaart");
    EXPECT_EQ(sales->at(0).GiftCardType, TGiftCardKind::ZelkopayAsUnit);
    EXPECT_EQ(sales->at(0).barcode, "7000000001");
    EXPECT_EQ(sales->at(0).ShowId, 0);
    EXPECT_EQ(sales->at(1).Title, "Wallet / cadeaubon");
    EXPECT_EQ(sales->at(1).GiftCardType, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(sales->at(1).barcode, "7000000010");
}

TEST_F(WalletsAndPasses, CardTypeNamesAndBalanceTextsShowAsPlainText)
{
    const TMarkupProbe probe;
    ASSERT_TRUE(LoadVisitor(kBram));
    MemTable* wallets = dm->TableVisitorWallets;
    for (int i = 0; i < wallets->RecordCount(); ++i) {
        wallets->SetRecNo(i);
        wallets->Edit();
        // Every wallet row's card type name becomes the probe's markup.
        wallets->FieldByName("cardTypeName").SetAsString(probe.Markup);
        wallets->Post();
    }
    const TFakeHandler walletCards = backend.RouteFor("GET", "/GetGiftCardInfo");
    backend.On("GET", "/GetGiftCardInfo", [&](const TFakeRequest& r) {
        if (r.Header("cardIdentifier") == "7000000010")
            return TFakeAnswer::Json(QStringLiteral(R"({"notification":2,"message":"%1"})")
                                         .arg(QString(probe.Markup).replace("\"", "\\\""))
                                         .toStdString(),
                                     404);
        return walletCards(r);
    });
    ShowOwner();
    frame->show();
    frame->BindPasses();
    ASSERT_TRUE(Loaded());
    const auto& buttons = frame->WalletButtons();
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_TRUE(LabelTexts(buttons[0]).contains(probe.Markup));
    EXPECT_EQ(Balance(buttons[2]), probe.Markup);
    for (QPushButton* b : buttons)
        EXPECT_FALSE(TMarkupProbe::DrawsThePicture(b));
}

// A card type named with "&" shows as typed on its key, while its balance is looked up and after, and
// in its tooltip: the "&" is no shortcut.
TEST_F(WalletsAndPasses, ACardTypeNamedWithAnAmpersandShowsAsTyped)
{
    // The name holds one "&" inside a word and one standing alone, so neither may turn into a
    // keyboard shortcut.
    const QString name = QStringLiteral("Bar&Buffet & co");
    ASSERT_TRUE(LoadVisitor(kBram));
    MemTable* wallets = dm->TableVisitorWallets;
    for (int i = 0; i < wallets->RecordCount(); ++i) {
        wallets->SetRecNo(i);
        wallets->Edit();
        wallets->FieldByName("cardTypeName").SetAsString(name);
        wallets->Post();
    }
    ShowOwner();
    frame->show();
    frame->BindPasses();
    ASSERT_FALSE(frame->WalletButtons().isEmpty());
    for (QPushButton* b : frame->WalletButtons()) {   // while their balances are looked up
        // While balances are still being looked up, the caption shows the name as typed and yields
        // no mnemonic.
        EXPECT_EQ(OutsideCaption::Shown(b->text()), name);
        EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
    }
    ASSERT_TRUE(Loaded());
    for (QPushButton* b : frame->WalletButtons()) {
        // After loading, the name sits in a label and in the tooltip, and the button's own text
        // still yields no mnemonic.
        EXPECT_TRUE(LabelTexts(b).contains(name)) << LabelTexts(b).join(u'|').toStdString();
        EXPECT_EQ(b->toolTip(), name);
        EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty());
    }
}

TEST_F(WalletsAndPasses, APanelDestroyedMidLookUpGivesTheCardTypesTheirControlsBack)
{
    ASSERT_TRUE(LoadVisitor(kBram));
    // Each look-up now takes 400 ms, so the frame can be deleted while one is still pending; the
    // card-types table has its controls disabled during the look-up.
    backend.SlowDown("GET", "/GetGiftCardInfo", std::chrono::milliseconds(400));
    backend.ClearRequests();
    frame->BindPasses();
    ASSERT_TRUE(WaitFor([&] { return !Sent("/GetGiftCardInfo").empty(); }));
    EXPECT_TRUE(cards->TableAvailableCardTypes->ControlsDisabled());
    // The pointer is cleared after the deletion so the fixture holds no dangling frame; the 600 ms
    // wait outlasts the slowed answer, after which the table's controls must be enabled again.
    delete frame;
    frame = nullptr;
    QTest::qWait(600);
    EXPECT_FALSE(cards->TableAvailableCardTypes->ControlsDisabled());
}
