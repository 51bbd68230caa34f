/*
 * Gives each programme test fresh modules and puts the process-wide state back afterwards. SetUp
 * points the settings folder variable at a temporary folder before the modules are created, clears
 * the current-show globals and counts every TShowIsLoaded message. TearDown undoes this in
 * reverse: it unsubscribes, destroys the modules in reverse order of creation, resets the clock
 * and restores the old variable. StartBackend must run before a test sends requests, because it
 * aims the main REST client at the fake back end. Fill, Show and ShowsJson build table contents
 * and back-end answers, and Ids reads the show ids back out of the shows table.
 */
#pragma once
// The modules the programme needs, fresh per test: settings in a temporary folder, the main data
// module, the shows module; and a fake back end on 127.0.0.1 when a test starts it.
#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/uDmShows.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TProgrammeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is saved so TearDown can restore it. The new value is set before the
        // modules below are created, so any settings they open go to the temporary folder.
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        helper = std::make_unique<TdmHelper>();
        main = std::make_unique<TdmMain>();
        shows = std::make_unique<TdmShows>();
        uCommon::CurrentShowId = 0;
        uCommon::CurrentShowTitle.clear();
        uCommon::CurrentShowLocation.clear();
        uCommon::CurrentShowStart = QDateTime();
        // The handler captures this, so it must be unsubscribed before the fixture is destroyed.
        // The id is kept for that.
        fLoadedId = TMsg::Subscribe<TShowIsLoaded>([this](TShowIsLoaded) { ++loadedCount; });
    }

    void TearDown() override
    {
        // Unsubscribing comes first, so that no message can reach a handler whose fixture is being
        // torn down.
        TMsg::UnSubscribe<TShowIsLoaded>(fLoadedId);
        // The modules are freed in the reverse order of their creation in SetUp: shows, then main,
        // then helper.
        shows.reset();
        main.reset();
        helper.reset();
        TClock::Reset();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

    void StartBackend()
    {
        // The fake back end's CA is trusted before it starts, so TLS connections to it are
        // accepted. A failed ASSERT here returns only from StartBackend, not from the calling
        // test.
        TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
        ASSERT_TRUE(backend.Start());
        main->RESTClientMain->BaseURL = backend.BaseUrl();
    }

    // Waits for the next TShowIsLoaded after `before` were counted.
    bool WaitLoaded(int before, int timeoutMs = 15000)
    {
        // qWaitFor keeps processing events until the count passes `before`, or returns false on
        // timeout. For example, with before = 2 it succeeds once the third load has been counted.
        return QTest::qWaitFor([&] { return loadedCount > before; }, timeoutMs);
    }

    static void Fill(MemTable* table, const QByteArray& json, const QString& root = {})
    {
        QString error;
        // A failed load reports the parser error. Being a fatal assertion in a void helper, it
        // returns only from Fill. An empty root means the JSON itself holds the records.
        ASSERT_TRUE(table->LoadFromJson(json, root, &error)) << error.toStdString();
        // The cursor is left on the first record, so a test can read the current record at once.
        table->First();
    }

    // A show as the back end sends it; the caller adds what a case needs.
    static QJsonObject Show(int id, const QString& title, const QDateTime& start, int capacity = 10)
    {
        // The end is two hours after the start (7200 seconds), so a 19:30 start ends at 21:30.
        // Both times use a format without a zone.
        return QJsonObject{{"id", id}, {"dateTimeStart", start.toString("yyyy-MM-ddTHH:mm:ss")}, {"title", title},
                           {"dateTimeEnd", start.addSecs(7200).toString("yyyy-MM-ddTHH:mm:ss")}, {"location", "Grote Zaal"},
                           {"capacity", capacity}, {"sold", 3}, {"reserved", 1}, {"scanCount", 0}, {"subTitle", ""},
                           {"memo", ""}, {"genreId", 1}, {"roommapId", 0}};
    }

    static QByteArray ShowsJson(const QList<QJsonObject>& rows)
    {
        QJsonArray a;
        for (const QJsonObject& o : rows)
            a.append(o);
        // The rows are wrapped under a "shows" key and written compact, as a single line of JSON.
        return QJsonDocument(QJsonObject{{"shows", a}}).toJson(QJsonDocument::Compact);
    }

    QList<int> Ids() const
    {
        QList<int> out;
        MemTable* t = shows->TableShows;
        // A table that is not open yields an empty list instead of being read.
        if (!t->Active())
            return out;
        // The column index is looked up once by name and reused for every record.
        const int id = t->FieldIndex("Id");
        for (int r = 0; r < t->RecordCount(); ++r)
            out << t->ValueAt(r, id).toInt();
        return out;
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> main;
    std::unique_ptr<TdmShows> shows;
    TFakeBackend backend;
    // This counts TShowIsLoaded messages since SetUp; WaitLoaded compares it against an earlier
    // reading.
    int loadedCount = 0;
    int fLoadedId = 0;
};
