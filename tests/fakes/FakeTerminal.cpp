/*
 * Serves canned payment-terminal JSON answers through one TFakeBackend route on "/sync", which
 * accepts any method. The TFakeTerminalAnswer builders paste their arguments into fixed JSON
 * templates. TImpl::Handle is the only route handler and may run concurrently on the back end's
 * server threads. It takes the next queued answer or else the demo, default or print fallback,
 * applies the key check, waits out any delay, and counts open and overlapping requests. Stop
 * raises the shared Stopping flag under Mutex and wakes delayed handlers before the back end joins
 * its thread. Request recording stays with the back end.
 */
#include "tests/fakes/FakeTerminal.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>

TFakeTerminalAnswer TFakeTerminalAnswer::Ok(std::string body)
{
    TFakeTerminalAnswer a;
    a.Body = std::move(body);
    return a;
}

TFakeTerminalAnswer TFakeTerminalAnswer::WithStatus(int status, std::string body)
{
    TFakeTerminalAnswer a;
    a.Status = status;
    a.Body = std::move(body);
    return a;
}

TFakeTerminalAnswer TFakeTerminalAnswer::Dropped()
{
    TFakeTerminalAnswer a;
    a.Drop = true;
    return a;
}

TFakeTerminalAnswer TFakeTerminalAnswer::PaymentReply(const std::string& result, const std::string& additionalResponse)
{
    // Quotes and backslashes are not expected in the values tests use.
    return Ok(R"({"SaleToPOIResponse":{"MessageHeader":{"MessageCategory":"Payment"},"PaymentResponse":{"Response":{"Result":")"
              + result + R"(","AdditionalResponse":")" + additionalResponse + R"("}}}})");
}

TFakeTerminalAnswer TFakeTerminalAnswer::FullPaymentReply(const std::string& result, const std::string& serviceId,
                                                          const std::string& transactionId, const std::string& amount,
                                                          const std::string& currency)
{
    // amount is pasted in unquoted, so it must already be valid JSON number text such as "12.50".
    return Ok(R"({"SaleToPOIResponse":{"MessageHeader":{"MessageCategory":"Payment","MessageClass":"Service","ServiceID":")"
              + serviceId + R"("},"PaymentResponse":{"Response":{"Result":")" + result
              + R"("},"SaleData":{"SaleTransactionID":{"TransactionID":")" + transactionId
              + R"(","TimeStamp":"2026-01-01T12:00:00.000Z"}},"PaymentResult":{"AmountsResp":{"AuthorizedAmount":)" + amount
              + R"(,"Currency":")" + currency + R"("}}}}})");
}

// Carries no body of its own. Handle builds the reply from the request through PaidFor.
TFakeTerminalAnswer TFakeTerminalAnswer::Paid()
{
    TFakeTerminalAnswer a;
    a.EchoPaid = true;
    return a;
}

TFakeAnswer TFakeTerminalAnswer::PaidFor(const TFakeRequest& request)
{
    // Missing fields read as empty strings and an amount of 0. The amount is written with two
    // decimals, so RequestedAmount 12.5 becomes "12.50" and 3 becomes "3.00".
    const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(request.Body)).object()["SaleToPOIRequest"].toObject();
    const QJsonObject payment = r["PaymentRequest"].toObject();
    const QJsonObject asked = payment["PaymentTransaction"].toObject()["AmountsReq"].toObject();
    const TFakeTerminalAnswer a = FullPaymentReply(
        "Success", r["MessageHeader"].toObject()["ServiceID"].toString().toStdString(),
        payment["SaleData"].toObject()["SaleTransactionID"].toObject()["TransactionID"].toString().toStdString(),
        QString::number(asked["RequestedAmount"].toDouble(), 'f', 2).toStdString(),
        asked["Currency"].toString().toStdString());
    return TFakeAnswer::Json(a.Body, a.Status);
}

TFakeTerminalAnswer TFakeTerminalAnswer::PrintReply(const std::string& result, const std::string& errorCondition,
                                                    const std::string& additionalResponse)
{
    // For example, PrintReply("Failure", "X") gives Response
    // {"Result":"Failure","ErrorCondition":"X"}.
    std::string response = R"("Result":")" + result + "\"";
    if (!errorCondition.empty())
        response += R"(,"ErrorCondition":")" + errorCondition + "\"";
    if (!additionalResponse.empty())
        response += R"(,"AdditionalResponse":")" + additionalResponse + "\"";
    return Ok(R"({"SaleToPOIResponse":{"MessageHeader":{"MessageCategory":"Print","MessageClass":"Device"},)"
              R"("PrintResponse":{"DocumentQualifier":"Document","Response":{)" + response + "}}}}");
}

TFakeTerminalAnswer TFakeTerminalAnswer::Printed()
{
    return PrintReply("Success");
}

// Sent as a normal 200 answer whose body is a SaleToPOIRequest event, not a SaleToPOIResponse.
TFakeTerminalAnswer TFakeTerminalAnswer::Rejected(const std::string& eventDetails)
{
    return Ok(R"({"SaleToPOIRequest":{"MessageHeader":{"MessageCategory":"Event","MessageClass":"Event"},)"
              R"("EventNotification":{"EventToNotify":"Reject","EventDetails":")" + eventDetails
              + R"(","TimeStamp":"2026-01-01T12:00:00.000Z"}}})");
}

// Mutex guards every field except Backend. Backend lives inside TImpl, so the route's captured
// impl pointer stays valid as long as the server can call it.
struct TFakeTerminal::TImpl {
    TFakeBackend Backend;
    mutable std::mutex Mutex;
    std::condition_variable Cv;
    bool Stopping = false;
    std::deque<TFakeTerminalAnswer> Queue;
    std::optional<TFakeTerminalAnswer> Default;
    bool Demo = false;
    std::string ExpectedKey;
    bool CheckKey = false;
    int Open = 0;
    int MaxOpen = 0;
    int Overlaps = 0;

    // When nothing is queued, demo mode comes first, then the default answer, then a print gets
    // Printed. Anything else keeps the 200 "{}" of a fresh TFakeTerminalAnswer.
    TFakeAnswer Handle(const TFakeRequest& r)
    {
        TFakeTerminalAnswer a;
        {
            std::lock_guard lock(Mutex);
            // A request counts as an overlap when another one is still inside Handle as it
            // arrives. Two concurrent requests make Overlaps 1 and MaxOpen 2.
            ++Open;
            if (Open > 1)
                ++Overlaps;
            MaxOpen = std::max(MaxOpen, Open);
            if (!Queue.empty()) {
                a = Queue.front();
                Queue.pop_front();
            } else {
                const bool payment = r.Body.find("\"PaymentRequest\"") != std::string::npos;
                const bool print = r.Body.find("\"PrintRequest\"") != std::string::npos;
                if (Demo && payment)
                    a = TFakeTerminalAnswer::Paid();
                else if (Demo && print)
                    a = TFakeTerminalAnswer::Printed();
                else if (Default)
                    a = *Default;
                else if (print)
                    a = TFakeTerminalAnswer::Printed();
            }
            // The check runs after an answer is picked, so a queued answer is used up even when
            // the request gets 401 instead.
            if (CheckKey && r.Header("x-api-key") != ExpectedKey)
                a = TFakeTerminalAnswer::WithStatus(401, "{}");
        }
        // The wait ends early when Stop sets Stopping, and the answer then becomes a dropped
        // connection. This keeps Stop from waiting out long delays.
        if (a.Delay.count() > 0) {
            std::unique_lock lock(Mutex);
            if (Cv.wait_for(lock, a.Delay, [this] { return Stopping; }))
                a.Drop = true;
        }
        {
            std::lock_guard lock(Mutex);
            // Open falls before the answer is handed back, so OpenCount can reach 0 slightly
            // before the client sees the reply.
            --Open;
        }
        if (a.Drop)
            return TFakeAnswer::Dropped();
        if (a.EchoPaid)
            return TFakeTerminalAnswer::PaidFor(r);
        return TFakeAnswer::Json(a.Body, a.Status);
    }
};

TFakeTerminal::TFakeTerminal() : f(std::make_unique<TImpl>())
{
    // The route takes method "*", so any method to "/sync" reaches Handle. Other paths get the
    // back end's fallback.
    f->Backend.On("*", "/sync", [impl = f.get()](const TFakeRequest& r) { return impl->Handle(r); });
}

TFakeTerminal::~TFakeTerminal()
{
    Stop();
}

// Clears Stopping so that delays are honoured again after an earlier Stop.
bool TFakeTerminal::Start(int port)
{
    {
        std::lock_guard lock(f->Mutex);
        f->Stopping = false;
    }
    return f->Backend.Start(port);
}

void TFakeTerminal::Stop()
{
    {
        std::lock_guard lock(f->Mutex);
        f->Stopping = true;
    }
    // Wakes delayed handlers first so they return before Backend.Stop joins the server thread.
    f->Cv.notify_all();
    f->Backend.Stop();
}

int TFakeTerminal::Port() const
{
    return f->Backend.Port();
}

QString TFakeTerminal::SyncUrl() const
{
    return f->Backend.Url(QStringLiteral("/sync"));
}

void TFakeTerminal::Enqueue(TFakeTerminalAnswer answer)
{
    std::lock_guard lock(f->Mutex);
    f->Queue.push_back(std::move(answer));
}

void TFakeTerminal::SetDefaultAnswer(TFakeTerminalAnswer answer)
{
    std::lock_guard lock(f->Mutex);
    f->Default = std::move(answer);
}

void TFakeTerminal::SetDemoAnswers(bool on)
{
    std::lock_guard lock(f->Mutex);
    f->Demo = on;
}

void TFakeTerminal::SetExpectedKey(const std::string& key)
{
    std::lock_guard lock(f->Mutex);
    f->ExpectedKey = key;
    f->CheckKey = true;
}

std::vector<TFakeRequest> TFakeTerminal::Requests() const
{
    return f->Backend.Requests();
}

std::size_t TFakeTerminal::RequestCount() const
{
    return f->Backend.RequestCount();
}

// Resets the overlap statistics with the recording. Open is left alone because requests may still
// be in flight.
void TFakeTerminal::ClearRequests()
{
    f->Backend.ClearRequests();
    std::lock_guard lock(f->Mutex);
    f->Overlaps = 0;
    f->MaxOpen = 0;
}

bool TFakeTerminal::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const
{
    return f->Backend.WaitForRequests(n, timeout);
}

int TFakeTerminal::OverlapCount() const
{
    std::lock_guard lock(f->Mutex);
    return f->Overlaps;
}

int TFakeTerminal::MaxOpen() const
{
    std::lock_guard lock(f->Mutex);
    return f->MaxOpen;
}

int TFakeTerminal::OpenCount() const
{
    std::lock_guard lock(f->Mutex);
    return f->Open;
}

TFakeBackend& TFakeTerminal::Backend()
{
    return f->Backend;
}
