// One program per settings folder: a second one on a folder in use is refused with the folder named; a
// lock left by a program that no longer runs holds nothing up.
#include "core/SettingsFolderLock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

TEST(SettingsFolderLock, ASecondHolderIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto first = std::make_unique<TSettingsFolderLock>(dir.path());
    ASSERT_TRUE(first->Take());

    TSettingsFolderLock second(dir.path());
    EXPECT_FALSE(second.Take());
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.RefusalText().contains(QDir::toNativeSeparators(dir.path()))) << second.RefusalText().toStdString();

    first.reset();   // the first program ends
    EXPECT_TRUE(second.Take());
    EXPECT_TRUE(second.Held());
}

TEST(SettingsFolderLock, ALockLeftByAProgramThatNoLongerRunsIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A program killed while it ran: its lock file stays, naming a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(5000));
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(5000));
    TSettingsFolderLock lock(dir.path());
    {
        QFile left(lock.FileName());
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                   + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    EXPECT_TRUE(lock.Take());
    EXPECT_TRUE(lock.Held());
}
