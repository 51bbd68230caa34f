// The PIN-terminal choice and the terminal payment dialog, each on its own, against the fake terminal.
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/uFormPinExternal.h"
#include "orders/terminal/uFormPinTerminal.h"
#include "tests/orders/TerminalFixture.h"
#include "tests/fakes/UnclearAnswers.h"
#include "ui/TQComponents.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <optional>

namespace {

using std::chrono::milliseconds;

// Two of the three terminals share the name "Pin Hal", so a choice can only be told apart by its
// UID. Index 0 is UID-1, index 1 is UID-2 and index 2 is UID-3.
QList<TPinTerminal> ThreeTerminals()
{
    return {{1, "Pin Hal", "UID-1"}, {2, "Pin Foyer", "UID-2"}, {3, "Pin Hal", "UID-3"}};
}

// Installs a context provider for the lifetime of the object.
struct TContextScope
{
    // The provider returns the scope's own copy of the context on each call. Changes made to the
    // caller's context after the scope is built do not reach the dialog.
    explicit TContextScope(TTerminalContext c) : Context(std::move(c))
    {
        SetTerminalContextProvider([this] { return Context; });
    }
    // An empty provider is put back, so a later test never reads a context whose owning scope is
    // gone.
    ~TContextScope() { SetTerminalContextProvider({}); }
    TTerminalContext Context;
};

// The QPointer turns null only once the widget has been deleted. True therefore means the dialog
// deleted itself within five seconds; false means it was still alive at the timeout.
bool WaitGone(const QPointer<QWidget>& w)
{
    return FakeWaitUntil([&] { return w.isNull(); }, milliseconds(5000));
}

// Everything written to the log files of a folder.
QString ReadLogs(const QString& folder)
{
    // Every file in the folder is concatenated, not the files in subfolders, since only
    // QDir::Files is passed. A file that cannot be opened is skipped without notice.
    QString all;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

} // namespace

// ---------------------------------------------------------------- terminal choice

TEST(PinTerminalChoice, StoredTerminalIsPreselectedAndOkStoresTheChosenOnesUid)
{
    // The stored UID is UID-3, the second "Pin Hal". The preselection has to find it by UID rather
    // than by name, or index 0 would win.
    TTerminalContext c;
    c.AdyenApiKey = kTestKey;
    c.Terminals = ThreeTerminals();
    c.ExternalPinUID = "UID-3";   // the second "Pin Hal"
    QStringList stored;
    // Each click on Ok is recorded here. The scope keeps its own copy of c, so the stored UID the
    // dialog sees stays UID-3 in every round.
    c.StoreExternalPinUID = [&](const QString& uid) { stored << uid; };
    TContextScope scope(c);

    // Choices 1, 2 and 0 should store UID-2, UID-3 and UID-1 in that order. This proves the stored
    // value follows the chosen index and not the first entry with the same name.
    for (int choice : {1, 2, 0}) {
        SCOPED_TRACE(choice);
        QPointer<TFrmPinTerminal> dialog = new TFrmPinTerminal();
        dialog->show();
        EXPECT_EQ(dialog->lblTitle->text(), "Pin terminal configuratie");
        EXPECT_TRUE(dialog->ExternalTabEnabled());
        EXPECT_EQ(dialog->TabControlMain->currentWidget(), dialog->TabItemExternal);
        ASSERT_EQ(dialog->cmbExternals->count(), 3);
        EXPECT_EQ(dialog->cmbExternals->itemText(0), "Pin Hal");
        // Index 2 is expected in every round because the callback never updates the context the
        // provider returns.
        EXPECT_EQ(dialog->cmbExternals->currentIndex(), 2);
        dialog->cmbExternals->setCurrentIndex(choice);
        dialog->btnYes->click();
        // Ok has to close and delete the dialog; only then does the next round open a fresh one.
        EXPECT_TRUE(WaitGone(dialog.data()));
    }
    EXPECT_EQ(stored, QStringList({"UID-2", "UID-3", "UID-1"}));
}

TEST(PinTerminalChoice, WithoutATerminalServiceTheTabIsDisabledAndAnEmptyUidIsStored)
{
    // Each case lacks something the external tab needs, or names a stored terminal that is not in
    // the list. StoredUid is what the context claims was chosen before.
    struct TCase
    {
        const char* Name;
        QString Key;
        QList<TPinTerminal> Terminals;
        QString StoredUid;
    } cases[] = {
        {"no key", "", ThreeTerminals(), "UID-1"},
        {"blank key", "   ", ThreeTerminals(), "UID-1"},
        {"no terminals", kTestKey, {}, "UID-1"},
        {"unknown stored terminal, nothing chosen", kTestKey, ThreeTerminals(), "UID-9"},
    };
    // In the last case both the key and the terminals are present, but "UID-9" matches none of
    // them. No entry is then selected, and the expected index is -1.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        TTerminalContext c;
        c.AdyenApiKey = tc.Key;
        c.Terminals = tc.Terminals;
        c.ExternalPinUID = tc.StoredUid;
        std::optional<QString> stored;
        c.StoreExternalPinUID = [&](const QString& uid) { stored = uid; };
        TContextScope scope(c);
        int notifications = 0;
        // The handler counts notifications, to prove the dialog stores the empty UID without
        // telling the cashier. It captures a local by reference, so it is unsubscribed before the
        // next round.
        const int sub = TMsg::Subscribe<TNotificationItem>([&](TNotificationItem) { ++notifications; });

        QPointer<TFrmPinTerminal> dialog = new TFrmPinTerminal();
        dialog->show();
        // Whether the external tab is enabled must agree with the context's own test for an
        // external PIN terminal. A blank key counts the same as none.
        EXPECT_EQ(dialog->ExternalTabEnabled(), c.HasExternalPinTerminal());
        EXPECT_FALSE(dialog->TabControlMain->isTabVisible(0));
        EXPECT_FALSE(dialog->TabControlMain->isTabEnabled(0));
        // The stored terminal is still shown when it is listed; a disabled tab stores nothing of it.
        EXPECT_EQ(dialog->cmbExternals->currentIndex(), tc.StoredUid == "UID-1" && !tc.Terminals.isEmpty() ? 0 : -1);
        // Ok must store an empty UID in every case, even when a listed terminal is shown as
        // selected.
        dialog->btnYes->click();
        EXPECT_TRUE(WaitGone(dialog.data()));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, "");
        EXPECT_EQ(notifications, 0);   // silently
        TMsg::UnSubscribe<TNotificationItem>(sub);
    }
}

// ---------------------------------------------------------------- payment dialog

class PinPaymentDialog : public TerminalTest
{
protected:
    // The log is redirected to a fresh temporary folder, so Logs() sees only the lines this test
    // writes. TearDown restores the previous folder.
    void SetUp() override
    {
        TerminalTest::SetUp();
        ASSERT_TRUE(fLogDir.isValid());
        fOldLogFolder = WriteToLog().Folder();
        WriteToLog().SetFolder(fLogDir.path());

        // Two payment rows are added: 5,00 not meant for the terminal, and 12,50 marked for the
        // PIN terminal. The running dialog names the 12,50 as the amount it asks the terminal for.
        Payments.AddField("Id", TFieldKind::Integer);
        Payments.AddField("PaymentTypeId", TFieldKind::Integer);
        Payments.AddField("Amount", TFieldKind::Currency);
        Payments.AddField("IsForPinTerminal", TFieldKind::Boolean);
        Payments.AddField("ExtenalIsComplete", TFieldKind::Boolean);
        Payments.Open();
        Payments.AppendRecord({{"Id", 1}, {"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromUnits(5))},
                               {"IsForPinTerminal", false}, {"ExtenalIsComplete", false}});
        Payments.AppendRecord({{"Id", 2}, {"PaymentTypeId", 2}, {"Amount", QVariant::fromValue(Currency::FromCents(1250))},
                               {"IsForPinTerminal", true}, {"ExtenalIsComplete", false}});
        Payments.First();

        // The key, the terminal UID and the names carry stray spaces. The requests are later
        // expected to carry the key and POIID trimmed.
        Context.AdyenApiKey = QStringLiteral("  ") + kTestKey + QStringLiteral(" ");
        Context.TilloraName = "Kassa Hal";
        Context.ExternalPinUID = " P400Plus-1 ";
        Context.Terminals = ThreeTerminals();
        // The expected service ids, "145" for the first attempt and "245" for the second, end in
        // this order id 45.
        Context.OrderId = 45;
        Context.PrinterTicketTypeId = 7;
        Context.OrderPaymentTypes = &Payments;
        // The lambda returns Context by value on each call. A test that changes Context or
        // Payments before Open therefore reaches the dialog.
        SetTerminalContextProvider([this] { return Context; });
    }

    void TearDown() override
    {
        // The provider is cleared before the base TearDown, so nothing reads this fixture's
        // Context after the fixture is gone.
        SetTerminalContextProvider({});
        WriteToLog().SetFolder(fOldLogFolder);
        TerminalTest::TearDown();
    }

    QString Logs() const { return ReadLogs(fLogDir.path()); }

    // Opens the dialog as its opener does; completions are counted.
    TFormPinExternal* Open()
    {
        // IsCompleted is set before StartPinTerminal, so a completion raised by the start itself
        // is also counted. An example is a payment with nothing due.
        auto* dialog = new TFormPinExternal();
        dialog->IsCompleted = [this](bool done) { Completions << done; };
        dialog->show();
        dialog->StartPinTerminal();
        return dialog;
    }

    // Payments stays owned by the fixture; the context only points at it, so the dialog's marks
    // land in this table. Completions records each IsCompleted argument in order, and {true}
    // proves exactly one successful completion.
    MemTable Payments;
    TTerminalContext Context;
    QList<bool> Completions;

private:
    // QTemporaryDir removes the folder and its log files when the fixture is destroyed.
    QTemporaryDir fLogDir;
    QString fOldLogFolder;
};

// With the terminal row already complete, nothing is due. The dialog completes with true, sends no
// request and logs that no payment was found.
TEST_F(PinPaymentDialog, NothingDueLogsAndCompletes)
{
    Payments.SetRecNo(1);
    Payments.Edit();
    Payments.FieldByName("ExtenalIsComplete").SetAsBoolean(true);
    Payments.Post();
    QPointer<QWidget> dialog = Open();
    EXPECT_TRUE(WaitGone(dialog));
    EXPECT_EQ(Completions, QList<bool>({true}));
    EXPECT_EQ(Terminal.RequestCount(), 0u);
    EXPECT_TRUE(Logs().contains("Payment not found.")) << Logs().toStdString();
}

TEST_F(PinPaymentDialog, RefusedPaymentShowsTheReasonAndOpnieuwSendsTheNextAttempt)
{
    TFakeTerminalAnswer refused = TFakeTerminalAnswer::PaymentReply("Failure", "refusalReason=Not%20enough%20balance");
    // The 400 ms delay keeps the payment running long enough to check that Escape and the close
    // handler are both ignored while it is active.
    refused.Delay = milliseconds(400);
    Terminal.Enqueue(refused);
    QPointer<TFormPinExternal> dialog = Open();

    // Running: only the status line; Escape does nothing.
    EXPECT_EQ(dialog->lblStatus->text(), "Betaling actief: € 12,50");
    EXPECT_TRUE(dialog->lblStatus->isVisible());
    EXPECT_FALSE(dialog->lblReason->isVisible());
    EXPECT_FALSE(dialog->btnRetryPayment->isVisible());
    EXPECT_FALSE(dialog->btnNo->isVisible());
    EXPECT_FALSE(dialog->btnYes->isVisible());
    EXPECT_FALSE(dialog->btnClose->isVisible());
    bool cancelled = false;
    dialog->OnCancel = [&] { cancelled = true; };
    // Neither Escape nor btnCloseClick may close a running payment or call OnCancel. The dialog
    // must still exist after 50 ms.
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    dialog->btnCloseClick();
    QTest::qWait(50);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(dialog->PaymentRunning());

    // The refusal arrives after the delay. The wait ends once "Opnieuw" becomes visible, with a
    // limit of ten seconds.
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog->btnRetryPayment->isVisible(); }, milliseconds(10000)));
    EXPECT_EQ(dialog->lblStatus->text(), "Aansturen PIN terminal mislukt.");
    // The reason is the URL-decoded refusalReason of the additional response:
    // "Not%20enough%20balance" becomes "Not enough balance".
    EXPECT_EQ(dialog->lblReason->text(), "Not enough balance");
    EXPECT_TRUE(dialog->lblReason->isVisible());
    EXPECT_TRUE(dialog->btnNo->isVisible());
    EXPECT_TRUE(Completions.isEmpty());
    // The log line holds the reason, followed by the additional response in decoded form.
    EXPECT_TRUE(Logs().contains("Not enough balance. refusalReason=Not enough balance")) << Logs().toStdString();

    // The answer is queued before the click, so the second attempt finds a paid reply waiting.
    Terminal.Enqueue(TFakeTerminalAnswer::Paid());
    dialog->btnRetryPayment->click();
    EXPECT_TRUE(WaitGone(dialog.data()));
    EXPECT_EQ(Completions, QList<bool>({true}));

    // Exactly two requests go out: the refused attempt and the paid retry. Each attempt gets its
    // own service id.
    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ServiceId(requests[0]), "145");
    EXPECT_EQ(ServiceId(requests[1]), "245");
    for (const auto& r : requests) {
        // The padded key from SetUp must reach the header trimmed, and the same holds for the UID
        // in POIID.
        EXPECT_EQ(r.Header("x-api-key"), kTestKey.toStdString());   // trimmed
        EXPECT_EQ(Header(r).value("POIID").toString(), "P400Plus-1");
        EXPECT_EQ(Header(r).value("SaleID").toString(), "Kassa Hal");
        const QJsonObject payment = Body(r)["SaleToPOIRequest"].toObject()["PaymentRequest"].toObject();
        // The requested amount is the 12,50 terminal row in euros, not the 5,00 row or the total.
        EXPECT_EQ(payment["PaymentTransaction"].toObject()["AmountsReq"].toObject()["RequestedAmount"].toDouble(), 12.5);
        EXPECT_EQ(payment["SaleData"].toObject()["SaleToAcquirerData"].toString(), "tenderOption=ReceiptHandler");
    }
    // The paid row, and only that one, is marked done.
    EXPECT_FALSE(Payments.Record(0).AsBoolean("ExtenalIsComplete"));
    // Only the second row, the one sent to the terminal, is marked complete after the paid answer.
    EXPECT_TRUE(Payments.Record(1).AsBoolean("ExtenalIsComplete"));
    EXPECT_TRUE(Logs().contains("Aansturen PIN gelukt."));
}

// The terminal's additional response names the card holder: the log line of a refusal keeps the
// reason and the card's last four, not the holder.
TEST_F(PinPaymentDialog, ARefusalIsLoggedWithItsReasonAndWithoutTheCardHolder)
{
    // The additional response carries two holder fields next to the reason and the card summary.
    Terminal.Enqueue(TFakeTerminalAnswer::PaymentReply(
        "Failure", "refusalReason=Declined&cardHolderName=J%20JANSEN&cardSummary=0011&cardHolder=Jan%20Jansen"));
    QPointer<TFormPinExternal> dialog = Open();
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnRetryPayment->isVisible(); }, milliseconds(10000)));
    EXPECT_EQ(dialog->lblReason->text(), "Declined");
    const QString logs = Logs();
    // Both holder fields are logged as "***", while the reason and cardSummary=0011 stay readable.
    EXPECT_TRUE(logs.contains(
        "[ERROR     ] Declined. refusalReason=Declined&cardHolderName=***&cardSummary=0011&cardHolder=*** []"))
        << logs.toStdString();
    EXPECT_FALSE(logs.contains("JANSEN", Qt::CaseInsensitive)) << logs.toStdString();
    dialog->btnNo->click();
    EXPECT_TRUE(WaitGone(dialog.data()));
}

TEST_F(PinPaymentDialog, AfterALostAnswerOpnieuwWaitsUntilTheReceiptIsChecked)
{
    // A dropped answer means the terminal may have taken the payment, so the outcome becomes
    // unknown rather than refused.
    Terminal.Enqueue(TFakeTerminalAnswer::Dropped());
    QPointer<TFormPinExternal> dialog = Open();
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnNo->isVisible(); }, milliseconds(10000)));
    EXPECT_TRUE(dialog->OutcomeUnknown());
    EXPECT_EQ(dialog->lblStatus->text(), "Uitkomst van de betaling onbekend.");
    EXPECT_TRUE(dialog->lblReason->text().contains("Controleer de laatste bon van de pinterminal")) << dialog->lblReason->text().toStdString();
    EXPECT_TRUE(dialog->btnReceiptChecked->isVisible());
    EXPECT_FALSE(dialog->btnRetryPayment->isEnabled());

    // No new payment goes out blind, not even through the start routine itself.
    dialog->btnRetryPayment->click();
    dialog->StartPinTerminal();
    QTest::qWait(300);
    EXPECT_EQ(Terminal.RequestCount(), 1u);
    EXPECT_TRUE(Completions.isEmpty());

    // The cashier found no payment on the receipt: now "Opnieuw" starts the next attempt.
    dialog->btnReceiptChecked->click();
    // Confirming the receipt check hides its button and enables "Opnieuw". Only the click after
    // that may send the second attempt, with service id 245.
    EXPECT_FALSE(dialog->btnReceiptChecked->isVisible());
    EXPECT_TRUE(dialog->btnRetryPayment->isEnabled());
    Terminal.Enqueue(TFakeTerminalAnswer::Paid());
    dialog->btnRetryPayment->click();
    EXPECT_TRUE(WaitGone(dialog.data()));
    EXPECT_EQ(Completions, QList<bool>({true}));
    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ServiceId(requests[1]), "245");
}

// The terminal has no status request: a payment answer that neither confirms nor refuses leaves the
// payment unknown, and "Opnieuw" sends nothing until the cashier has checked the terminal's last receipt.
// A refusal may be retried at once; a confirmation goes out once.
TEST_F(PinPaymentDialog, AnAnswerThatNeitherConfirmsNorRefusesWaitsForTheReceiptCheck)
{
    // This turns a terminal answer into a raw fake answer, so the route handler below can return
    // it itself.
    const auto json = [](const TFakeTerminalAnswer& a) { return TFakeAnswer::Json(a.Body, a.Status); };
    // The confirmation of the first attempt; every later attempt is paid for what it asked.
    const TFakeAnswer paid = json(TFakeTerminalAnswer::FullPaymentReply("Success", "145", "45", "12.50"));
    const TFakeAnswer refused = json(TFakeTerminalAnswer::PaymentReply("Failure", "refusalReason=Not enough balance"));
    // Each case pairs a first answer with the meaning the dialog should give it: confirmed,
    // refused or unknown.
    for (const TExchangeAnswerCase& c : ExchangeAnswerCases(refused, paid)) {
        SCOPED_TRACE(c.Name);
        // The counter is shared between the handler copy the backend keeps and the test's checks.
        // The first POST gets the case's answer; each later one is paid for what its request
        // asked.
        auto count = std::make_shared<std::atomic<int>>(0);
        Terminal.Backend().On("POST", "/sync", [=](const TFakeRequest& r) {
            return ++*count == 1 ? c.Answer : TFakeTerminalAnswer::PaidFor(r);
        });
        Terminal.Backend().ClearRequests();
        Completions.clear();
        // Row 2 is reset to open, because an earlier case may have marked it complete.
        Payments.Locate("Id", 2);
        Payments.Edit();
        Payments.FieldByName("ExtenalIsComplete").SetAsBoolean(false);
        Payments.Post();
        QPointer<TFormPinExternal> dialog = Open();
        // A confirmed answer must close the dialog after a single request, with one completion.
        if (c.Meaning == TAnswerMeaning::Confirmed) {
            EXPECT_TRUE(WaitGone(dialog.data()));
            EXPECT_EQ(Completions, QList<bool>({true}));
            EXPECT_EQ(*count, 1);
            continue;
        }
        ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnNo->isVisible(); }, milliseconds(10000)));
        const bool unknown = c.Meaning == TAnswerMeaning::Unknown;
        EXPECT_EQ(dialog->OutcomeUnknown(), unknown) << dialog->lblReason->text().toStdString();
        EXPECT_EQ(dialog->lblStatus->text(),
                  unknown ? "Uitkomst van de betaling onbekend." : "Aansturen PIN terminal mislukt.");
        EXPECT_EQ(dialog->btnReceiptChecked->isVisible(), unknown);
        dialog->btnRetryPayment->click();
        QTest::qWait(200);
        // When the outcome is unknown, the first "Opnieuw" sends nothing. Only the click after
        // "receipt checked" sends the second request; a refusal retries at once. Both paths end
        // with a count of 2.
        if (unknown) {
            EXPECT_EQ(*count, 1) << "no second payment before the receipt is checked";
            dialog->btnReceiptChecked->click();
            dialog->btnRetryPayment->click();
        }
        EXPECT_TRUE(WaitGone(dialog.data()));
        EXPECT_EQ(*count, 2);
        EXPECT_EQ(Completions, QList<bool>({true}));
    }
}

// A confirmation counts only for this payment: this attempt's service id, this order, the amount asked
// in euros. A "Success" for anything else, and a "Partial", may be another payment or part of this one:
// the outcome is unknown, the dialog says what the terminal confirmed, the order's payment stays open and
// "Opnieuw" waits until the cashier has checked the terminal's last receipt, as after a lost answer.
TEST_F(PinPaymentDialog, APaymentIsPaidOnlyForThisAttemptOrderAmountAndCurrency)
{
    using A = TFakeTerminalAnswer;
    struct TCase
    {
        const char* Name;
        TFakeTerminalAnswer Answer;
        const char* Said;   // empty: paid
    };
    // "success", the amount "12.5" as text and "eur" are all still taken as this payment. Each
    // other case differs in one field and must yield the quoted text. For example, "245" against
    // the expected "145" names another attempt, and a reply with no service id reads "geen".
    const TCase cases[] = {
        {"this payment", A::FullPaymentReply("Success", "145", "45", "12.50"), ""},
        {"this payment, amount as text", A::FullPaymentReply("success", "145", "45", "\"12.5\"", "eur"), ""},
        {"part of the amount", A::FullPaymentReply("Success", "145", "45", "5.00"),
         "De pinterminal bevestigt € 5,00 in plaats van € 12,50."},
        {"another currency", A::FullPaymentReply("Success", "145", "45", "12.50", "USD"),
         "De pinterminal bevestigt een betaling in USD in plaats van EUR."},
        {"another attempt", A::FullPaymentReply("Success", "245", "45", "12.50"),
         "De bevestiging van de pinterminal hoort bij een andere betaalpoging (245 in plaats van 145)."},
        {"another order", A::FullPaymentReply("Success", "145", "46", "12.50"),
         "De bevestiging van de pinterminal hoort bij een andere bestelling (46 in plaats van 45)."},
        {"a success that names nothing", A::PaymentReply("Success"),
         "De bevestiging van de pinterminal hoort bij een andere betaalpoging (geen in plaats van 145)."},
        {"partial", A::FullPaymentReply("Partial", "145", "45", "5.00"),
         "De pinterminal meldt een gedeeltelijke betaling: € 5,00 van € 12,50."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Terminal.ClearRequests();
        Completions.clear();
        Payments.Locate("Id", 2);
        Payments.Edit();
        Payments.FieldByName("ExtenalIsComplete").SetAsBoolean(false);
        Payments.Post();
        Terminal.Enqueue(c.Answer);
        QPointer<TFormPinExternal> dialog = Open();
        // An empty Said means the answer counts as paid for this attempt.
        const bool paid = QByteArray(c.Said).isEmpty();
        if (paid) {
            EXPECT_TRUE(WaitGone(dialog.data()));
            EXPECT_EQ(Completions, QList<bool>({true}));
            EXPECT_TRUE(Payments.Record(1).AsBoolean("ExtenalIsComplete"));
            continue;
        }
        ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnNo->isVisible(); }, milliseconds(10000)));
        EXPECT_TRUE(dialog->OutcomeUnknown());
        EXPECT_EQ(dialog->lblStatus->text(), "Uitkomst van de betaling onbekend.");
        // The reason begins with what the terminal confirmed, then a blank line, then the
        // instruction to check the last receipt.
        EXPECT_TRUE(dialog->lblReason->text().startsWith(QString::fromUtf8(c.Said) + "\n\n"))
            << dialog->lblReason->text().toStdString();
        EXPECT_TRUE(dialog->lblReason->text().contains("Controleer de laatste bon van de pinterminal"));
        EXPECT_TRUE(dialog->btnReceiptChecked->isVisible());
        EXPECT_FALSE(dialog->btnRetryPayment->isEnabled());
        dialog->btnRetryPayment->click();
        QTest::qWait(100);
        // Only the first request exists, and row 2 stays open.
        EXPECT_EQ(Terminal.RequestCount(), 1u) << "no second payment before the receipt is checked";
        EXPECT_TRUE(Completions.isEmpty());
        EXPECT_FALSE(Payments.Record(1).AsBoolean("ExtenalIsComplete"));
        // "Nee" closes the dialog without completing it.
        dialog->btnNo->click();
        EXPECT_TRUE(WaitGone(dialog.data()));
    }
}

TEST_F(PinPaymentDialog, CancelAfterAFailureClosesWithoutCompleting)
{
    // The failure carries no refusalReason, so the reason label stays empty.
    Terminal.Enqueue(TFakeTerminalAnswer::PaymentReply("Failure"));
    QPointer<TFormPinExternal> dialog = Open();
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnNo->isVisible(); }, milliseconds(10000)));
    EXPECT_EQ(dialog->lblReason->text(), "");
    dialog->btnNo->click();
    EXPECT_TRUE(WaitGone(dialog.data()));
    // Cancelling after a failure neither completes the dialog nor marks the terminal row.
    EXPECT_TRUE(Completions.isEmpty());
    EXPECT_FALSE(Payments.Record(1).AsBoolean("ExtenalIsComplete"));
}

// A run through payments, aborts and prints that fail in every way: the key reaches no log line, no
// REST log message and no mail.
TEST_F(PinPaymentDialog, TheKeyAppearsInNoLogOrMail)
{
    // The texts of REST log messages, mail alerts and notifications are all collected, so none of
    // them can carry the key unseen.
    QStringList busTexts;
    const int logSub = TMsg::Subscribe<TRestLog>([&](TRestLog l) { busTexts << l.LogLine; });
    const int mailSub = TMsg::Subscribe<TMailAlert>([&](TMailAlert m) { busTexts << m.Body; });
    const int noteSub = TMsg::Subscribe<TNotificationItem>([&](TNotificationItem n) { busTexts << n.msg; });

    // A 401 security error goes down the terminal's error path, which may log or mail details of
    // the request.
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(401, R"({"errorType":"security"})"));
    QPointer<TFormPinExternal> dialog = Open();
    ASSERT_TRUE(FakeWaitUntil([&] { return dialog && dialog->btnRetryPayment->isVisible(); }, milliseconds(10000)));
    dialog->btnNo->click();

    // A client built directly with the key runs an abort outside the dialog, so the abort's
    // logging is covered as well.
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    std::optional<bool> aborted;
    client.CancelOrder([&](bool ok) { aborted = ok; });
    ASSERT_TRUE(FakeWaitUntil([&] { return aborted.has_value(); }, milliseconds(10000)));
    std::optional<TAdyenResult> receipt, tickets;
    // The horeca print gets a 500 reply, and the tickets print gets text that is not JSON. Both
    // must report failure.
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(500));
    SendPrintHorecaToAdyen("t", "Kassa", "P400", kTestKey, R"({"Text":"Test print. Working"})",
                           [&](const TAdyenResult& r) { receipt = r; });
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey, "not json{||}", [&](const TAdyenResult& r) { tickets = r; });
    ASSERT_TRUE(FakeWaitUntil([&] { return receipt && tickets; }, milliseconds(10000)));
    EXPECT_FALSE(receipt->ResultOk);
    EXPECT_FALSE(tickets->ResultOk);

    // The handlers capture locals by reference, so they are removed before the checks and before
    // the locals go out of scope.
    TMsg::UnSubscribe<TRestLog>(logSub);
    TMsg::UnSubscribe<TMailAlert>(mailSub);
    TMsg::UnSubscribe<TNotificationItem>(noteSub);
    const QString logs = Logs();
    // The log must not be empty; otherwise the check that the key is absent would prove nothing.
    EXPECT_FALSE(logs.isEmpty());
    EXPECT_FALSE(logs.contains(kTestKey));
    EXPECT_FALSE(busTexts.join('\n').contains(kTestKey));
    EXPECT_FALSE(receipt->msg.contains(kTestKey));
    EXPECT_FALSE(tickets->msg.contains(kTestKey));
}
