// Through the window against the demo venue: what a rebook may take over and how its difference is
// settled. A book back's own line and a line booked back already are refused with the reason, and nothing
// goes out; a rebook onto a dearer sale pays the difference by the quick key's type, one onto a cheaper
// sale pays it back by the type the cashier confirms; the commit carries the credit and the difference
// once. Pictures at every size, in both themes, go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/bookback/uFormBookback.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderDetailActions.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QLabel>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

constexpr int kRebookPaymentType = 2;   // the run gives the demo venue one (it has none)

class EndToEndRebook : public TDemoDeskE2eFixture
{
protected:

    void ShotsOfTheWindow(const QString& area) { E2eShotsAtEverySize(w, area, static_cast<QWidget*>(w)); }

    // The ticket type's key of De Gruffalo (101 Volwassene, 25,00; 102 Kind, 12,50).
    QToolButton* TicketKey(int ticketTypeId) const
    {
        for (TFrameTicketType* row : ::FrameTicketTypes->TicketTypeRows())
            if (TFrameTicketType::Tag(row->btnAddTicketTypes) == ticketTypeId)
                return row->btnAddTicketTypes;
        return nullptr;
    }
    [[nodiscard]] ::testing::AssertionResult AddTicket(int ticketTypeId)
    {
        const int before = CountRequests("/AddOrderItem");
        if (auto r = Step("the ticket types show", [&] { return TicketKey(ticketTypeId) != nullptr && Idle(); }); !r)
            return r;
        QTest::mouseClick(TicketKey(ticketTypeId), Qt::LeftButton);
        return Step("the ticket is added", [&] { return AddsEnded(before + 1); });
    }
    // A ticket of De Gruffalo sold in cash; its order's id, 0 where a step failed.
    int SellInCash(int ticketTypeId)
    {
        if (!ChooseGruffalo() || !AddTicket(ticketTypeId))
            return 0;
        const int sold = dmMain->TableOrderId();
        const int commits = CountRequests("/CommitOrder");
        QTest::mouseClick(w->btnPayment1, Qt::LeftButton);   // Contant
        QTest::mouseClick(w->btnCommitOrder, Qt::LeftButton);
        if (sold <= 0
            || !Step("the sale is committed", [&] { return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle(); }))
            return 0;
        return sold;
    }
    // The order loaded by its number, its lines chosen as given.
    [[nodiscard]] ::testing::AssertionResult LoadWithLinesChecked(int orderId, const QList<int>& lines)
    {
        if (auto r = Search(QString::number(orderId)); !r)
            return r;
        if (auto r = Step("the order is loaded", [&] { return dmMain->TableOrderId() == orderId && Idle(); }); !r)
            return r;
        dmMain->OrderSelectAllItems(false, 0);
        for (const int line : lines)
            dmMain->SetIsCheckedFlag(line, true);
        w->BindOrderDetailView(-1);
        return ::testing::AssertionSuccess();
    }
    TframeOrderDetailActions* OpenActions()
    {
        Click(w->btnOrderDetailActions);
        TframeOrderDetailActions* actions = nullptr;
        EXPECT_TRUE(Step("the actions show the rebook key", [&] {
            actions = w->PopupOrderDetailActions->findChild<TframeOrderDetailActions*>();
            return w->PopupOrderDetailActions->isVisible() && actions && actions->btnRebook->isVisible();
        }));
        return actions;
    }
    TSimpleTextDialog* OpenMessage(const QString& caption) const
    {
        for (TSimpleTextDialog* d : Messages())
            if (d->windowTitle() == caption)
                return d;
        return nullptr;
    }
    // The sold ticket loaded again, chosen and rebooked from "Acties", and the new ticket added.
    [[nodiscard]] ::testing::AssertionResult RebookOnto(int sold, int newTicketTypeId)
    {
        if (auto r = Search(QString::number(sold)); !r)
            return r;
        if (auto r = Step("the sale is loaded", [&] { return dmMain->TableOrderId() == sold && Idle(); }); !r)
            return r;
        if (dmMain->CurrentCountSelectedOrderDetails == 0)
            QTest::mouseClick(w->btnSelectAll, Qt::LeftButton);
        TframeOrderDetailActions* actions = OpenActions();
        if (!actions || !actions->btnRebook->isEnabled())
            return ::testing::AssertionFailure() << "no rebook key to press";
        QTest::mouseClick(actions->btnRebook, Qt::LeftButton);
        if (auto r = Step("the rebook is under way", [&] { return dmMain->IsRebookActive() && Idle(); }); !r)
            return r;
        if (!ChooseGruffalo())
            return ::testing::AssertionFailure() << "De Gruffalo did not load";
        return AddTicket(newTicketTypeId);
    }
    // A ticket of `soldType` sold in cash, loaded again and rebooked onto one of `newType`: the pay key then
    // reads `payKey`, whole.
    [[nodiscard]] ::testing::AssertionResult SellAndRebook(int soldType, int newType, const QString& payKey)
    {
        SetMember("RebookPaymenttypeId", kRebookPaymentType);
        const int sold = SellInCash(soldType);
        if (sold <= 0)
            return ::testing::AssertionFailure() << "the sale failed";
        if (auto r = RebookOnto(sold, newType); !r)
            return r;
        if (w->btnCommitOrder->text() != payKey || w->btnCommitOrder->ShownText() != payKey)
            return ::testing::AssertionFailure() << "the pay key reads " << w->btnCommitOrder->ShownText().toStdString();
        return ::testing::AssertionSuccess();
    }
    // The rebook committed once after `commits`: one credit line, the lines' total, and the payments sent.
    void ExpectRebookCommitted(int commits, double linesTotal, const QList<QPair<int, double>>& payments)
    {
        ASSERT_TRUE(Step("the rebook is committed", [&] {
            return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && !dmMain->IsRebookActive() && Idle();
        }, 20000)) << NoteTexts().join(u'|').toStdString() << Dialogs().join(u'|').toStdString();
        const QJsonArray lines = CommittedLines();
        EXPECT_EQ(CreditLines(lines), 1);
        EXPECT_DOUBLE_EQ(LinesTotal(lines), linesTotal);
        EXPECT_EQ(Payments(CommittedPayments()), payments);
        EXPECT_TRUE(Messages().isEmpty()) << Dialogs().join(u'|').toStdString();
    }
    // What the last commit sent: its lines and its payments.
    QJsonArray CommittedLines() const
    {
        const auto requests = backend.Requests();
        for (auto r = requests.rbegin(); r != requests.rend(); ++r)
            if (r->Path == "/CommitOrder")
                return QJsonDocument::fromJson(QByteArray::fromStdString(r->Body)).array();
        return {};
    }
    QJsonArray CommittedPayments() const
    {
        const auto requests = backend.Requests();
        for (auto r = requests.rbegin(); r != requests.rend(); ++r)
            if (r->Path == "/CommitOrder")
                return QJsonDocument::fromJson(
                           QUrl::fromPercentEncoding(QByteArray::fromStdString(r->Header("orderPayments"))).toUtf8())
                    .array();
        return {};
    }
    static QList<QPair<int, double>> Payments(const QJsonArray& rows)
    {
        QList<QPair<int, double>> out;
        for (const QJsonValue& v : rows)
            out << qMakePair(v.toObject()["paymentTypeId"].toInt(), v.toObject()["amount"].toDouble());
        return out;
    }
    // The requests a rebook sends or that change an order.
    int Outgoing() const
    {
        int n = 0;
        for (const char* path : {"/CommitOrder", "/AddOrderItem", "/BookbackOrderItems", "/DiscardOrderItems",
                                 "/DiscardOrder", "/GetPromoCode"})
            n += CountRequests(path);
        return n;
    }
    // The credit lines and the sum of all lines the commit sent.
    static int CreditLines(const QJsonArray& lines)
    {
        int n = 0;
        for (const QJsonValue& v : lines)
            n += v.toObject()["isRebook"].toBool() ? 1 : 0;
        return n;
    }
    static double LinesTotal(const QJsonArray& lines)
    {
        double sum = 0;
        for (const QJsonValue& v : lines)
            sum += v.toObject()["salePrice"].toDouble();
        return sum;
    }
};

} // namespace

// 4002 books a ticket of 4001 back: its line is a credit, and the rebook key is not offered on it; chosen
// all the same, the rebook says why not. 4001's booked-back ticket (80003) is refused the same way, and
// nothing goes out for either.
TEST_F(EndToEndRebook, ABookBacksLineAndALineBookedBackAreRefusedWithTheReason)
{
    SetMember("RebookPaymenttypeId", kRebookPaymentType);

    ASSERT_TRUE(LoadWithLinesChecked(4002, {}));
    TframeOrderDetailActions* actions = OpenActions();
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->btnRebook->isEnabled()) << "a book-back order offers nothing to rebook";
    EXPECT_EQ(actions->btnRebook->toolTip(),
              QStringLiteral("Deze bestelling heeft geen verkochte kaarten die nog kunnen worden omgeboekt."));
    E2eShotsAtEverySize(w, QStringLiteral("rebook-bookback-order-actions"), static_cast<QWidget*>(w));
    Click(actions->btnClose);
    ASSERT_TRUE(Step("the actions close", [&] { return !w->PopupOrderDetailActions->isVisible(); }));

    struct Case
    {
        int order;
        int line;
        const char* reason;
        const char* shot;
    };
    const Case cases[] = {
        {4002, 80101, "Er kunnen geen terugboekingen worden omgeboekt.", "rebook-refused-bookback-line"},
        {4001, 80003, "Er kunnen geen kaarten worden omgeboekt die al zijn teruggeboekt of omgeboekt.",
         "rebook-refused-booked-back-line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        ASSERT_TRUE(LoadWithLinesChecked(c.order, {c.line}));
        const int before = Outgoing();
        if (c.order == 4001) {
            // The order has sold lines left: the key is there, and the chosen line is refused.
            TframeOrderDetailActions* keys = OpenActions();
            ASSERT_NE(keys, nullptr);
            Click(keys->btnRebook);
        } else {
            TMsg::Send(TAddRebook{});   // what the key would send
        }
        TSimpleTextDialog* refused = nullptr;
        ASSERT_TRUE(Step("the rebook is refused with its reason", [&] { return (refused = OpenMessage(QStringLiteral("Opgelet"))) != nullptr; }));
        EXPECT_EQ(refused->MemoText->toPlainText(), QString::fromUtf8(c.reason));
        EXPECT_FALSE(dmMain->IsRebookActive());
        EXPECT_EQ(dmMain->TableOrderId(), c.order) << "the order stays loaded";
        E2eShotsAtEverySize(w, QString::fromLatin1(c.shot), static_cast<QWidget*>(w));
        Key(Qt::Key_Return);
        ASSERT_TRUE(Step("the message closes", [&] { return OpenMessage(QStringLiteral("Opgelet")) == nullptr; }));
        QTest::qWait(200);
        EXPECT_EQ(Outgoing(), before) << "nothing goes out";
    }
}

// A child's ticket (12,50) sold and booked back; the demo books it back but the answer is lost, and so is
// the reload after it: the desk still shows the line sold. Chosen for a rebook, the order is asked first:
// the line was booked back, so the cashier reads that, the line shows booked back, no credit enters the
// payments and nothing goes out.
TEST_F(EndToEndRebook, ARebookOfALineWhoseBookBackIsInDoubtAsksTheOrderFirst)
{
    SetMember("RebookPaymenttypeId", kRebookPaymentType);
    const int sold = SellInCash(102);
    ASSERT_GT(sold, 0);
    ASSERT_TRUE(LoadWithLinesChecked(sold, {}));
    ASSERT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);
    const int line = dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId"));
    dmMain->SetIsCheckedFlag(line, true);
    w->BindOrderDetailView(-1);

    // The book back is carried out, its answer lost; the reload that follows is lost too.
    auto loseLoad = std::make_shared<bool>(false);
    const TFakeHandler bookbacks = backend.RouteFor("POST", "/BookbackOrderItems");
    backend.On("POST", "/BookbackOrderItems", [bookbacks, loseLoad](const TFakeRequest& r) {
        bookbacks(r);
        *loseLoad = true;
        return TFakeAnswer::Dropped();
    });
    const TFakeHandler loads = backend.RouteFor("GET", "/GetOrderDetails");
    backend.On("GET", "/GetOrderDetails", [loads, loseLoad](const TFakeRequest& r) {
        if (std::exchange(*loseLoad, false))
            return TFakeAnswer::Dropped();
        return loads(r);
    });
    ASSERT_TRUE(Step("the line is chosen", [&] { return w->btnBookBackOrderItems->isEnabled(); }));
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("book back opens", [&] {
        bookback = Open<TfrmBookback>();
        return bookback && !bookback->LoadDataBusy() && !bookback->PaymentTypeButtons().isEmpty();
    }));
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the book back is not confirmed", [&] {
        return CountRequests("/BookbackOrderItems") == 1 && !*loseLoad && dmMain->BookbackOutcomeUnknown() && Idle();
    }));
    CloseDialogs();
    ASSERT_TRUE(Step("the dialogs close", [&] { return Messages().isEmpty() && Open<TfrmBookback>() == nullptr && Idle(); }));
    ASSERT_EQ(dmMain->TableOrderId(), sold);
    ASSERT_EQ(dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("BookedBackIn")), 0)
        << "the desk still shows the line sold";

    dmMain->SetIsCheckedFlag(line, true);
    w->BindOrderDetailView(-1);
    const int looked = CountRequests("/GetOrderDetails");
    const int before = Outgoing();
    TframeOrderDetailActions* actions = OpenActions();
    ASSERT_NE(actions, nullptr);
    Click(actions->btnRebook);
    TSimpleTextDialog* refused = nullptr;
    ASSERT_TRUE(Step("the cashier reads what the order showed", [&] {
        return (refused = OpenMessage(QStringLiteral("Opgelet"))) != nullptr && Idle();
    }));
    const QString text = refused->MemoText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Er is niets omgeboekt: het terugboeken van bestelling %1 was al uitgevoerd").arg(sold)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Regel %1").arg(line))) << text.toStdString();
    EXPECT_EQ(CountRequests("/GetOrderDetails"), looked + 1) << "asked once";
    EXPECT_FALSE(dmMain->IsRebookActive());
    EXPECT_EQ(dmMain->RebookCreditPaymentRow(), -1) << "no credit among the payments";
    EXPECT_GT(dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("BookedBackIn")), 0);
    E2eShotsAtEverySize(w, QStringLiteral("rebook-after-lost-bookback"), static_cast<QWidget*>(w));
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the message closes", [&] { return OpenMessage(QStringLiteral("Opgelet")) == nullptr; }));
    QTest::qWait(200);
    EXPECT_EQ(Outgoing(), before) << "nothing goes out";
}

// A child's ticket (12,50) rebooked onto an adult's (25,00): the pay key asks the difference, the commit
// carries the credit line, the credit as a payment of the rebook type and the difference in cash, once.
TEST_F(EndToEndRebook, ARebookOntoADearerSalePaysTheDifferenceOnce)
{
    ASSERT_TRUE(SellAndRebook(102, 101, QStringLiteral("Boek om + betaal € 12,50")));
    ShotsOfTheWindow(QStringLiteral("rebook-dearer"));
    const int commits = CountRequests("/CommitOrder");
    Click(w->btnCommitOrder);
    ExpectRebookCommitted(commits, 12.5, {{kRebookPaymentType, 12.5}, {1, 12.5}});
}

// An adult's ticket (25,00) rebooked onto a child's (12,50): the pay key shows the negative difference;
// pressing it shows the refund and its type first, and only the cashier's yes commits it: the credit as a
// payment of the rebook type and 12,50 paid back in cash, once. "Nee" first sends nothing.
TEST_F(EndToEndRebook, ARebookOntoACheaperSaleRefundsTheDifferenceOnceByTheTypeConfirmed)
{
    ASSERT_TRUE(SellAndRebook(101, 102, QStringLiteral("Boek om + betaal € -12,50")));
    ShotsOfTheWindow(QStringLiteral("rebook-cheaper"));

    const int commits = CountRequests("/CommitOrder");
    Click(w->btnCommitOrder);
    TSimpleTextDialog* refund = nullptr;
    const QString caption = QStringLiteral("Omboeken en terugbetalen");
    ASSERT_TRUE(Step("the refund is shown first", [&] { return (refund = OpenMessage(caption)) != nullptr; }));
    EXPECT_EQ(refund->MemoText->toPlainText(),
              QStringLiteral("De nieuwe kaarten kosten € 12,50 minder dan de omgeboekte kaarten.\n\n"
                             "Terug te betalen aan de bezoeker: € 12,50 (Contant).\n\nTerugbetalen en omboeken?"));
    EXPECT_EQ(Button(refund, QStringLiteral("btnYes"))->text(), QStringLiteral("Ja"));
    EXPECT_EQ(QApplication::focusWidget(), Button(refund, QStringLiteral("btnNo"))) << "Enter keeps the rebook";
    E2eShotsAtEverySize(w, QStringLiteral("rebook-cheaper-refund"), static_cast<QWidget*>(w));
    // "Nee": nothing goes out, the rebook stays.
    Click(Button(refund, QStringLiteral("btnNo")));
    ASSERT_TRUE(Step("the question closes", [&] { return OpenMessage(caption) == nullptr; }));
    QTest::qWait(200);
    EXPECT_EQ(CountRequests("/CommitOrder"), commits);
    EXPECT_TRUE(dmMain->IsRebookActive());

    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the refund is asked again", [&] { return (refund = OpenMessage(caption)) != nullptr; }));
    Click(Button(refund, QStringLiteral("btnYes")));
    ExpectRebookCommitted(commits, -12.5, {{kRebookPaymentType, 25.0}, {1, -12.5}});
}

// With PIN on the quick key the refund cannot be paid back at the desk: the cashier reads what to do, and
// nothing goes out.
TEST_F(EndToEndRebook, ARefundByPinIsRefusedWithWhatToDo)
{
    ASSERT_TRUE(SellAndRebook(101, 102, QStringLiteral("Boek om + betaal € -12,50")));
    ASSERT_TRUE(w->btnPayment2->isVisible());
    Click(w->btnPayment2);   // PIN
    const int commits = CountRequests("/CommitOrder");
    Click(w->btnCommitOrder);
    TSimpleTextDialog* refused = nullptr;
    ASSERT_TRUE(Step("the refund by PIN is refused", [&] { return (refused = OpenMessage(QStringLiteral("Opgelet"))) != nullptr; }));
    EXPECT_EQ(refused->MemoText->toPlainText(),
              QStringLiteral("De bezoeker krijgt € 12,50 terug. Met PIN kan aan de balie geen geld worden teruggegeven. "
                             "Kies een andere betaalwijze voor de terugbetaling, bijvoorbeeld Contant, of kies hem via \"Meer\"."));
    Key(Qt::Key_Return);
    QTest::qWait(200);
    EXPECT_EQ(CountRequests("/CommitOrder"), commits);
    EXPECT_TRUE(dmMain->IsRebookActive());
}

// An adult's ticket paid 10,00 in cash and the rest by PIN, loaded and booked back: the dialog shows how it
// was paid and says that PIN pays nothing back at the desk; PIN is not offered, cash is pressed, and the
// refund goes in cash.
TEST_F(EndToEndRebook, ABookBackOfAnOrderPaidByPinAndCashRefundsByTheTypeChosen)
{
    ASSERT_TRUE(ChooseGruffalo());
    ASSERT_TRUE(AddTicket(101));
    const int sold = dmMain->TableOrderId();
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("payment selection opens", [&] { return (payment = Open<TfrmPaymentTypes>()) != nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    ASSERT_TRUE(TypeAmount(payment, QStringLiteral("10")));
    Click(Button(payment, QStringLiteral("btnPaymentType2")));   // PIN for the rest
    const int commits = CountRequests("/CommitOrder");
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the sale is committed", [&] {
        return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(Payments(CommittedPayments()), (QList<QPair<int, double>>{{1, 10.0}, {2, 15.0}}));

    ASSERT_TRUE(LoadWithLinesChecked(sold, {}));
    ASSERT_EQ(dmMain->TableOrderDetails->RecordCount(), 1);
    dmMain->SetIsCheckedFlag(dmMain->TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId")), true);
    w->BindOrderDetailView(-1);
    ASSERT_TRUE(Step("the line is chosen", [&] { return w->btnBookBackOrderItems->isEnabled(); }));
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("book back opens", [&] {
        bookback = Open<TfrmBookback>();
        return bookback && !bookback->LoadDataBusy() && !bookback->PaymentTypeButtons().isEmpty();
    }));
    EXPECT_EQ(bookback->lblPaidWith->text(),
              QStringLiteral("Betaald met: Contant € 10,00, PIN € 15,00. Met PIN kan aan de balie geen geld worden "
                             "teruggegeven. Kies hieronder hoe het geld wordt terugbetaald."));
    QStringList offered;
    QStringList pressed;
    for (QToolButton* b : bookback->PaymentTypeButtons()) {
        offered << b->text();
        if (b->isChecked())
            pressed << b->text();
    }
    EXPECT_FALSE(offered.contains(QStringLiteral("PIN")));
    EXPECT_EQ(pressed, QStringList{QStringLiteral("Contant")});
    E2eShotsAtEverySize(w, QStringLiteral("rebook-bookback-pin-and-cash"), [&] {
        return QList<QPair<QString, QWidget*>>{{QString(), bookback.data()}};
    });
    const int bookbacks = CountRequests("/BookbackOrderItems");
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the line is booked back", [&] {
        return bookback.isNull() && CountRequests("/BookbackOrderItems") == bookbacks + 1 && Idle();
    }));
    const auto requests = backend.Requests();
    for (auto r = requests.rbegin(); r != requests.rend(); ++r)
        if (r->Path == "/BookbackOrderItems") {
            EXPECT_EQ(r->Header("paymentTypeId"), "1");
            break;
        }
}
