#include "platform/Processes.h"

#include "support/ReadOnlyFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantor;

TEST(Processes, FindsARunningProgramByAnyPartOfItsPathIgnoringCase)
{
    LinuxProcesses processes;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(processes.ProcessRunning(self.toUpper()));
    EXPECT_TRUE(processes.ProcessRunning(self.mid(1)));
    EXPECT_FALSE(processes.ProcessRunning(QStringLiteral("no-such-program-4711.exe")));
    EXPECT_FALSE(processes.ProcessRunning(QString()));
}

TEST(Processes, OneInstanceLockPerProgramFolder)
{
    QTemporaryDir dir;
    auto first = std::make_unique<InstanceLock>(dir.path());
    EXPECT_TRUE(first->held());
    InstanceLock second(dir.path());
    EXPECT_FALSE(second.held());
    first.reset();
    // The lock of an ended instance is released with it.
    InstanceLock third(dir.path());
    EXPECT_TRUE(third.held());
    EXPECT_EQ(second.state(), InstanceLock::State::HeldByOther);
    EXPECT_TRUE(second.error().isEmpty());
}

TEST(Processes, ALockFileThatCannotBeCreatedIsAFailureWithItsCause)
{
    QTemporaryDir dir;
    test::ReadOnlyFolder readOnly(dir.path());
    ASSERT_TRUE(readOnly.isValid()) << qPrintable(readOnly.error());
    InstanceLock lock(dir.path());
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
    EXPECT_EQ(lock.error(), test::ReadOnlyFolder::refusal());
    EXPECT_EQ(lock.path(), dir.filePath(QStringLiteral("vantor.lock")));
}
