// Number fields of the settings file holding texts that read as numbers but are none a setting can
// hold: the file counts as unreadable, like any other bad file.
#include "core/uDmHelper.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Points the settings folder at a Zelkora subfolder of a temporary directory, created up front,
// and restores the variable afterwards.
class SettingsEdges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.isValid());
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        fFolder = QDir(fTemp.path()).filePath("Zelkora");
        qputenv("TILLORA_SETTINGS_DIR", fFolder.toUtf8());
        QDir().mkpath(fFolder);
    }
    void TearDown() override
    {
        // Unsets the variable when it was unset before, rather than leaving it empty.
        if (fOldDir.isNull()) qunsetenv("TILLORA_SETTINGS_DIR");
        else qputenv("TILLORA_SETTINGS_DIR", fOldDir);
    }
    QString PathOf(const QString& name) const { return QDir(fFolder).filePath(name); }

    QTemporaryDir fTemp;
    QByteArray fOldDir;
    QString fFolder;
};

} // namespace

TEST_F(SettingsEdges, InfinityAndNotANumberMakeTheFileUnreadable)
{
    struct Case { const char* field; const char* value; };
    // Each value is a JSON string whose text names an infinity or NaN, with case and padding
    // varied; every one must get the whole file rejected.
    const Case cases[] = {
        {"ScalingRoommap", "\"inf\""}, {"ScalingRoommap", "\"-inf\""}, {"CameraPreferredFPS", "\"nan\""},
        {"CameraPreferredFPS", "\" NaN \""}, {"ScalingRoommap", "\"infinity\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        // Removes the previous case's .bad copy so the check below sees this case's file.
        QFile::remove(PathOf("Setting.json.bad"));
        // The row also holds a valid UserName and ScalingRoommap, so the checks below can show
        // that none of the file's values was kept.
        const QByteArray file = QByteArray(R"({"Table":"TableSettings","Rows":[{"UserName":"kassa","ScalingRoommap":2.5,")")
                                + c.field + "\":" + c.value + "}]}";
        {
            QFile f(PathOf("Setting.json"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(file);
        }
        // Constructing the helper loads the file.
        TdmHelper h;
        EXPECT_FALSE(QFile::exists(PathOf("Setting.json")));
        QFile bad(PathOf("Setting.json.bad"));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), file) << "kept as it was, to be looked at";
        // The defaults, not half of the file.
        EXPECT_TRUE(h.TableSettings.FieldByName("UserName").IsNull());
        // The default 1.0, not the file's 2.5.
        EXPECT_EQ(h.TableSettings.FieldByName("ScalingRoommap").AsFloat(), 1.0);
        EXPECT_TRUE(h.TableSettings.FieldByName("CameraPreferredFPS").IsNull());
    }
}

TEST_F(SettingsEdges, FiniteNumbersAsTextStillRead)
{
    {
        QFile f(PathOf("Setting.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Padding around a finite number is accepted, and the file needs no Table key to be read.
        f.write(R"({"Rows":[{"ScalingRoommap":" 1.75 ","CameraPreferredFPS":"29.97"}]})");
    }
    TdmHelper h;
    EXPECT_FALSE(QFile::exists(PathOf("Setting.json.bad")));
    EXPECT_EQ(h.TableSettings.FieldByName("ScalingRoommap").AsFloat(), 1.75);
    EXPECT_EQ(h.TableSettings.FieldByName("CameraPreferredFPS").AsFloat(), 29.97);
}
