// The terminal messages, the client and the print chain, against the fake terminal over real HTTPS.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/TerminalPrintNotices.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "tests/orders/TerminalFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <iterator>
#include <optional>
#include <thread>

namespace {

using std::chrono::milliseconds;

// Collects the outcome of a print routine or request.
struct TPrintOutcome
{
    // Stays empty until the callback runs, which is what Wait polls for. A later call overwrites
    // the earlier result.
    std::optional<TAdyenResult> Result;
    // Counts every callback. Tests compare it to 1 to catch a routine that reports twice.
    int Calls = 0;
    // The callback captures this object by pointer, so a TPrintOutcome must outlive every request
    // it is handed to. Each test keeps it on its own stack until the checks are done.
    TAdyenResultProc Proc()
    {
        return [this](const TAdyenResult& r) {
            Result = r;
            ++Calls;
        };
    }
    // Polls through FakeWaitUntil until a result is stored or the timeout passes (10 seconds
    // unless given). It returns false on timeout, so callers can ASSERT on it before dereferencing
    // Result.
    bool Wait(milliseconds timeout = milliseconds(10000)) const
    {
        return FakeWaitUntil([this] { return Result.has_value(); }, timeout);
    }
};

QStringList KeysInOrder(const QByteArray& body, const QStringList& keys)
{
    // The order of the members as written: sort the keys by their first position in the text.
    QList<QPair<qsizetype, QString>> found;
    // A key missing from the body gets position -1 from indexOf and so sorts before every key that
    // was found. Only the quoted key followed by a colon is searched for, so a value that happens
    // to equal a key's name is not taken for that key.
    for (const QString& k : keys)
        found.append({body.indexOf("\"" + k.toUtf8() + "\":"), k});
    // Pairs sort by position first and then by key. For body {"b":1,"a":2} and keys {"a","b"} the
    // positions are 8 and 1, which gives {"b","a"}. Two missing keys both sit at -1 and fall into
    // alphabetical order.
    std::sort(found.begin(), found.end());
    QStringList order;
    for (const auto& f : found)
        order << f.second;
    return order;
}

// The path is the TILLORA_TEST_DATA directory plus "/terminal/" plus the name. If the file can't
// be opened, a non-fatal failure is recorded and readAll returns empty bytes, so the comparison
// that follows fails as well.
QByteArray Golden(const char* name)
{
    QFile f(qEnvironmentVariable("TILLORA_TEST_DATA") + QStringLiteral("/terminal/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return f.readAll();
}

} // namespace

// ---------------------------------------------------------------- messages

TEST(AdyenMessages, TemplateMessagesAreWrittenExactly)
{
    // The till name holds quotes, so the golden files also pin down how the SaleID is escaped.
    const QString till = QStringLiteral("Kassa \"Hal\"");
    // Compares whole byte strings: spacing, member order and escaping must all match the golden
    // file exactly.
    EXPECT_EQ(AdyenMessages::AbortRequest(till, "P400Plus-1", "345"), Golden("abort.json"));
    QByteArray document;
    // PrintDocumentRequest writes into its out argument and returns whether the lines were
    // accepted. Here no error text is wanted, so the error pointer is null.
    ASSERT_TRUE(AdyenMessages::PrintDocumentRequest(
        till, "P400Plus-1", "aB3dE5gp0",
        R"({"CharacterStyle":"Bold","Alignment":"Centred","EndOfLineFlag":true,"Text":"Test print. Working"})", document,
        nullptr));
    EXPECT_EQ(document, Golden("document.json"));
    // The C++ literal "A1\\B2" is A1\B2 with one backslash, which the message has to escape in the
    // barcode value.
    EXPECT_EQ(AdyenMessages::PrintQRCodeRequest(till, "P400Plus-1", "aB3dE5gq1", "A1\\B2"), Golden("qrcode.json"));
}

TEST(AdyenMessages, EveryMessageStartsWithItsHeaderInOrderAndEscapesItsValues)
{
    // Till and POIID both hold a quote and a backslash, so every message below must escape them in
    // its header for the parse to succeed.
    const QString till = QStringLiteral("Kassa \"Hal\" \\ 1");
    const QString poiid = QStringLiteral("P400\"x\\");
    QByteArray document;
    ASSERT_TRUE(AdyenMessages::PrintDocumentRequest(till, poiid, "abcD3fGp0", R"({"Text":"x"})", document, nullptr));
    struct TCase
    {
        const char* Name;
        QByteArray Body;
        const char* Class;
        const char* Category;
        const char* ServiceId;
        const char* BodyMember;
    } cases[] = {
        {"payment", AdyenMessages::PaymentRequest(till, poiid, "345", "45", Currency::FromCents(1250), true,
                                                  QDateTime::currentDateTime()),
         "Service", "Payment", "345", "PaymentRequest"},
        {"abort", AdyenMessages::AbortRequest(till, poiid, "345"), "Service", "Abort", "345", "AbortRequest"},
        {"document", document, "Device", "Print", "abcD3fGp0", "PrintRequest"},
        {"qr", AdyenMessages::PrintQRCodeRequest(till, poiid, "abcD3fGq1", "Q\"R\\"), "Device", "Print", "abcD3fGq1",
         "PrintRequest"},
    };
    // The written order every non-payment header must keep; KeysInOrder compares against this
    // list.
    const QStringList headerKeys = {"ProtocolVersion", "MessageClass", "MessageCategory", "MessageType",
                                    "SaleID",          "ServiceID",    "POIID"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(c.Body, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.Body.toStdString();
        const QJsonObject request = doc.object().value("SaleToPOIRequest").toObject();
        // Exactly two members: the header and the single body member named in the case, nothing
        // else.
        EXPECT_EQ(request.size(), 2);
        EXPECT_TRUE(request.contains(c.BodyMember));
        // The header must be written before the body member in the text, not merely present.
        EXPECT_EQ(KeysInOrder(c.Body, {"MessageHeader", c.BodyMember}), QStringList({"MessageHeader", c.BodyMember}));
        const QJsonObject h = request.value("MessageHeader").toObject();
        EXPECT_EQ(h.value("ProtocolVersion").toString(), "3.0");
        EXPECT_EQ(h.value("MessageClass").toString(), c.Class);
        EXPECT_EQ(h.value("MessageCategory").toString(), c.Category);
        EXPECT_EQ(h.value("MessageType").toString(), "Request");
        // Getting back the exact till text after parsing proves the quote and backslash were
        // escaped and not dropped.
        EXPECT_EQ(h.value("SaleID").toString(), till);
        EXPECT_EQ(h.value("ServiceID").toString(), c.ServiceId);
        EXPECT_EQ(h.value("POIID").toString(), poiid);
        if (QByteArray(c.Name) != "payment")   // the payment's members may come in any order
            EXPECT_EQ(KeysInOrder(c.Body, headerKeys), headerKeys);
    }
    // cases[1] and cases[3] are picked by position in the table above, so reordering the cases
    // breaks these two lookups.
    const QJsonObject abort = QJsonDocument::fromJson(cases[1].Body).object()["SaleToPOIRequest"].toObject()["AbortRequest"].toObject();
    EXPECT_EQ(abort["AbortReason"].toString(), "MerchantAbort");
    // The abort points at the payment it ends by category, SaleID and the payment's ServiceID
    // "345".
    EXPECT_EQ(abort["MessageReference"].toObject(),
              QJsonObject({{"MessageCategory", "Payment"}, {"SaleID", till}, {"ServiceID", "345"}}));
    const QJsonObject qr = QJsonDocument::fromJson(cases[3].Body).object()["SaleToPOIRequest"].toObject()["PrintRequest"]
                               .toObject()["PrintOutput"].toObject();
    EXPECT_EQ(qr["DocumentQualifier"].toString(), "CustomerReceipt");
    EXPECT_EQ(qr["OutputContent"].toObject()["OutputBarcode"].toObject(),
              QJsonObject({{"BarcodeType", "QRCode"}, {"BarcodeValue", "Q\"R\\"}}));
}

TEST(AdyenMessages, PrintLinesMustBeTheElementsOfAJsonArrayOfObjects)
{
    // Each case gives the text placed inside the OutputText array, whether it is accepted, and how
    // many array elements it must yield.
    struct TCase
    {
        const char* Lines;
        bool Ok;
        int Elements;
    } cases[] = {
        {R"({"CharacterStyle":"Bold","Alignment":"Centred","EndOfLineFlag":true,"Text":"Test print. Working"})", true, 1},
        {R"({"Text":"a"}, {"Text":"b"})", true, 2},
        {"", true, 0},
        {R"({"Text":"a"}{"Text":"b"})", false, 0},
        {R"({"Text":"a"}],"x":[{"Text":"b"})", false, 0},
        {R"("just text")", false, 0},
        {R"({"Text":"a)", false, 0},
    };
    // Accepted: one object gives 1 element, two comma-separated objects give 2, and an empty
    // string gives 0. Refused: two objects with no comma, text that closes the array and opens
    // another member, a bare string, and an unterminated string.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        QByteArray out;
        QString error;
        // ASSERT_EQ ends the whole test at the first case whose accept/refuse answer is wrong. A
        // refusal must also fill the error text.
        ASSERT_EQ(AdyenMessages::PrintDocumentRequest("Kassa", "P400", "s", c.Lines, out, &error), c.Ok);
        if (!c.Ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        const QJsonObject output = QJsonDocument::fromJson(out).object()["SaleToPOIRequest"].toObject()["PrintRequest"]
                                       .toObject()["PrintOutput"].toObject();
        // An accepted document is always a "Document" print, answered at "PrintEnd", in text
        // format.
        EXPECT_EQ(output["DocumentQualifier"].toString(), "Document");
        EXPECT_EQ(output["ResponseMode"].toString(), "PrintEnd");
        EXPECT_EQ(output["OutputContent"].toObject()["OutputFormat"].toString(), "Text");
        EXPECT_EQ(output["OutputContent"].toObject()["OutputText"].toArray().size(), c.Elements);
    }
}

TEST(AdyenMessages, TimeStampIsLocalTimeWithMillisecondsAndOffset)
{
    // Exactly three fraction digits, then either Z or a ±hh:mm offset. Seconds without
    // milliseconds, or a bare local time with no offset, would fail.
    static const QRegularExpression iso(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
    const QDateTime when = QDateTime::currentDateTime();
    const QString text = AdyenMessages::IsoTimeStamp(when);
    EXPECT_TRUE(iso.match(text).hasMatch()) << text.toStdString();
    // Parsing the text back must give the same millisecond as the input, so the offset written
    // must be the one that belongs to the local time.
    EXPECT_EQ(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
}

TEST(AdyenMessages, PaymentRepliesGiveTheirOutcome)
{
    // Replies for what was asked (attempt 1 of order 45, € 12,50), with the result and additional response.
    const auto reply = [](const char* result, const char* additional) {
        // Every reply built here answers what was asked: service 145, transaction 45, 12.5 EUR.
        // Only Result and AdditionalResponse differ between cases.
        return QByteArray(R"({"SaleToPOIResponse":{"MessageHeader":{"ServiceID":"145"},"PaymentResponse":{"Response":{"Result":")")
               + result + R"(","AdditionalResponse":")" + additional
               + R"("},"SaleData":{"SaleTransactionID":{"TransactionID":"45"}},)"
                 R"("PaymentResult":{"AmountsResp":{"AuthorizedAmount":12.5,"Currency":"EUR"}}}}})";
    };
    // The fields are service ID, order ID and amount. 1250 cents matches the reply's
    // AuthorizedAmount of 12.5.
    const AdyenMessages::TPaymentAsked asked{"145", "45", Currency::FromCents(1250)};
    struct TCase
    {
        const char* Name;
        QByteArray Body;
        bool Success;
        const char* Reason;
        const char* Additional;
    } cases[] = {
        {"Success", reply("Success", ""), true, "", ""},
        {"SUCCESS", reply("SUCCESS", "tid=1"), true, "", "tid=1"},
        {"successful", reply("successful", ""), false, "", ""},
        {"Failure with reason",
         reply("Failure", "tid=7&refusalReason=Not%20enough%20balance&message=Refused"), false, "Not enough balance",
         "tid=7&refusalReason=Not enough balance&message=Refused"},
        {"plus is a blank", reply("Failure", "refusalReason=Card+expired"), false, "Card expired",
         "refusalReason=Card expired"},
        {"decoded before split", reply("Failure", "refusalReason=A%26B&x=1"), false, "A", "refusalReason=A&B&x=1"},
        {"members in any case",
         R"({"saletopoiresponse":{"messageheader":{"serviceid":"145"},"paymentresponse":{"response":{"result":"success"},)"
         R"("saledata":{"saletransactionid":{"transactionid":"45"}},"paymentresult":{"amountsresp":{"authorizedamount":"12.50","currency":"eur"}}}}})",
         true, "", ""},
        {"no Result", R"({"SaleToPOIResponse":{"PaymentResponse":{"Response":{}}}})", false, "", ""},
        {"event fallback",
         R"({"SaleToPOIRequest":{"EventNotification":{"EventToNotify":"Reject","EventDetails":"message=Device%20busy"}}})",
         false, "message=Device busy", ""},
        {"neither", reply("Failure", "message=Declined"), false, "", "message=Declined"},
        {"no JSON", "<html>gateway</html>", false, "", ""},
    };
    // "Success" is matched without regard to case but as a whole word, so "successful" fails. The
    // reason is the refusalReason value after percent-decoding and turning '+' into a blank.
    // Decoding happens before splitting on '&', so "A%26B&x=1" gives reason "A". Member names and
    // values may be in any case, and the amount may be the string "12.50". Without a payment
    // response, the decoded EventDetails of an event notification is the reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTerminalOrderStatus s = AdyenMessages::ReadPaymentReply(c.Body, asked);
        EXPECT_EQ(s.Status == TTerminalOrderResultStatus::torSuccess, c.Success);
        // No case here counts as unknown, not even an unreadable body: a reply that came back at
        // all gives a known outcome.
        EXPECT_FALSE(s.OutcomeUnknown);
        EXPECT_EQ(s.Reason, QString::fromUtf8(c.Reason));
        // AdditionalResponse is kept decoded and whole. In the "neither" case it is the only
        // detail given, and the reason stays empty.
        EXPECT_EQ(s.AdditionalResponse, QString::fromUtf8(c.Additional));
    }
}

// ExtractBarcode changes the text in place and returns the value between the first well-formed
// "{!" … "!}" pair.
TEST(AdyenMessages, ExtractBarcodeTakesTheValueAndRemovesOnlyTheMarkers)
{
    struct TCase
    {
        const char* Text;
        const char* Value;
        const char* Left;
    } cases[] = {
        {R"({"Text":"{!A1!}"})", "A1", R"({"Text":"A1"})"},
        {"no markers", "", "no markers"},
        {"{!!}", "", ""},
        {"x{!1!}y{!2!}", "1", "x1y{!2!}"},
        // A marker without its partner is text (a visitor's name): it stays, and never empties or cuts the code.
        {"ab!}cd", "", "ab!}cd"},
        {"{!open", "", "{!open"},
        {"{!}", "", "{!}"},
        {R"({"Text":"Jan!}"},{"Text":"{!ABCDE!}"})", "ABCDE", R"({"Text":"Jan!}"},{"Text":"ABCDE"})"},
        {R"({"Text":"Jan{!"},{"Text":"{!ABCDE!}"})", "ABCDE", R"({"Text":"Jan{!"},{"Text":"ABCDE"})"},
        {R"({"Text":"{!ABCDE!}"},{"Text":"{!Jan!}}"})", "ABCDE", R"({"Text":"ABCDE"},{"Text":"{!Jan!}}"})"},
        {"!}{!AB!}{!", "AB", "!}AB{!"},
    };
    // Only the first pair is taken: "x{!1!}y{!2!}" gives "1" and leaves the second pair in place.
    // "{!}" is no pair, because the '!' after the brace cannot also start the closing "!}". In
    // "!}{!AB!}{!" the stray markers on either side stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QString text = QString::fromUtf8(c.Text);
        EXPECT_EQ(ExtractBarcode(text), QString::fromUtf8(c.Value));
        EXPECT_EQ(text, QString::fromUtf8(c.Left));
    }
}

TEST(AdyenMessages, ReceiptHandlerWhenAPrinterIsSetToATerminalType)
{
    // Each row is {ticket printer type, horeca printer type, expected}. A 6 or a 7 in either field
    // gives true, and every other row, including 0/0, gives false.
    const int types[][3] = {{0, 0, 0}, {6, 0, 1}, {0, 7, 1}, {7, 6, 1}, {5, 2, 0}, {3, 4, 0}};
    for (const auto& t : types) {
        TTerminalContext c;
        c.PrinterTicketTypeId = t[0];
        c.PrinterHorecaTypeId = t[1];
        EXPECT_EQ(c.PosHandlesReceipt(), bool(t[2])) << t[0] << "/" << t[1];
    }
}

// ---------------------------------------------------------------- client over HTTPS

TEST_F(TerminalTest, EveryRequestIsAPostToSyncWithTheKeyAndNoSessionHeaders)
{
    // The arguments are the key, the till name that becomes SaleID, and the terminal ID that
    // becomes POIID.
    TAdyenTerminalPayment client(kTestKey, "Kassa Hal", "P400Plus-1");
    Terminal.Enqueue(TFakeTerminalAnswer::PaymentReply("Success"));
    std::optional<TTerminalOrderStatus> payment;
    // The arguments are order ID, attempt, amount, the receipt-handler flag and the callback. The
    // payment is awaited before the abort is sent.
    client.SendOrder("45", 1, Currency::FromCents(500), false, [&](const TTerminalOrderStatus& s) { payment = s; });
    ASSERT_TRUE(FakeWaitUntil([&] { return payment.has_value(); }, milliseconds(10000)));
    std::optional<bool> aborted;
    client.CancelOrder([&](bool ok) { aborted = ok; });
    ASSERT_TRUE(FakeWaitUntil([&] { return aborted.has_value(); }, milliseconds(10000)));
    TPrintOutcome doc, qr;
    // The document and the QR code are started back to back without waiting in between.
    client.PrintOrder("s1", "", R"({"Text":"x"})", doc.Proc());
    client.PrintQRCode("s2", "QR", qr.Proc());
    ASSERT_TRUE(doc.Wait());
    ASSERT_TRUE(qr.Wait());
    EXPECT_TRUE(*aborted);

    // Requests holds every request the fake received, in arrival order. The four here are payment,
    // abort, document and QR code.
    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& r : requests) {
        SCOPED_TRACE(r.Body);
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Path, "/sync");
        EXPECT_EQ(r.Header("x-api-key"), kTestKey.toStdString());
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        EXPECT_EQ(r.Header("User-Agent"), "ZK-Tillora");
        EXPECT_EQ(r.Header("Accept"), "application/json");
        EXPECT_EQ(r.Header("Accept-Charset"), "utf-8, *;q=0.8");
        // Only checks that gzip is offered, since Qt writes this header itself.
        EXPECT_NE(r.Header("Accept-Encoding").find("gzip"), std::string::npos);   // Qt's own
        // None of these headers may reach the terminal. Its only credential is the x-api-key
        // header.
        for (const char* sessionHeader : {"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan"})
            EXPECT_FALSE(r.HasHeader(sessionHeader)) << sessionHeader;
    }
    // OverlapCount counts requests that were open at the same moment. Zero shows the back-to-back
    // document and QR code went out one after the other.
    EXPECT_EQ(Terminal.OverlapCount(), 0);
}

TEST_F(TerminalTest, PaymentRequestCarriesAttemptOrderAndAmount)
{
    // Runs once with each flag value, each time with a fresh client and a cleared request list, so
    // front() is this round's payment.
    for (bool receiptHandler : {true, false}) {
        SCOPED_TRACE(receiptHandler);
        Terminal.ClearRequests();
        TAdyenTerminalPayment client(kTestKey, "Kassa Hal", "P400Plus-1");
        std::optional<TTerminalOrderStatus> outcome;
        client.SendOrder("45", 3, Currency::FromCents(1250), receiptHandler,
                         [&](const TTerminalOrderStatus& s) { outcome = s; });
        ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(10000)));
        ASSERT_EQ(Terminal.RequestCount(), 1u);
        const TFakeRequest r = Terminal.Requests().front();
        const QJsonObject request = Body(r).value("SaleToPOIRequest").toObject();
        EXPECT_EQ(request.keys(), QStringList({"MessageHeader", "PaymentRequest"}));
        // The service ID is the attempt followed by the order: attempt 3 of order 45 gives "345".
        // The static LastServiceId keeps it for later prints.
        EXPECT_EQ(ServiceId(r), "345");
        EXPECT_EQ(TAdyenTerminalPayment::LastServiceId(), "345");
        const QJsonObject payment = request.value("PaymentRequest").toObject();
        const QJsonObject amounts = payment["PaymentTransaction"].toObject()["AmountsReq"].toObject();
        EXPECT_EQ(amounts["Currency"].toString(), "EUR");
        EXPECT_TRUE(amounts["RequestedAmount"].isDouble());
        // 1250 cents becomes 12.5. The raw-text check below also demands a JSON number with no
        // trailing zero and no quotes.
        EXPECT_EQ(amounts["RequestedAmount"].toDouble(), 12.5);
        EXPECT_NE(r.Body.find("\"RequestedAmount\":12.5"), std::string::npos);
        const QJsonObject sale = payment["SaleData"].toObject();
        EXPECT_EQ(sale["SaleTransactionID"].toObject()["TransactionID"].toString(), "45");
        EXPECT_FALSE(sale["SaleTransactionID"].toObject()["TimeStamp"].toString().isEmpty());
        // The flag only changes the tenderOption value, which is left empty when it is false.
        EXPECT_EQ(sale["SaleToAcquirerData"].toString(),
                  receiptHandler ? "tenderOption=ReceiptHandler" : "tenderOption=");
        // The fake's default answer holds no result ({}): it neither confirms nor refuses the payment.
        EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torFailure);
        EXPECT_TRUE(outcome->OutcomeUnknown);
    }
}

TEST_F(TerminalTest, PaymentOutcomesOverTheWire)
{
    // Dropped answers give the generic Dutch message as the reason, where a refusal gives its
    // decoded refusalReason.
    struct TCase
    {
        const char* Name;
        TFakeTerminalAnswer Answer;
        bool Success;
        const char* Reason;
    } cases[] = {
        {"success", TFakeTerminalAnswer::Paid(), true, ""},
        {"refused", TFakeTerminalAnswer::PaymentReply("Failure", "refusalReason=Not%20enough%20balance"), false,
         "Not enough balance"},
        {"dropped", TFakeTerminalAnswer::Dropped(), false, "Excuses. Er heeft een fout plaatsgevonden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each enqueued answer serves the next request. Anything beyond the queue gets the fake's
        // default answer.
        Terminal.Enqueue(c.Answer);
        // A second request after a dropped connection would be answered the same way; there must be none.
        if (c.Answer.Drop)
            Terminal.SetDefaultAnswer(TFakeTerminalAnswer::Dropped());
        // Counted before the client exists, so the difference below covers only this case's
        // requests.
        const auto requestsBefore = Terminal.RequestCount();
        TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
        std::optional<TTerminalOrderStatus> outcome;
        client.SendOrder("9", 1, Currency::FromUnits(1), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
        // Longer than elsewhere, to give a dropped connection time to surface as an error.
        ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(20000)));
        EXPECT_EQ(outcome->Status == TTerminalOrderResultStatus::torSuccess, c.Success);
        EXPECT_EQ(outcome->Reason, QString::fromUtf8(c.Reason));
        // A payment goes to the terminal at most once, also when its connection drops.
        if (c.Answer.Drop) {
            // qWait runs the event loop for 200 ms, so a resend would have time to reach the fake
            // before the count is taken.
            QTest::qWait(200);
            EXPECT_EQ(Terminal.RequestCount() - requestsBefore, 1u);
        }
        // Restores the default, so a case after a dropped one is not dropped too.
        Terminal.SetDefaultAnswer(TFakeTerminalAnswer::Ok());
    }
}

TEST_F(TerminalTest, NoAnswerInTimeFailsThePayment)
{
    // A static setting of the client class: 300 ms against an answer held back for 3000 ms.
    TAdyenTerminalPayment::RequestTimeout = 300;
    TFakeTerminalAnswer slow = TFakeTerminalAnswer::PaymentReply("Success");
    slow.Delay = milliseconds(3000);
    Terminal.Enqueue(slow);
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    std::optional<TTerminalOrderStatus> outcome;
    client.SendOrder("9", 1, Currency::FromUnits(1), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
    // 2500 ms ends before the delayed answer could arrive, so an outcome here can only come from
    // the timeout.
    ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(2500)));
    EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torFailure);
    EXPECT_EQ(outcome->Reason, "Excuses. Er heeft een fout plaatsgevonden.");
}

TEST_F(TerminalTest, AnAbortWithTheSameServiceIdEndsTheRunningPayment)
{
    TFakeTerminalAnswer slow = TFakeTerminalAnswer::PaymentReply("Success");
    slow.Delay = milliseconds(3000);
    // The slow answer serves the payment. The immediate Ok serves the abort.
    Terminal.Enqueue(slow);
    Terminal.Enqueue(TFakeTerminalAnswer::Ok());
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    std::optional<TTerminalOrderStatus> outcome;
    client.SendOrder("77", 2, Currency::FromUnits(3), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
    // Waits until the payment reached the fake, so the abort is sent while the payment is still
    // open.
    ASSERT_TRUE(Terminal.WaitForRequests(1));
    std::optional<bool> aborted;
    client.CancelOrder([&](bool ok) { aborted = ok; });
    // The abort is answered at once and the payment only after 3000 ms. An outcome within 2500 ms
    // therefore comes from the abort ending the payment.
    ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value() && aborted.has_value(); }, milliseconds(2500)));
    EXPECT_TRUE(*aborted);
    EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torFailure);
    EXPECT_EQ(outcome->Reason, "Request cancelled.");

    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Terminal.OverlapCount(), 1);   // the abort goes out while the payment is open
    EXPECT_EQ(Header(requests[1]).value("MessageCategory").toString(), "Abort");
    // Attempt 2 of order 77 gives "277". The abort carries the payment's own ServiceID, both in
    // its header and in MessageReference.
    EXPECT_EQ(ServiceId(requests[1]), "277");
    EXPECT_EQ(Body(requests[1])["SaleToPOIRequest"].toObject()["AbortRequest"].toObject()["MessageReference"]
                  .toObject()["ServiceID"].toString(),
              ServiceId(requests[0]));
}

TEST_F(TerminalTest, AnAbortAnsweredFirstKeepsAPaymentAnswerThatHadArrived)
{
    // Both answers are in before the window handles either; the abort's is handled first.
    TFakeTerminalAnswer paid = TFakeTerminalAnswer::Paid();
    // The payment is answered after 600 ms and the abort after 200 ms. Both are in within the 1500
    // ms sleep below.
    paid.Delay = milliseconds(600);
    TFakeTerminalAnswer abortAnswer = TFakeTerminalAnswer::Ok();
    abortAnswer.Delay = milliseconds(200);
    Terminal.Enqueue(paid);
    Terminal.Enqueue(abortAnswer);
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    std::optional<TTerminalOrderStatus> outcome;
    client.SendOrder("77", 1, Currency::FromUnits(3), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
    ASSERT_TRUE(Terminal.WaitForRequests(1));
    std::optional<bool> aborted;
    client.CancelOrder([&](bool ok) { aborted = ok; });
    // sleep_for blocks this thread, and with it the event loop, so both answers arrive over the
    // wire but neither is handled yet. qWait would let them be handled as they come.
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value() && aborted.has_value(); }, milliseconds(5000)));
    EXPECT_TRUE(*aborted);
    // A success that had already arrived is kept even though the abort's answer is handled first.
    EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torSuccess) << outcome->Reason.toStdString();
    EXPECT_FALSE(outcome->OutcomeUnknown);
}

TEST_F(TerminalTest, APaymentWhoseAnswerIsLostHasAnUnknownOutcome)
{
    struct TCase
    {
        const char* Name;
        bool Down;
        TFakeTerminalAnswer Answer;
        bool Unknown;
    };
    const TCase cases[] = {
        {"dropped", false, TFakeTerminalAnswer::Dropped(), true},
        {"refused", false, TFakeTerminalAnswer::PaymentReply("Failure"), false},
        {"terminal service down", true, TFakeTerminalAnswer::Ok(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Stop is not undone inside the loop, so this case must stay last in the table.
        if (c.Down)
            Terminal.Stop();
        else
            Terminal.Enqueue(c.Answer);
        TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
        std::optional<TTerminalOrderStatus> outcome;
        client.SendOrder("9", 1, Currency::FromUnits(1), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
        ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(20000)));
        EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torFailure);
        // Only the dropped connection leaves the payment unknown. A refusal is a known answer, and
        // so is a terminal service that cannot be reached at all.
        EXPECT_EQ(outcome->OutcomeUnknown, c.Unknown);
    }
}

TEST_F(TerminalTest, NoRedirectTakesTheKeyToAnotherAddress)
{
    // A second backend on its own port that answers {} to anything. A followed redirect would show
    // up in its request count.
    TFakeBackend other;
    ASSERT_TRUE(other.Start());
    other.SetFallback(TFakeAnswer::Json("{}"));
    // Both a method-changing (302) and a method-keeping (307) redirect are tried.
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        TFakeAnswer moved = TFakeAnswer::Json("{}", status);
        moved.Headers = {{"Location", QStringLiteral("https://localhost:%1/sync").arg(other.Port()).toStdString()}};
        // The terminal backend now answers POST /sync with the redirect. Its request list is
        // cleared for each status.
        Terminal.Backend().On("POST", "/sync", moved);
        Terminal.Backend().ClearRequests();
        TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
        int paymentCalls = 0;
        std::optional<TTerminalOrderStatus> outcome;
        client.SendOrder("9", 1, Currency::FromUnits(1), false, [&](const TTerminalOrderStatus& s) {
            ++paymentCalls;
            outcome = s;
        });
        TPrintOutcome print;
        client.PrintOrder("s1", "", R"({"Text":"x"})", print.Proc());
        ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(10000)));
        ASSERT_TRUE(print.Wait());
        // A short event-loop run after both callbacks, so a second callback or a late followed
        // redirect would be seen.
        QTest::qWait(200);
        EXPECT_EQ(paymentCalls, 1);
        EXPECT_EQ(print.Calls, 1);
        EXPECT_EQ(outcome->Status, TTerminalOrderResultStatus::torFailure);
        EXPECT_TRUE(outcome->OutcomeUnknown) << "the payment went out; a redirect says nothing of what became of it";
        EXPECT_FALSE(print.Result->ResultOk);
        // Two requests: the payment and the print, each sent once to the terminal's own address.
        EXPECT_EQ(Terminal.Backend().RequestCount(), 2u);
        EXPECT_EQ(other.RequestCount(), 0u) << "the terminal key went on to the other host";
    }
}

TEST_F(TerminalTest, DocumentsAreFittedToTheTerminalButQrCodesNever)
{
    // A rule of 53 dashes, longer than a fitted line.
    const QString rule53(53, u'-');
    // The second line holds a non-breaking-space entity in upper and in lower case.
    const QString lines = QStringLiteral(R"({"Text":"%1"},{"Text":"a&NBSP;b&nbsp;c"})").arg(rule53);
    struct TCase
    {
        const char* TerminalId;
        bool Fitted;
    } cases[] = {{"P400Plus-1", true}, {"V400c-2", false}, {"ab-v400C", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.TerminalId);
        Terminal.ClearRequests();
        TAdyenTerminalPayment client(kTestKey, "Kassa", c.TerminalId);
        TPrintOutcome doc, qr;
        client.PrintOrder("s1", "", lines, doc.Proc());
        client.PrintQRCode("s2", rule53 + "&nbsp;", qr.Proc());
        // Waiting on the QR code alone is enough, because the document was started first and is
        // expected to be reported before it.
        ASSERT_TRUE(qr.Wait());
        ASSERT_TRUE(doc.Result && doc.Result->ResultOk);
        const auto requests = Terminal.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const QJsonArray text = Body(requests[0])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"]
                                    .toObject()["OutputContent"].toObject()["OutputText"].toArray();
        ASSERT_EQ(text.size(), 2);
        // On a fitted terminal the 53 dashes are cut to 32.
        EXPECT_EQ(text[0].toObject()["Text"].toString(), c.Fitted ? QString(32, u'-') : rule53);
        // Both spellings of the entity become a plain blank, but only on a fitted terminal.
        EXPECT_EQ(text[1].toObject()["Text"].toString(), c.Fitted ? "a b c" : "a&NBSP;b&nbsp;c");
        // The QR value reaches the terminal unchanged, even on a fitted terminal.
        EXPECT_EQ(Body(requests[1])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"].toObject()
                      ["OutputContent"].toObject()["OutputBarcode"].toObject()["BarcodeValue"].toString(),
                  rule53 + "&nbsp;");
    }
}

TEST_F(TerminalTest, PrintResultsTellTheStatusOrTheTransportFailure)
{
    // The 500 serves s1 and Printed serves s2. s3 is refused before sending, so it uses no answer.
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(500));
    Terminal.Enqueue(TFakeTerminalAnswer::Printed());
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    TPrintOutcome failed, ok, refused;
    client.PrintOrder("s1", "", R"({"Text":"x"})", failed.Proc());
    client.PrintOrder("s2", "", R"({"Text":"x"})", ok.Proc());
    client.PrintOrder("s3", "", R"({"Text":"x"}{"Text":"y"})", refused.Proc());
    // Waiting on the last print only: the first two are expected to be reported by then, since
    // prints are handled in the order they were started.
    ASSERT_TRUE(refused.Wait());
    ASSERT_TRUE(failed.Result && ok.Result);
    EXPECT_FALSE(failed.Result->ResultOk);
    // A non-200 status is reported by number, in this fixed wording.
    EXPECT_EQ(failed.Result->msg, "Adyen http statuscode: 500");
    EXPECT_TRUE(ok.Result->ResultOk);
    EXPECT_EQ(ok.Result->msg, "");
    // Lines that are no JSON array elements are refused before anything is sent.
    EXPECT_FALSE(refused.Result->ResultOk);
    EXPECT_FALSE(refused.Result->msg.isEmpty());
    // Two requests, because the refused lines never went out.
    EXPECT_EQ(Terminal.RequestCount(), 2u);

    // With the fake stopped, the QR request fails in transport, which must still give a non-empty
    // message.
    Terminal.Stop();
    TPrintOutcome down;
    client.PrintQRCode("s4", "x", down.Proc());
    ASSERT_TRUE(down.Wait());
    EXPECT_FALSE(down.Result->ResultOk);
    EXPECT_FALSE(down.Result->msg.isEmpty());
}

// The terminal answers a print it could not make with a 200 as well: only its result says whether it
// printed. Every print road (a receipt, a ticket chain, the test print) reads the answer the same way.
TEST_F(TerminalTest, APrintCountsOnlyWhenTheTerminalSaysItPrinted)
{
    struct TCase
    {
        const char* Name;
        TFakeTerminalAnswer Answer;
        bool Printed;
        const char* Said;   // what the cashier is told the terminal said
    };
    // The cashier's text is "De pinterminal meldt: " followed by the result, the error condition
    // and the message. A message=… detail gives only its decoded value, and plain text is kept as
    // it stands. A Reject gives its event and message. An empty object and a non-JSON body get the
    // same "no readable answer" text. Another status gives the status-code text.
    const TCase cases[] = {
        {"printed", TFakeTerminalAnswer::Printed(), true, ""},
        {"printed, result in another case", TFakeTerminalAnswer::PrintReply("SUCCESS"), true, ""},
        {"out of paper",
         TFakeTerminalAnswer::PrintReply("Failure", "UnavailableDevice", "message=Printer%20out%20of%20paper"), false,
         "De pinterminal meldt: Failure, UnavailableDevice, Printer out of paper"},
        {"failure in plain words", TFakeTerminalAnswer::PrintReply("Failure", "Busy", "Terminal is busy"), false,
         "De pinterminal meldt: Failure, Busy, Terminal is busy"},
        {"rejected", TFakeTerminalAnswer::Rejected("message=Did+not+receive+a+response+from+the+POI."), false,
         "De pinterminal meldt: Reject, Did not receive a response from the POI."},
        {"an empty object", TFakeTerminalAnswer::Ok("{}"), false,
         "De pinterminal gaf geen leesbaar antwoord op de printopdracht (status 200); of er geprint is, is niet bekend."},
        {"no JSON", TFakeTerminalAnswer::Ok("<html>OK</html>"), false,
         "De pinterminal gaf geen leesbaar antwoord op de printopdracht (status 200); of er geprint is, is niet bekend."},
        {"another status", TFakeTerminalAnswer::WithStatus(500), false, "Adyen http statuscode: 500"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPrintOutcome receipt, tickets;
        // This answer serves the receipt. The next two serve the ticket's document and its QR
        // code.
        Terminal.Enqueue(c.Answer);
        SendPrintHorecaToAdyen("B", "Kassa", "P400", kTestKey, R"({"Text":"Bon"})", receipt.Proc());
        // One ticket: its document answered as the case says, its code printed.
        Terminal.Enqueue(c.Answer);
        Terminal.Enqueue(TFakeTerminalAnswer::Printed());
        SendPrintTicketsToAdyen("Kassa", "P400", kTestKey, R"({"Text":"{!T1!}"})", tickets.Proc());
        // Only the chain is awaited, because the receipt was started first and is expected to be
        // done by then.
        ASSERT_TRUE(tickets.Wait());
        ASSERT_TRUE(receipt.Result.has_value());
        EXPECT_EQ(receipt.Result->ResultOk, c.Printed);
        EXPECT_EQ(receipt.Result->msg, QString::fromUtf8(c.Said));
        EXPECT_EQ(tickets.Result->ResultOk, c.Printed);
        // On failure the chain adds its count line to the terminal's words. Here no ticket was
        // confirmed, so it reads "0 van 1".
        EXPECT_EQ(tickets.Result->msg, c.Printed ? QString()
                                                 : QString::fromUtf8(c.Said) + QStringLiteral("\nBevestigd geprint: 0 van 1 ticket(s)."));
    }
}

// A visitor's name printed on a ticket may hold "{!" or "!}": each ticket's code still reaches the
// terminal whole as its QR code, and the name is printed as it stands.
TEST_F(TerminalTest, AMarkerInAVisitorsNameLeavesTheTicketsCodeWhole)
{
    TPrintOutcome chain;
    // Three tickets separated by "{||}". The first name ends in "!}", the second in "{!", and the
    // codes are ABCDE, FGHIJ and KLMNO.
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey,
                            R"({"Text":"Jan!}"},{"Text":"{!ABCDE!}"}{||}{"Text":"Piet{!"},{"Text":"{!FGHIJ!}"}{||})"
                            R"({"Text":"Kees"},{"Text":"{!KLMNO!}"})",
                            chain.Proc());
    ASSERT_TRUE(chain.Wait());
    EXPECT_TRUE(chain.Result->ResultOk);
    const auto requests = Terminal.Requests();
    // Six requests: a document and a QR code for each of the three tickets.
    ASSERT_EQ(requests.size(), 6u);
    const auto output = [&](std::size_t i) {
        return Body(requests[i])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"].toObject()
            ["OutputContent"].toObject();
    };
    const struct
    {
        const char* Name;
        const char* Code;
    } tickets[] = {{"Jan!}", "ABCDE"}, {"Piet{!", "FGHIJ"}, {"Kees", "KLMNO"}};
    for (std::size_t t = 0; t < std::size(tickets); ++t) {
        SCOPED_TRACE(tickets[t].Name);
        // Ticket t's document is request 2t and its QR code is request 2t+1. The document keeps
        // the name as written and shows the code without markers.
        const QJsonArray text = output(2 * t)["OutputText"].toArray();
        ASSERT_EQ(text.size(), 2);
        EXPECT_EQ(text[0].toObject()["Text"].toString(), QString::fromUtf8(tickets[t].Name));
        EXPECT_EQ(text[1].toObject()["Text"].toString(), QString::fromUtf8(tickets[t].Code));
        EXPECT_EQ(output(2 * t + 1)["OutputBarcode"].toObject()["BarcodeValue"].toString(), QString::fromUtf8(tickets[t].Code));
    }
}

TEST_F(TerminalTest, ServiceIdWithoutOneOfItsOwnFollowsTheLastPayment)
{
    TAdyenTerminalPayment client(kTestKey, "Kassa", "P400");
    std::optional<TTerminalOrderStatus> outcome;
    // Order 12, attempt 4 gives the service ID "412".
    client.SendOrder("12", 4, Currency::FromUnits(1), false, [&](const TTerminalOrderStatus& s) { outcome = s; });
    ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, milliseconds(10000)));
    TPrintOutcome doc, qr;
    // An empty service ID borrows the last payment's "412" and appends the given "X", giving
    // "412X".
    client.PrintOrder("", "X", R"({"Text":"x"})", doc.Proc());
    // The QR code appends "Q" instead, giving "412Q".
    client.PrintQRCode("", "v", qr.Proc());
    ASSERT_TRUE(qr.Wait());
    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(ServiceId(requests[1]), "412X");
    EXPECT_EQ(ServiceId(requests[2]), "412Q");
}

// ---------------------------------------------------------------- print routines

TEST_F(TerminalTest, TicketChainThenReceiptsShareOneCounterAndWaitTheirTurn)
{
    // Three tickets split by "{||}", with \r\n, \n and a lone \r as line ends. The third ticket
    // has no marker.
    const QString document = QStringLiteral(
        "{\"Text\":\"Ticket 1\"},\r\n{\"EndOfLineFlag\":true,\"Text\":\"{!A1!}\"}{||}\n"
        "{\"Text\":\"Ticket 2\"},{\"Text\":\"{!B2!}\"}\r{||}{\"Text\":\"Ticket 3\"}\r\n");
    TPrintOutcome chain, receipt1, receipt2;
    SendPrintTicketsToAdyen("Kassa Hal", "P400Plus-1", kTestKey, document, chain.Proc());
    // Started while the chain runs: they wait for it.
    SendPrintHorecaToAdyen("B", "Kassa Hal", "P400Plus-1", kTestKey, R"({"Text":"Bon"})", receipt1.Proc());
    SendPrintHorecaToAdyen("B", "Kassa Hal", "P400Plus-1", kTestKey, R"({"Text":"Bon 2"})", receipt2.Proc());
    // Only the last receipt is awaited. The chain and the first receipt are expected to be done
    // before it, since each waits its turn.
    ASSERT_TRUE(receipt2.Wait());
    ASSERT_TRUE(chain.Result && receipt1.Result);
    EXPECT_TRUE(chain.Result->ResultOk);
    EXPECT_TRUE(receipt1.Result->ResultOk);
    // Three calls in all: one for each routine.
    EXPECT_EQ(chain.Calls + receipt1.Calls + receipt2.Calls, 3);

    const auto requests = Terminal.Requests();
    // Eight requests: three tickets of two requests each, plus two receipts.
    ASSERT_EQ(requests.size(), 8u);
    static const QRegularExpression baseForm(QStringLiteral("^[A-Za-z0-9]{7}$"));
    // The chain's base is the first seven characters of its first service ID. Every chain request
    // shares it.
    const QString base = ServiceId(requests[0]).left(7);
    EXPECT_TRUE(baseForm.match(base).hasMatch()) << base.toStdString();
    // Each document gets "p" and the ticket's index from 0, and each QR code gets "q" and the next
    // number. So ticket 1 is p0 and q1, ticket 2 is p1 and q2, ticket 3 is p2 and q3.
    const QStringList chainIds = {"p0", "q1", "p1", "q2", "p2", "q3"};
    // Ticket 3 has no marker, so its QR request still goes out, with an empty value.
    const QStringList qrValues = {"A1", "B2", ""};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ServiceId(requests[i]), base + chainIds[i]);
        const QJsonObject output = Body(requests[i])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()
                                       ["PrintOutput"].toObject()["OutputContent"].toObject();
        if (i % 2 == 1)
            EXPECT_EQ(output["OutputBarcode"].toObject()["BarcodeValue"].toString(), qrValues[i / 2]);
        else
            EXPECT_EQ(output["OutputFormat"].toString(), "Text");
    }
    const QJsonArray first = Body(requests[0])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"]
                                 .toObject()["OutputContent"].toObject()["OutputText"].toArray();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].toObject()["Text"].toString(), "A1");
    // Carriage returns are stripped from the lines before they are sent.
    EXPECT_EQ(requests[0].Body.find('\r'), std::string::npos);

    // Each receipt draws a new base, different from the chain's and from each other's. The
    // suffixes B3 and B4 come from the shared counter.
    const QString b3 = ServiceId(requests[6]);
    const QString b4 = ServiceId(requests[7]);
    EXPECT_TRUE(b3.endsWith("B3")) << b3.toStdString();
    EXPECT_TRUE(b4.endsWith("B4")) << b4.toStdString();
    EXPECT_TRUE(baseForm.match(b3.left(7)).hasMatch());
    EXPECT_NE(b3.left(7), base);
    EXPECT_NE(b4.left(7), b3.left(7));
    EXPECT_EQ(Terminal.OverlapCount(), 0);
}

TEST_F(TerminalTest, BlankDocumentFailsAtOnceAndSendsNothing)
{
    TPrintOutcome outcome;
    // Only blanks and line ends, so there is no ticket to print.
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey, " \r\n \n\r ", outcome.Proc());
    // The result is stored before SendPrintTicketsToAdyen returns, and it carries no message.
    ASSERT_TRUE(outcome.Result.has_value());   // called back within the call
    EXPECT_FALSE(outcome.Result->ResultOk);
    EXPECT_EQ(outcome.Result->msg, "");
    // The event loop runs briefly, so any request sent later would still be counted.
    QTest::qWait(100);
    EXPECT_EQ(Terminal.RequestCount(), 0u);
    EXPECT_EQ(outcome.Calls, 1);
}

TEST_F(TerminalTest, AFailedTicketFailsTheChainAfterEveryRequestWasSent)
{
    // These serve document 1, QR 1 and document 2. The remaining three requests get the fake's
    // default answer.
    Terminal.Enqueue(TFakeTerminalAnswer::Printed());
    Terminal.Enqueue(TFakeTerminalAnswer::Printed());
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(500));   // the second document
    TPrintOutcome chain;
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey,
                            R"({"Text":"1"}{||}{"Text":"2"}{||}{"Text":"{!C3!}"})", chain.Proc());
    ASSERT_TRUE(chain.Wait());
    // All six requests go out even though the second document failed.
    EXPECT_EQ(Terminal.RequestCount(), 6u);
    EXPECT_FALSE(chain.Result->ResultOk);
    // Only the tickets the terminal confirmed (the ticket and its code) are said to be printed.
    EXPECT_EQ(chain.Result->msg, "Adyen http statuscode: 500\nBevestigd geprint: 2 van 3 ticket(s).");
    EXPECT_EQ(Terminal.OverlapCount(), 0);
}

TEST_F(TerminalTest, TrailingSeparatorPrintsOneMoreEmptyTicket)
{
    TPrintOutcome chain;
    // A trailing "{||}" starts a second ticket with nothing in it.
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey, R"({"Text":"{!Z9!}"}{||})", chain.Proc());
    ASSERT_TRUE(chain.Wait());
    EXPECT_TRUE(chain.Result->ResultOk);
    const auto requests = Terminal.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // The empty ticket still gets its own pair: a document with no lines, and a QR code with an
    // empty value under q2.
    EXPECT_TRUE(ServiceId(requests[3]).endsWith("q2"));
    EXPECT_EQ(Body(requests[2])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"].toObject()
                  ["OutputContent"].toObject()["OutputText"].toArray().size(),
              0);
    EXPECT_EQ(Body(requests[3])["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"].toObject()
                  ["OutputContent"].toObject()["OutputBarcode"].toObject()["BarcodeValue"].toString(),
              "");
}

TEST(AdyenRandom, BasesAreSevenCharactersOfTheAlphabet)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9]{7}$"));
    const QString chars = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QSet<QString> seen;
    // Fifty draws of seven characters from the 62-character alphabet.
    for (int i = 0; i < 50; ++i) {
        const QString s = GenerateRandomString(7, chars);
        EXPECT_TRUE(form.match(s).hasMatch());
        seen.insert(s);
    }
    // A few collisions are allowed, but a generator that keeps repeating itself would fail.
    EXPECT_GT(seen.size(), 45);
}

// ---------------------------------------------------------------- what the cashier is told

TEST_F(TerminalTest, PrintOutcomesBecomeTheCashiersNotices)
{
    std::vector<TNotificationItem> notes;
    // The returned ID is what UnSubscribe takes below. The handler records notices in the order
    // they are published.
    const int sub = TMsg::Subscribe<TNotificationItem>([&](TNotificationItem n) { notes.push_back(n); });

    Terminal.Enqueue(TFakeTerminalAnswer::Printed());   // the test print
    Terminal.Enqueue(TFakeTerminalAnswer::WithStatus(500));   // the test print again
    int done = 0;
    const auto test = [&](const TAdyenResult& r) {
        TerminalPrintNotices::TestPrinted(r);
        ++done;
    };
    // Both test prints carry the tag "t" and use the line returned by TestPrintLine.
    SendPrintHorecaToAdyen("t", "Kassa", "P400", kTestKey, TerminalPrintNotices::TestPrintLine(), test);
    SendPrintHorecaToAdyen("t", "Kassa", "P400", kTestKey, TerminalPrintNotices::TestPrintLine(), test);
    SendPrintTicketsToAdyen("Kassa", "P400", kTestKey, R"({"Text":"{!T1!}"})", [&](const TAdyenResult& r) {
        TerminalPrintNotices::TicketsPrinted(r);
        ++done;
    });
    // Waits for all three callbacks: two test prints and one ticket chain.
    ASSERT_TRUE(FakeWaitUntil([&] { return done == 3; }, milliseconds(10000)));
    // Called directly with hand-made results, to get the remaining notices without the terminal.
    TerminalPrintNotices::TicketsPrinted({false, "x"});
    TerminalPrintNotices::ReceiptPrinted({true, ""});
    TerminalPrintNotices::ReceiptPrinted({false, "x"});
    TMsg::UnSubscribe<TNotificationItem>(sub);

    // The first request is the first test print. Its single line is the bold, centred test text.
    const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(Terminal.Requests().front().Body)).object();
    EXPECT_EQ(body["SaleToPOIRequest"].toObject()["PrintRequest"].toObject()["PrintOutput"].toObject()["OutputContent"]
                  .toObject()["OutputText"].toArray(),
              QJsonArray({QJsonObject{{"CharacterStyle", "Bold"}, {"Alignment", "Centred"}, {"EndOfLineFlag", true},
                                      {"Text", "Test print. Working"}}}));
    // The notification strip drops a trailing full stop.
    const std::vector<std::pair<QString, TNotificationType>> expected = {
        {"Klaar met printen van test bon", TNotificationType::Information},
        {"Er was een probleem met het versturen van de bon. \n\nAdyen http statuscode: 500", TNotificationType::ErrorPopup},
        {"Klaar met printen van tickets", TNotificationType::Information},
        {"Er was een probleem met het printen van de tickets.\n\nx", TNotificationType::ErrorPopup},
        {"Klaar met printen van bon", TNotificationType::Information},
        {"Er was een probleem met het printen van de bon.\n\nx", TNotificationType::ErrorPopup},
    };
    ASSERT_EQ(notes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(notes[i].msg, expected[i].first) << i;
        EXPECT_EQ(notes[i].NotificationType, expected[i].second) << i;
    }
    // Test prints carry the tag "t" and the running counter, which goes on from wherever it stands.
    static const QRegularExpression tagged(QStringLiteral("^[A-Za-z0-9]{7}t(\\d+)$"));
    // Requests 0 and 1 are the two test prints, in the order they were started.
    const auto first = tagged.match(ServiceId(Terminal.Requests()[0]));
    const auto second = tagged.match(ServiceId(Terminal.Requests()[1]));
    ASSERT_TRUE(first.hasMatch() && second.hasMatch());
    // The counter digits after "t" go up by exactly one from the first test print to the second.
    EXPECT_EQ(second.captured(1).toInt(), first.captured(1).toInt() + 1);
}
