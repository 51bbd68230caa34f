#pragma once
// A fresh main data module per test, with the settings folder in a temporary folder.
#include "core/uDmMain.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

class TDmMainFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        dm = std::make_unique<TdmMain>();
    }
    void TearDown() override
    {
        dm.reset();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }

    static void Fill(MemTable* table, const char* json)
    {
        QString error;
        ASSERT_TRUE(table->LoadFromJson(QByteArray(json), {}, &error)) << error.toStdString();
    }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    std::unique_ptr<TdmMain> dm;
};
