/*
 * Checks the data module base: a derived module builds and opens its tables in its constructor,
 * Loaded then closes every table and adapter the module owns, and only after that calls
 * DataModuleCreate. Tables of other owners stay open, and WriteLog lands in the program log with
 * its level.
 */
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uDmBase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A module that, like every code-built module, opens a table while it builds itself.
class TTestModule : public TdmBase
{
public:
    TTestModule()
    {
        Owned = new MemTable(this);
        Owned->AddField(QStringLiteral("Id"), TFieldKind::Integer);
        Owned->Open();
        Owned->AppendRecord({{QStringLiteral("Id"), 1}});
        Adapter = new TZKRESTResponseDataSetAdapter(this);
        // Loaded comes last, after the table is open and holds a record, so the test sees what it
        // closes.
        Loaded();
    }
    MemTable* Owned = nullptr;
    TZKRESTResponseDataSetAdapter* Adapter = nullptr;
    bool Created = false;
    bool OpenAtCreate = true;

protected:
    void DataModuleCreate() override
    {
        Created = true;
        // Records whether the table was still open at the moment the create step ran.
        OpenAtCreate = Owned->Active();
    }
};

} // namespace

TEST(DmBase, ModuleStartsWithItsTablesClosedThenRunsItsCreateStep)
{
    TTestModule module;
    EXPECT_TRUE(module.Created);
    EXPECT_FALSE(module.OpenAtCreate);
    EXPECT_FALSE(module.Owned->Active());
    EXPECT_FALSE(module.Adapter->Active);
}

TEST(DmBase, TablesOfOtherOwnersStayOpen)
{
    MemTable foreign;
    foreign.AddField(QStringLiteral("Id"), TFieldKind::Integer);
    foreign.Open();
    QObject owner;
    // A null owner is accepted as well, and neither call touches a table owned by nobody here.
    Helpers::SetTableComponentsNonActive(&owner);
    Helpers::SetTableComponentsNonActive(nullptr);
    EXPECT_TRUE(foreign.Active());
}

TEST(DmBase, WriteLogGoesToTheProgramLog)
{
    QTemporaryDir dir;
    WriteToLog().SetFolder(dir.path());
    TdmBase module;
    module.WriteLog(QStringLiteral("module regel"), TLogType::Warning);
    // The folder is reset before the file is read so later tests do not write into the temporary
    // folder.
    WriteToLog().SetFolder(QString());
    QFile f(QDir(dir.path()).filePath(WriteToLog().FileName(0)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The level appears as a fixed-width tag in brackets before the text.
    EXPECT_TRUE(text.contains(QStringLiteral("[WARNING   ] module regel []")));
}
