// Through the window against the demo venue: order A paid 5,00 on the demo's wallet card (charged),
// 2,50 cash and 2,50 PIN; its commit refused by the back end. Another order opened by the search box,
// the history and a scan of its barcode: the question names every payment that leaves with A (the card,
// the cash and the PIN), "Nee" keeps A as it was, "Ja" opens the other order with none of A's payments,
// and the other order's commit carries only what was entered for it. A opened again shows its card
// payment, charged, as before, and nothing else of it. Without a card the question is asked too.
// Pictures of the question and of the other order at every size in both themes go to the build folder.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/history/uFrameOrderHistory.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"

#include <QImage>
#include <QTableWidget>
#include <QJsonObject>

#include <atomic>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class EndToEndPaymentStaysWithOrder : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // While armed, the back end refuses a commit, as it does a payment it will not take.
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        backend.On("POST", "/CommitOrder", [this, commits](const TFakeRequest& r) {
            if (refuseCommits.load())
                return TFakeAnswer::Json(R"({"notification":2,"hasError":true,"message":"Betaling geweigerd."})", 409);
            return commits(r);
        });
    }

    // The desk's payments: (payment type, cents, charged).
    static QList<std::tuple<int, qint64, bool>> Desk()
    {
        QList<std::tuple<int, qint64, bool>> out;
        for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i) {
            const TRecordView r = Payments()->Record(i);
            out << std::make_tuple(r.AsInteger("PaymentTypeId"), r.AsCurrency("Amount").Raw() / 100, r.AsBoolean("ExtenalIsComplete"));
        }
        return out;
    }
    // The cash row of the desk set to 2,50 and a PIN row of 2,50 beside it, paid at the terminal.
    static void CashAndPin()
    {
        MemTable* p = Payments();
        bool cash = false;
        for (int i = 0; i < p->RecordCount(); ++i)
            if (p->Record(i).AsInteger("PaymentTypeId") == 1) {
                p->SetRecNo(i);
                p->Edit();
                p->FieldByName(QStringLiteral("Amount")).SetAsCurrency(Currency::FromCents(250));
                p->Post();
                cash = true;
            }
        if (!cash)
            p->AppendRecord({{"PaymentTypeId", 1}, {"Amount", 2.5}});
        p->AppendRecord({{"PaymentTypeId", 2}, {"Amount", 2.5}, {"ExtenalIsComplete", true}});
    }
    // Order A: two booklets (10,00), 5,00 on the card charged, 2,50 cash, 2,50 PIN; its commit refused.
    ::testing::AssertionResult OrderWithRefusedCommit()
    {
        if (auto r = AddBooklets(); !r)
            return r;
        CardAndCashPayments(kCard);
        std::optional<bool> outcome;
        if (auto r = RunTheCharge(outcome); !r)
            return r;
        if (!outcome.value_or(false) || Desk().value(0) != std::make_tuple(12, qint64(500), true))
            return ::testing::AssertionFailure() << "the card was not charged";
        CashAndPin();
        w->BindOrderDetailView(-1);
        const int commits = CountRequests("/CommitOrder");
        Click(w->btnCommitOrder);
        if (auto r = Step("the commit is refused", [&] { return CountRequests("/CommitOrder") == commits + 1 && Idle(); }, 20000); !r)
            return r << " " << DialogTexts().join(u'|').toStdString();
        QTest::qWait(200);
        CloseDialogs();
        CloseMessages();
        return Step("the order is still open", [&] { return dmMain->TableOrderId() > 0 && Idle(); });
    }
    // A's desk again: its card payment as charged before, and the cash and PIN entered anew.
    ::testing::AssertionResult ReopenWithCardOnly(int orderId)
    {
        if (auto r = Search(QString::number(orderId)); !r)
            return r;
        if (auto r = Step("order A is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }); !r)
            return r;
        if (Desk() != QList<std::tuple<int, qint64, bool>>{{12, 500, true}})
            return ::testing::AssertionFailure() << "A's desk holds " << Desk().size() << " payments";
        // The payment came back with its card's last four: its card is scanned again.
        TformGetBarcode* scan = nullptr;
        if (auto r = Step("its card is asked", [&] { return (scan = Open<TformGetBarcode>()) != nullptr && Idle(); }); !r)
            return r;
        QTest::keyClicks(scan->EditBarcode, kCard);
        QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
        if (auto r = Step("its card is taken", [&] { return Open<TformGetBarcode>() == nullptr && dmCards->PaymentsAwaitingScan().isEmpty() && Idle(); }); !r)
            return r;
        if (Desk() != QList<std::tuple<int, qint64, bool>>{{12, 500, true}} || Payments()->Record(0).AsString("ExternalRef1") != kCard)
            return ::testing::AssertionFailure() << "the card payment is not as before";
        return ::testing::AssertionSuccess();
    }
    // F9, and a click on the history's row of an order other than `not`; its number.
    int OpenFromHistory(int notThis)
    {
        Key(Qt::Key_F9);
        // F9 from the sale page, or the history's tab as the tab bar opens it where the key does not reach.
        if (!QTest::qWaitFor([&] { return w->ActiveLeftTab() == w->TabItemHistory; }, 1000))
            w->SafeTabChange(w->TabItemHistory);
        TTQGrid* history = nullptr;
        int row = -1, column = 0, number = 0;
        const bool listed = QTest::qWaitFor([&] {
            row = -1;
            if (w->ActiveLeftTab() != w->TabItemHistory || !Idle())
                return false;
            if (!(history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"))))
                return false;
            for (int r = 0; r < history->model()->rowCount() && row < 0; ++r)
                for (int c = 0; c < history->model()->columnCount(); ++c) {
                    const QString text = history->model()->index(r, c).data().toString();
                    if (text.size() == 4 && text.toInt() >= 4001 && text.toInt() != notThis
                        && !history->visualRect(history->model()->index(r, c)).isEmpty()) {
                        row = r;
                        column = c;
                        number = text.toInt();
                        break;
                    }
                }
            return row >= 0;
        }, 15000);
        if (!listed) {
            if (!history) {
                ADD_FAILURE() << "active " << (w->ActiveLeftTab() ? w->ActiveLeftTab()->objectName().toStdString() : "-")
                              << " idle " << Idle() << " focus "
                              << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "-")
                              << " grids " << w->TabItemHistory->findChildren<TTQGrid*>().size();
                return 0;
            }
            for (int r = 0; r < qMin(3, history->model()->rowCount()); ++r)
                for (int c = 0; c < history->model()->columnCount(); ++c)
                    ADD_FAILURE() << "history " << r << "," << c << ": " << history->model()->index(r, c).data().toString().toStdString();
            ADD_FAILURE() << "tab " << (w->ActiveLeftTab() == w->TabItemHistory) << " rows " << history->model()->rowCount();
            return 0;
        }
        QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, history->visualRect(history->model()->index(row, column)).center());
        return number;
    }

    std::atomic<bool> refuseCommits{true};
    QStringList shots;
};

enum class TRoad { Search, History, Scan };

} // namespace

TEST_F(EndToEndPaymentStaysWithOrder, APaymentEnteredForAnOrderNeverGoesWithAnother)
{
    ASSERT_TRUE(OrderWithRefusedCommit());
    const int a = dmMain->TableOrderId();
    ASSERT_EQ(Desk(), (QList<std::tuple<int, qint64, bool>>{{12, 500, true}, {1, 250, false}, {2, 250, true}}));
    ASSERT_EQ(dmCards->ChargedOfOrder(a).size(), 1u);

    struct TCase
    {
        const char* Name;
        TRoad Road;
    };
    const TCase cases[] = {{"the search box", TRoad::Search}, {"the history", TRoad::History}, {"a scan of its barcode", TRoad::Scan}};
    bool first = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) {
            // A again, with its card payment as before and cash and PIN entered anew.
            ASSERT_TRUE(ReopenWithCardOnly(a));
            CashAndPin();
            w->BindOrderDetailView(-1);
        }
        const auto takeTheRoad = [&]() -> int {
            switch (c.Road) {
            case TRoad::Search: TypeAtTheTop(QStringLiteral("4005")); return 4005;
            case TRoad::Scan: TypeAtTheTop(QStringLiteral("ZK4005$TID")); return 4005;
            case TRoad::History: return OpenFromHistory(a);
            }
            return 0;
        };
        // A notice read whole in its message (too long for the strip) is closed before the cashier types.
        CloseNoticeMessages();
        // "Nee" first: A stays as it was, with every payment.
        int other = takeTheRoad();
        ASSERT_GT(other, 0);
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
        const QString text = question->MemoText->toPlainText();
        EXPECT_TRUE(text.contains(QStringLiteral("Van kaart ***0011 is € 5,00 afgewaardeerd voor bestelling %1.").arg(a)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ook deze betalingen van bestelling %1 vervallen: Contant € 2,50 en PIN € 2,50.").arg(a)))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("Toch een andere bestelling openen?"))) << text.toStdString();
        EXPECT_FALSE(text.contains(kCard));
        EXPECT_EQ(QApplication::focusWidget(), question->btnNo) << "Enter keeps the order open";
        if (first)
            shots << E2eShotsAtEverySize(w, QStringLiteral("payment-stays-question"), [&] {
                return QList<QPair<QString, QWidget*>>{{QString(), question}, {QStringLiteral("-window"), w}};
            });
        Click(question->btnNo);
        ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr && !w->MainSearchingBusy() && Idle(); }));
        QTest::qWait(100);
        EXPECT_EQ(dmMain->TableOrderId(), a);
        EXPECT_EQ(Desk(), (QList<std::tuple<int, qint64, bool>>{{12, 500, true}, {1, 250, false}, {2, 250, true}}));

        // "Ja": the other order opens with only its own payments.
        other = takeTheRoad();
        ASSERT_TRUE(Step("asked again", [&] { return (question = Question()) != nullptr; }));
        Click(question->btnYes);
        ASSERT_TRUE(Step("the other order is open", [&] { return dmMain->TableOrderId() == other && Idle(); }));
        QTest::qWait(200);
        CloseMessages();
        EXPECT_TRUE(Desk().isEmpty()) << "none of A's payments on order " << other;
        dmMain->OrderCalcTotals();
        EXPECT_EQ(dmMain->CurrentSumOrderPaymenTypes, Currency());
        EXPECT_EQ(dmCards->ChargedOfOrder(a).size(), 1u) << "the card's record stays with A";
        if (first) {
            shots << E2eShotsAtEverySize(w, QStringLiteral("payment-stays-other-order"), w);
            // Its commit carries only what was entered for it.
            refuseCommits = false;
            QPointer<TfrmPaymentTypes> payment;
            ASSERT_TRUE(OpenPaymentSelection(payment));
            EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 0);
            Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
            dmMain->OrderCalcTotals();
            const Currency total = dmMain->CurrentSumSelectedOrderDetails;
            ASSERT_TRUE(Step("nothing left to settle", [&] {
                return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
            }));
            Click(payment->btnCommitOrder);
            ASSERT_TRUE(Step("the other order is committed", [&] { return CommitsOf(other).size() == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
                << NoteTexts().join(u'|').toStdString();
            const QJsonArray sent = CommitsOf(other).last();
            ASSERT_EQ(sent.size(), 1) << QJsonDocument(sent).toJson().toStdString();
            EXPECT_EQ(sent[0].toObject().value("paymentTypeId").toInt(), 1);
            EXPECT_DOUBLE_EQ(sent[0].toObject().value("amount").toDouble(), total.ToDouble());
            refuseCommits = true;
            CloseDialogs();
            CloseMessages();
        }
        first = false;
    }
    // A once more: its card payment as before, and nothing was charged again.
    ASSERT_TRUE(ReopenWithCardOnly(a));
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1);
    EXPECT_TRUE(CommitsOf(a).size() == 1) << "A's only commit is the refused one";

    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// Cash alone entered for an order: opening another asks too, naming it; "Ja" opens the other order
// without it.
TEST_F(EndToEndPaymentStaysWithOrder, CashAloneIsNamedAndStaysWithItsOrder)
{
    ASSERT_TRUE(AddBooklets());
    const int a = dmMain->TableOrderId();
    MemTable* p = Payments();
    if (!p->Active())
        p->Open();
    p->AppendRecord({{"PaymentTypeId", 1}, {"Amount", 10}});
    w->BindOrderDetailView(-1);

    TypeAtTheTop(QStringLiteral("4005"));
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Betalingen vervallen"));
    const QString text = question->MemoText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Op bestelling %1 staan betalingen die nog niet zijn afgerond: Contant € 10,00.").arg(a)))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Toch een andere bestelling openen?"))) << text.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), question->btnNo);
    shots << E2eShotsAtEverySize(w, QStringLiteral("payment-stays-cash-question"), [&] {
        return QList<QPair<QString, QWidget*>>{{QString(), question}};
    });
    Click(question->btnYes);
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    EXPECT_TRUE(Desk().isEmpty());
    for (const QString& file : shots)
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
}

// ---------------------------------------------------------------- an order found committed, its reopen failed

namespace {

// A sale of two tickets paid in cash whose commit the back end carries out and whose answer is lost;
// then the trash's look-up, or "Betaal", finds it committed, and the load that opens it again fails.
class EndToEndFoundCommittedReopen : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        LoseArmedCommitAnswers();
        // Once armed: the look-up is answered, the reopen after it gets `reopen`.
        const TFakeHandler orders = backend.RouteFor("GET", "/GetOrderDetails");
        backend.On("GET", "/GetOrderDetails", [this, orders](const TFakeRequest& r) {
            if (answeredLoads.load() >= 0 && answeredLoads.fetch_sub(1) <= 0) {
                TFakeAnswer answer = orders(r);
                switch (reopen.load()) {
                case 0: return TFakeAnswer::Dropped();
                case 1: return TFakeAnswer::Text("<html><body>Bad gateway</body></html>", 200, "text/html");
                default: {
                    std::string body = answer.Body;
                    const std::size_t at = body.find("\"OrderIsPayed\":true");
                    if (at != std::string::npos)
                        body.replace(at, 19, "\"OrderIsPayed\":\"misschien\"");
                    return TFakeAnswer::Json(body);
                }
                }
            }
            return orders(r);
        });
    }
    // Opens the ticket types of the show, two tickets, "Contant", and a commit whose answer is lost.
    ::testing::AssertionResult SaleWithLostCommit(int& orderId)
    {
        if (auto r = Tickets(2); !r)
            return r;
        orderId = dmMain->TableOrderId();
        Click(w->btnPayment1);   // Contant
        loseNextCommitAnswer = true;
        Click(w->btnCommitOrder);
        if (auto r = Step("the commit's outcome is unknown", [&] { return Message(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000); !r)
            return r;
        CloseDialogs();
        CloseMessages();
        if (!dmMain->CommitOutcomeUnknown())
            return ::testing::AssertionFailure() << "no doubt kept";
        return ::testing::AssertionSuccess();
    }
    bool RestartAdvised() const
    {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().contains(QStringLiteral("opnieuw opstarten")))
                return true;
        return false;
    }

    std::atomic<int> answeredLoads{-1};
    std::atomic<int> reopen{0};   // 0 dropped, 1 an HTML page, 2 a paid flag "misschien"
};

} // namespace

// The trash and "Betaal" each find the order committed; the reopen that follows gets no answer, an HTML
// page or a paid flag "misschien": the cashier reads that it could not be opened, nothing advises a
// restart, no error report is mailed, and the sale page stands as after a confirmed commit: the show's
// ticket keys there, its status loaded again.
TEST_F(EndToEndFoundCommittedReopen, AFailedReopenIsNotKnownAndTheSalePageStandsAsAfterACommit)
{
    struct TCase
    {
        const char* Name;
        int Reopen;
        bool Trash;   // else "Betaal"
    };
    const TCase cases[] = {
        {"the trash, no answer", 0, true},  {"the trash, an HTML page", 1, true}, {"the trash, paid \"misschien\"", 2, true},
        {"Betaal, no answer", 0, false},    {"Betaal, an HTML page", 1, false},
    };
    bool firstShots = true;
    QStringList shots;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int orderId = 0;
        ASSERT_TRUE(SaleWithLostCommit(orderId));
        backend.ClearRequests();
        reopen = c.Reopen;
        answeredLoads = 1;
        if (c.Trash) {
            dmMain->OrderSelectAllItems(true, 0);
            w->BindOrderDetailView(-1);
            Click(w->btnDeleteOrderItems);
        } else {
            Click(w->btnCommitOrder);
        }
        ASSERT_TRUE(Step("looked up, then the reopen", [&] { return CountRequests("/GetOrderDetails") == 2 && Idle(); }, 20000))
            << NoteTexts().join(u'|').toStdString();
        const bool told = QTest::qWaitFor([&] {
            for (const QString& note : NoteTexts())
                if (note.startsWith(QStringLiteral("Bestelling %1 is al afgerond, maar kon niet opnieuw worden geopend").arg(orderId)))
                    return true;
            return false;
        }, 5000);
        EXPECT_TRUE(told) << NoteTexts().join(u'|').toStdString();
        const bool restart = QTest::qWaitFor([&] { return RestartAdvised(); }, 1500);
        EXPECT_FALSE(restart) << "no advice to start again";
        EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
        EXPECT_EQ(CountRequests("/CommitOrder"), 0);
        EXPECT_NE(dmMain->TableOrderId(), orderId);
        EXPECT_FALSE(HasRow(Payments()));
        // As after a confirmed commit: the show's status loaded again and its ticket keys there.
        EXPECT_GE(CountRequests("/ShowStatus"), 1);
        ASSERT_TRUE(Step("the ticket keys show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
        if (firstShots) {
            shots << E2eShotsAtEverySize(w, QStringLiteral("found-committed-reopen-failed"), w);
            firstShots = false;
        }
        answeredLoads = -1;
        CloseMessages();
        CloseDialogs();
    }
    for (const QString& file : shots)
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
}

// ---------------------------------------------------------------- restored payments scanned before a new charge

namespace {

const QString kWallet = QStringLiteral("1000000001");   // the demo's wallet of 12,50

// A charge of kCard kept from an earlier session, confirmed: the session starts past its notice.
class TKeptChargeAtStart : public TCardPaymentE2eFixture
{
protected:
    virtual void KeepCharge() = 0;
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        KeepCharge();
        dmCards->LoadUnsettledCharges();
        ShowAtStartSize();
    }
    bool OpenSession() override { return StartSessionPastMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen")); }
};

// Order 4005 paid 5,00 with card kCard, charged, its commit's answer lost, the program stopped: the
// payment comes back when 4005 opens and waits for its card to be scanned.
class EndToEndScanBeforeCharge : public TKeptChargeAtStart
{
protected:
    void KeepCharge() override { NoteCardChargeConfirmed(4005, 1, kCard, Currency::FromUnits(5), Currency::FromUnits(55)); }
};

} // namespace

// 4005 with its restored card payment (not scanned yet), a new card payment and cash: "Betaal" asks for
// the restored payment's card first and charges nothing; once it is scanned the new card is charged.
TEST_F(EndToEndScanBeforeCharge, TheRestoredPaymentsCardIsScannedBeforeANewCardIsCharged)
{
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    QPointer<TformGetBarcode> scan;
    ASSERT_TRUE(Step("its card is asked", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }));
    scan->close();
    ASSERT_TRUE(Step("the scan is put off", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); }));

    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    ASSERT_TRUE(AddCard(payment, kWallet));
    ASSERT_GE(RowOf(kWallet), 0);
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant, the rest
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Click(payment->btnYes);
    ASSERT_TRUE(Step("payment selection closes", [&] { return (payment.isNull() || payment->isHidden()) && Idle(); }));

    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the restored payment's card is asked first", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }))
        << DialogTexts().join(u'|').toStdString();
    QTest::qWait(300);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "no money moves while the commit cannot go on";
    EXPECT_EQ(Open<TfrmGiftcardAutoCharge>(), nullptr);
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);

    QTest::keyClicks(scan->EditBarcode, kCard);
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("then the new card is charged", [&] {
        return Open<TformGetBarcode>() == nullptr && (Open<TfrmGiftcardAutoCharge>() != nullptr || CountRequests("/ChargeGiftCard") >= 1);
    }, 20000)) << DialogTexts().join(u'|').toStdString();
    EXPECT_TRUE(dmCards->PaymentsAwaitingScan().isEmpty());
}

// ---------------------------------------------------------------- a charge of an order committed without it

namespace {

// A charge of kCard for the paid order 4003, which the back end committed without it.
class EndToEndCommittedWithoutFromAnEmptyDesk : public TKeptChargeAtStart
{
protected:
    void KeepCharge() override { NoteCardChargeConfirmed(4003, 2, kCard, Currency::FromUnits(15), Currency::FromUnits(65)); }
};

} // namespace

// The notice says where the record is closed, and from an empty desk "Meer" gets there: the payment
// selection lists the record with "Afsluiten", offers nothing to pay and says why.
TEST_F(EndToEndCommittedWithoutFromAnEmptyDesk, TheRecordIsClosedFromAnEmptyDeskWhereItsNoticeSays)
{
    ASSERT_TRUE(Search(QStringLiteral("4003")));
    ASSERT_TRUE(Step("order 4003 is open", [&] { return dmMain->TableOrderId() == 4003 && Idle(); }));
    ASSERT_TRUE(Step("read as committed without it", [&] { return dmCards->CommittedWithoutPayment().size() == 1u; }));
    Click(w->btnRefresh);
    ASSERT_TRUE(Step("the desk is empty", [&] { return dmMain->TableOrderId() == 0 && !HasRow(dmMain->TableOrderDetails) && Idle(); }));
    CloseMessages();

    w->ShowKeptCardCharges();
    TSimpleTextDialog* notice = nullptr;
    ASSERT_TRUE(Step("the notice", [&] { return (notice = Message(QStringLiteral("Kaartafwaarderingen van afgeronde bestellingen"))) != nullptr; }));
    EXPECT_TRUE(notice->MemoText->toPlainText().contains(QStringLiteral("kies \"Meer\" (ook zonder open bestelling) en daar \"Afsluiten\"")))
        << notice->MemoText->toPlainText().toStdString();
    Click(notice->btnYes);

    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens with the record", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && payment->LayoutKeptCharges->isVisible() && Idle();
    })) << DialogTexts().join(u'|').toStdString();
    EXPECT_TRUE(payment->lblMessage->isVisible());
    EXPECT_TRUE(payment->lblMessage->text().startsWith(QStringLiteral("Er staat geen bestelling open"))) << payment->lblMessage->text().toStdString();
    EXPECT_FALSE(payment->btnCommitOrder->isEnabled()) << "nothing to commit";
    EXPECT_TRUE(payment->btnYes->isEnabled()) << "OK closes it";
    for (QToolButton* key : payment->Buttons())
        EXPECT_FALSE(key->isEnabled()) << "nothing to pay: " << key->objectName().toStdString();
    EXPECT_FALSE(HasRow(Payments()));
    const QStringList shots = E2eShotsAtEverySize(w, QStringLiteral("committed-without-empty-desk"), payment);

    Click(payment->findChild<QToolButton*>(QStringLiteral("btnKeptChargeClose")));
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the question", [&] { return (question = ShownMessage(QStringLiteral("Afgerond zonder deze kaartbetaling"))) != nullptr; }));
    Click(question->btnYes);
    ASSERT_TRUE(Step("the record is closed", [&] { return dmCards->CommittedWithoutPayment().empty() && !payment->LayoutKeptCharges->isVisible(); }));
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);
    for (const QString& file : shots)
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
}
