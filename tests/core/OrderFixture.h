/*
 * Test fixture that runs the main data module against a fake back end. SetUp trusts the fake's CA
 * file, starts the back end and points the main REST client at its URL. TearDown removes every
 * subscription made through Watch before stopping the back end and the base fixture. Tests record
 * callbacks and bus messages in Events to check their order, list the requests sent to one path
 * with Sent, and read table columns or a line's check state with Column and Checked. SetOrder,
 * SetMember and SetRoles seed the header, member and role tables directly, with no request to the
 * back end.
 */
#pragma once
// The main data module against a fake back end on 127.0.0.1, for the order operations.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "tests/core/DmMainFixture.h"
#include "tests/fakes/FakeBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <string>
#include <vector>

class TOrderFixture : public TDmMainFixture
{
protected:
    void SetUp() override
    {
        TDmMainFixture::SetUp();
        // Trusting the fake's CA file lets the REST client's TLS connections to it succeed.
        TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
        ASSERT_TRUE(backend.Start());
        // From here on, order calls of the main REST client go to the fake.
        dm->RESTClientMain->BaseURL = backend.BaseUrl();
    }
    void TearDown() override
    {
        // Unsubscribing first keeps Watch lambdas, which capture this, from running once the
        // fixture is gone.
        for (auto& unsubscribe : fUnsubscribe)
            unsubscribe();
        backend.Stop();
        TDmMainFixture::TearDown();
    }

    // Records the order of events (callbacks and messages) in `Events`.
    template <typename T>
    void Watch(const QString& name)
    {
        const int id = TMsg::Subscribe<T>([this, name](const T&) { Events << name; });
        fUnsubscribe.push_back([id] { TMsg::UnSubscribe<T>(id); });
    }

    // Runs the event loop until done returns true or ms elapse (15 s by default); false means the
    // wait timed out.
    static bool WaitFor(const std::function<bool()>& done, int ms = 15000) { return QTest::qWaitFor(done, ms); }

    // Requests to one resource ("/AddOrderItem"), in arrival order.
    std::vector<TFakeRequest> Sent(const std::string& path) const
    {
        std::vector<TFakeRequest> out;
        for (const auto& r : backend.Requests())
            if (r.Path == path)
                out.push_back(r);
        return out;
    }

    static QList<int> Column(MemTable* table, const char* field)
    {
        QList<int> out;
        for (int i = 0; i < table->RecordCount(); ++i)
            out << table->Record(i).AsInteger(QString::fromLatin1(field));
        return out;
    }

    static bool Checked(MemTable* table, int orderItemId)
    {
        for (int i = 0; i < table->RecordCount(); ++i)
            if (table->Record(i).AsInteger(QStringLiteral("OrderItemId")) == orderItemId)
                return table->Record(i).AsBoolean(QStringLiteral("IsChecked"));
        // A missing line is reported as a test failure, so it is never silently read as unchecked.
        ADD_FAILURE() << "no line " << orderItemId;
        return false;
    }

    // An order header row as a loaded order has it.
    void SetOrder(int id, int status)
    {
        dm->TableOrder->Close();
        dm->TableOrder->Open();
        dm->TableOrder->AppendRecord({{"Id", id}, {"Status", status}, {"IsPayed", false}});
    }

    void SetMember(const char* json) { Fill(dm->TableMember, json); }
    void SetRoles(std::initializer_list<const char*> roles)
    {
        QJsonArray rows;
        for (const char* r : roles)
            rows.append(QJsonObject{{"Rol", r}});
        // Each role name becomes one {"Rol": name} row, so {"a","b"} gives
        // [{"Rol":"a"},{"Rol":"b"}], which Fill loads into the table.
        Fill(dm->TableRoles, QJsonDocument(rows).toJson(QJsonDocument::Compact).constData());
    }

    TFakeBackend backend;
    QStringList Events;

private:
    std::vector<std::function<void()>> fUnsubscribe;
};
