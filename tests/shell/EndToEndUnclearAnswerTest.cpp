// Through the window against the demo venue: answers that neither confirm nor refuse what was asked.
// A terminal payment answered by a gateway's 504 is not taken for a refusal: the dialog says its outcome
// is unknown and sends no second payment until the cashier has checked the terminal's last receipt.
// A commit carried out and answered with a redirect is not sent again: the next press finds the order
// committed. A new cash book whose save the back end refuses by its error flag alone stays open with
// what was counted and the back end's words. Pictures of the dialogs go to the build folder.
#include "tests/shell/TerminalUrls.h"
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/AppConfig.h"
#include "core/uDmHelper.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "orders/terminal/uFormPinExternal.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "tests/fakes/FakeTerminal.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>

#include <atomic>
#include <memory>

namespace {

class EndToEndUnclearAnswer : public TEndToEndFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { InstallAllButLogin(f); }
    void BeforeSession() override
    {
        ASSERT_TRUE(Terminal.Start());
        PointTerminalUrlsAt(Terminal);
        TAdyenTerminalPayment::ResetLastServiceIdForTests();
        // The foyer's terminal is chosen.
        SaveSettingsWithoutPrinter([](MemTable& s) {
            s.FieldByName(QStringLiteral("ExternalPinUID")).SetAsString(QStringLiteral("V400c-100000002"));
        });
        ShowAtStartSize();
    }
    void TearDown() override
    {
        TSaleFixture::TearDown();
        Terminal.Stop();
        ForgetTerminalUrls();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    }

    ::testing::AssertionResult OneTicket()
    {
        if (!HasRow(dmMain->TableTicketTypes) && !ChooseGruffalo())
            return ::testing::AssertionFailure() << "no ticket types";
        if (auto r = Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }); !r)
            return r;
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        return Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == adds + 1 && Idle(); });
    }
    // The widget at both sizes of the window, in both themes.
    void Shots(const QString& area, QWidget* widget) { E2eShotsAtEverySize(w, area, widget); }

    TFakeTerminal Terminal;
};

} // namespace

TEST_F(EndToEndUnclearAnswer, ATerminalPaymentWithoutAClearAnswerWaitsForTheReceiptCheck)
{
    ASSERT_TRUE(OneTicket());
    dmMain->OrderCalcTotals();
    const Currency due = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_GT(due, Currency());
    // The PIN payment row, as the payment selection adds it.
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    if (!payments->Active())
        payments->Open();
    payments->Append();
    payments->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(2);
    payments->FieldByName(QStringLiteral("Amount")).SetAsCurrency(due);
    payments->Post();

    // The terminal service's gateway gives up after the payment went out.
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(504, ""));
    QPointer<TFormPinExternal> pin = TFormBase::ChildForm<TFormPinExternal>(w);
    std::optional<bool> completed;
    pin->IsCompleted = [&](bool done) { completed = done; };
    pin->show();
    pin->StartPinTerminal();
    ASSERT_TRUE(Step("the outcome is unknown", [&] { return pin && pin->btnReceiptChecked->isVisible(); }));
    EXPECT_EQ(pin->lblStatus->text(), QStringLiteral("Uitkomst van de betaling onbekend."));
    EXPECT_TRUE(pin->lblReason->text().contains(QStringLiteral("Controleer de laatste bon van de pinterminal")));
    EXPECT_FALSE(pin->btnRetryPayment->isEnabled());
    Shots(QStringLiteral("terminal-outcome-unknown"), pin);

    // "Opnieuw" sends nothing before the receipt is checked.
    QTest::mouseClick(pin->btnRetryPayment, Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(Terminal.RequestCount(), 1u) << "no second payment before the receipt is checked";
    EXPECT_FALSE(completed.has_value());

    // The receipt shows no payment: now the payment goes out again, and is paid.
    Click(pin->btnReceiptChecked);
    Terminal.Enqueue(TFakeTerminalAnswer::Paid());
    Click(pin->btnRetryPayment);
    ASSERT_TRUE(Step("the payment is done", [&] { return completed.has_value(); }));
    EXPECT_TRUE(*completed);
    EXPECT_EQ(Terminal.RequestCount(), 2u);
    ASSERT_TRUE(payments->Locate(QStringLiteral("PaymentTypeId"), 2));
    EXPECT_TRUE(payments->Current().AsBoolean(QStringLiteral("ExtenalIsComplete")));
}

// The demo commits the sale and answers with "303 See Other". The window says the outcome is unknown and
// that it is looked up first, mails no error report and does not advise a restart; the next press looks
// the order up once, finds it committed and sends nothing again.
TEST_F(EndToEndUnclearAnswer, ACommitAnsweredWithARedirectIsAskedAboutBeforeTheNextPress)
{
    const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
    auto first = std::make_shared<std::atomic<bool>>(true);
    backend.On("POST", "/CommitOrder", [commits, first](const TFakeRequest& r) {
        TFakeAnswer a = commits(r);
        if (!first->exchange(false))
            return a;
        TFakeAnswer seeOther = TFakeAnswer::Text("", 303);
        seeOther.Headers = {{"Location", "/api/Order/" + r.Header("orderId")}};
        return seeOther;
    });

    ASSERT_TRUE(OneTicket());
    const int sold = dmMain->TableOrderId();
    ASSERT_GT(sold, 0);
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the outcome is unknown", [&] {
        return (unknown = Message(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
    }));
    EXPECT_EQ(dmMain->TableOrderId(), sold) << "the sale stays until its outcome is known";
    // An unclear answer is no program fault: no error report is mailed, and nothing tells the cashier to
    // start the program again (the error report's own message would, once the mail went out).
    const bool restartAdvised = QTest::qWaitFor([&] {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().contains(QStringLiteral("opnieuw opstarten")))
                return true;
        return false;
    }, 2000);
    EXPECT_FALSE(restartAdvised);
    EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
    // Besides it only a notice read whole in a message of its own, where the strip is too narrow for it.
    EXPECT_EQ(Messages().size() - NoticeMessages().size(), 1) << Dialogs().join(u'|').toStdString();
    EXPECT_TRUE(unknown->MemoText->toPlainText().contains(QStringLiteral("De bestelling kan toch zijn afgerond")))
        << unknown->MemoText->toPlainText().toStdString();
    EXPECT_TRUE(unknown->MemoText->toPlainText().contains(QStringLiteral("eerst wordt gecontroleerd")))
        << unknown->MemoText->toPlainText().toStdString();
    Shots(QStringLiteral("commit-redirect-unknown"), w);
    CloseNoticeMessages();
    Click(unknown->btnYes);

    const int lookUps = CountRequests("/GetOrderDetails");
    Click(w->btnCommitOrder);
    TSimpleTextDialog* done = nullptr;
    ASSERT_TRUE(Step("the next press finds the order committed", [&] {
        return (done = Message(QStringLiteral("Bestelling afgerond"))) != nullptr && Idle();
    }));
    EXPECT_TRUE(done->MemoText->toPlainText().startsWith(QStringLiteral("De bestelling %1 was al afgerond").arg(sold)));
    EXPECT_EQ(CountRequests("/CommitOrder"), 1) << "nothing is committed twice";
    EXPECT_EQ(CountRequests("/GetOrderDetails"), lookUps + 1) << "the commit is looked up once";
    EXPECT_EQ(CountRequests("/SendMail"), 0);
    Click(done->btnYes);
}

TEST_F(EndToEndUnclearAnswer, ACashBookSaveRefusedByItsErrorFlagAloneKeepsTheCountedBookOpen)
{
    backend.On("POST", "/SaveCashbook",
               TFakeAnswer::Json(R"({"hasError":true,"message":"Er is al een kasboek voor deze periode."})"));
    QPointer<TfrmCashBooks> books;
    ASSERT_TRUE(OpenCashBooks(books));
    Click(books->btnAdd);
    QPointer<TfrmCashBook> book;
    ASSERT_TRUE(Step("a new cash book opens", [&] { return !(book = Open<TfrmCashBook>()).isNull() && !book->LoadDataBusy() && Idle(); }));
    const QString notes = QStringLiteral("Geteld door de avonddienst.");
    book->MemoNotities->setPlainText(notes);
    Click(book->btnYes);
    TSimpleTextDialog* refused = nullptr;
    ASSERT_TRUE(Step("the cashier reads the refusal", [&] {
        if (book.isNull())
            return false;
        for (TSimpleTextDialog* d : book->findChildren<TSimpleTextDialog*>())
            if (d->isVisible() && d->MemoText->toPlainText().startsWith(QStringLiteral("Bewaren niet gelukt")))
                refused = d;
        return refused != nullptr && Idle();
    })) << [&] {
        std::string seen = "saves " + std::to_string(CountRequests("/SaveCashbook")) + "; ";
        for (TSimpleTextDialog* d : book ? book->findChildren<TSimpleTextDialog*>() : QList<TSimpleTextDialog*>())
            seen += d->MemoText->toPlainText().toStdString() + " | ";
        return seen;
    }();
    EXPECT_EQ(refused->MemoText->toPlainText(), QStringLiteral("Bewaren niet gelukt: Er is al een kasboek voor deze periode."));
    EXPECT_FALSE(book.isNull());
    EXPECT_TRUE(book->isVisible()) << "the counted book is not lost";
    EXPECT_EQ(book->MemoNotities->toPlainText(), notes);
    EXPECT_FALSE(book->SaveOutcomeUnknown()) << "a refusal is settled";
    Shots(QStringLiteral("cashbook-save-refused"), book);
    Click(refused->btnYes);
    EXPECT_EQ(CountRequests("/SaveCashbook"), 1);
    Key(Qt::Key_Escape);
}


// The cash-book list answered with one amount the program cannot read ("onbekend"): every book is
// listed, that amount shows as unreadable (never as empty or 0,00), the other amounts as they are; no
// error report is mailed (the answer names staff) and nothing advises a restart.
TEST_F(EndToEndUnclearAnswer, ACashBookListWithOneUnreadableAmountShowsTheRest)
{
    const TFakeHandler books = backend.RouteFor("GET", "/GetCashbooks");
    backend.On("GET", "/GetCashbooks", [books](const TFakeRequest& r) {
        TFakeAnswer a = books(r);
        QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
        QJsonArray list = answer.value(QStringLiteral("cashBooks")).toArray();
        if (list.isEmpty())
            return a;
        // A second book beside the demo's, its closing cash given in words.
        QJsonObject odd = list.first().toObject();
        odd[QStringLiteral("id")] = 990;
        odd[QStringLiteral("kasEind")] = QStringLiteral("onbekend");
        list.append(odd);
        answer[QStringLiteral("cashBooks")] = list;
        a.Body = QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
        return a;
    });
    QPointer<TfrmCashBooks> list;
    ASSERT_TRUE(OpenCashBooks(list, true));
    TTQGrid* grid = list->GridCashBooks;
    MemTable* table = list->TableCashbooks;
    ASSERT_GE(table->RecordCount(), 2) << "every book is listed";
    const int kasEind = grid->Model()->ColumnOfField(table->FieldIndex(QStringLiteral("kasEind")));
    ASSERT_GE(kasEind, 0);
    int unreadable = 0;
    for (int row = 0; row < grid->Model()->rowCount(); ++row) {
        const QString shown = grid->Model()->index(row, kasEind).data().toString();
        const int source = grid->Model()->SourceRow(row);
        if (table->Record(source).AsInteger(QStringLiteral("id")) == 990) {
            ++unreadable;
            EXPECT_EQ(shown, QStringLiteral("onleesbaar"));
            EXPECT_TRUE(grid->Model()->index(row, kasEind).data(Qt::ToolTipRole).toString().contains(QStringLiteral("\"onbekend\"")));
        } else {
            EXPECT_TRUE(shown.contains(u',')) << "an amount: " << shown.toStdString();
        }
    }
    EXPECT_EQ(unreadable, 1);
    const bool restartAdvised = QTest::qWaitFor([&] {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().contains(QStringLiteral("opnieuw opstarten")))
                return true;
        return false;
    }, 1500);
    EXPECT_FALSE(restartAdvised);
    EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
    Shots(QStringLiteral("cashbook-list-unreadable-amount"), list);
    Key(Qt::Key_Escape);
}
