// An installation for the whole system run by an ordinary user: the program folder (or the
// settings file in it) cannot be written. Start-up says so, with the way out (--home), before it
// tries the lock or the settings, and leaves the folder as it found it.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kExec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

struct ReadOnlyCase {
    const char *name;
    const char *shutFile;   // relative to the program folder; "" for the folder itself
};

class ReadOnlyFolder : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFolder, StartUpSaysWhatToDoAndTouchesNothing)
{
    const ReadOnlyCase c = GetParam();
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    const QString folder = rig.installation().programFolder();
    const QByteArray settings = "Pause - 0\r\n";
    {
        QFile ini(folder + QStringLiteral("/vantor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly) && ini.write(settings) == settings.size());
    }
    // As root every mode is ignored: the run is made as the unprivileged user, who owns the
    // installation as a user owns a copy of it; a test that is not root is such a user already.
    const QString user = RunningAsRoot() ? UnprivilegedUser() : QString();
    QString error;
    if (!user.isEmpty()) {
        ASSERT_TRUE(GiveTo(rig.installation().root(), user, &error)) << qPrintable(error);
    }
    const QString shut = QString::fromUtf8(c.shutFile).isEmpty() ? folder : folder + u'/' + QString::fromUtf8(c.shutFile);
    const QFile::Permissions before = QFile::permissions(shut);
    ASSERT_TRUE(QFile::setPermissions(shut, QFileInfo(shut).isDir() ? kReadOnly | kExec : kReadOnly));
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const RunResult run = rig.runOnce(user, 60000);
    const QStringList entriesAfter = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QFile ini(folder + QStringLiteral("/vantor.ini"));
    const QByteArray settingsAfter = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    QFile::setPermissions(shut, before);

    Note(QStringLiteral("%1 as %2: exit status %3").arg(QString::fromUtf8(c.name),
                                                        user.isEmpty() ? QStringLiteral("this user") : user)
             .arg(run.exitCode));
    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.describe());
    EXPECT_TRUE(run.err.contains(QStringLiteral("Vantor cannot write to its program folder: ") + shut))
        << qPrintable(run.describe());
    EXPECT_TRUE(run.err.contains(QStringLiteral("Permission denied"))) << qPrintable(run.describe());
    EXPECT_TRUE(run.err.contains(QStringLiteral("vantor --home DIR"))) << qPrintable(run.describe());
    EXPECT_FALSE(run.err.contains(QStringLiteral("lock file"))) << "the lock was tried all the same";
    EXPECT_EQ(entriesAfter, entriesBefore) << "the run left files behind";
    EXPECT_EQ(settingsAfter, settings) << "the settings file was changed";
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, ReadOnlyFolder,
                         testing::Values(ReadOnlyCase{"ProgramFolder", ""}, ReadOnlyCase{"SettingsFile", "vantor.ini"}),
                         [](const testing::TestParamInfo<ReadOnlyCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::test
