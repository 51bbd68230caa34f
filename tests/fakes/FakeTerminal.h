#pragma once
// Fake payment terminal service for tests and the demo: a second TFakeBackend over HTTPS with the
// test CA that answers POST "/sync" from a queue (status and body, delay, dropped connection), falls
// back to a default answer when the queue is empty, records every request and notes any request that
// arrives while another one is still open.

#include "tests/fakes/FakeBackend.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct TFakeTerminalAnswer {
    int Status = 200;
    std::string Body = "{}";
    std::chrono::milliseconds Delay{0};   // wait this long before answering
    bool Drop = false;                    // close the connection without an answer
    bool EchoPaid = false;                // answer a payment as paid for what the request asked

    static TFakeTerminalAnswer Ok(std::string body = "{}");
    static TFakeTerminalAnswer WithStatus(int status, std::string body = "{}");
    static TFakeTerminalAnswer Dropped();
    // A payment reply: SaleToPOIResponse.PaymentResponse.Response with Result and AdditionalResponse.
    static TFakeTerminalAnswer PaymentReply(const std::string& result, const std::string& additionalResponse = {});
    // A whole payment reply as the service sends it: the message header's ServiceID, the sale's
    // TransactionID, and the authorised amount (a JSON number as written) and currency.
    static TFakeTerminalAnswer FullPaymentReply(const std::string& result, const std::string& serviceId,
                                                const std::string& transactionId, const std::string& amount,
                                                const std::string& currency = "EUR");
    // "Success" for exactly what the payment request asked (its service id, order, amount, currency).
    static TFakeTerminalAnswer Paid();
    static TFakeAnswer PaidFor(const TFakeRequest& request);
    // A print reply: SaleToPOIResponse.PrintResponse.Response with Result, ErrorCondition and
    // AdditionalResponse (left out when empty).
    static TFakeTerminalAnswer PrintReply(const std::string& result, const std::string& errorCondition = {},
                                          const std::string& additionalResponse = {});
    static TFakeTerminalAnswer Printed();   // PrintReply("Success")
    // The service's event instead of an answer: EventNotification with EventToNotify "Reject".
    static TFakeTerminalAnswer Rejected(const std::string& eventDetails);
};

class TFakeTerminal {
public:
    TFakeTerminal();
    ~TFakeTerminal();
    TFakeTerminal(const TFakeTerminal&) = delete;
    TFakeTerminal& operator=(const TFakeTerminal&) = delete;

    bool Start(int port = 0);
    void Stop();
    int Port() const;
    QString SyncUrl() const;                              // "https://127.0.0.1:<port>/sync"

    void Enqueue(TFakeTerminalAnswer answer);             // answers are used in arrival order of the requests
    // When the queue is empty. Until one is set, a print is printed and anything else gets 200 "{}".
    void SetDefaultAnswer(TFakeTerminalAnswer answer);
    // Demo behaviour when the queue is empty: a payment is paid for what it asked, a print is printed.
    void SetDemoAnswers(bool on);
    // When set, a request whose "x-api-key" differs gets 401.
    void SetExpectedKey(const std::string& key);

    std::vector<TFakeRequest> Requests() const;
    std::size_t RequestCount() const;
    void ClearRequests();
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;
    // Requests that arrived while another request was still being answered, and the most open at once.
    int OverlapCount() const;
    int MaxOpen() const;
    int OpenCount() const;

    TFakeBackend& Backend();

private:
    struct TImpl;
    std::unique_ptr<TImpl> f;
};
