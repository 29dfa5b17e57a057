// The questions a user asks from the command line, end to end on the real program: the totals
// of --status and their live --follow, --info on catalogued, changed, new, missing and outside
// files, the journal lines of a headless instance, and a second instance that says where the
// first one runs.
#include "RunningInstance.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using test::RunningInstance;

namespace {

// Each test gets its own working installation; a missing host executable is reported by the EXPECT
// without stopping construction.
struct Prepared {
    test::Installation inst;
    Prepared()
    {
        EXPECT_TRUE(inst.hasHostExe());
        test::PrepareWorkingInstallation(inst);
    }
    QString photo(const char *name) const { return inst.hostPath(QStringLiteral("C:\\Photos\\") + QString::fromLatin1(name)); }
};

QString md5Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // An empty string when the file cannot be opened or read, so any comparison with a real digest
    // fails.
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? QString::fromLatin1(hash.result().toHex()) : QString();
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

}  // namespace

TEST(Questions, StatusCountsTheCatalogueAndTheJournalTellsEachVisitOnce)
{
    Prepared p;
    QTemporaryDir scratch;
    const QString journal = scratch.filePath(QStringLiteral("stdout"));
    RunningInstance vantor(p.inst, journal);
    ASSERT_TRUE(vantor.listening());
    // Both pictures are found (at once, not at the folder scan's next minute) and completed.
    ASSERT_TRUE(test::WaitFor([&] {
        vantor.run({QStringLiteral("--scan-now")});
        return vantor.status(QStringLiteral("complete")) == u"2";
    }, 90000))
        << qPrintable(vantor.run({QStringLiteral("--status")}).out);
    EXPECT_EQ(vantor.status(QStringLiteral("rows")), QStringLiteral("2"));
    EXPECT_EQ(vantor.status(QStringLiteral("waiting")), QStringLiteral("0"));
    // Status values are compared as the printed text, so "-" and "0" are different answers.
    EXPECT_EQ(vantor.status(QStringLiteral("measuring")), QStringLiteral("-"));
    EXPECT_TRUE(readAll(journal).contains(QStringLiteral("Scanned C:\\Photos\\ - 2 added, 0 replaced, 0 removed\n")))
        << qPrintable(readAll(journal));

    // One file comes, one goes: the next visit says so, once; visits that change nothing are quiet.
    test::PutFixture(QStringLiteral("photo.jpg"), p.photo("c.jpg"));
    // Adding c.jpg and removing a.jpg gives the expected "1 added, 0 replaced, 1 removed" while
    // the total stays at 2.
    ASSERT_TRUE(QFile::remove(p.photo("a.jpg")));
    const QString visit = QStringLiteral("Scanned C:\\Photos\\ - 1 added, 0 replaced, 1 removed\n");
    ASSERT_TRUE(test::WaitFor([&] {
        vantor.run({QStringLiteral("--scan-now")});
        return readAll(journal).contains(visit);
    }, 60000)) << qPrintable(readAll(journal));
    // Three more scans with nothing changed must each succeed and must not add another "Scanned"
    // line.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vantor.run({QStringLiteral("--scan-now")}).exitCode, 0);
    ASSERT_TRUE(test::WaitFor([&] { return vantor.status(QStringLiteral("complete")) == u"2"; }, 60000));
    const QString out = readAll(journal);
    EXPECT_EQ(out.count(visit), 1) << qPrintable(out);
    // Two "Scanned" lines in all: the first visit and the one after the change.
    EXPECT_EQ(out.count(QStringLiteral("Scanned ")), 2) << qPrintable(out);
}

TEST(Questions, FollowShowsEachChangeOfTheStatus)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    QProcess follow;
    // A separate client process on the same program folder; with --follow it keeps printing status
    // changes instead of exiting.
    follow.start(test::VantorBinary(), {QStringLiteral("--home"), p.inst.programFolder(), QStringLiteral("--status"),
                                        QStringLiteral("--follow")});
    QString seen;
    // Each read waits up to 100 ms and appends to seen, since one status report may arrive split
    // across several reads.
    auto read = [&] {
        follow.waitForReadyRead(100);
        seen += QString::fromLocal8Bit(follow.readAllStandardOutput());
    };
    ASSERT_TRUE(test::WaitFor([&] { read(); return seen.contains(QStringLiteral("paused: no")); }, 30000));
    EXPECT_EQ(vantor.run({QStringLiteral("--pause")}).exitCode, 0);
    EXPECT_TRUE(test::WaitFor([&] { read(); return seen.contains(QStringLiteral("paused: yes")); }, 30000))
        << qPrintable(seen);
    // Checked before terminate, so the test fails if follow exits on its own after printing.
    EXPECT_EQ(follow.state(), QProcess::Running) << "it follows until it is interrupted";
    follow.terminate();
    follow.waitForFinished();
}

TEST(Questions, InfoSaysWhetherEachFileHasItsRowAndShowsIt)
{
    Prepared p;
    test::PutFixture(QStringLiteral("photo.jpg"), p.photo("e.jpg"));
    {
        QProcess once;
        // A one-shot headless run catalogues a.jpg, b.jpg and e.jpg with no instance left running,
        // so the --info calls below answer from the catalogue alone.
        once.start(test::VantorBinary(), {QStringLiteral("--home"), p.inst.programFolder(), QStringLiteral("--headless"),
                                          QStringLiteral("--once")});
        ASSERT_TRUE(once.waitForFinished(120000));
        ASSERT_EQ(once.exitCode(), 0) << once.readAllStandardError().constData();
    }
    // b.jpg is touched after it was catalogued, c.jpg is new, d.jpg never existed, e.jpg is deleted
    // after it was catalogued, and /etc/hostname is on no drive of the installation's drive table.
    QFile touched(p.photo("b.jpg"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Moving the modification time back an hour still makes it differ from the catalogued one,
    // which gives "changed".
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    test::PutFixture(QStringLiteral("other.jpg"), p.photo("c.jpg"));
    ASSERT_TRUE(QFile::remove(p.photo("e.jpg")));
    const QStringList files = {p.photo("a.jpg"), p.photo("b.jpg"), p.photo("c.jpg"), p.photo("d.jpg"),
                               p.photo("e.jpg"), QStringLiteral("/etc/hostname")};

    const test::CommandResult plain = RunningInstance::runIn(p.inst.programFolder(), QStringList{QStringLiteral("--info")} + files);
    // Exit code 1 as soon as any argument lacks a row; with a.jpg alone the exit code is 0 and
    // stderr stays empty.
    EXPECT_EQ(plain.exitCode, 1) << "not every file has its row: " << qPrintable(plain.err);
    // Reports follow the order of the arguments, so a.jpg's block opens the output, with its
    // catalogue path in backslash form.
    EXPECT_TRUE(plain.out.startsWith(p.photo("a.jpg") + QStringLiteral(": catalogued\n  catalogue path: C:\\Photos\\a.jpg\n")))
        << qPrintable(plain.out);
    EXPECT_TRUE(plain.out.contains(QStringLiteral("    md5: ") + md5Of(p.photo("a.jpg")) + u'\n')) << qPrintable(plain.out);
    EXPECT_TRUE(plain.out.contains(p.photo("b.jpg") + QStringLiteral(": changed since it was catalogued")));
    EXPECT_TRUE(plain.out.contains(p.photo("c.jpg") + QStringLiteral(": not catalogued\n")));
    EXPECT_TRUE(plain.out.contains(p.photo("d.jpg") + QStringLiteral(": not catalogued (no such file)\n")));
    EXPECT_TRUE(plain.out.contains(p.photo("e.jpg") + QStringLiteral(": gone; the next visit of its folder removes the row\n")));
    EXPECT_TRUE(plain.out.contains(QStringLiteral("/etc/hostname: not catalogued: on no drive of the drive table\n")));

    const test::CommandResult json = RunningInstance::runIn(p.inst.programFolder(), QStringList{QStringLiteral("--info"),
                                                                                                QStringLiteral("--json")} + files);
    // --json prints one array with one report per argument, in order; c.jpg and d.jpg share the
    // state "not catalogued", which in plain output differ only by "(no such file)".
    const QJsonArray reports = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(reports.size(), files.size()) << qPrintable(json.out);
    QStringList states;
    for (const QJsonValue &report : reports)
        states << report[QStringLiteral("state")].toString();
    EXPECT_EQ(states, (QStringList{QStringLiteral("catalogued"), QStringLiteral("changed"), QStringLiteral("not catalogued"),
                                   QStringLiteral("not catalogued"), QStringLiteral("gone"), QStringLiteral("outside")}));
    const QJsonObject row = reports[0][QStringLiteral("rows")][0].toObject();
    EXPECT_EQ(row[QStringLiteral("md5")].toString(), md5Of(p.photo("a.jpg")));
    EXPECT_GT(row[QStringLiteral("width")].toInteger(), 0);
    EXPECT_EQ(row[QStringLiteral("filesize")].toInteger(), QFileInfo(p.photo("a.jpg")).size());
    // The changed file still has exactly one row, the one made before it was touched.
    EXPECT_EQ(reports[1][QStringLiteral("rows")].toArray().size(), 1) << "the old version's row";

    const test::CommandResult one = RunningInstance::runIn(p.inst.programFolder(), {QStringLiteral("--info"), p.photo("a.jpg")});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_TRUE(one.err.isEmpty()) << qPrintable(one.err);
}

TEST(Questions, ASecondInstanceNamesTheFolderAndHowToAskTheFirst)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    // A second headless start on the same program folder while the first instance is still
    // listening.
    const test::CommandResult second = RunningInstance::runIn(p.inst.programFolder(), {QStringLiteral("--headless")});
    // It exits with 1, names the folder and the --status command on stdout, and gives the short
    // message on stderr.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.out.contains(QStringLiteral("Another instance of Vantor runs in ") + p.inst.programFolder()))
        << qPrintable(second.out);
    EXPECT_TRUE(second.out.contains(QStringLiteral("vantor --home ") + p.inst.programFolder() + QStringLiteral(" --status")));
    EXPECT_TRUE(second.err.contains(QStringLiteral("An instance of Vantor is already running.")));
}
