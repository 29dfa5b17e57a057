/*
 * Tests the search for running programs and the single-instance lock on the real machine.
 * ProcessRunning matches a name against any part of a running program's path, ignoring case, and
 * counts only the current user's programs. The check against another user's program runs only as
 * root. InstanceLock allows one holder per folder and reports a second one as held by another,
 * with no error text. A lock file it cannot create is reported as a failure that carries the
 * refusal's text.
 */
#include "platform/Processes.h"

#include "support/ReadOnlyFolder.h"
#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantor;

TEST(Processes, FindsARunningProgramByAnyPartOfItsPathIgnoringCase)
{
    LinuxProcesses processes;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(processes.ProcessRunning(self.toUpper()));
    // Dropping the first letter still matches, because the name need only appear somewhere in the
    // path.
    EXPECT_TRUE(processes.ProcessRunning(self.mid(1)));
    EXPECT_FALSE(processes.ProcessRunning(QStringLiteral("no-such-program-4711.exe")));
    // An empty name matches nothing.
    EXPECT_FALSE(processes.ProcessRunning(QString()));
}

// Another user's program named like the host is that user's: it holds nobody else's scanner.
TEST(Processes, OnlyTheUsersOwnProgramsCount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(test::OpenToEveryone(dir.path()));
    const QString program = dir.filePath(QStringLiteral("otherhost4711"));
    // A copy of sleep under a name no other program uses, so only this test's processes can match.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    // Other users may read and run the copy, so the unprivileged user can start it.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    LinuxProcesses processes;

    QProcess own;
    own.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(own.waitForStarted());
    EXPECT_TRUE(processes.ProcessRunning(QStringLiteral("OTHERHOST4711")));
    own.kill();
    own.waitForFinished();

    if (::geteuid() == 0) {
        QProcess theirs;
        theirs.start(QStringLiteral("runuser"), {QStringLiteral("-u"), test::UnprivilegedUserName(), QStringLiteral("--"),
                                                 program, QStringLiteral("30")});
        ASSERT_TRUE(theirs.waitForStarted());
        // runuser itself stays as root; the program is the user's once it has started.
        for (int i = 0; i < 100 && QProcess::execute(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("otherhost4711")}) != 0; ++i)
            QThread::msleep(50);
        EXPECT_FALSE(processes.ProcessRunning(QStringLiteral("otherhost4711")));
        theirs.kill();
        theirs.waitForFinished();
    }
}

TEST(Processes, OneInstanceLockPerProgramFolder)
{
    QTemporaryDir dir;
    // The first lock is held through a pointer so that it can be released in the middle of the
    // test.
    auto first = std::make_unique<InstanceLock>(dir.path());
    EXPECT_TRUE(first->held());
    InstanceLock second(dir.path());
    EXPECT_FALSE(second.held());
    first.reset();
    // The lock of an ended instance is released with it.
    InstanceLock third(dir.path());
    EXPECT_TRUE(third.held());
    // The refused lock keeps its refusal even after a later lock is held, and a refusal by another
    // holder carries no error text.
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
    // The lock file lives directly in the given folder under a fixed name.
    EXPECT_EQ(lock.path(), dir.filePath(QStringLiteral("vantor.lock")));
}
