/*
 * Gives each test a session against the fake back end. The back end's certificate authority is
 * trusted once per suite. Each test gets settings in its own temporary folder, new helper and main
 * data modules, and a started back end serving the demo venue; teardown undoes these in reverse.
 * The Login and PreLoad helpers start an asynchronous call, pump events until its callback fires
 * or ten seconds pass, and return nullopt on timeout.
 */
#pragma once
// A session against the fake back end's demo venue over real HTTPS: settings in a temporary folder,
// a fresh settings module and main data module, the client pointed at the fake.
#include "core/AppConfig.h"
#include "core/TlsTrust.h"
#include "core/Utils.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class TSessionFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        // Clears the static request queue so exchanges left by a previous test do not carry over.
        TRestExchangeQueue::ResetForTests();
        // The old value is kept so teardown can restore it; the configuration is reloaded after
        // the switch so it comes from the temporary folder.
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        TAppConfig::Reload();
        // Process-wide state that another test may have changed.
        InitalRestBaseURL.clear();
        uCommon::UserisSuper = false;
        helper = std::make_unique<TdmHelper>();
        // The helper is created before the main data module; teardown destroys them in the
        // opposite order, and both before the back end stops.
        dm = std::make_unique<TdmMain>();
        // The demo only checks that passwords come; the tests unscramble them themselves.
        InstallDemoVenue(backend);
        ASSERT_TRUE(backend.Start());
        // Read after Start, once the fake listens.
        dm->RESTClientMain->BaseURL = backend.BaseUrl();
    }

    void TearDown() override
    {
        dm.reset();
        helper.reset();
        backend.Stop();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        TAppConfig::Reload();
        InitalRestBaseURL.clear();
        uCommon::UserisSuper = false;
    }

    // Runs the member login and waits for its answer; nullopt when none came.
    std::optional<bool> LoginMember(const QString& name = QStringLiteral("demo"),
                                    const QString& password = QStringLiteral("geheim"))
    {
        std::optional<bool> outcome;
        dm->LoginAndSetMember(name, password, [&](bool ok, const QString&) { outcome = ok; });
        // The callback writes outcome by reference, so the wait ends as soon as it has run.
        FakeWaitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    std::optional<std::pair<bool, QString>> LoginUser(const QString& name = QStringLiteral("kassa"),
                                                      const QString& password = QStringLiteral("kassa123"))
    {
        std::optional<std::pair<bool, QString>> outcome;
        dm->LoginAccountUser(name, password, [&](bool ok, const QString& message) { outcome = {ok, message}; });
        FakeWaitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    std::optional<TServerResult> RunPreLoad()
    {
        std::optional<TServerResult> outcome;
        dm->PreLoad([&](const TServerResult& r) { outcome = r; });
        FakeWaitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10));
        return outcome;
    }

    QString Header(const char* name) const
    {
        // Looks up a parameter of the main client by name, giving an empty string when it is
        // absent.
        const auto* p = dm->RESTClientMain->Params().Find(QString::fromLatin1(name));
        return p ? p->Value : QString();
    }

    QString SettingsFile() const { return fDir.filePath(QStringLiteral("Setting.json")); }

    static void Fill(MemTable* table, const char* json)
    {
        QString error;
        // The void return is what ASSERT_TRUE needs; a failed load records a fatal failure with
        // the loader's error text.
        ASSERT_TRUE(table->LoadFromJson(QByteArray(json), {}, &error)) << error.toStdString();
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    TFakeBackend backend;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> dm;
};
