/*
 * Tests several Utils helpers and the values TAppConfig reads: version texts from the bundle info,
 * filler-text-filler password scrambling, and the settings cipher against fixed vectors. It also
 * covers the settings folder and overrides taken from the config file and the environment.
 * UtilsFixture points TILLORA_SETTINGS_DIR at a temporary folder, clears the scrambler and
 * passphrase variables, and reloads TAppConfig before and after each case. TEnvGuard puts each
 * variable back when it is destroyed, so guards declared inside a test body undo themselves at the
 * end of their scope.
 */
#include "core/AppConfig.h"
#include "core/Utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope.
class TEnvGuard
{
public:
    // fHad is kept apart from fOld because qgetenv gives an empty array both for an unset variable
    // and for one set to empty, and the destructor must tell the two apart.
    TEnvGuard(const char* name, const char* value)
        : fName(name), fHad(qEnvironmentVariableIsSet(name)), fOld(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~TEnvGuard()
    {
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; every use here passes a string
    // literal.
    const char* fName;
    bool fHad;
    QByteArray fOld;
};

// A private settings folder with no configuration overrides, so tests never touch the user's own.
class UtilsFixture : public ::testing::Test
{
protected:
    QTemporaryDir fDir;
    // Members are initialised in declaration order, so fDir exists before its path is read here.
    // The temporary UTF-8 text only has to last through the guard's constructor.
    TEnvGuard fSettings{"TILLORA_SETTINGS_DIR", fDir.path().toUtf8().constData()};
    TEnvGuard fKey{"TILLORA_GARBLE_KEY", nullptr};
    TEnvGuard fFiller{"TILLORA_GARBLE_FILLER", nullptr};
    TEnvGuard fPhrase{"TILLORA_SETTINGS_PASSPHRASE", nullptr};

    // Reloading at SetUp makes TAppConfig read the variables the members just set. Reloading at
    // TearDown drops what a case's own file or variables loaded.
    void SetUp() override { TAppConfig::Reload(); }
    void TearDown() override { TAppConfig::Reload(); }
};

// The 64-character default filler; every padding character of a garbled string must come from it.
const QString DefaultFiller = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

} // namespace

TEST(Utils, VersionTextsTakeTheFirstThreeParts)
{
    struct Case { const char* version; const char* comments; const char* build; const char* info; };
    // Fewer than three parts, an empty version or a non-numeric part all give 0.0.0; a fourth part
    // is dropped. The build text ends in a dot, and the info text appends the comments in
    // parentheses, even when they are empty.
    const Case cases[] = {
        {"3.4.17", "beta", "3.4.17.", "3.4.17 (beta)"},
        {"3.4.17.2", "", "3.4.17.", "3.4.17 ()"},
        {"3.4", "x", "0.0.0.", "0.0.0 (x)"},
        {"", "", "0.0.0.", "0.0.0 ()"},
        {"3.x.1", "rc", "0.0.0.", "0.0.0 (rc)"},  // unreadable: zeros, no failure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        osxNSBundle::SetInfo(QString::fromUtf8(c.version), QString::fromUtf8(c.comments));
        EXPECT_EQ(Utils::GetBuildNumberAsString(), QString::fromUtf8(c.build));
        EXPECT_EQ(Utils::GetBuildInfoAsString(), QString::fromUtf8(c.info));
    }
    // Set back to a plain three-part version, so BundleVersion can split it into three integers.
    osxNSBundle::SetInfo(QStringLiteral("3.4.17"), {});
    int major = -1, minor = -1, release = -1;
    osxNSBundle::BundleVersion(major, minor, release);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(release, 17);
}

TEST_F(UtilsFixture, ScrambledPasswordIsFillerTextFiller)
{
    const int key = TAppConfig::GarbleKey();
    // 31 is the key used when neither the file nor the environment overrides it.
    EXPECT_EQ(key, 31);
    EXPECT_EQ(TAppConfig::GarbleFiller(), DefaultFiller);

    // With a filler length of 5, the empty text gives 5 + 0 + 5 = 10 characters, all of them from
    // the filler.
    const QString empty = Utils::GarbleString(QString(), 5);
    ASSERT_EQ(empty.size(), 10);
    for (QChar c : empty)
        EXPECT_TRUE(DefaultFiller.contains(c));

    const QString abc = Utils::GarbleString(QStringLiteral("abc"), 5);
    // "abc" gives 5 + 3 + 5 = 13 characters. The three in the middle, from index 5, are the XOR-ed
    // text, and XOR-ing them with the key again returns "abc".
    ASSERT_EQ(abc.size(), 13);
    EXPECT_EQ(Utils::EncryptXORStr(abc.mid(5, 3), key), QStringLiteral("abc"));
    EXPECT_NE(abc.mid(5, 3), QStringLiteral("abc"));
    EXPECT_EQ(Utils::UnGarbleString(abc, 5), QStringLiteral("abc"));
    for (QChar c : abc.left(5) + abc.right(5))
        EXPECT_TRUE(DefaultFiller.contains(c));

    const QString odd = QStringLiteral("Wäch7woord!€");
    EXPECT_EQ(Utils::UnGarbleString(Utils::GarbleString(odd, 5), 5), odd);
    EXPECT_EQ(Utils::EncryptXORStr(Utils::EncryptXORStr(odd, 0x12345), 0x12345), odd);
    // Only the low 16 bits of the key are used, so 0x10001 acts as 1: 'a' (0x61) XOR 1 is 0x60,
    // which is '`'.
    EXPECT_EQ(Utils::EncryptXORStr(QStringLiteral("a"), 0x10001), QStringLiteral("`"));  // low 16 bits only
    EXPECT_EQ(Utils::GenerateString(0), QString());
    EXPECT_EQ(Utils::GenerateString(-3), QString());
    // "short" has 5 characters, fewer than the 10 that both fillers need, so ungarbling returns
    // empty.
    EXPECT_EQ(Utils::UnGarbleString(QStringLiteral("short"), 5), QString());
}

TEST_F(UtilsFixture, SettingsCipherRoundTripsAndKeepsItsFormat)
{
    const QString phrase = TAppConfig::SettingsPassPhrase();
    // With no overrides, the built-in default passphrase is used.
    EXPECT_EQ(phrase, QStringLiteral("tavirno?"));

    // Fixed vectors: settings files written today must stay readable.
    EXPECT_EQ(Utils::StrEncryptV3(QStringLiteral("geheim"), phrase), QStringLiteral("GeRs7BJrTcMlpRByMb+TTw=="));
    EXPECT_EQ(Utils::StrEncryptV3(QStringLiteral("é"), phrase), QStringLiteral("rICnC36gzwm0cvaSJjOq0Q=="));

    // Besides the two fixed-vector texts, there is one longer than 16 bytes with multi-byte
    // characters, and one of exactly 16 ASCII bytes.
    const QString texts[] = {QStringLiteral("geheim"), QStringLiteral("é"), QStringLiteral("Crème brûlée € 16 bytes!!"),
                             QStringLiteral("exactly16bytes!!")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString cipher = Utils::StrEncryptV3(text, phrase);
        EXPECT_FALSE(cipher.contains(text));
        bool ok = false;
        EXPECT_EQ(Utils::StrDecryptV3(cipher, phrase, &ok), text);
        EXPECT_TRUE(ok);
        // ok is set to true first, so the false that follows proves that decrypting with the wrong
        // phrase set it.
        ok = true;
        EXPECT_NE(Utils::StrDecryptV3(cipher, QStringLiteral("anders"), &ok), text);
        EXPECT_FALSE(ok);
    }

    bool ok = false;
    // An empty setting stays empty both ways and counts as a success, not a failure.
    EXPECT_EQ(Utils::StrEncryptV3(QString(), phrase), QString());
    EXPECT_EQ(Utils::StrDecryptV3(QString(), phrase, &ok), QString());
    EXPECT_TRUE(ok);
    // Text that is not base64, base64 that is too short, and a plain password all decrypt to empty
    // with ok false.
    for (const char* junk : {"not base64 at all!", "AAAA", "plain-password"}) {
        SCOPED_TRACE(junk);
        ok = true;
        EXPECT_EQ(Utils::StrDecryptV3(QString::fromUtf8(junk), phrase, &ok), QString());
        EXPECT_FALSE(ok);
    }
}

TEST_F(UtilsFixture, SettingsFolderComesFromTheEnvironmentAndIsCreated)
{
    const QString wanted = fDir.path() + QStringLiteral("/a/b/Zelkora");
    // The trailing slash is dropped, GetSettingsPath creates the missing folders along the path,
    // and the config file lies inside that folder.
    TEnvGuard dir("TILLORA_SETTINGS_DIR", (wanted + u'/').toUtf8().constData());
    EXPECT_EQ(Utils::GetSettingsPath(), wanted);
    EXPECT_TRUE(QDir(wanted).exists());
    EXPECT_EQ(TAppConfig::ConfigFilePath(), wanted + QStringLiteral("/Tillora.conf"));
}

TEST_F(UtilsFixture, ConfigurationFileAndEnvironmentOverrideTheDefaults)
{
    const QString filler = QStringLiteral("abcdefghijklmnopqrstuvwxyz,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.");
    // The filler must be 64 characters long; this one is, so the file's value is taken.
    ASSERT_EQ(filler.size(), 64);
    {
        QFile conf(TAppConfig::ConfigFilePath());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[Scrambler]\nKey=7\nFiller=\"" + filler.toUtf8() + "\"\n[Settings]\nPassPhrase=uit-bestand\n");
    }
    TAppConfig::Reload();
    EXPECT_EQ(TAppConfig::GarbleKey(), 7);
    EXPECT_EQ(TAppConfig::GarbleFiller(), filler);
    EXPECT_EQ(TAppConfig::SettingsPassPhrase(), QStringLiteral("uit-bestand"));
    const QString g = Utils::GarbleString(QStringLiteral("abc"), 5);
    // The garbled middle now comes from key 7, the value in the file.
    EXPECT_EQ(Utils::EncryptXORStr(g.mid(5, 3), 7), QStringLiteral("abc"));

    {
        // The environment beats the file: "0x1f" is read as hexadecimal 31. The refused filler
        // falls back to the default, not to the file's filler.
        TEnvGuard key("TILLORA_GARBLE_KEY", "0x1f");
        TEnvGuard badFiller("TILLORA_GARBLE_FILLER", "too short");
        TEnvGuard phrase("TILLORA_SETTINGS_PASSPHRASE", "uit-omgeving");
        TAppConfig::Reload();
        EXPECT_EQ(TAppConfig::GarbleKey(), 31);
        EXPECT_EQ(TAppConfig::GarbleFiller(), DefaultFiller);  // not 64 characters: refused
        EXPECT_EQ(TAppConfig::SettingsPassPhrase(), QStringLiteral("uit-omgeving"));
    }
    {
        // A negative key is refused and falls back to 31, even though the file still says 7.
        TEnvGuard key("TILLORA_GARBLE_KEY", "-4");
        TAppConfig::Reload();
        EXPECT_EQ(TAppConfig::GarbleKey(), 31);
    }
}

TEST_F(UtilsFixture, TerminalEndpointsAreSettingsAndOnlyHttps)
{
    // Both terminal variables are cleared, so the defaults come from the code.
    TEnvGuard live("TILLORA_TERMINAL_URL_LIVE", nullptr);
    TEnvGuard test("TILLORA_TERMINAL_URL_TEST", nullptr);
    TAppConfig::Reload();
    const QString defaultLive = TAppConfig::TerminalUrlLive();
    const QString defaultTest = TAppConfig::TerminalUrlTest();
    // Both defaults must be https and end in /sync, and they must differ from each other.
    for (const QString& url : {defaultLive, defaultTest}) {
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();
        EXPECT_TRUE(url.endsWith(QStringLiteral("/sync"))) << url.toStdString();
    }
    EXPECT_NE(defaultLive, defaultTest);
    {
        QFile conf(TAppConfig::ConfigFilePath());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The live URL is https and is taken; the test URL is plain http.
        conf.write("[Terminal]\nUrlLive=https://pin.example.test/sync\nUrlTest=http://pin.example.test/sync\n");
    }
    TAppConfig::Reload();
    EXPECT_EQ(TAppConfig::TerminalUrlLive(), QStringLiteral("https://pin.example.test/sync"));
    EXPECT_EQ(TAppConfig::TerminalUrlTest(), defaultTest);   // plain http: refused
    {
        // An https URL with a port on loopback is accepted from the environment. The ftp live URL
        // is refused and gives the built-in default, not the file's https value.
        TEnvGuard envTest("TILLORA_TERMINAL_URL_TEST", "https://127.0.0.1:9443/sync");
        TEnvGuard envLive("TILLORA_TERMINAL_URL_LIVE", "ftp://127.0.0.1/sync");
        TAppConfig::Reload();
        EXPECT_EQ(TAppConfig::TerminalUrlTest(), QStringLiteral("https://127.0.0.1:9443/sync"));
        EXPECT_EQ(TAppConfig::TerminalUrlLive(), defaultLive);
    }
}

TEST(Utils, GuidTextIsUpperCaseWithBraces)
{
    // Static, so the pattern is compiled once: braces around five uppercase-hex groups of 8, 4, 4,
    // 4 and 12 characters.
    static const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString a = Utils::GenerateGUIDString();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    // Two calls in a row must give different texts.
    EXPECT_NE(a, Utils::GenerateGUIDString());
}
