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
        {"server error", TFakeAnswer::Text("<html>boom</html>", 500, "text/html"),
         QStringLiteral("De gebruikers gegevens zijn niet correct.")},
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

TEST_F(LoginTest, PreloadFillsEveryContextTableAndAddsTheNoGenreRow)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_EQ(LoginUser()->first, true);
    const auto result = RunPreLoad();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError());

    const std::pair<MemTable*, int> filled[] = {
        {dm->TableBarcodePreChars, 1}, {dm->TableProducts, 1},   {dm->TableGenres, 4},      {dm->TableLocation, 3},
        {dm->TableVisitorChar, 1},     {dm->TableSeries, 0},     {dm->TableTimeSlots, 4},   {dm->tableGenders, 4},
        {dm->tableCapGroups, 1},       {dm->TablePassProducts, 0}, {dm->TableExtPinTerminals, 0},
    };
    for (const auto& [table, rows] : filled) {
        SCOPED_TRACE(table->objectName().toStdString());
        EXPECT_TRUE(table->Active());
        EXPECT_EQ(table->RecordCount(), rows);
        EXPECT_FALSE(table->ControlsDisabled());
    }
    // Payment types: the desk's filter hides the reservation without a visitor.
    EXPECT_TRUE(dm->TablePaymentTypes->Active());
    EXPECT_EQ(dm->TablePaymentTypes->RecordCount(), 3);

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
