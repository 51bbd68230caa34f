#pragma once
// The sales-screen panels on their own: settings in a temporary folder, a fresh settings module and
// main data module, and a plain window to put a panel in.
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

class TSaleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        helper = std::make_unique<TdmHelper>();
        dm = std::make_unique<TdmMain>();
        uCommon::CurrentShowId = 0;
        uCommon::CurrentCategoryId = 0;
        uCommon::CurrentProductTitle.clear();
        host = std::make_unique<QWidget>();
        host->resize(520, 420);
    }

    void TearDown() override
    {
        host.reset();
        dm.reset();
        helper.reset();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        uCommon::CurrentShowId = 0;
        uCommon::CurrentCategoryId = 0;
    }

    void ShowHost()
    {
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QTest::qWait(20);
    }

    static void Fill(MemTable* table, const char* json)
    {
        QString error;
        ASSERT_TRUE(table->LoadFromJson(QByteArray(json), {}, &error)) << error.toStdString();
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    std::unique_ptr<TdmHelper> helper;
    std::unique_ptr<TdmMain> dm;
    std::unique_ptr<QWidget> host;
};
