// The member and user logins, the preload of the venue's context and the session questions, against the
// demo venue of the fake back end over HTTPS.
#include "core/Helpers.h"
#include "tests/core/SessionFixture.h"

#include <QFileInfo>
#include <QUrl>

namespace {

using LoginTest = TSessionFixture;

QString Decoded(const TFakeRequest& r, const char* name)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
}

std::vector<std::string> SessionHeaderNames(const TFakeRequest& r)
{
    std::vector<std::string> ours;
    for (const auto& name : r.HeaderNames())
        for (const char* n : {"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan"})
            if (name == n)
                ours.push_back(name);
    return ours;
}

TEST_F(LoginTest, FirstMemberLoginSendsTheSessionHeadersAndTheTokenTravelsAfterwards)
{
    ASSERT_EQ(LoginMember(QStringLiteral("  demo "), QStringLiteral(" geheim ")), true);

    const TFakeRequest login = backend.Requests().at(0);
    EXPECT_EQ(login.Path, "/Loginmember");
    EXPECT_EQ(SessionHeaderNames(login),
              (std::vector<std::string>{"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan"}));
    EXPECT_EQ(login.Header("m"), "demo");
    const QString pw = Decoded(login, "pw");
    EXPECT_NE(pw, "geheim");
    EXPECT_EQ(Utils::UnGarbleString(pw, 5), "geheim");
    EXPECT_TRUE(login.HasHeader("Authorization"));
    EXPECT_EQ(login.Header("Authorization"), "");
    EXPECT_EQ(login.Header("TilloraId"), "18");
    EXPECT_EQ(login.Header("AccountId"), "1");
    EXPECT_EQ(login.Header("c"), "nl-NL");
    EXPECT_EQ(login.Header("Lan"), "False");

    // Desks and wallet types are filled, the settings were saved.
    EXPECT_EQ(dm->TableTilloras->RecordCount(), 2);
    EXPECT_TRUE(dm->TablePaytypesWallet->Active());
    EXPECT_TRUE(QFileInfo::exists(SettingsFile()));

    const QString token = dm->TableMember->Current().AsString("Token");
    ASSERT_FALSE(token.isEmpty());
    ASSERT_TRUE(LoginUser().has_value());
    EXPECT_EQ(backend.LastRequest().Header("Authorization"), ("Bearer " + token).toStdString());
}

TEST_F(LoginTest, FailedMemberLoginKeepsTheTokenTheDesksAndSavesNothing)
{
    ASSERT_EQ(LoginMember(), true);
    const QString bearer = Header("Authorization");
    ASSERT_TRUE(bearer.startsWith("Bearer "));
    ASSERT_TRUE(QFile::remove(SettingsFile()));

    EXPECT_EQ(LoginMember(QStringLiteral("onbekend"), QStringLiteral("x")), false);
    EXPECT_EQ(backend.LastRequest().Header("m"), "onbekend");
    EXPECT_EQ(Header("Authorization"), bearer);
    EXPECT_EQ(dm->TableTilloras->RecordCount(), 2);
    EXPECT_EQ(dm->TableMember->Current().AsString("Name"), "Demotheater De Schouwburg");
    EXPECT_FALSE(QFileInfo::exists(SettingsFile()));
}

TEST_F(LoginTest, LanSettingTravelsAsTrue)
{
    helper->TableSettings.Edit();
    helper->TableSettings.FieldByName("UseLAN").SetAsBoolean(true);
    helper->TableSettings.Post();
    ASSERT_EQ(LoginMember(), true);
    EXPECT_EQ(backend.LastRequest().Header("Lan"), "True");
}

TEST_F(LoginTest, UserLogsInAtTheChosenDeskAndGetsItsRoles)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_TRUE(dm->TableTilloras->Locate("name", "Kassa Foyer"));

    const auto outcome = LoginUser(QStringLiteral(" kassa "), QStringLiteral("kassa123"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->first);
    EXPECT_EQ(outcome->second, "");
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Path, "/LoginAccount");
    EXPECT_EQ(r.Header("TilloraId"), "2");
    EXPECT_EQ(Header("TilloraId"), "2");
    EXPECT_EQ(r.Header("Username"), "kassa");
    EXPECT_EQ(Utils::UnGarbleString(Decoded(r, "UserPW"), 5), "kassa123");
    EXPECT_TRUE(dm->IsInRole(TRolls::Sale));
    EXPECT_TRUE(dm->IsInRole(TRolls::Terugboeken));
    EXPECT_EQ(dm->TableAccount->Current().AsString("name"), "Demo Kassamedewerker");

    // A user without the sales role.
    ASSERT_EQ(LoginUser(QStringLiteral("kijker"), QStringLiteral("x"))->first, true);
    EXPECT_FALSE(dm->IsInRole(TRolls::Sale));
    EXPECT_TRUE(dm->IsInRole(TRolls::Reserveren));
}

TEST_F(LoginTest, FailedUserLoginGivesTheDutchTextAndKeepsTheRoles)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_EQ(LoginUser()->first, true);
    ASSERT_TRUE(dm->IsInRole(TRolls::Sale));

    struct Case
    {
        const char* Name;
        TFakeAnswer Answer;
        QString Message;
    };
    const Case cases[] = {
        {"no message of its own", TFakeAnswer::Text("", 401), QStringLiteral("De gebruikers gegevens zijn niet correct.")},
        {"back end's message", TFakeAnswer::Json(R"({"notification":5,"message":"Dit account is geblokkeerd."})", 403),
         QStringLiteral("Dit account is geblokkeerd.")},
        {"server error page", TFakeAnswer::Text("<html>boom</html>", 500, "text/html"),
         TdmMain::LoginUnansweredText(QStringLiteral("Het antwoord (HTTP 500) kwam niet van de Zelkora server."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("GET", "/LoginAccount", c.Answer);
        const auto outcome = LoginUser();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->first);
        EXPECT_EQ(outcome->second, c.Message);
        EXPECT_TRUE(dm->IsInRole(TRolls::Sale));
    }
}

TEST_F(LoginTest, ALoginThatGetsNoAnswerOfTheBackEndSaysSoAtBothSteps)
{
    struct Case
    {
        const char* Name;
        std::function<void()> Arrange;
        const char* Cause;   // what the message names; empty: the back end refused the data
    };
    const auto answer = [this](const char* path, TFakeAnswer a) {
        return [this, path, a] { backend.On("GET", path, a); };
    };
    TFakeAnswer slow = TFakeAnswer::Json("{}");
    slow.Delay = std::chrono::milliseconds(5000);
    const std::string refusal = R"({"hasError":true,"notification":5,"message":"Dit account is geblokkeerd."})";
    for (const char* path : {"/Loginmember", "/LoginAccount"}) {
        const bool member = std::string(path) == "/Loginmember";
        const std::vector<Case> cases = {
            {"dropped", answer(path, TFakeAnswer::Dropped()), "verbinding verbroken"},
            {"time-out", answer(path, slow), "Time-out"},
            {"gateway page 502", answer(path, TFakeAnswer::Text("<html><h1>502 Bad Gateway</h1></html>", 502, "text/html")),
             "HTTP 502"},
            {"gateway 503 without a body", answer(path, TFakeAnswer::Text("", 503)), "HTTP 503"},
            {"gateway's own JSON at 504", answer(path, TFakeAnswer::Json(R"({"message":"Gateway Timeout"})", 504)),
             "HTTP 504"},
            {"a portal's page at 200", answer(path, TFakeAnswer::Text("<html>Log in op het wifi</html>", 200, "text/html")),
             "HTTP 200"},
            {"certificate of another name", [this] { dm->RESTClientMain->PeerVerifyName = QStringLiteral("elders.test"); },
             "Beveiligde verbinding met de server geweigerd"},
            {"nothing listens", [this] { dm->RESTClientMain->BaseURL = QStringLiteral("https://127.0.0.1:1"); },
             "Geen verbinding met de server"},
            {"refused, 401 in the back end's words", [] {}, ""},
            {"refused, bare 401", answer(path, TFakeAnswer::Text("", 401)), ""},
            {"refused in its own words at 503", answer(path, TFakeAnswer::Json(refusal, 503)), ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path) + ": " + c.Name);
            backend.ClearRoutes();
            InstallDemoVenue(backend);
            dm->RESTClientMain->BaseURL = backend.BaseUrl();
            dm->RESTClientMain->PeerVerifyName.clear();
            dm->RESTClientMain->ReadTimeout = 2000;
            if (!member)
                ASSERT_EQ(LoginMember(), true);
            c.Arrange();
            std::optional<std::pair<bool, QString>> outcome;
            const auto done = [&](bool ok, const QString& message) { outcome = {ok, message}; };
            // A name the demo does not know makes it refuse; the other cases never get that far.
            if (member)
                dm->LoginAndSetMember(QStringLiteral("onbekend"), QStringLiteral("x"), done);
            else
                dm->LoginAccountUser(QStringLiteral("niemand"), QStringLiteral("x"), done);
            ASSERT_TRUE(FakeWaitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
            EXPECT_FALSE(outcome->first);
            const QString message = outcome->second;
            if (*c.Cause) {
                EXPECT_TRUE(message.startsWith(QStringLiteral("Geen antwoord van de server: de login gegevens zijn niet "
                                                               "gecontroleerd.")))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.Cause))) << message.toStdString();
                EXPECT_TRUE(message.contains(QStringLiteral("Controleer de netwerkverbinding en het serveradres")));
            } else if (member) {
                EXPECT_EQ(message, QString());   // the form names the organisation's data
            } else {
                EXPECT_TRUE(message == QStringLiteral("De gebruikers gegevens zijn niet correct.")
                            || message == QStringLiteral("Dit account is geblokkeerd."))
                    << message.toStdString();
            }
        }
    }
}

TEST_F(LoginTest, PreloadFillsEveryContextTableAndAddsTheNoGenreRow)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_EQ(LoginUser()->first, true);
    const auto result = RunPreLoad();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError());

    const std::pair<MemTable*, int> filled[] = {
        {dm->TableBarcodePreChars, 1}, {dm->TableProducts, 7},   {dm->TableGenres, 6},      {dm->TableLocation, 3},
        {dm->TableVisitorChar, 8},     {dm->TableSeries, 0},     {dm->TableTimeSlots, 4},   {dm->tableGenders, 4},
        {dm->tableCapGroups, 4},       {dm->TablePassProducts, 0}, {dm->TableExtPinTerminals, 2},
    };
    for (const auto& [table, rows] : filled) {
        SCOPED_TRACE(table->objectName().toStdString());
        EXPECT_TRUE(table->Active());
        EXPECT_EQ(table->RecordCount(), rows);
        EXPECT_FALSE(table->ControlsDisabled());
    }
    // Payment types: the desk's filter hides the reservation and the waiting list without a visitor
    // (Contant, PIN, Cadeaubon, Bioscoopbon remain).
    EXPECT_TRUE(dm->TablePaymentTypes->Active());
    EXPECT_EQ(dm->TablePaymentTypes->RecordCount(), 4);

    // " Geen" sorts first by name.
    dm->TableGenres->First();
    EXPECT_EQ(dm->TableGenres->Current().AsInteger("id"), -1);
    EXPECT_EQ(dm->TableGenres->Current().AsString("name"), " Geen");
    EXPECT_EQ(dm->TableGenres->Current().AsInteger("sortorder"), -9999);

    EXPECT_EQ(dm->PaymentColors.value(1), 0xFFF6768Eu);
    EXPECT_EQ(dm->PaymentColors.value(2), 0xFF00538Au);
    EXPECT_EQ(dm->PaymentColors.value(12), Helpers::GetSolidColorFromHex("F4C8"));
    EXPECT_TRUE(dm->ValueStartsWithPassCode("dp12345"));
}

TEST_F(LoginTest, PreloadErrorLeavesTheContextAsItWas)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_EQ(LoginUser()->first, true);
    ASSERT_FALSE(RunPreLoad()->HasError());
    const auto colours = dm->PaymentColors;
    const int genres = dm->TableGenres->RecordCount();

    backend.On("GET", "/PreLoad", TFakeAnswer::Json(R"({"context":{"genres":[]}})", 500));
    const auto result = RunPreLoad();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->HasError());
    EXPECT_EQ(dm->TableGenres->RecordCount(), genres);
    EXPECT_EQ(dm->TableLocation->RecordCount(), 3);
    EXPECT_EQ(dm->PaymentColors, colours);
    EXPECT_FALSE(dm->TableGenres->ControlsDisabled());
    EXPECT_FALSE(dm->TablePaymentTypes->ControlsDisabled());
}

// ---- colours and questions on tables filled by hand

using SessionQuestions = TSessionFixture;

TEST_F(SessionQuestions, PaymentColoursFollowFixedColoursOwnColoursAndThePalette)
{
    // Twenty-one types without a colour or a fixed entry use the palette; the twenty-first wraps to entry 0.
    QString rows = R"([{"id":5,"color":"","isInCurrentKassa":true,"sortOrder":1},)"
                   R"({"id":1,"color":"","isInCurrentKassa":true,"sortOrder":2},)"
                   R"({"id":3,"color":"#123456","isInCurrentKassa":true,"sortOrder":3},)"
                   R"({"id":6,"color":"zz","isInCurrentKassa":true,"sortOrder":4})";
    for (int i = 0; i < 20; ++i)
        rows += QStringLiteral(R"(,{"id":%1,"color":"","isInCurrentKassa":true,"sortOrder":%2})").arg(100 + i).arg(10 + i);
    rows += u']';
    Fill(dm->TablePaymentTypes, rows.toUtf8().constData());
    dm->RebuildPaymentColors();

    EXPECT_EQ(dm->PaymentColors.value(5), 0xFFF13A13u);    // palette entry 0
    EXPECT_EQ(dm->PaymentColors.value(1), 0xFFF6768Eu);    // keeps its fixed colour, uses no entry
    EXPECT_EQ(dm->PaymentColors.value(3), 0xFF123456u);    // its own colour
    EXPECT_EQ(dm->PaymentColors.value(6), 0xFFFF8E00u);    // unreadable colour: the fixed one stays
    EXPECT_EQ(dm->PaymentColors.value(100), 0xFFD1EEEEu);  // entry 1
    EXPECT_EQ(dm->PaymentColors.value(101), 0xFF388E8Eu);  // entry 2
    EXPECT_EQ(dm->PaymentColors.value(118), 0xFF593315u);  // entry 19
    EXPECT_EQ(dm->PaymentColors.value(119), 0xFFF13A13u);  // past the palette: entry 0
    EXPECT_EQ(dm->PaymentColors.value(11), 0xFFF13A13u);   // fixed entries stay without a row
}

TEST_F(SessionQuestions, PassCodeNeedsADigitNoAtAndAKnownPrefix)
{
    EXPECT_FALSE(dm->ValueStartsWithPassCode("DP123"));   // before the preload
    Fill(dm->TableBarcodePreChars, R"([{"Id":1,"barcodePreChars":"DP"},{"Id":2,"barcodePreChars":"ZKP"}])");
    dm->TableBarcodePreChars->Last();
    struct Case
    {
        const char* Value;
        bool Expected;
    };
    const Case cases[] = {{"DP123", true},  {"zkp9", true},    {"dp", false},       {"DPabc", false},
                          {"DP1@x.nl", false}, {"XX123", false}, {"", false},      {"1DP", false}};
    for (const Case& c : cases)
        EXPECT_EQ(dm->ValueStartsWithPassCode(c.Value), c.Expected) << c.Value;
    EXPECT_EQ(dm->TableBarcodePreChars->RecNo(), 1);
}

TEST_F(SessionQuestions, CapacityRightsAndPinTerminalsFollowMemberDeskAndRoles)
{
    EXPECT_FALSE(dm->AccountCanEditCapacities());
    EXPECT_FALSE(dm->TilloraHasPinTerminal());
    EXPECT_FALSE(dm->HasExternalPinTerminal());

    Fill(dm->TableMember, R"([{"HasContingenten":true,"AdyenApiKey":"  "}])");
    Fill(dm->TableRoles, R"([{"Rol":"Sale"}])");
    EXPECT_FALSE(dm->AccountCanEditCapacities());
    Fill(dm->TableRoles, R"([{"Rol":"contigenteninkassaaanpassen"}])");
    EXPECT_TRUE(dm->AccountCanEditCapacities());

    Fill(dm->TableTilloras, R"([{"id":1,"hasPinTerminal":false,"sortOrder":"1"},{"id":2,"hasPinTerminal":true,"sortOrder":"2"}])");
    dm->TableTilloras->First();
    EXPECT_FALSE(dm->TilloraHasPinTerminal());
    dm->TableTilloras->Next();
    EXPECT_TRUE(dm->TilloraHasPinTerminal());

    Fill(dm->TableExtPinTerminals, R"([{"Id":1,"Name":"Balie","UID":"P400"}])");
    EXPECT_FALSE(dm->HasExternalPinTerminal());   // blank key
    Fill(dm->TableMember, R"([{"HasContingenten":false,"AdyenApiKey":"key"}])");
    EXPECT_TRUE(dm->HasExternalPinTerminal());
    EXPECT_FALSE(dm->AccountCanEditCapacities());
    dm->TableExtPinTerminals->EmptyDataSet();
    EXPECT_FALSE(dm->HasExternalPinTerminal());
}

} // namespace

// ---- the login form's data module: members of a super user and the local server slots

#include "core/uDmLogin.h"

namespace {

class LoginModuleTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        login = std::make_unique<TdmLogin>();
    }
    void TearDown() override
    {
        login.reset();
        qunsetenv("TILLORA_MEMBERS_MEMBER_NAME");
        TSessionFixture::TearDown();
    }

    std::optional<bool> LoadMembers()
    {
        std::optional<bool> outcome;
        login->LoadSuperUserMembers([&](bool ok) { outcome = ok; });
        FakeWaitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    QStringList Slots()
    {
        QStringList out;
        for (int i = 1; i <= 3; ++i)
            out << helper->TableSettings.FieldByName(QStringLiteral("LAN_SERVER_ADDRESS_%1").arg(i)).AsString() + "|"
                       + helper->TableSettings.FieldByName(QStringLiteral("LAN_SERVER_NAME_%1").arg(i)).AsString();
        return out;
    }

    std::unique_ptr<TdmLogin> login;
};

TEST_F(LoginModuleTest, MembersMakeASuperUserOnlyWithARealMember)
{
    EXPECT_FALSE(login->tableMembers->Active());
    ASSERT_EQ(LoginMember(), true);

    backend.On("GET", "/members", TFakeAnswer::Json(R"({"members":[{"Id":0,"Name":""}]})"));
    EXPECT_EQ(LoadMembers(), false);
    EXPECT_FALSE(uCommon::UserisSuper);
    backend.On("GET", "/members", TFakeAnswer::Json(R"({"members":[]})"));
    EXPECT_EQ(LoadMembers(), false);
    EXPECT_FALSE(uCommon::UserisSuper);

    InstallDemoVenue(backend);   // the demo's member list again (a new token: log in again)
    ASSERT_EQ(LoginMember(), true);
    EXPECT_EQ(LoadMembers(), true);
    EXPECT_TRUE(uCommon::UserisSuper);
    // Without a configured name the request carries the logged-in member's.
    EXPECT_EQ(backend.LastRequest().Header("m"), "demo");
    login->tableMembers->First();
    EXPECT_EQ(login->tableMembers->Current().AsString("Name"), "Demotheater De Schouwburg");
    EXPECT_EQ(login->tableMembers->RecordCount(), 2);

    // Once a super user, always: a failing request does not clear it.
    backend.On("GET", "/members", TFakeAnswer::Text("", 500));
    EXPECT_EQ(LoadMembers(), false);
    EXPECT_TRUE(uCommon::UserisSuper);
}

TEST_F(LoginModuleTest, MembersRequestCarriesTheConfiguredMemberName)
{
    qputenv("TILLORA_MEMBERS_MEMBER_NAME", "beheer");
    TAppConfig::Reload();
    ASSERT_EQ(LoginMember(), true);
    LoadMembers();
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Path, "/members");
    EXPECT_EQ(r.Header("m"), "beheer");
    int count = 0;
    for (const auto& name : r.HeaderNames())
        count += name == "m";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(r.Header("Authorization"), Header("Authorization").toStdString());
}

TEST_F(LoginModuleTest, LocalServersFillTheThreeSlotsFromTheMemberAnswer)
{
    struct Case
    {
        const char* Name;
        const char* Servers;   // the "localServers" member, or nullptr for none
        bool UseLan;
        QStringList Expected;
    };
    const QStringList previous = {"10.9.9.9|Oud", "|", "|"};
    const Case cases[] = {
        {"four servers", R"([{"name":"A","ipAddress":"10.0.0.1"},{"name":"B","ipAddress":"10.0.0.2"},)"
                         R"({"name":"C","ipAddress":""},{"name":"D","ipAddress":"10.0.0.4"}])",
         false, {"10.0.0.1|A", "10.0.0.2|B", "|C"}},
        {"one server", R"([{"name":"A","ipAddress":"10.0.0.1:8443"}])", false, {"10.0.0.1:8443|A", "|", "|"}},
        {"first without address", R"([{"name":"A","ipAddress":""},{"name":"B","ipAddress":"10.0.0.2"}])", false,
         {"|", "|", "|"}},
        {"none in the answer", nullptr, false, {"|", "|", "|"}},
        {"LAN in use", R"([{"name":"A","ipAddress":"10.0.0.1"}])", true, previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray member = R"({"clientMemberEnt":{"Name":"Demo","Token":"t0k3n")";
        if (c.Servers)
            member += QByteArray(R"(,"localServers":)") + c.Servers;
        member += R"(},"tilloras":[]})";
        backend.On("GET", "/Loginmember", TFakeAnswer::Json(member.toStdString()));
        ASSERT_EQ(LoginMember(), true);

        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("UseLAN").SetAsBoolean(c.UseLan);
        helper->TableSettings.FieldByName("LAN_SERVER_ADDRESS_1").SetAsString("10.9.9.9");
        helper->TableSettings.FieldByName("LAN_SERVER_NAME_1").SetAsString("Oud");
        helper->TableSettings.Post();

        login->SaveLocalAvailableServers();
        EXPECT_EQ(Slots(), c.Expected);
    }
}

TEST_F(LoginModuleTest, DemoMemberBringsItsLocalServers)
{
    ASSERT_EQ(LoginMember(), true);
    login->SaveLocalAvailableServers();
    EXPECT_EQ(Slots(), QStringList({"127.0.0.1:8443|Server Hal", "192.168.10.20|Server Kantoor", "|"}));
    // Written by the next save of the settings.
    ASSERT_TRUE(helper->SaveSettings());
    helper->LoadSettings();
    EXPECT_EQ(Slots().first(), "127.0.0.1:8443|Server Hal");
}

} // namespace
