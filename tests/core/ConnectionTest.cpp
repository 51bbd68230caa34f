// The choice of the back end's address: marker files, LAN server, DNS with the stored fallback, and the
// certificate check against the production host's name when the client connects to its IP address.
#include "tests/core/SessionFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

// Replaces the data module's DNS lookup with a recorder: each query's host and DNS server are kept
// in order, and the answer is either given at once from Answer or, when Deferred is set, held in
// Waiting so the test can deliver it later.
class ConnectionTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        // The base setup runs first because every step below uses dm and the settings it creates.
        TSessionFixture::SetUp();
        // A marker file in the program folder sends the choice down the beta or release-candidate
        // route before any DNS query, so none may be present when a test starts.
        RemoveMarkers();
        // With no base URL at the start, whatever BaseURL holds after Choose was set by this
        // test's own choice.
        dm->RESTClientMain->BaseURL.clear();
        dm->DnsResolver = [this](const QString& host, const QString& server, std::function<void(QList<TDnsRecord>)> done) {
            Queries.append(host);
            Servers.append(server);
            // A deferred callback replaces any one held before, so only the latest waiting answer
            // can still be delivered.
            if (Deferred)
                Waiting = std::move(done);
            else
                done(Answer);
        };
    }

    void TearDown() override
    {
        // The marker files sit in the folder shared by every test of the run, so they are removed
        // here too and not only in SetUp.
        RemoveMarkers();
        TSessionFixture::TearDown();
    }

    static void RemoveMarkers()
    {
        for (const char* marker : {"TO-BETA-SERVER.txt", "TO-RC-SERVER.txt"})
            QFile::remove(Marker(marker));
    }

    static QString Marker(const char* name)
    {
        // The markers are looked for next to the running executable, e.g. <folder of the test
        // binary>/TO-BETA-SERVER.txt.
        return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
    }

    static void Touch(const char* name)
    {
        QFile f(Marker(name));
        // Opening for writing creates an empty file; the test only needs the file to exist.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // UseLAN switches the LAN route on and LAN_SERVER_SELECTED holds the server text as typed;
    // Post saves both so the next choice reads them.
    void SetLan(bool use, const QString& server)
    {
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("UseLAN").SetAsBoolean(use);
        helper->TableSettings.FieldByName("LAN_SERVER_SELECTED").SetAsString(server);
        helper->TableSettings.Post();
    }

    // LastSuccesRestBaseUrl is the address the choice falls back to when DNS gives no usable A
    // record.
    void SetStored(const QString& address)
    {
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("LastSuccesRestBaseUrl").SetAsString(address);
        helper->TableSettings.Post();
    }

    // Expects the completion to have run before UpdateRestBaseConnection returns, which holds only
    // when the resolver answers at once or no DNS query is needed, as on the LAN route even while
    // Deferred is set.
    QString Choose()
    {
        bool done = false;
        dm->UpdateRestBaseConnection([&] { done = true; });
        EXPECT_TRUE(done);
        return dm->RESTClientMain->BaseURL;
    }

    // Reloading the configuration makes ProductionHost read the new variable, and
    // InitalRestBaseURL is cleared because a choice once made holds for the rest of the run.
    static void UseProductionHost(const QString& host)
    {
        qputenv("TILLORA_PRODUCTION_HOST", host.toUtf8());
        TAppConfig::Reload();
        InitalRestBaseURL.clear();
    }

    // The hosts asked for, in the order the resolver was called.
    QStringList Queries;
    QStringList Servers;
    // TDnsRecord values are given as {IsA, Address}; an empty list stands for a failed lookup.
    QList<TDnsRecord> Answer;
    bool Deferred = false;
    std::function<void(QList<TDnsRecord>)> Waiting;
};

// Unsets both variables and reloads the configuration in its destructor, so later tests see the
// defaults even when an ASSERT leaves the test early.
struct TEnvGuard
{
    ~TEnvGuard()
    {
        qunsetenv("TILLORA_PRODUCTION_HOST");
        qunsetenv("TILLORA_DNS_SERVER");
        TAppConfig::Reload();
    }
};

TEST_F(ConnectionTest, MarkerFilesChooseBetaOrReleaseCandidateWithoutDns)
{
    Touch("TO-BETA-SERVER.txt");
    EXPECT_EQ(Choose(), "https://" + TAppConfig::BetaHost());
    // The beta file is still present here, so the release-candidate file wins when both exist.
    Touch("TO-RC-SERVER.txt");
    EXPECT_EQ(Choose(), "https://" + TAppConfig::ReleaseCandidateHost());
    // The chosen address is also kept in InitalRestBaseURL, which is what makes the choice stick
    // below.
    EXPECT_TRUE(InitalRestBaseURL.contains("tillora-rc"));
    EXPECT_TRUE(Queries.isEmpty());
    // An empty PeerVerifyName means the certificate is checked against the host name in the URL
    // itself.
    EXPECT_TRUE(dm->RESTClientMain->PeerVerifyName.isEmpty());

    // The choice holds for the rest of the run, also once the files are gone.
    QFile::remove(Marker("TO-RC-SERVER.txt"));
    QFile::remove(Marker("TO-BETA-SERVER.txt"));
    EXPECT_EQ(Choose(), "https://" + TAppConfig::ReleaseCandidateHost());
    EXPECT_TRUE(Queries.isEmpty());
}

TEST_F(ConnectionTest, LanServerTakesThePlaceOfTheBackEnd)
{
    struct Case
    {
        bool Use;
        const char* Server;
        const char* Expected;   // nullptr: the DNS road
    };
    const Case cases[] = {
        {true, " 192.168.1.20 ", "https://192.168.1.20:443"},
        {true, "kassaserver:8443", "https://kassaserver:8443"},
        {true, "  ", nullptr},
        {false, "192.168.1.20", nullptr},
    };
    Answer = {{true, "10.1.2.3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Server);
        // Queries is cleared per case so each DNS case can check that exactly one query was made.
        Queries.clear();
        SetLan(c.Use, c.Server);
        const QString url = Choose();
        if (c.Expected) {
            EXPECT_EQ(url, c.Expected);
            EXPECT_TRUE(Queries.isEmpty());
        } else {
            EXPECT_EQ(url, "https://10.1.2.3");
            EXPECT_EQ(Queries, QStringList{TAppConfig::ProductionHost()});
        }
    }
}

TEST_F(ConnectionTest, DnsUsesTheFirstARecordAndFallsBackToTheStoredAddress)
{
    const QString host = TAppConfig::ProductionHost();
    struct Case
    {
        const char* Name;
        QList<TDnsRecord> Answer;
        QString Stored;
        QString Expected;
        QString StoredAfter;
    };
    const Case cases[] = {
        {"first A record", {{true, " 10.0.0.7 "}, {true, "10.0.0.8"}}, "", "https://10.0.0.7", "10.0.0.7"},
        {"other type first", {{false, "alias"}, {true, "10.0.0.9"}}, "10.0.0.1", "https://10.0.0.9", "10.0.0.9"},
        {"blank A record ends the search", {{true, " "}, {true, "10.0.0.8"}}, "10.0.0.1", "https://10.0.0.1", "10.0.0.1"},
        {"failure with a stored address", {}, "10.0.0.1", "https://10.0.0.1", "10.0.0.1"},
        {"failure without one", {}, "", "https://" + host, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetStored(c.Stored);
        // The settings file is removed so its reappearance shows whether this case saved the
        // settings.
        QFile::remove(SettingsFile());
        Answer = c.Answer;
        EXPECT_EQ(Choose(), c.Expected);
        EXPECT_EQ(helper->TableSettings.FieldByName("LastSuccesRestBaseUrl").AsString(), c.StoredAfter);
        // Only a usable answer saves the settings.
        EXPECT_EQ(QFileInfo::exists(SettingsFile()), c.StoredAfter != c.Stored);
        // On an address the certificate is checked against the host's name.
        EXPECT_EQ(dm->RESTClientMain->PeerVerifyName, c.Expected.contains(host) ? QString() : host);
    }
    // Servers collects every query of the loop; the first shows the DNS server passed by default.
    EXPECT_EQ(Servers.first(), TAppConfig::DnsServer());
}

TEST_F(ConnectionTest, DnsServerIsASetting)
{
    TEnvGuard guard;
    qputenv("TILLORA_DNS_SERVER", "9.9.9.9");
    TAppConfig::Reload();
    Answer = {{true, "10.0.0.7"}};
    Choose();
    // One entry only: the choice made one query, to the server from the environment variable.
    EXPECT_EQ(Servers, QStringList{"9.9.9.9"});
}

TEST_F(ConnectionTest, MemberLoginWaitsForTheAddressChoice)
{
    TEnvGuard guard;
    UseProductionHost(QStringLiteral("zelkora-productie.test:%1").arg(backend.Port()));
    // The DNS answer is held back so the address choice stays open while the login is asked for.
    Deferred = true;
    bool chosen = false;
    dm->UpdateRestBaseConnection([&] { chosen = true; });
    EXPECT_TRUE(dm->AddressChoiceBusy());
    std::optional<bool> loggedIn;
    dm->LoginAndSetMember("demo", "geheim", [&](bool ok, const QString&) { loggedIn = ok; });
    QTest::qWait(100);
    // After 100 ms no request has reached the back end: the login waits while the choice is busy.
    EXPECT_EQ(backend.RequestCount(), 0u);
    EXPECT_FALSE(chosen);

    ASSERT_TRUE(Waiting);
    // Delivering the held answer completes the choice synchronously, so chosen is already true on
    // the next line.
    Waiting({{true, "127.0.0.1"}});
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dm->RESTClientMain->BaseURL, backend.BaseUrl());
    ASSERT_TRUE(FakeWaitUntil([&] { return loggedIn.has_value(); }, std::chrono::seconds(10)));
    // Reached over the IP address; the certificate names the production host.
    EXPECT_EQ(loggedIn, true);
    // Exactly one request: the queued login went out once, over the IP address, after the choice.
    EXPECT_EQ(backend.RequestCount(), 1u);
}

TEST_F(ConnectionTest, CertificateForAnotherNameFailsOnTheAddressRoute)
{
    TEnvGuard guard;
    // The host name differs from the one the back end's certificate was made for, while the port
    // still leads to the back end.
    UseProductionHost(QStringLiteral("andere-host.test:%1").arg(backend.Port()));
    Answer = {{true, "127.0.0.1"}};
    Choose();
    EXPECT_EQ(dm->RESTClientMain->BaseURL, backend.BaseUrl());
    // PeerVerifyName is the host name without its port.
    EXPECT_EQ(dm->RESTClientMain->PeerVerifyName, "andere-host.test");
    EXPECT_EQ(LoginMember(), false);
    // No request was counted, so the connection failed during the certificate check before
    // anything reached the back end, and the desk table was never opened.
    EXPECT_EQ(backend.RequestCount(), 0u);
    EXPECT_FALSE(dm->TableTilloras->Active());
}

TEST_F(ConnectionTest, NewerChoiceOverridesALateDnsAnswer)
{
    Deferred = true;
    // This first choice stops at the deferred DNS query and stays open.
    dm->UpdateRestBaseConnection();
    // Its callback is moved out, so Waiting is free and the late answer can be delivered after the
    // newer choice.
    auto late = std::move(Waiting);
    SetLan(true, "192.168.1.20");
    // The LAN route needs no DNS, so this choice completes at once even though Deferred is still
    // set.
    EXPECT_EQ(Choose(), "https://192.168.1.20:443");
    late({{true, "10.0.0.7"}});
    // The late answer of the older choice leaves the newer LAN address in place.
    EXPECT_EQ(dm->RESTClientMain->BaseURL, "https://192.168.1.20:443");
    EXPECT_FALSE(dm->AddressChoiceBusy());
}

} // namespace

namespace {

// The resolver the program uses by default, on this machine only: the system's resolver for
// "localhost", and a DNS server on 127.0.0.1 that does not answer.
TEST(DefaultDnsResolver, AnswersWithARecordsOrNothing)
{
    std::optional<QList<TDnsRecord>> answer;
    // An empty server string asks the system's resolver.
    TdmMain::DefaultDnsResolver("localhost", QString(), [&](QList<TDnsRecord> r) { answer = r; });
    ASSERT_TRUE(FakeWaitUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
    ASSERT_FALSE(answer->isEmpty());
    EXPECT_TRUE(answer->first().IsA);
    EXPECT_EQ(answer->first().Address, "127.0.0.1");

    answer.reset();
    int calls = 0;
    TdmMain::DefaultDnsResolver("tillora.zelkora.nl", "127.0.0.1", [&](QList<TDnsRecord> r) {
        answer = r;
        ++calls;
    });
    // The wait allows DnsTimeoutMs plus three seconds of margin.
    ASSERT_TRUE(FakeWaitUntil([&] { return answer.has_value(); },
                              std::chrono::milliseconds(TdmMain::DnsTimeoutMs + 3000)));
    EXPECT_TRUE(answer->isEmpty());
    QTest::qWait(100);
    // One call only: the callback is not run a second time after the timeout answer.
    EXPECT_EQ(calls, 1);
}

} // namespace
