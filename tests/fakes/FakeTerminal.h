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

    static TFakeTerminalAnswer Ok(std::string body = "{}");
    static TFakeTerminalAnswer WithStatus(int status, std::string body = "{}");
    static TFakeTerminalAnswer Dropped();
    // A payment reply: SaleToPOIResponse.PaymentResponse.Response with Result and AdditionalResponse.
    static TFakeTerminalAnswer PaymentReply(const std::string& result, const std::string& additionalResponse = {});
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
    void SetDefaultAnswer(TFakeTerminalAnswer answer);    // when the queue is empty (initially 200 "{}")
    // Demo behaviour when the queue is empty: a payment succeeds, a print is answered with 200.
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
