// The search box against the demo venue: what each kind of text opens (a visitor's pass, card codes,
// transaction barcodes, order numbers, free text), the role that stops it, the busy guard against a
// second Return, and promo codes tried first at venues that use them.
#include "tests/shell/MainWindowFixture.h"

#include "ui/TQComponents.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <mutex>
#include <vector>

namespace {

class Search : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // Order 4711 has a line; every other number but 4713 names no order.
        backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest& r) {
            // The order id arrives in a header; a missing or non-numeric header turns into 0
            // through toInt and so gets the empty answer below.
            const int id = QString::fromStdString(r.Header("orderId")).toInt();
            {
                // The handler can be called apart from the test's own flow, so the list is
                // guarded; OrderRequests and ClearOrderRequests take the same lock.
                std::lock_guard lock(fMutex);
                fOrderRequests.push_back(id);
            }
            // 4713: a table booking, found without lines.
            if (id == 4713)
                return TFakeAnswer::Json(R"({"orderId":4713,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[],)"
                                         R"("horecaTables":[{"Id":21,"TableName":"Tafel 9","SeatCount":6,"SortOrder":1}]})");
            // Every id but 4711 and 4713, 0 included, gets orderId 0 with no lines, which the
            // tests treat as no order found.
            if (id != 4711)
                return TFakeAnswer::Json(R"({"orderId":0,"orderDetails":[]})");
            return TFakeAnswer::Json(
                R"({"orderId":4711,"orderStatus":0,"OrderIsPayed":true,"note":"",)"
                R"("orderDetails":[{"Id":1,"OrderId":4711,"TicketTypeId":101,"Count":1,"IsChecked":true}],)"
                R"("visitor":[],"zkWalletCodes":[],"passes":[],"paymentDetails":[]})");
        });
        backend.On("GET", "/GetPromoCode", [](const TFakeRequest& r) {
            const std::string code = r.Header("code");
            // Builds one promo answer. The id fills id, promotionalCodeId and kenmerkId alike. The
            // value echoes the code as sent, so "zomer25" comes back in lower case but still with
            // id 1. The ticket type ids go in as a raw string.
            auto model = [&](int id, const char* name, const char* types, bool valid, bool used) {
                // Each multi-argument arg fills the lowest markers still left. So .arg(id) fills
                // every %1, the next call fills %2 and %3, and the last fills %4 to %6; model(2,
                // "Puntactie", "x;7", true, false) gives
                // "isValid":true,"used":false,"ticketTypeIds":"x;7".
                return TFakeAnswer::Json(QStringLiteral(R"({"promoCodeModel":{"id":%1,"promotionalCodeId":%1,)"
                                                        R"("value":"%2","name":"%3","kenmerkId":%1,"isValid":%4,)"
                                                        R"("used":%5,"ticketTypeIds":"%6"}})")
                                             .arg(id)
                                             .arg(QString::fromStdString(code), QLatin1String(name))
                                             .arg(valid ? "true" : "false", used ? "true" : "false", QLatin1String(types))
                                             .toStdString());
            };
            // Only ZOMER25 is matched without regard to case; the codes below must match exactly.
            if (QString::fromStdString(code).compare(QLatin1String("ZOMER25"), Qt::CaseInsensitive) == 0)
                return model(1, "Zomeractie", "[12,15]", true, false);
            if (code == "PUNT")
                return model(2, "Puntactie", "x;7", true, false);
            if (code == "OUD")
                return model(3, "Oude actie", "[12]", false, false);
            if (code == "GEBRUIKT")
                return model(4, "Voorjaar", "[12]", true, true);
            if (code == "LEER")   // an answer that carries no code at all
                return TFakeAnswer::Json(R"({"notification":4,"message":""})");
            if (code == "BOEM")
                return TFakeAnswer::Json(R"({"notification":2,"message":"Er ging iets mis."})", 500);
            // Any other code gets a model with id 0 that is not valid.
            return TFakeAnswer::Json(R"({"promoCodeModel":{"id":0,"kenmerkId":0,"value":"","isValid":false}})");
        });
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(StartSession());
        // Dialogs left from starting the session are closed before notes are collected, and the
        // subscription comes after, so start-up notifications are never in fNotifications.
        CloseAll();
        fNotes = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { fNotifications << n.msg; });
    }
    void TearDown() override
    {
        // Unsubscribed before the base tear-down, since the handler captures this.
        TMsg::UnSubscribe<TNotificationItem>(fNotes);
        TMainWindowFixture::TearDown();
    }

    void CloseAll()
    {
        CloseDialogs();
        // Posting DeferredDelete actually deletes the closed dialogs, so they no longer show up
        // among the window's children in Searched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Member(const char* field, bool on)
    {
        // Edit, set, Post must come in this order for the flag to be stored in the member row.
        dmMain->TableMember->Edit();
        dmMain->TableMember->FieldByName(QLatin1String(field)).SetAsBoolean(on);
        dmMain->TableMember->Post();
    }
    // Return in the search box, then wait until the search has ended.
    void Enter(const QString& text)
    {
        w->tbSearch->setText(text);
        QTest::keyClick(w->tbSearch, Qt::Key_Return);
        // EXPECT rather than ASSERT, so a timeout is reported and the caller's checks still run.
        // Both the busy flag and the mask must be gone.
        EXPECT_TRUE(FakeWaitUntil([&] { return !w->MainSearchingBusy() && !w->BusyMaskVisible(); },
                                  std::chrono::seconds(10)));
        // Lets events posted as the search ends run before the caller looks at the dialogs and
        // tables.
        QCoreApplication::processEvents();
    }
    // The texts the search dialog was opened with since the last CloseAll.
    QStringList Searched() const
    {
        QStringList texts;
        for (QObject* o : w->children())
            if (auto* d = qobject_cast<TStandInDialog*>(o); d && !d->isHidden())
                for (const QString& call : d->Calls)
                    if (call.startsWith(QLatin1String("CustomShow(")))
                        texts << call.mid(11, call.size() - 12);
        return texts;
    }
    std::vector<int> OrderRequests()
    {
        std::lock_guard lock(fMutex);
        // Returns a copy, taken under the lock.
        return fOrderRequests;
    }
    void ClearOrderRequests()
    {
        std::lock_guard lock(fMutex);
        fOrderRequests.clear();
    }

    std::mutex fMutex;
    std::vector<int> fOrderRequests;
    QStringList fNotifications;
    // Subscription handle from TMsg::Subscribe, given back in TearDown.
    int fNotes = 0;
};

} // namespace

TEST_F(Search, EachKindOfTextOpensWhatFitsIt)
{
    // The member flag HasPassen is switched on before any case runs.
    Member("HasPassen", true);
    struct Case
    {
        const char* Name;
        const char* Text;
        int OrderRequest;      // 0: no order looked up
        const char* Dialog;    // nullptr: the search dialog stays closed
        // Whether a visitor is loaded once the search is over.
        bool Visitor;
    };
    // Only plain digits without a leading zero, or a ZK barcode with digits, lead to an order
    // lookup. The 18- and 19-digit numbers, the card codes and the name go straight to the search
    // dialog, and so does a number whose order is empty.
    const Case cases[] = {
        {"pass", "DP100200300", 0, nullptr, true},
        {"unknown pass", "DP999", 0, nullptr, false},
        {"card code", "CP$AB12", 0, "CP$AB12", false},
        {"card code, lower case", "cp$xy9", 0, "cp$xy9", false},
        {"19 digits of 60643", "6064312345678901234", 0, "6064312345678901234", false},
        {"19 digits of 70000", "7000012345678901234", 0, "7000012345678901234", false},
        {"18 digits", "606431234567890123", 0, "606431234567890123", false},
        {"leading zero", "04711", 0, "04711", false},
        {"order with lines", "4711", 4711, nullptr, false},
        {"number of no order", "4712", 4712, "4712", false},
        {"order found without lines", "4713", 4713, nullptr, false},
        {"transaction barcode", "zk4711$TID", 4711, nullptr, false},
        {"transaction barcode of an empty order", "ZK4712$TID", 4712, "4712", false},
        {"transaction barcode with letters", "ZKab1$TID", 0, "ZKab1", false},
        {"name", "Jansen", 0, "Jansen", false},
        {"number with blanks inside", "47 11", 0, "47 11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Dialogs, recorded ids and the loaded visitor are reset so that no case sees what the one
        // before it left.
        CloseAll();
        ClearOrderRequests();
        dmMain->CloseVisitor();
        Enter(QString::fromLatin1(c.Text));
        EXPECT_FALSE(w->MainSearchingBusy());
        // Exactly one lookup of the expected id, or none at all.
        EXPECT_EQ(OrderRequests(), c.OrderRequest ? std::vector<int>{c.OrderRequest} : std::vector<int>{});
        EXPECT_EQ(Searched(), c.Dialog ? QStringList{QString::fromLatin1(c.Dialog)} : QStringList{});
        EXPECT_EQ(dmMain->VisitorIsLoaded(), c.Visitor);
        // 4711 comes back with a line. 4713 has no lines, yet it still becomes the open order
        // through its table booking.
        if (c.OrderRequest == 4711)
            EXPECT_TRUE(dmMain->HasOrderItems());
        if (c.OrderRequest == 4713)
            EXPECT_EQ(dmMain->TableOrderId(), 4713);
    }
    // Frame calls are not cleared between cases, so this only shows that Bind happened at some
    // point in the loop.
    EXPECT_TRUE(StandIn<TStandInFrame>(w->FrameVisitor)->Calls.contains(QStringLiteral("Bind")));
}

// A number that names no order says so and opens the search, but the order that was open stays open:
// its lines, its number and its payments (the question about the payments that would leave with it
// answered "Ja").
TEST_F(Search, ANumberThatFindsNoOrderKeepsTheOpenOne)
{
    // Opens 4711 first so that an order with a line is already open.
    Enter(QStringLiteral("4711"));
    ASSERT_EQ(dmMain->TableOrderId(), 4711);
    // The payment table may still be closed; it must be open before a record can be appended.
    if (!dmMain->TableOrderPaymentTypes->Active())
        dmMain->TableOrderPaymentTypes->Open();
    dmMain->TableOrderPaymentTypes->AppendRecord({{QStringLiteral("PaymentTypeId"), 1}, {QStringLiteral("Amount"), 10}});
    CloseAll();
    fNotifications.clear();
    // Enter is not used here: the search stays busy while the question waits, so its wait would
    // only run out.
    w->tbSearch->setText(QStringLiteral("5"));
    QTest::keyClick(w->tbSearch, Qt::Key_Return);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(FakeWaitUntil([&] {
        // Messages is read anew on each poll, and the question is told apart from other messages
        // by the end of its text.
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().endsWith(QStringLiteral("Toch een andere bestelling openen?")))
                question = d;
        return question != nullptr;
    }, std::chrono::seconds(10)));
    question->btnYes->click();
    EXPECT_TRUE(FakeWaitUntil([&] { return !w->MainSearchingBusy() && !w->BusyMaskVisible(); }, std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    // 4711 from the first Enter and then 5. The list is not cleared in between.
    EXPECT_EQ(OrderRequests(), (std::vector<int>{4711, 5}));
    // Notifications were cleared after the first order opened, so only this search's note is here.
    EXPECT_EQ(fNotifications, QStringList{QStringLiteral("Niets gevonden")});
    EXPECT_EQ(Searched(), QStringList{QStringLiteral("5")});
    EXPECT_EQ(dmMain->TableOrderId(), 4711);
    EXPECT_EQ(dmMain->OrderStatus(), 0);
    EXPECT_TRUE(dmMain->HasOrderItems());
    EXPECT_EQ(dmMain->TableOrderPaymentTypes->RecordCount(), 1);
}

TEST_F(Search, WithoutAccessToVisitorDataReturnFindsNothing)
{
    QString error;
    // The role row goes into TableRoles, and any load error is written to error.
    ASSERT_TRUE(dmMain->TableRoles->LoadFromJson(R"([{"Rol":"UserCannotAccessVisitorData"}])", {}, &error));
    // A name, an order number and a card code, each of which opens something when the role is
    // absent.
    for (const char* text : {"Jansen", "4711", "CP$AB12"}) {
        SCOPED_TRACE(text);
        Enter(QString::fromLatin1(text));
        EXPECT_TRUE(Searched().isEmpty());
        EXPECT_TRUE(OrderRequests().empty());
        EXPECT_FALSE(w->MainSearchingBusy());
    }
}

TEST_F(Search, ASecondReturnWhileTheSearchRunsDoesNothing)
{
    // A blank box starts nothing and blocks nothing.
    w->tbSearch->setText(QStringLiteral("   "));
    QTest::keyClick(w->tbSearch, Qt::Key_Return);
    // Checked right after the key click, with no waiting.
    EXPECT_FALSE(w->MainSearchingBusy());

    w->tbSearch->setText(QStringLiteral("4712"));
    QTest::keyClick(w->tbSearch, Qt::Key_Return);
    // Still busy right after Return, before any waiting.
    EXPECT_TRUE(w->MainSearchingBusy());
    // This second Return arrives while the first search runs; the single 4712 request below shows
    // it was ignored.
    QTest::keyClick(w->tbSearch, Qt::Key_Return);
    ASSERT_TRUE(FakeWaitUntil([&] { return !w->MainSearchingBusy(); }, std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(OrderRequests(), std::vector<int>{4712});
    EXPECT_EQ(Searched(), QStringList{QStringLiteral("4712")});

    // Once done, the next Return searches again.
    CloseAll();
    Enter(QStringLiteral("Jansen"));
    EXPECT_EQ(Searched(), QStringList{QStringLiteral("Jansen")});
}

TEST_F(Search, PromoCodesAreTriedFirstWhereTheVenueUsesThem)
{
    // The member flag HasPromoCode is switched on, so promo lookups run.
    Member("HasPromoCode", true);
    // A reference into the ticket-type frame's recorded calls, cleared at the start of each case.
    QStringList& categories = StandIn<TStandInFrame>(w->FrameTicketTypes)->Calls;
    // Counts the applied codes, with 0 while the table is closed.
    const auto applied = [] { return dmMain->TablePromoCodes->Active() ? dmMain->TablePromoCodes->RecordCount() : 0; };
    struct Case
    {
        const char* Name;
        const char* Text;
        const char* Notification;   // nullptr: none
        int Applied;                // codes applied afterwards
        const char* Category;       // the category chosen; nullptr: none
        const char* Dialog;         // the standard search's dialog; nullptr: none
        const char* BoxAfter;
    };
    // The cases run in order and build on each other. The ZOMER25 row from the first case makes
    // the next three "already filled in", and the count rises to 2 only at PUNT. An empty BoxAfter
    // means the box was cleared after the code was handled.
    const Case cases[] = {
        {"valid", "ZOMER25", "Actiecode: Zomeractie.", 1, "SetCategoryOfTicketTypeId(12)", nullptr, ""},
        {"again", "ZOMER25", "Actiecode al ingevuld.", 1, nullptr, nullptr, ""},
        // One code however it is typed: the back end names the same code id.
        {"again in lower case", "zomer25", "Actiecode al ingevuld.", 1, nullptr, nullptr, ""},
        {"again capitalised", "Zomer25", "Actiecode al ingevuld.", 1, nullptr, nullptr, ""},
        {"invalid", "OUD", "Actiecode niet (meer) geldig.", 1, nullptr, nullptr, ""},
        {"used", "GEBRUIKT", "Actiecode verbruikt.", 1, nullptr, nullptr, ""},
        {"semicolons", "PUNT", "Actiecode: Puntactie.", 2, "SetCategoryOfTicketTypeId(7)", nullptr, ""},
        // A failed look-up stops; the code looked up before is not taken for this one.
        {"failed request", "BOEM", nullptr, 2, nullptr, nullptr, "BOEM"},
        {"answer without a code", "LEER", nullptr, 2, nullptr, "LEER", "LEER"},
        {"unknown", "Jansen", nullptr, 2, nullptr, "Jansen", "Jansen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseAll();
        fNotifications.clear();
        categories.clear();
        Enter(QString::fromLatin1(c.Text));
        QStringList promo;
        for (const QString& n : std::as_const(fNotifications))
            if (n.startsWith(QLatin1String("Actiecode")))
                promo << n;
        // The strip shows each text with its closing full stop.
        EXPECT_EQ(promo.size(), c.Notification ? 1 : 0);
        // The title is compared only when exactly one promo note came, so a miss shows up once, in
        // the count above.
        if (c.Notification && promo.size() == 1) {
            EXPECT_EQ(w->lblNotifyTitle->text(), QString::fromUtf8(c.Notification));
        }
        EXPECT_EQ(applied(), c.Applied);
        QStringList chosen;
        for (const QString& call : std::as_const(categories))
            if (call.startsWith(QLatin1String("SetCategoryOfTicketTypeId")))
                chosen << call;
        EXPECT_EQ(chosen, c.Category ? QStringList{QString::fromLatin1(c.Category)} : QStringList{});
        EXPECT_EQ(Searched(), c.Dialog ? QStringList{QString::fromLatin1(c.Dialog)} : QStringList{});
        EXPECT_EQ(w->tbSearch->text(), QString::fromLatin1(c.BoxAfter));
        EXPECT_FALSE(w->MainSearchingBusy());
        // The peek button stays visible after every case, with the flag on.
        EXPECT_FALSE(w->btnPeekActionCodes->isHidden());
    }
}

// "[12,15]" gives 12, ";;9,4" skips the empty pieces to give 9, and "[ 5 ; 6 ]" ignores brackets
// and blanks to give 5. "", "[]" and "a,b" give 0.
TEST_F(Search, TheFirstTicketTypeOfAPromoCode)
{
    const std::pair<const char*, int> cases[] = {
        {"[12,15]", 12}, {"x;7", 7}, {"", 0}, {"[]", 0}, {"a,b", 0}, {";;9,4", 9}, {"[ 5 ; 6 ]", 5}};
    for (const auto& [ids, first] : cases)
        EXPECT_EQ(TfrmMain::FirstPromoTicketTypeId(QString::fromLatin1(ids)), first) << ids;
}

// The text is changed in place. A ZK prefix in any case, followed by digits, loses the prefix and
// each upper-case $TID, so "ZK1$TID$TID" becomes "1". Letters after ZK keep the prefix. No ZK
// prefix, or a lower-case $tid, leaves the text as it was.
TEST_F(Search, ATransactionBarcodeBecomesItsOrderNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ZK123$TID", "123"}, {"zk123$TID", "123"}, {"Zk42", "42"}, {"ZKab$TID", "ZKab"},
        {"ZK1$TID$TID", "1"}, {"123$TID", "123$TID"}, {"ZK12$tid", "ZK12$tid"}};
    for (const auto& [in, out] : cases) {
        QString text = QString::fromLatin1(in);
        TfrmMain::FilterInputForTransactionBarcode(text);
        EXPECT_EQ(text, QString::fromLatin1(out)) << in;
    }
}
