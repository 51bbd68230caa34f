#pragma once
// Shared set-up of the terminal tests: the fake terminal service over HTTPS on 127.0.0.1, trusted
// through the test CA, with the live endpoint setting pointing at it.
#include "core/AppConfig.h"
#include "core/TlsTrust.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "tests/fakes/FakeTerminal.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

inline const QString kTestKey = QStringLiteral("AQEtestKEY+/=9xyz");

class TerminalTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        ASSERT_TRUE(Terminal.Start());
        qputenv("TILLORA_TERMINAL_URL_LIVE", Terminal.SyncUrl().toUtf8());
        qputenv("TILLORA_TERMINAL_URL_TEST", Terminal.SyncUrl().toUtf8());
        TAppConfig::Reload();
        TAdyenTerminalPayment::ResetLastServiceIdForTests();
        fTimeout = TAdyenTerminalPayment::RequestTimeout;
    }

    void TearDown() override
    {
        // Nothing of one test may still be running in the next.
        EXPECT_TRUE(FakeWaitUntil([] { return !TAdyenPrintQueue::Busy() && !TAdyenPrintQueue::RoutineRunning(); },
                                  std::chrono::milliseconds(10000)));
        TAdyenTerminalPayment::RequestTimeout = fTimeout;
        Terminal.Stop();
        qunsetenv("TILLORA_TERMINAL_URL_LIVE");
        qunsetenv("TILLORA_TERMINAL_URL_TEST");
        TAppConfig::Reload();
    }

    static QJsonObject Body(const TFakeRequest& r)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
    }
    static QJsonObject Header(const TFakeRequest& r)
    {
        return Body(r).value("SaleToPOIRequest").toObject().value("MessageHeader").toObject();
    }
    static QString ServiceId(const TFakeRequest& r) { return Header(r).value("ServiceID").toString(); }

    TFakeTerminal Terminal;

private:
    int fTimeout = 0;
};
