/*
 * Tests how TdmHelper keeps its settings. Each test points the settings folder at a path that does
 * not exist yet; constructing a helper creates it and loads Setting.json and SettingApp.json, or
 * starts on defaults. The settings tests cover the default row, the encrypted member password,
 * owner-only file permissions, round trips of every value kind, unreadable files set aside as
 * .bad, and failed and nested saves. The grid-layout tests store one JSON array per key in
 * SettingApp.json. The download tests feed LoadFromUrl from a local server that gives one fixed
 * reply.
 */
#include "core/AppConfig.h"
#include "core/Utils.h"
#include "core/uDmHelper.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Each test gets its own settings folder, which does not exist yet.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.isValid());
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        // A nested path that does not exist, so the first-run test can see the helper create every
        // level.
        fFolder = QDir(fTemp.path()).filePath("Library/Zelkora");
        qputenv("TILLORA_SETTINGS_DIR", fFolder.toUtf8());
    }
    void TearDown() override
    {
        // Unsets the variable if it was unset before the test.
        if (fOldDir.isNull())
            qunsetenv("TILLORA_SETTINGS_DIR");
        else
            qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

    QString PathOf(const QString& name) const { return QDir(fFolder).filePath(name); }
    // Returns an empty array when the file cannot be opened.
    QByteArray ReadFile(const QString& name) const
    {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteFile(const QString& name, const QByteArray& data) const
    {
        // The folder may not exist before the first helper is built.
        QDir().mkpath(fFolder);
        QFile f(PathOf(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir fTemp;
    QByteArray fOldDir;
    QString fFolder;
};

// Raw value of a field of the settings row.
QVariant Field(TdmHelper& h, const char* name)
{
    return h.TableSettings.FieldByName(name).Value();
}

} // namespace

TEST_F(Settings, FirstRunMakesTheFolderAndStartsOnTheDefaults)
{
    ASSERT_FALSE(QDir(fFolder).exists());
    TdmHelper h;
    // Construction makes the folder but writes no settings file.
    EXPECT_TRUE(QDir(fFolder).exists());
    EXPECT_FALSE(QFile::exists(PathOf("Setting.json")));
    EXPECT_EQ(h.GetAppSettingFilename(), PathOf("SettingApp.json"));

    // One row, in browse state, ready for Edit.
    EXPECT_EQ(h.TableSettings.RecordCount(), 1);
    EXPECT_EQ(h.TableSettings.State(), TDataSetState::dsBrowse);
    struct Case { const char* field; QVariant value; };
    // Compared as text, so an integer, boolean or double default matches its expected variant
    // whatever type the field stores.
    const Case defaults[] = {
        {"PrinterHorecaTypeId", 0}, {"PrinterTicketTypeId", 0}, {"PrinterIpPort", QString("9100")},
        {"SplitterSummarySize", 300}, {"MinPerTickSize", 30}, {"ShopDisplayMode", 0},
        {"HasShownPrintWizard", false}, {"ScalingRoommap", 1.0}, {"RoommapTypeIndexSelection", 0},
        {"CategoryViewMode", 1}, {"ShowListHoursInPast", 12}, {"VisitorLoadShowSummaryUndocked", false},
        {"TableChecksAllAccounts", true}, {"UseLAN", false},
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(h.TableSettings.FieldByName(c.field).IsNull());
        EXPECT_EQ(Field(h, c.field).toString(), c.value.toString());
    }
    EXPECT_EQ(h.TableSettings.FieldByName("PrinterIpPort").AsString(), "9100");
    EXPECT_EQ(h.TableSettings.FieldByName("ScalingRoommap").AsFloat(), 1.0);
    // An empty string, unlike the fields below, which start null.
    EXPECT_FALSE(h.TableSettings.FieldByName("PrinterIpAddress").IsNull());
    EXPECT_EQ(h.TableSettings.FieldByName("PrinterIpAddress").AsString(), "");
    for (const char* field : {"MemberName", "MemberPassword", "UserChosenTheme", "SplitterMainSize",
                              "CameraPreferredFPS", "TableAreaIdLastSelected", "CapacityViewMaximized"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(h.TableSettings.FieldByName(field).IsNull());
    }
    // The row has 39 fields in all; adding a field changes this count.
    EXPECT_EQ(h.TableSettings.FieldCount(), 39);
}

TEST_F(Settings, SavedPasswordIsEncryptedInTheFileAndPlainInMemory)
{
    const QString password = "Geheim!wachtwoord-123";
    {
        TdmHelper h;
        h.TableSettings.Edit();
        h.TableSettings.FieldByName("MemberName").SetAsString("schouwburg");
        h.TableSettings.FieldByName("MemberPassword").SetAsString(password);
        ASSERT_TRUE(h.SaveSettings());
        EXPECT_EQ(h.TableSettings.State(), TDataSetState::dsBrowse);
        // Saving ends the edit but leaves the password readable in memory.
        EXPECT_EQ(h.TableSettings.FieldByName("MemberPassword").AsString(), password);
    }
    const QByteArray file = ReadFile("Setting.json");
    EXPECT_TRUE(file.contains("schouwburg"));
    // The file holds the member name in the clear but not the password.
    EXPECT_FALSE(file.contains(password.toUtf8()));
    const QJsonObject row = QJsonDocument::fromJson(file).object()["Rows"].toArray().first().toObject();
    const QString stored = row["MemberPassword"].toString();
    EXPECT_FALSE(stored.isEmpty());
    // Decrypting the stored text with the settings pass phrase gives the password back.
    EXPECT_EQ(Utils::StrDecryptV3(stored, TAppConfig::SettingsPassPhrase()), password);

    // A second helper decrypts it on load.
    TdmHelper again;
    EXPECT_EQ(again.TableSettings.FieldByName("MemberPassword").AsString(), password);
    EXPECT_EQ(again.TableSettings.FieldByName("MemberName").AsString(), "schouwburg");
}

// The file holds the member password, encrypted with a pass phrase every installation shares unless
// the venue set its own: no other user of the machine may read it, also when an older version left it
// open to all.
TEST_F(Settings, TheFileIsReadableByItsOwnerOnly)
{
    const auto mode = [this] {
        struct stat st {};
        // Permission bits only, such as 0600, or -1 when the file cannot be found.
        return ::stat(QFile::encodeName(PathOf("Setting.json")).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const auto openToAll = [this] {
        // Makes the file 0644, readable by group and others.
        return QFile::setPermissions(PathOf("Setting.json"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                                 | QFile::ReadOther);
    };
    TdmHelper h;
    h.TableSettings.Edit();
    h.TableSettings.FieldByName("MemberPassword").SetAsString("Geheim!wachtwoord-123");
    ASSERT_TRUE(h.SaveSettings());
    EXPECT_EQ(mode(), 0600) << "a new file";

    ASSERT_TRUE(openToAll());
    ASSERT_EQ(mode(), 0644);
    // Saving over the widened file narrows it back to 0600.
    ASSERT_TRUE(h.SaveSettings());
    EXPECT_EQ(mode(), 0600) << "saved over a file open to all";

    ASSERT_TRUE(openToAll());
    // Loading alone also narrows it, and the password still decrypts.
    TdmHelper next;
    EXPECT_EQ(mode(), 0600) << "loaded from a file open to all";
    EXPECT_EQ(next.TableSettings.FieldByName("MemberPassword").AsString(), "Geheim!wachtwoord-123");
}

TEST_F(Settings, EveryKindOfValueSurvivesTheFile)
{
    {
        TdmHelper h;
        h.TableSettings.Edit();
        // Non-ASCII text, including an en dash and an emoji, must come back unchanged.
        h.TableSettings.FieldByName("UserTillora").SetAsString("Kassa één – foyer ☕");
        h.TableSettings.FieldByName("ShowListHoursInPast").SetAsInteger(4);
        h.TableSettings.FieldByName("ScalingRoommap").SetAsFloat(1.25);
        h.TableSettings.FieldByName("TableChecksAllAccounts").SetAsBoolean(false);
        // Clearing makes the field null rather than its default.
        h.TableSettings.FieldByName("PrinterIpPort").Clear();
        h.TableSettings.FieldByName("CameraPreferredFPS").SetAsFloat(29.97);
        ASSERT_TRUE(h.SaveSettings());
    }
    TdmHelper h;
    EXPECT_EQ(h.TableSettings.FieldByName("UserTillora").AsString(), "Kassa één – foyer ☕");
    EXPECT_EQ(h.TableSettings.FieldByName("ShowListHoursInPast").AsInteger(), 4);
    EXPECT_EQ(h.TableSettings.FieldByName("ScalingRoommap").AsFloat(), 1.25);
    EXPECT_FALSE(h.TableSettings.FieldByName("TableChecksAllAccounts").AsBoolean());
    EXPECT_TRUE(h.TableSettings.FieldByName("PrinterIpPort").IsNull());   // a stored null wins over the default
    EXPECT_EQ(h.TableSettings.FieldByName("CameraPreferredFPS").AsFloat(), 29.97);
    // A field never touched keeps its default of 300.
    EXPECT_EQ(h.TableSettings.FieldByName("SplitterSummarySize").AsInteger(), 300);
}

TEST_F(Settings, FieldsTheFileDoesNotNameKeepTheirDefaults)
{
    // An integer given as the text "6" is read, and the unknown field OudVeld is passed over
    // without making the file bad.
    WriteFile("Setting.json", R"({"Rows":[{"ShowListHoursInPast":"6","UseLAN":true,"OudVeld":"x"}]})");
    TdmHelper h;
    EXPECT_EQ(h.TableSettings.FieldByName("ShowListHoursInPast").AsInteger(), 6);
    EXPECT_TRUE(h.TableSettings.FieldByName("UseLAN").AsBoolean());
    EXPECT_EQ(h.TableSettings.FieldByName("SplitterSummarySize").AsInteger(), 300);
    EXPECT_EQ(h.TableSettings.FieldByName("PrinterIpPort").AsString(), "9100");
    EXPECT_FALSE(QFile::exists(PathOf("Setting.json.bad")));
}

TEST_F(Settings, UnreadableFileIsKeptAsBadAndDefaultsAreUsed)
{
    struct Case { const char* name; QByteArray content; };
    // Each content is unreadable for another reason: broken or empty JSON, no Rows, a row that is
    // not an object, or a number field whose value is text, a fraction or beyond integer range.
    const Case cases[] = {
        {"not json", "{\"Rows\":[{\"MemberName\":\"half"},
        {"empty file", ""},
        {"no rows", "[1,2,3]"},
        {"row not an object", "{\"Rows\":[42]}"},
        {"text in a number field", "{\"Rows\":[{\"SplitterSummarySize\":\"breed\"}]}"},
        {"fraction in an integer field", "{\"Rows\":[{\"MinPerTickSize\":7.5}]}"},
        {"integer field out of range", "{\"Rows\":[{\"MinPerTickSize\":1e20}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The .bad copy of the previous case is removed so this case's copy is checked.
        QFile::remove(PathOf("Setting.json.bad"));
        WriteFile("Setting.json", c.content);
        {
            TdmHelper h;
            EXPECT_EQ(h.TableSettings.RecordCount(), 1);
            EXPECT_EQ(h.TableSettings.FieldByName("SplitterSummarySize").AsInteger(), 300);
            EXPECT_EQ(h.TableSettings.FieldByName("MinPerTickSize").AsInteger(), 30);
            // The bad file is moved aside unchanged, leaving no Setting.json, and the row holds
            // the defaults.
            EXPECT_FALSE(QFile::exists(PathOf("Setting.json")));
            EXPECT_TRUE(QFile::exists(PathOf("Setting.json.bad")));
            EXPECT_EQ(ReadFile("Setting.json.bad"), c.content);

            h.TableSettings.Edit();
            h.TableSettings.FieldByName("MinPerTickSize").SetAsInteger(15);
            // Saving afterwards writes a fresh file that the next helper reads.
            ASSERT_TRUE(h.SaveSettings());
        }
        TdmHelper next;
        EXPECT_EQ(next.TableSettings.FieldByName("MinPerTickSize").AsInteger(), 15);
        // Starts the next case without a settings file.
        QFile::remove(PathOf("Setting.json"));
    }
}

TEST_F(Settings, PasswordThatNoLongerDecryptsIsEmptyAndTheRestLoads)
{
    // Encrypted with a pass phrase one character longer, so decryption with the real one fails.
    const QString otherKey = Utils::StrEncryptV3("geheim", TAppConfig::SettingsPassPhrase() + "x");
    // Three stored passwords that do not decrypt: another key, text that is not base64, and base64
    // text not produced by the encryption.
    for (const QString& stored : {otherKey, QString("geen-base64-!!"), QString("Z2VoZWlt")}) {
        SCOPED_TRACE(stored.toStdString());
        QJsonObject row{{"MemberName", "schouwburg"}, {"MemberPassword", stored}};
        WriteFile("Setting.json", QJsonDocument(QJsonObject{{"Rows", QJsonArray{row}}}).toJson());
        TdmHelper h;
        EXPECT_EQ(h.TableSettings.FieldByName("MemberName").AsString(), "schouwburg");
        // Only the password is emptied; the file is not set aside.
        EXPECT_EQ(h.TableSettings.FieldByName("MemberPassword").AsString(), "");
        EXPECT_FALSE(QFile::exists(PathOf("Setting.json.bad")));
    }
}

TEST_F(Settings, FailedSaveKeepsTheValuesInMemoryAndTheOldFile)
{
    TdmHelper h;
    h.TableSettings.Edit();
    h.TableSettings.FieldByName("UserName").SetAsString("anna");
    ASSERT_TRUE(h.SaveSettings());
    const QByteArray before = ReadFile("Setting.json");
    ASSERT_TRUE(before.contains("anna"));

    // The old file stays where it is; the write itself fails (a file size limit of a few bytes, which
    // holds for every user, root included).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    h.TableSettings.Edit();
    h.TableSettings.FieldByName("UserName").SetAsString("bert");
    const bool ok = h.SaveSettings();
    // Limit and handler are restored before any check, so a failed expectation cannot leave them
    // in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    // The unsaved value stays in memory and the edit is ended even though the save failed.
    EXPECT_EQ(h.TableSettings.FieldByName("UserName").AsString(), "bert");
    EXPECT_EQ(h.TableSettings.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ReadFile("Setting.json"), before) << "a failed save leaves the old file whole";
    // Hidden files are listed too, so a leftover temporary file next to the settings would be
    // found.
    const QStringList left = QDir(fFolder).entryList({QStringLiteral("Setting*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"Setting.json"}) << "no half-written file is left behind";
}

TEST_F(Settings, SaveCalledFromWithinASaveDoesNothing)
{
    TdmHelper h;
    h.TableSettings.Edit();
    h.TableSettings.FieldByName("UserName").SetAsString("anna");
    // A handler that saves whenever the row changes state would recurse without end.
    int innerCalls = 0;
    // Each state change of the settings row calls SaveSettings again from inside the outer save;
    // the inner calls must return true and leave the outer save to finish.
    QObject::connect(&h.TableSettings, &MemTable::StateChanged, &h, [&] {
        ++innerCalls;
        EXPECT_TRUE(h.SaveSettings());
    });
    ASSERT_TRUE(h.SaveSettings());
    // The outer save changes the row's state at least once, so the handler must have run.
    EXPECT_GE(innerCalls, 1);
    EXPECT_EQ(h.TableSettings.FieldByName("UserName").AsString(), "anna");
}

// ---- grid layouts

TEST_F(Settings, SavingOneGridLayoutKeepsTheOthers)
{
    // Each entry is Id, PropertyName and Value, as the stored JSON shows.
    const TAppSettingList first{{"Naam", "Width", "120"}, {"Datum", "Visible", "False"}};
    const TAppSettingList second{{"Prijs", "Index", "3"}};
    {
        TdmHelper h;
        // Two keys, each a row of SettingApp.json.
        h.SaveAppSettings("GridShows", first);
        h.SaveAppSettings("GridOrders", second);
    }
    const TAppSettingList replaced{{"Naam", "Width", "80"}};
    {
        TdmHelper h;   // saves before any layout was loaded in this run
        h.SaveAppSettings("GridShows", replaced);
    }
    TdmHelper h;
    // Saving GridShows from a fresh helper replaced that layout and left GridOrders in the file.
    EXPECT_EQ(h.LoadAppSettings("GridShows"), replaced);
    EXPECT_EQ(h.LoadAppSettings("GridOrders"), second);
    EXPECT_EQ(h.TableAppSettings.RecordCount(), 2);
    EXPECT_TRUE(h.LoadAppSettings("gridshows").isEmpty());   // keys are exact
    EXPECT_TRUE(h.LoadAppSettings("NooitBewaard").isEmpty());
}

TEST_F(Settings, GridLayoutValuesSurviveTheRoundTripWithEveryCharacter)
{
    // Euro sign, quotes, accents, an emoji, a tab, a newline, a backslash and empty strings.
    const TAppSettingList layout{
        {"Prijs €", "Caption", "Één \"kaart\" à € 12,50 – 🎭"},
        {"Tab\tkolom", "Value", "regel1\nregel2\\pad"},
        {"", "Empty", ""},
    };
    {
        TdmHelper h;
        h.SaveAppSettings("GridÉén", layout);
        ASSERT_TRUE(h.TableAppSettings.Locate("Id", QString("GridÉén")));
        const QString stored = h.TableAppSettings.FieldByName("Value").AsString();
        // Every character of the stored JSON lies between 32 and 127, so everything else must have
        // been written as an escape.
        for (QChar ch : stored)
            EXPECT_TRUE(ch.unicode() >= 32 && ch.unicode() <= 127) << "unescaped " << int(ch.unicode());
        EXPECT_TRUE(stored.startsWith(R"([{"Id":"Prijs \u20ac","PropertyName":"Caption","Value":)")) << stored.toStdString();
        // Control characters too are \u escapes, not short forms.
        EXPECT_TRUE(stored.contains(R"({"Id":"Tab\u0009kolom","PropertyName":"Value","Value":"regel1\u000aregel2\\pad"})"))
            << stored.toStdString();
    }
    TdmHelper h;
    EXPECT_EQ(h.LoadAppSettings("GridÉén"), layout);
}

TEST_F(Settings, DamagedGridLayoutsGiveDefaultColumnsNotErrors)
{
    struct Case { const char* name; QString value; };
    const Case cases[] = {
        {"not json", "[{\"Id\":\"a\""},
        {"not an array", "{\"Id\":\"a\"}"},
        {"element without PropertyName", "[{\"Id\":\"a\",\"Value\":\"1\"}]"},
        {"element without Value", "[{\"Id\":\"a\",\"PropertyName\":\"Width\"}]"},
    };
    QJsonArray rows;
    // One row per case, its Id the case name and its Value the damaged layout.
    for (const Case& c : cases)
        rows.append(QJsonObject{{"Id", c.name}, {"Value", c.value}});
    // The first element lacks Id; the second is whole.
    rows.append(QJsonObject{{"Id", "skips"}, {"Value", R"([{"PropertyName":"x","Value":"y"},{"Id":"b","PropertyName":"Width","Value":"9"}])"}});
    WriteFile("SettingApp.json", QJsonDocument(QJsonObject{{"Rows", rows}}).toJson());

    TdmHelper h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A damaged layout loads as an empty list rather than failing.
        EXPECT_TRUE(h.LoadAppSettings(c.name).isEmpty());
    }
    // An element without "Id" is passed over.
    EXPECT_EQ(h.LoadAppSettings("skips"), (TAppSettingList{{"b", "Width", "9"}}));
}

TEST_F(Settings, UnreadableGridLayoutFileIsKeptAsBad)
{
    // Truncated JSON, so the whole file is unreadable.
    WriteFile("SettingApp.json", "{\"Rows\":[{\"Id\":\"GridShows\"");
    TdmHelper h;
    EXPECT_TRUE(h.LoadAppSettings("GridShows").isEmpty());
    // Moved aside as SettingApp.json.bad with its content unchanged.
    EXPECT_FALSE(QFile::exists(PathOf("SettingApp.json")));
    EXPECT_EQ(ReadFile("SettingApp.json.bad"), "{\"Rows\":[{\"Id\":\"GridShows\"");

    // A later save writes a new file that the next helper reads.
    h.SaveAppSettings("GridShows", {{"Naam", "Width", "50"}});
    TdmHelper next;
    EXPECT_EQ(next.LoadAppSettings("GridShows"), (TAppSettingList{{"Naam", "Width", "50"}}));
}

// ---- downloads

namespace {

// Answers every connection on 127.0.0.1 with one fixed HTTP response.
class TOneAnswerServer : public QTcpServer
{
public:
    // Listens on any free local port; each connection gets the reply once its first data arrives.
    explicit TOneAnswerServer(QByteArray response) : fResponse(std::move(response))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // On each arrival of data the request is read away unparsed, the reply written and
                // the connection closed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(fResponse);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // Address of the server, with a path the server ignores.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/kaart.png").arg(serverPort()); }

private:
    QByteArray fResponse;
};

} // namespace

TEST(LoadFromUrl, HandsTheDownloadedBytesToTheProcedureRewound)
{
    TOneAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhallo");
    QByteArray received;
    int calls = 0;
    // The procedure gets the success flag and the downloaded body as a device positioned at its
    // start.
    uDmHelper::LoadFromUrl(server.Url(), [&](bool ok, QIODevice& stream) {
        ++calls;
        EXPECT_TRUE(ok);
        EXPECT_EQ(stream.pos(), 0);
        received = stream.readAll();
    });
    // LoadFromUrl returns before the download ends; qWaitFor then runs the event loop for up to
    // five seconds until the procedure has run.
    EXPECT_EQ(calls, 0);   // returns at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    EXPECT_EQ(received, "hallo");
}

TEST(LoadFromUrl, FailuresNeverCallTheProcedure)
{
    // Failure cases: a 404 reply with a body, a port with nothing listening, a file URL and an
    // empty URL.
    TOneAnswerServer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\nweg!");
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening and then closing gives a local port that refuses connections.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    int calls = 0;
    for (const QString& url : {notFound.Url(), refused, QStringLiteral("file:///etc/hostname"), QString()})
        uDmHelper::LoadFromUrl(url, [&](bool, QIODevice&) { ++calls; });
    // Gives any late procedure call half a second to show up.
    QTest::qWait(500);
    EXPECT_EQ(calls, 0);
}
