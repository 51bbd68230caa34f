// The self-updater against a fake update server over HTTPS: the version and release-date checks, the
// busy flag, a signed archive installed in place of a program folder, and every refusal leaving the
// old program where it was.
#include "core/AppConfig.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "shell/uUpdatePackage.h"
#include "shell/uUpdater.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <openssl/evp.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// ---------------------------------------------------------------------------------- archives and keys

struct TZipEntry
{
    // Each kind is stored with its own Unix file type and mode bits in MakeZip.
    enum TKind { File, Dir, Link };
    std::string Name;
    // For a Link this is the link target (for example "/etc"), stored as the entry's data.
    std::string Content;
    TKind Kind = File;
};

// Builds the archive in a temporary file with libzip and returns its bytes, throwing runtime_error
// if the archive cannot be opened, added to or closed; the temporary folder is removed on return.
QByteArray MakeZip(const std::vector<TZipEntry>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("a.zip")));
    int error = 0;
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip_open");
    for (const TZipEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.Kind == TZipEntry::Dir) {
            index = zip_dir_add(z, e.Name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With freep set to 0, libzip neither copies nor frees the buffer, so each entry's
            // Content must stay alive until zip_close; that holds, since `entries` outlives this
            // call.
            zip_source_t* src = zip_source_buffer(z, e.Content.data(), e.Content.size(), 0);
            index = zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0)
            throw std::runtime_error(std::string("zip add: ") + zip_strerror(z));
        // Unix mode bits: 0120777 is a symbolic link, 040755 a directory and 0100755 an executable
        // regular file; they are shifted into the upper 16 bits, where the Unix mode sits in the
        // external attributes for ZIP_OPSYS_UNIX.
        const zip_uint32_t mode = e.Kind == TZipEntry::Link ? 0120777u : e.Kind == TZipEntry::Dir ? 040755u : 0100755u;
        zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    // libzip writes the archive to disk only on zip_close, so the file is read after this point.
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close");
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    // The bytes are read before `dir` goes out of scope and removes the file.
    return f.readAll();
}

// An Ed25519 key pair: Public holds the raw 32-byte public key that the updater is given as its
// key, and Sign returns a raw 64-byte signature.
struct TKeyPair
{
    // shared_ptr, so copies of a pair (as in `keys = TKeyPair::Make()`) share one key, which is
    // freed once with EVP_PKEY_free.
    std::shared_ptr<EVP_PKEY> Key;
    QByteArray Public;

    static TKeyPair Make()
    {
        TKeyPair pair;
        pair.Key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
        std::size_t len = 32;
        pair.Public.resize(32);
        EVP_PKEY_get_raw_public_key(pair.Key.get(), reinterpret_cast<unsigned char*>(pair.Public.data()), &len);
        return pair;
    }

    QByteArray Sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 signs the whole message in one pass, so no digest is given and the one-shot
        // EVP_DigestSign is used.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, Key.get());
        QByteArray sig(64, '\0');
        std::size_t len = 64;
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()));
        return sig;
    }
};

// CRLF line ends, a ';' comment line, blanks around '=' on one key and none on another, and a
// value that itself holds '=': together they test how much the version-file parser tolerates.
std::string VersionFile(const std::string& version, const std::string& date = "2026-01-01T00:00:00Z")
{
    // The default release date lies before the fixture's fixed clock, so a default release is
    // inside the time window.
    return "; published build\r\nVersion = " + version + "\r\nRelease Date=" + date + "\r\nnotes=x=y\r\n";
}

// ---------------------------------------------------------------------------------- fixture

class Updater : public ::testing::Test
{
protected:
    // The fake server's CA is trusted once for the suite, before any fixture makes an HTTPS
    // request.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    // Each test starts with an old program and library in a fresh folder, with the running
    // version, the public key, the clock, the program folder and the executable name all replaced
    // through Environment hooks, and with 3.4.18 published, which is newer than the running
    // 3.4.17.
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        ASSERT_TRUE(server.Start());
        // A new key pair for every test; the PublicKey hook reads `keys` when it is called, so the
        // updater checks against this test's key.
        keys = TKeyPair::Make();
        program = fDir.filePath(QStringLiteral("Tillora"));
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/lib")));
        WriteFile(program + QStringLiteral("/tillora"), "old program");
        WriteFile(program + QStringLiteral("/lib/core.so"), "old library");
        // The running version keeps the trailing dot of the build-number format; CompareVersions
        // treats "3.4.17." as equal to "3.4.17".
        TUpdater::Environment.RunningVersion = [] { return QStringLiteral("3.4.17."); };
        TUpdater::Environment.PublicKey = [this] { return keys.Public; };
        // A fixed UTC clock, so comparisons with release dates give the same result on every run.
        TUpdater::Environment.Now = [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC); };
        TUpdater::Environment.ProgramFolder = [this] { return program; };
        TUpdater::Environment.ExecutableName = [] { return QStringLiteral("tillora"); };
        // A null Rename or Exchange hook leaves the updater to its defaults; some cases set one of
        // them.
        TUpdater::Environment.Rename = nullptr;
        Publish("3.4.18", NewArchive());
    }

    void TearDown() override
    {
        // Any background check still running may call the Environment hooks, which capture `this`,
        // so the hooks are reset only once it is no longer busy.
        FakeWaitUntil([] { return !TUpdater::UpdateIsBusy(); }, std::chrono::seconds(10));
        // All hooks go back to their defaults for the tests that follow.
        TUpdater::Environment = {};
        server.Stop();
    }

    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        // A missing file reads as empty, so an expected-content comparison fails instead of
        // stopping the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // An archive of the given version: the signed version file at its root, then the entries.
    static QByteArray Versioned(std::vector<TZipEntry> entries, const std::string& version = "3.4.18")
    {
        // The version file goes in first, at the archive root; TheVersionComesFromInsideTheArchive
        // shows that a version file in a subfolder is not read.
        entries.insert(entries.begin(), TZipEntry{"updater.txt", VersionFile(version)});
        return MakeZip(entries);
    }

    static QByteArray NewArchive(const std::string& version = "3.4.18")
    {
        // The resources folder is absent from the old program, so its presence after a refusal
        // would reveal a partial install.
        return Versioned({{"Tillora/", "", TZipEntry::Dir},
                          {"Tillora/tillora", "new program"},
                          {"Tillora/lib/core.so", "new library"},
                          {"Tillora/resources/readme.txt", "lees mij"}},
                         version);
    }

    void ExpectNewProgramInPlace()
    {
        EXPECT_EQ(ReadFile(program + QStringLiteral("/tillora")), "new program");
        EXPECT_EQ(ReadFile(program + QStringLiteral("/lib/core.so")), "new library");
        EXPECT_EQ(ReadFile(program + QStringLiteral("/resources/readme.txt")), "lees mij");
    }

    // Whether the program folder is complete, as the old or as the new build.
    bool ProgramComplete() const
    {
        const QByteArray exe = ReadFile(program + QStringLiteral("/tillora"));
        const QByteArray lib = ReadFile(program + QStringLiteral("/lib/core.so"));
        // A mixed folder, for example the new program with the old library, counts as incomplete.
        return (exe == "old program" && lib == "old library") || (exe == "new program" && lib == "new library");
    }

    // Serves the version file, the archive and a signature of it (of signed, when given).
    void Publish(const std::string& version, const QByteArray& archive, std::optional<QByteArray> signedBytes = {},
                 const std::string& date = "2026-01-01T00:00:00Z")
    {
        // The served version file takes `version`, independently of the version inside the
        // archive, so the two can disagree, as some refusal cases require.
        server.On("GET", "/setup/TQ3/updater.txt", TFakeAnswer::Text(VersionFile(version, date)));
        server.On("GET", "/setup/TQ3/Tillora.app.zip",
                  TFakeAnswer::Text(archive.toStdString(), 200, "application/zip"));
        // The signature covers `signedBytes` when given, otherwise the archive itself; a signature
        // over other bytes is what makes the verification fail.
        const QByteArray sig = keys.Sign(signedBytes.value_or(archive));
        server.On("GET", "/setup/TQ3/Tillora.app.zip.sig", TFakeAnswer::Text(sig.toStdString(), 200, "application/octet-stream"));
    }

    // Ends in a slash; the updater's requests add the file names (such as updater.txt) to it.
    QString Base() const { return server.Url(QStringLiteral("/setup/TQ3/")); }

    // Outcomes collects one entry for each call of the finish callback; Lines holds each log text
    // prefixed with its level name.
    struct TRun
    {
        std::vector<bool> Outcomes;
        QStringList Lines;    // "INFO text" / "ERROR text"
        QString Text() const { return Lines.join(u'\n'); }
    };

    TRun Check(const QString& base = {})
    {
        // Held in a shared_ptr, so a callback that fires after Check has returned still writes
        // into live data.
        auto run = std::make_shared<TRun>();
        TUpdater::CheckForUpdate(
            base.isEmpty() ? Base() : base, [run](bool installed) { run->Outcomes.push_back(installed); },
            [run](const QString& text, TLogType level) { run->Lines.append(LogTypeName(level) + u' ' + text); });
        // The wait ends on the closing log line rather than on the outcome, because the outcome is
        // reported before that line; after 20 s, whatever has arrived is returned.
        FakeWaitUntil([run] { return !run->Lines.isEmpty() && run->Lines.last().endsWith(QStringLiteral("End checking for update.")); },
                      std::chrono::seconds(20));
        return *run;
    }

    void ExpectOldProgramInPlace()
    {
        EXPECT_EQ(ReadFile(program + QStringLiteral("/tillora")), "old program");
        EXPECT_EQ(ReadFile(program + QStringLiteral("/lib/core.so")), "old library");
        // The resources folder appears only in the new archive, so its absence shows that no
        // partial install stayed behind.
        EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/resources")));
        // Nothing left beside it.
        EXPECT_EQ(QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{QStringLiteral("Tillora")});
    }

    QTemporaryDir fDir;
    TFakeBackend server;
    TKeyPair keys;
    QString program;
};

} // namespace

// ---------------------------------------------------------------------------------- versions

TEST(UpdateVersions, ComparePartByPartAsNumbers)
{
    // Sign is the expected sign of CompareVersions(A, B).
    struct TCase
    {
        const char* A;
        const char* B;
        int Sign;
    };
    // 3.10.1 is greater than 3.9.20 because 10 > 9 as numbers, although "10" sorts before "9" as
    // text; a trailing dot and surrounding blanks are ignored; a missing part counts as 0, so
    // "3.4" equals "3.4.0".
    for (const TCase c : {TCase{"3.10.1", "3.9.20", 1}, TCase{"3.4.17.", "3.4.17", 0}, TCase{"3.4", "3.4.0", 0},
                          TCase{"3.4.17.", "3.4.18", -1}, TCase{"4", "3.99.99", 1}, TCase{" 3.4.9 ", "3.4.10", -1}}) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        const int r = UpdatePackage::CompareVersions(QString::fromLatin1(c.A), QString::fromLatin1(c.B));
        // Reduces any result to -1, 0 or 1 before comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign);
    }
    // An empty string, a non-digit part, an empty middle part, a minus sign and a letter prefix
    // must each throw.
    for (const char* bad : {"", "3.x.1", "3..1", "-1.2", "v3.4"})
        EXPECT_THROW(UpdatePackage::VersionParts(QString::fromLatin1(bad)), std::runtime_error) << bad;
}

TEST(UpdateVersions, VersionFileNamesIgnoreCaseAndBlanks)
{
    // Key names match regardless of case and surrounding blanks, and unknown keys such as x are
    // skipped.
    const auto f = UpdatePackage::ParseVersionFile(QStringLiteral("x=1\n  VERSION  = 3.5.0 \nrelease date= 2026-02-03T04:05:06Z\n"));
    EXPECT_EQ(f.Version, QStringLiteral("3.5.0"));
    EXPECT_EQ(f.ReleaseDate, QStringLiteral("2026-02-03T04:05:06Z"));
    // A file without the version key gives an empty version instead of throwing.
    EXPECT_TRUE(UpdatePackage::ParseVersionFile(QStringLiteral("versie=1")).Version.isEmpty());
}

// ---------------------------------------------------------------------------------- checks without update

TEST_F(Updater, SameVersionInstallsNothing)
{
    // Published 3.4.17 equals the running 3.4.17., so nothing is installed.
    Publish("3.4.17", NewArchive());
    const TRun run = Check();
    EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
    // The whole log, in this exact order.
    const QStringList expected = {
        QStringLiteral("INFO Checking for update."),
        QStringLiteral("INFO Get updater: ") + Base() + QStringLiteral("updater.txt"),
        QStringLiteral("INFO Get updater OK"),
        QStringLiteral("INFO Current version: 3.4.17."),
        QStringLiteral("INFO Update release version: 3.4.17"),
        QStringLiteral("INFO Current datetime: 2026-06-01T12:00:00.000Z"),
        QStringLiteral("INFO Update release datetime: 2026-01-01T00:00:00Z"),
        QStringLiteral("INFO Update release version smaller of same as latest. No update done."),
        QStringLiteral("INFO End checking for update.")};
    EXPECT_EQ(run.Lines, expected);
    // The update server hears no member headers, and no cache may answer.
    const TFakeRequest r = server.Requests().front();
    EXPECT_EQ(r.Header("Pragma"), "no-cache");
    EXPECT_EQ(r.Header("User-Agent"), "TQ Update");
    EXPECT_FALSE(r.HasHeader("m") || r.HasHeader("pw") || r.HasHeader("Authorization"));
    // Exactly one request: without an update neither the archive nor its signature is fetched.
    EXPECT_EQ(server.RequestCount(), 1u);
    ExpectOldProgramInPlace();
}

TEST_F(Updater, FutureReleaseDateWaits)
{
    // The release time lies after the fixed clock, so the newer version is held back.
    Publish("3.4.18", NewArchive(), {}, "2026-06-02T08:00:00+02:00");
    const TRun run = Check();
    EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
    EXPECT_TRUE(run.Lines.contains(QStringLiteral(
        "INFO Update available but not in time window. No update done. Update ready at: 2026-06-02T08:00:00+02:00")))
        << run.Text().toStdString();
    // Only the version file was fetched.
    EXPECT_EQ(server.RequestCount(), 1u);
    ExpectOldProgramInPlace();
}

TEST_F(Updater, BadVersionTextEndsWithAnException)
{
    // A non-numeric version part, and a version file with no version line at all: each must log
    // exactly one exception and still end with the closing line.
    for (const std::string& body : {VersionFile("3.x.18"), std::string("release date=2026-01-01T00:00:00Z\n")}) {
        SCOPED_TRACE(body);
        server.On("GET", "/setup/TQ3/updater.txt", TFakeAnswer::Text(body));
        const TRun run = Check();
        EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
        EXPECT_EQ(run.Lines.filter(QStringLiteral("ERROR Exception while updating: ")).size(), 1) << run.Text().toStdString();
        EXPECT_EQ(run.Lines.last(), QStringLiteral("INFO End checking for update."));
    }
    ExpectOldProgramInPlace();
}

TEST_F(Updater, VersionFileMissingOrPlainHttpIsRefused)
{
    // A 404 for the version file must end the check with that status logged.
    server.On("GET", "/setup/TQ3/updater.txt", TFakeAnswer::Text("weg", 404));
    TRun run = Check();
    EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("ERROR Get updater failed with status: 404"))) << run.Text().toStdString();

    server.ClearRequests();
    // The same server over plain http is refused before any request is sent, so the count is still
    // 0 after ClearRequests.
    run = Check(QStringLiteral("http://127.0.0.1:%1/setup/TQ3/").arg(server.Port()));
    EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
    EXPECT_EQ(run.Lines.filter(QStringLiteral("ERROR Exception while updating: the update location is no https")).size(), 1);
    EXPECT_EQ(server.RequestCount(), 0u);
    ExpectOldProgramInPlace();
}

// The 400 ms delay keeps the first check busy while a second one is started; that second call must
// reach neither of its callbacks and must send no request.
TEST_F(Updater, ASecondStartWhileBusyDoesNothing)
{
    TFakeAnswer slow = TFakeAnswer::Text(VersionFile("3.4.17"));
    slow.Delay = std::chrono::milliseconds(400);
    server.On("GET", "/setup/TQ3/updater.txt", slow);
    int secondCalls = 0;
    auto first = std::make_shared<TRun>();
    TUpdater::CheckForUpdate(Base(), [first](bool i) { first->Outcomes.push_back(i); },
                             [first](const QString& t, TLogType) { first->Lines.append(t); });
    // The busy flag is already set when CheckForUpdate returns, before the slow answer arrives.
    EXPECT_TRUE(TUpdater::UpdateIsBusy());
    TUpdater::CheckForUpdate(Base(), [&](bool) { ++secondCalls; }, [&](const QString&, TLogType) { ++secondCalls; });
    ASSERT_TRUE(FakeWaitUntil([] { return !TUpdater::UpdateIsBusy(); }, std::chrono::seconds(10)));
    // The extra wait gives a late callback of the second call the time to be counted.
    QTest::qWait(100);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(first->Outcomes, std::vector<bool>{false});
    EXPECT_EQ(server.RequestCount(), 1u);
}

// ---------------------------------------------------------------------------------- installing

TEST_F(Updater, ASignedArchiveIsInstalledInPlaceOfTheProgram)
{
    // 3.10.1 is newer than 3.9.20: the parts count as numbers.
    TUpdater::Environment.RunningVersion = [] { return QStringLiteral("3.9.20."); };
    // The archive's inner version matches the published one, so the check for a newer build inside
    // the archive passes.
    Publish("3.10.1", NewArchive("3.10.1"));
    const TRun run = Check();
    ASSERT_EQ(run.Outcomes, std::vector<bool>{true}) << run.Text().toStdString();
    EXPECT_EQ(ReadFile(program + QStringLiteral("/tillora")), "new program");
    EXPECT_EQ(ReadFile(program + QStringLiteral("/lib/core.so")), "new library");
    EXPECT_EQ(ReadFile(program + QStringLiteral("/resources/readme.txt")), "lees mij");
    // The executable bit comes from the 0100755 mode that MakeZip stores for every file entry.
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/tillora")).isExecutable());
    // No staging or backup folder is left beside the program folder.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Tillora")});
    for (const char* line : {"INFO Update available.", "INFO Downloading update.", "INFO Downloading OK. Start installing.",
                             "INFO Starting unzip download.", "INFO Unzip OK.", "INFO Download deleted.",
                             "INFO Finished installing. Update ready."})
        EXPECT_TRUE(run.Lines.contains(QString::fromLatin1(line))) << line << "\n" << run.Text().toStdString();
    // The old program is moved to the folder name with ".bak" appended, and that folder is deleted
    // after the install.
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("INFO Deleting: ") + program + QStringLiteral(".bak")));
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("INFO Deleted: ") + program + QStringLiteral(".bak")));
    // The outcome comes after the last installation line and before the closing one.
    EXPECT_EQ(run.Lines.last(), QStringLiteral("INFO End checking for update."));
}

TEST_F(Updater, EveryRefusalLeavesTheOldProgramInPlace)
{
    // Signs validly, but with a key the updater is not given.
    const TKeyPair otherKeys = TKeyPair::Make();
    struct TCase
    {
        const char* Name;
        std::function<void()> Arrange;
        const char* ErrorText;
    };
    // A path beside the program folder that an entry escaping the archive's folder could reach.
    const QString outside = fDir.filePath(QStringLiteral("evil"));
    // Each case arranges one failure, whose text must show up in the log: wrong or missing
    // signatures, a failing download, entries that escape the folder or are links, a missing
    // program folder in the archive, bytes that are not a zip, an inner version not newer than the
    // running build, and a swap that fails, including one that fails halfway and leaves a
    // half-made folder.
    const std::vector<TCase> cases = {
        {"signature of other bytes",
         [&] { Publish("3.4.18", NewArchive(), QByteArray("something else")); }, "signature does not match"},
        {"signature by another key",
         [&] {
             const QByteArray a = NewArchive();
             Publish("3.4.18", a);
             // The other key's signature is sent in Base64, so it is decoded and then refused.
             server.On("GET", "/setup/TQ3/Tillora.app.zip.sig",
                       TFakeAnswer::Text(otherKeys.Sign(a).toBase64().toStdString()));
         },
         "signature does not match"},
        {"no signature",
         [&] {
             Publish("3.4.18", NewArchive());
             server.On("GET", "/setup/TQ3/Tillora.app.zip.sig", TFakeAnswer::Text("", 404));
         },
         "Get update signature failed with status: 404"},
        {"archive missing",
         [&] {
             Publish("3.4.18", NewArchive());
             server.On("GET", "/setup/TQ3/Tillora.app.zip", TFakeAnswer::Text("", 503));
         },
         "Get new update failed with status: 503"},
        {"'..' entry",
         [&] { Publish("3.4.18", Versioned({{"Tillora/tillora", "new"}, {"Tillora/../../evil", "x"}})); }, "'..' in archive entry"},
        {"absolute entry", [&] { Publish("3.4.18", Versioned({{"Tillora/tillora", "new"}, {"/tmp/evil", "x"}})); },
         "absolute path in archive"},
        {"link entry",
         [&] { Publish("3.4.18", Versioned({{"Tillora/tillora", "new"}, {"Tillora/lib", "/etc", TZipEntry::Link}})); },
         "link in archive"},
        {"no program in the archive", [&] { Publish("3.4.18", Versioned({{"Anders/tillora", "new"}})); }, "the archive holds no"},
        {"not a zip archive", [&] { Publish("3.4.18", QByteArray("PK but not really")); }, "names no version"},
        {"signed archive of an older build",
         [&] { Publish("3.4.18", NewArchive("3.4.16")); }, "not newer than the running build 3.4.17."},
        {"signed archive of the running build",
         [&] { Publish("3.4.18", NewArchive("3.4.17")); }, "not newer than the running build 3.4.17."},
        {"signed archive without a version", [&] { Publish("3.4.18", MakeZip({{"Tillora/tillora", "new"}})); },
         "names no version"},
        {"the exchange fails",
         [&] {
             Publish("3.4.18", NewArchive());
             TUpdater::Environment.Exchange = [](const QString&, const QString&) {
                 // The exchange refuses outright, so the old program never leaves its place.
                 return UpdatePackage::TExchangeResult::Failed;
             };
         },
         "Cannot put the new program in place"},
        {"failure after the swap, where the file system cannot exchange",
         [&] {
             Publish("3.4.18", NewArchive());
             TUpdater::Environment.Exchange = [](const QString&, const QString&) {
                 // Unsupported makes the updater fall back to renames, where putting the staged
                 // program in place then fails.
                 return UpdatePackage::TExchangeResult::Unsupported;
             };
             // Moving the old program aside works; putting the new one in its place does not.
             TUpdater::Environment.Rename = [this](const QString& from, const QString& to) {
                 if (to == program && from.contains(QStringLiteral(".staging"))) {
                     QDir().mkpath(program);   // a half-made folder, as a failing move might leave
                     WriteFile(program + QStringLiteral("/tillora"), "half");
                     return false;
                 }
                 // Every other rename runs as normal.
                 return UpdatePackage::DefaultRename(from, to);
             };
         },
         "Cannot put the new program in place"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Hooks are cleared before each case so one case's overrides cannot reach the next;
        // Arrange may set them again.
        TUpdater::Environment.Rename = nullptr;
        TUpdater::Environment.Exchange = nullptr;
        c.Arrange();
        const TRun run = Check();
        EXPECT_EQ(run.Outcomes, std::vector<bool>{false}) << run.Text().toStdString();
        EXPECT_GE(run.Lines.filter(QString::fromLatin1(c.ErrorText)).size(), 1) << run.Text().toStdString();
        EXPECT_FALSE(run.Lines.contains(QStringLiteral("INFO Finished installing. Update ready.")));
        // Also shows that the half-made folder of the last case was cleared and the old program
        // was put back.
        ExpectOldProgramInPlace();
        EXPECT_FALSE(QFileInfo::exists(outside));
        // An absolute entry would land here if it were extracted.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil")));
    }
}

TEST_F(Updater, AnInterruptedSwapLeavesACompleteProgramFolder)
{
    // The program is killed at each step of the swap in turn (the step done, nothing after it): the
    // folder holds a whole program, the old or the new one, whenever that happens.
    struct TKilled : std::runtime_error
    {
        TKilled() : std::runtime_error("killed") {}
    };
    // killAt 0, 1 and 2 throw after the first, second and third hooked file-system step in turn.
    for (int killAt = 0; killAt < 3; ++killAt) {
        SCOPED_TRACE(killAt);
        QDir(program).removeRecursively();
        QDir(fDir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/lib")));
        WriteFile(program + QStringLiteral("/tillora"), "old program");
        WriteFile(program + QStringLiteral("/lib/core.so"), "old library");
        Publish("3.4.18", NewArchive());
        int step = 0;
        std::vector<bool> completeAfterStep;
        // Runs after the real step: it records whether the folder is complete, then throws at step
        // `killAt`, so the updater stops partway, as if the program had died there; otherwise it
        // passes the step's result on.
        const auto afterStep = [&, killAt](bool done) {
            completeAfterStep.push_back(ProgramComplete());
            if (step++ == killAt)
                throw TKilled();
            return done;
        };
        // Both hooks do the real work first, so whichever path the updater takes (an exchange, or
        // renames in its place) each step is counted.
        TUpdater::Environment.Rename = [afterStep](const QString& from, const QString& to) {
            return afterStep(UpdatePackage::DefaultRename(from, to));
        };
        TUpdater::Environment.Exchange = [afterStep](const QString& a, const QString& b) {
            const auto r = UpdatePackage::DefaultExchange(a, b);
            // The exchange's success is passed to afterStep as a bool, but its full result is
            // returned, so the updater can still see Unsupported.
            afterStep(r == UpdatePackage::TExchangeResult::Exchanged);
            return r;
        };
        const TRun run = Check();
        // The thrown TKilled still ends in exactly one outcome.
        EXPECT_EQ(run.Outcomes.size(), 1u);
        EXPECT_FALSE(completeAfterStep.empty());
        for (std::size_t i = 0; i < completeAfterStep.size(); ++i)
            EXPECT_TRUE(completeAfterStep[i]) << "no complete program after step " << i << "\n" << run.Text().toStdString();
        EXPECT_TRUE(ProgramComplete()) << run.Text().toStdString();
    }
    // Back to the default rename and exchange for the uninterrupted run below.
    TUpdater::Environment.Rename = nullptr;
    TUpdater::Environment.Exchange = nullptr;

    // Without interruption the new build is in place and nothing is left beside it.
    QDir(fDir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("/lib")));
    WriteFile(program + QStringLiteral("/tillora"), "old program");
    WriteFile(program + QStringLiteral("/lib/core.so"), "old library");
    // The archive published in the last loop iteration is still served.
    const TRun run = Check();
    ASSERT_EQ(run.Outcomes, std::vector<bool>{true}) << run.Text().toStdString();
    ExpectNewProgramInPlace();
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Tillora")});
}

// Marker files beside the executable pick the back end the program uses; after an install, or
// after a failed swap that puts the old program back, the markers are exactly the workstation's
// own, with their own content, whatever the archive brings.
TEST_F(Updater, TheWorkstationKeepsItsBackEndThroughAnUpdateAndARollback)
{
    struct TCase
    {
        const char* Name;
        QString Executable;            // where the program sits in its folder
        QStringList Own;               // markers beside the installed executable
        QStringList Brought;           // markers the archive brings beside its executable
        bool SwapFails = false;        // the new program cannot be put in place: the old one goes back
    };
    const QString beta = QLatin1String(Helpers::BetaMarkerFile);
    const QString rc = QLatin1String(Helpers::RCMarkerFile);
    // A bundle layout, with the executable two folders below the program folder.
    const QString bundled = QStringLiteral("Contents/MacOS/tillora");
    const std::vector<TCase> cases = {
        {"beta", QStringLiteral("tillora"), {beta}, {}},
        {"release candidate in a bundle", bundled, {rc}, {}},
        {"both", QStringLiteral("tillora"), {beta, rc}, {}},
        {"the archive brings a marker the workstation lacks", QStringLiteral("tillora"), {}, {beta}},
        {"the archive brings another marker than the workstation's", bundled, {rc}, {beta, rc}},
        {"beta, and the swap fails", QStringLiteral("tillora"), {beta}, {}, true},
        {"release candidate, and the swap fails", bundled, {rc}, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(fDir.path()).removeRecursively();
        // The folder that holds the executable: the program folder itself for "tillora", and
        // program/Contents/MacOS for the bundle.
        const QString exeFolder = QFileInfo(QDir(program).filePath(c.Executable)).path();
        ASSERT_TRUE(QDir().mkpath(exeFolder));
        WriteFile(QDir(program).filePath(c.Executable), "old program");
        for (const QString& marker : c.Own)
            WriteFile(QDir(exeFolder).filePath(marker), "de test-server van deze kassa\n");
        std::vector<TZipEntry> entries{{"Tillora/" + c.Executable.toStdString(), "new program"}};
        // For "tillora" the path part is ".", so "Tillora/." becomes "Tillora"; for the bundle, it
        // becomes "Tillora/Contents/MacOS".
        const QString archiveFolder = QDir::cleanPath(QStringLiteral("Tillora/") + QFileInfo(c.Executable).path());
        for (const QString& marker : c.Brought)
            entries.push_back({(archiveFolder + u'/' + marker).toStdString(), "van de bouwer"});
        Publish("3.4.18", Versioned(entries));
        // `c` is captured by copy, so the hook stays valid after this loop iteration; TearDown
        // resets it.
        TUpdater::Environment.ExecutableName = [c] { return c.Executable; };
        TUpdater::Environment.Exchange = nullptr;
        TUpdater::Environment.Rename = nullptr;
        if (c.SwapFails)
            TUpdater::Environment.Exchange = [](const QString&, const QString&) {
                return UpdatePackage::TExchangeResult::Failed;
            };

        const TRun run = Check();
        // Installed exactly when the swap does not fail.
        ASSERT_EQ(run.Outcomes, std::vector<bool>{!c.SwapFails}) << run.Text().toStdString();
        EXPECT_EQ(ReadFile(QDir(program).filePath(c.Executable)), c.SwapFails ? "old program" : "new program");
        // The program that starts next picks the back end this workstation was pointed at, and the
        // markers are the workstation's own.
        EXPECT_EQ(Helpers::BetaFileExistsIn(exeFolder), c.Own.contains(beta));
        EXPECT_EQ(Helpers::RCFileExistsIn(exeFolder), c.Own.contains(rc));
        for (const QString& marker : c.Own)
            EXPECT_EQ(ReadFile(QDir(exeFolder).filePath(marker)), "de test-server van deze kassa\n") << marker.toStdString();
        // Nothing is left beside the program folder, after an install and after a rollback alike.
        EXPECT_EQ(QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Tillora")});
    }
    TUpdater::Environment.Exchange = nullptr;
}

TEST(UpdateArchive, TheVersionComesFromInsideTheArchive)
{
    const QByteArray archive = MakeZip({{"updater.txt", VersionFile("3.5.1")}, {"Tillora/tillora", "x"}});
    // The version is read from the updater.txt at the archive root.
    EXPECT_EQ(UpdatePackage::ArchiveVersion(archive).value_or(QString()), QStringLiteral("3.5.1"));
    QString why;
    // A version file only in a subfolder gives no version and fills `why`.
    EXPECT_FALSE(UpdatePackage::ArchiveVersion(MakeZip({{"Tillora/updater.txt", VersionFile("9.9.9")}}), &why));
    EXPECT_FALSE(why.isEmpty());
    // Bytes that are not a zip give no version.
    EXPECT_FALSE(UpdatePackage::ArchiveVersion(QByteArray("not a zip")));
}

// A raw signature and its Base64 form with a trailing newline are both accepted; changed data, an
// empty key and an empty signature are each refused.
TEST(UpdateSignature, VerifiesRawAndBase64AndRefusesOthers)
{
    const TKeyPair keys = TKeyPair::Make();
    const QByteArray data("archive bytes");
    const QByteArray sig = keys.Sign(data);
    EXPECT_TRUE(UpdatePackage::VerifySignature(data, sig, keys.Public));
    EXPECT_TRUE(UpdatePackage::VerifySignature(data, sig.toBase64() + "\n", keys.Public));
    EXPECT_FALSE(UpdatePackage::VerifySignature(data + "x", sig, keys.Public));
    EXPECT_FALSE(UpdatePackage::VerifySignature(data, sig, QByteArray()));
    EXPECT_FALSE(UpdatePackage::VerifySignature(data, QByteArray(), keys.Public));
}

TEST_F(Updater, TheLoginCheckAnnouncesTheOutcomeAndEndsTheProgramAfterAnInstall)
{
    const QByteArray oldUpdateUrl = qgetenv("TILLORA_UPDATE_URL");
    // CheckAtLogin takes its update address from the configuration, so the variable is pointed at
    // the fake server and the configuration reloaded; the old value is restored at the end.
    qputenv("TILLORA_UPDATE_URL", Base().toUtf8());
    TAppConfig::Reload();
    QList<TUpdateMessage> notices;
    const int subscription = TMsg::Subscribe<TUpdateMessage>([&](TUpdateMessage m) { notices.append(m); });
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    int terminated = 0;

    // No newer build: the notice ends saying so.
    Publish("3.4.17", NewArchive());
    TUpdater::CheckAtLogin(&owner, nullptr, [&] { ++terminated; });
    // A check sends two notices over the bus: one when it starts and one with its result.
    ASSERT_TRUE(FakeWaitUntil([&] { return notices.size() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(notices[0].Visible);
    EXPECT_EQ(notices[0].Text, QStringLiteral("Controleren voor een nieuwe update"));
    EXPECT_TRUE(notices[1].Visible);
    EXPECT_EQ(notices[1].Text, QStringLiteral("Deze versie is actueel"));

    // An installed build: the notice goes, the cashier is told, and OK ends the program.
    notices.clear();
    Publish("3.4.18", NewArchive());
    TUpdater::CheckAtLogin(&owner, nullptr, [&] { ++terminated; });
    // The message box is looked up by its object name among the owner's children.
    ASSERT_TRUE(FakeWaitUntil([&] { return owner.findChild<QMessageBox*>(QStringLiteral("UpdateInstalledMessage")); },
                              std::chrono::seconds(10)));
    ASSERT_EQ(notices.size(), 2);
    // After an install the second notice hides the message instead of showing a result.
    EXPECT_FALSE(notices[1].Visible);
    auto* box = owner.findChild<QMessageBox*>(QStringLiteral("UpdateInstalledMessage"));
    EXPECT_EQ(box->text(), QStringLiteral("Er is een nieuwe versie ge\u00efnstalleerd. De tillora sluit nu af. U kunt de Tillora daarna weer opstarten."));
    // The program-ending callback runs only once OK is pressed.
    EXPECT_EQ(terminated, 0);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(ReadFile(program + QStringLiteral("/tillora")), "new program");

    // While the application ends, no check starts.
    notices.clear();
    server.ClearRequests();
    // The fourth argument reports that the application is ending, so no check starts and no
    // request is sent.
    TUpdater::CheckAtLogin(&owner, nullptr, [&] { ++terminated; }, [] { return true; });
    QTest::qWait(100);
    EXPECT_EQ(server.RequestCount(), 0u);
    TMsg::UnSubscribe<TUpdateMessage>(subscription);
    qputenv("TILLORA_UPDATE_URL", oldUpdateUrl);
    TAppConfig::Reload();
}

TEST_F(Updater, TheLoginCheckSaysSoWhenItCouldNotCheck)
{
    const QByteArray oldUpdateUrl = qgetenv("TILLORA_UPDATE_URL");
    QList<TUpdateMessage> notices;
    const int subscription = TMsg::Subscribe<TUpdateMessage>([&](TUpdateMessage m) { notices.append(m); });
    QWidget owner;
    struct TCase
    {
        const char* Name;
        std::function<void()> Arrange;
        QString Base;
        QString Said;
    };
    const QString failed = QStringLiteral("Controleren op een nieuwe update is mislukt.");
    const std::vector<TCase> cases = {
        {"no newer build", [&] { Publish("3.4.17", NewArchive()); }, Base(), QStringLiteral("Deze versie is actueel")},
        {"no version file", [&] { server.On("GET", "/setup/TQ3/updater.txt", TFakeAnswer::Text("weg", 404)); }, Base(),
         failed},
        {"update server not reachable", [] {}, QStringLiteral("https://127.0.0.1:1/setup/TQ3/"), failed},
        {"a newer build whose signature does not match",
         [&] { Publish("3.4.18", NewArchive(), QByteArray("something else")); }, Base(), failed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        // Each case sets its own base address and reloads the configuration before the check.
        qputenv("TILLORA_UPDATE_URL", c.Base.toUtf8());
        TAppConfig::Reload();
        notices.clear();
        int terminated = 0;
        TUpdater::CheckAtLogin(&owner, nullptr, [&] { ++terminated; });
        ASSERT_TRUE(FakeWaitUntil([&] { return notices.size() == 2; }, std::chrono::seconds(20)));
        EXPECT_TRUE(notices[1].Visible);
        EXPECT_EQ(notices[1].Text, c.Said);
        EXPECT_EQ(terminated, 0);
        // The next case waits until this check is no longer busy; otherwise its start would be
        // ignored, as ASecondStartWhileBusyDoesNothing shows.
        ASSERT_TRUE(FakeWaitUntil([] { return !TUpdater::UpdateIsBusy(); }, std::chrono::seconds(5)));
    }
    ExpectOldProgramInPlace();
    TMsg::UnSubscribe<TUpdateMessage>(subscription);
    qputenv("TILLORA_UPDATE_URL", oldUpdateUrl);
    TAppConfig::Reload();
}

// The demo run looks for updates at the demo venue (scripts/run.sh): it names no newer version, so a
// login's check ends quietly instead of logging a failed download.
TEST_F(Updater, TheDemoVenueHasNoUpdateAndTheCheckLogsNoError)
{
    // Makes the fake server give the demo venue's answers to the update requests.
    InstallDemoVenue(server);
    const TRun run = Check();
    EXPECT_EQ(run.Outcomes, std::vector<bool>{false});
    ASSERT_FALSE(run.Lines.isEmpty());
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("INFO Update release version smaller of same as latest. No update done.")))
        << run.Lines.join(u'\n').toStdString();
    for (const QString& line : run.Lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("ERROR"))) << line.toStdString();
    ExpectOldProgramInPlace();
}
