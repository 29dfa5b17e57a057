// The single runs (`--once`, `--scan-disc`) and the background program against a catalogue the
// host holds locked, a connection lost in the middle of a pass, and stop requests: real
// installations, real catalogues, a real second process holding the lock, the real program.
#include "app/frmMAIN.h"

#include "AppFixture.h"
#include "RunningInstance.h"
#include "catalogue/NullDataPass.h"
#include "disc/DiscRig.h"
#include "config/ExtraSettings.h"
#include "platform/PowerSupply.h"
#include "support/FakePowerSupply.h"
#include "support/Installation.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

using namespace vantor;

namespace {

QString vantorBinary()
{
    return QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor");
}

using test::writeFile;

// Settings that permit work at any time, one task folder C:\Photos\ with two pictures.
void prepare(const test::Installation &inst)
{
    test::PrepareWorkingInstallation(inst);
}

// Another process (the sqlite3 client) holding the catalogue file in an exclusive transaction,
// as the host does while it writes, until release().
class LockHolder {
public:
    explicit LockHolder(const QString &file)
    {
        m_process.start(QStringLiteral("sqlite3"), {file});
        if (!m_process.waitForStarted())
            return;
        m_process.write("begin exclusive;\nselect 'held';\n");
        while (!m_process.readAllStandardOutput().contains("held") && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(5000);
        m_held = m_process.state() == QProcess::Running;
    }
    ~LockHolder() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (m_process.state() != QProcess::Running)
            return;
        m_process.write("rollback;\n.quit\n");
        m_process.closeWriteChannel();
        m_process.waitForFinished(10000);
        m_held = false;
    }

private:
    QProcess m_process;
    bool m_held = false;
};

struct Started {
    test::InstalledEnv t;
    test::RecordingShell shell;
    std::unique_ptr<frmMAIN> main;

    Started()
    {
        prepare(t.inst);
        main = std::make_unique<frmMAIN>(t.env, shell);
        // A lock is felt at once instead of after the usual five seconds.
        main->connection.setBusyTimeoutMs(50);
    }
    QString sql(const QString &statement) const
    {
        QString out;
        QString error;
        EXPECT_TRUE(t.inst.sql(statement, &error, &out)) << error.toStdString();
        return out.trimmed();
    }
};

// Whether process `pid` has the file at `path` open (the scan is reading it).
bool fileOpenBy(qint64 pid, const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

// A small file system (tmpfs) mounted over a folder for the life of the object, with the folder's
// files copied onto it; fill() then takes all its free space.
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : m_folder(folder)
    {
        const QDir dir(folder);
        QTemporaryDir keep;
        const QStringList files = dir.entryList(QDir::Files);
        for (const QString &f : files)
            QFile::copy(dir.filePath(f), keep.filePath(f));
        m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                                 QStringLiteral("-o"), QStringLiteral("size=2m"),
                                                                 QStringLiteral("tmpfs"), folder}) == 0;
        for (const QString &f : files)
            QFile::copy(keep.filePath(f), dir.filePath(f));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    bool mounted() const { return m_mounted; }
    void fill() const
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The summary line up to its counts; "" without one, or when the elapsed time does not end it.
QString summaryLine(const QString &stderrText)
{
    static const QRegularExpression line(
        QStringLiteral("^(Summary: .*), elapsed (\\d+\\.\\d s|\\d+:\\d\\d|\\d+:\\d\\d:\\d\\d)$"),
        QRegularExpression::MultilineOption);
    return line.match(stderrText).captured(1);
}

}  // namespace

TEST(OnceRun, EverythingDoneEndsWithZeroAndTheSummary)
{
    test::Installation inst;
    ASSERT_TRUE(inst.hasHostExe());
    prepare(inst);
    QProcess vantor;
    vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless"),
                                  QStringLiteral("--once")});
    ASSERT_TRUE(vantor.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(vantor.readAllStandardError());
    EXPECT_EQ(vantor.exitCode(), frmMAIN::kExitDone) << qPrintable(err);
    EXPECT_EQ(summaryLine(err), QStringLiteral("Summary: added 2, replaced 0, completed 2, removed 0, failed 0, unreadable 0, unmeasurable 0, left 0"));
    EXPECT_FALSE(err.contains(u'\r')) << "no progress line where standard error is no terminal";
}

// On a terminal (here a pseudo-terminal of the script tool) the run shows its progress line,
// rewritten in place, and erases it before the summary.
// The exit status and the summary say what was left: a picture edited since the last run is
// replaced, not added beside its old row; a file that is no picture is read but can never be
// measured (status 6), and logged with its cause. Its name, which holds a line break and an
// escape sequence, forges no line on standard output.
TEST(OnceRun, AnEditedPictureIsReplacedAndAPictureThatCannotBeDecodedIsTold)
{
    test::Installation inst;
    ASSERT_TRUE(inst.hasHostExe());
    prepare(inst);
    const auto once = [&] {
        QProcess vantor;
        vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless"),
                                      QStringLiteral("--once")});
        EXPECT_TRUE(vantor.waitForFinished(120000));
        return std::pair{vantor.exitCode(), QString::fromLocal8Bit(vantor.readAllStandardError() + vantor.readAllStandardOutput())};
    };
    ASSERT_EQ(once().first, frmMAIN::kExitDone);

    QFile edited(inst.hostPath(QStringLiteral("C:\\Photos\\a.jpg")));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("edit");
    edited.close();
    ASSERT_TRUE(test::writeFile(inst.hostPath(QStringLiteral("C:\\Photos\\c\nSummary: forged\x1b[31m.jpg")),
                                "not a picture"));
    const auto [status, output] = once();
    EXPECT_EQ(status, frmMAIN::kExitUnmeasurable) << qPrintable(output);
    EXPECT_EQ(summaryLine(output), QStringLiteral("Summary: added 1, replaced 1, completed 1, removed 0, failed 0, "
                                                  "unreadable 0, unmeasurable 1, left 1"));
    EXPECT_TRUE(output.contains(QStringLiteral("Unable to measure C:\\Photos\\c\\x0ASummary: forged\\x1B[31m.jpg - the "
                                               "picture cannot be decoded")))
        << qPrintable(output);
    EXPECT_FALSE(output.contains(u'\x1b'));
    EXPECT_FALSE(output.contains(QStringLiteral("\nSummary: forged")));
    QString rows, error;
    ASSERT_TRUE(inst.sql(QStringLiteral("select FileName, count(*) from filedata group by FileName order by FileName"),
                         &error, &rows)) << qPrintable(error);
    EXPECT_EQ(rows.trimmed(), QStringLiteral("a.jpg|1\nb.jpg|1\nc\nSummary: forged\x1b[31m.jpg|1"));
}

TEST(OnceRun, OnATerminalAProgressLineComesBeforeTheSummary)
{
    test::Installation inst;
    ASSERT_TRUE(inst.hasHostExe());
    prepare(inst);
    // Enough pictures that completing them takes several samples of the line.
    for (int i = 0; i < 40; ++i)
        test::PutFixture(QStringLiteral("photo.jpg"), inst.hostPath(QStringLiteral("C:\\Photos\\p%1.jpg").arg(i)));
    const QString command = QStringLiteral("'%1' --home '%2' --headless --once >/dev/null")
                                .arg(vantorBinary(), inst.programFolder());
    QProcess script;
    script.start(QStringLiteral("script"), {QStringLiteral("-qefc"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(script.waitForFinished(120000));
    const QString terminal = QString::fromLocal8Bit(script.readAllStandardOutput());
    EXPECT_EQ(script.exitCode(), frmMAIN::kExitDone) << qPrintable(terminal);
    EXPECT_TRUE(terminal.contains(QStringLiteral("\rCompleting rows: "))) << qPrintable(terminal);
    EXPECT_TRUE(terminal.contains(QStringLiteral(" of 42"))) << qPrintable(terminal);
    EXPECT_TRUE(terminal.contains(QStringLiteral("\r\x1b[KSummary: added 42, replaced 0, completed 42, removed 0, failed 0, unreadable 0, unmeasurable 0, left 0, elapsed ")))
        << qPrintable(terminal);
}

// Background work waits on battery with its own status line, unless the program's own settings
// let it run there; a single run asked for now is not held.
TEST(Battery, BackgroundWorkWaitsOnBatteryUnlessTheSettingsLetItRun)
{
    Started s;
    frmMAIN &m = *s.main;
    test::FakePowerSupply power;
    power.unplug();
    m.setPowerSupply(std::make_unique<SysfsPowerSupply>(power.folder()));
    ASSERT_TRUE(m.Form_Load());
    // The settings file beside vantor.ini was written with its default.
    QFile extra(m.extraSettings().path());
    ASSERT_TRUE(extra.open(QIODevice::ReadOnly));
    EXPECT_EQ(extra.readAll(), QByteArray("Run On Battery - 0\r\n"));
    extra.close();
    m.tmrOKTOSCAN_Timer();
    EXPECT_FALSE(m.state.OkToScan);
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Waiting, On Battery Power"));

    power.plugIn();
    m.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(m.state.OkToScan);

    power.unplug();
    ASSERT_TRUE(writeFile(m.extraSettings().path(), "Run On Battery - 1\r\n"));
    ASSERT_TRUE(m.extraSettings().load().ok());
    m.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(m.state.OkToScan) << qPrintable(m.txtSTATUS.text());

    ASSERT_TRUE(writeFile(m.extraSettings().path(), "Run On Battery - 0\r\n"));
    ASSERT_TRUE(m.extraSettings().load().ok());
    EXPECT_EQ(m.runOnce(), frmMAIN::kExitDone) << "a single run is not held on battery";
    EXPECT_EQ(s.sql(QStringLiteral("select count(*) from filedata")), QStringLiteral("2"));
}

// The host holds the catalogue at start-up: no failure status, no box asking to email support;
// the program waits, and the gate opens the catalogue once the host lets go.
TEST(OnceRun, ALockedCatalogueAtStartIsWaitedForInTheBackground)
{
    Started s;
    LockHolder lock(s.t.inst.catalogueFile());
    ASSERT_TRUE(lock.held());
    frmMAIN &m = *s.main;
    ASSERT_TRUE(m.Form_Load());
    EXPECT_FALSE(m.ended());
    EXPECT_TRUE(s.t.boxes.shown().isEmpty());
    EXPECT_FALSE(m.connection.isOpen());
    EXPECT_TRUE(m.tmrOKTOSCAN.isActive());
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Waiting - Catalogue locked by Pellix"));
    EXPECT_TRUE(m.txtLOG.text().contains(QStringLiteral("The catalogue is locked by Pellix")));

    // Tried again after growing pauses, quietly: the wait's start and end are logged once each.
    for (int tick = 0; tick < 6; ++tick) {
        s.t.clock.advanceSecs(3);
        m.tmrOKTOSCAN_Timer();
    }
    EXPECT_FALSE(m.state.OkToScan);
    EXPECT_FALSE(m.ended());
    EXPECT_TRUE(s.t.boxes.shown().isEmpty());
    EXPECT_EQ(m.txtLOG.text().count(QStringLiteral("The catalogue is locked by Pellix")), 1) << qPrintable(m.txtLOG.text());
    EXPECT_EQ(m.txtLOG.text().count(QStringLiteral("Waiting - Catalogue locked by Pellix")), 1);

    lock.release();
    s.t.clock.advanceSecs(15);
    m.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(m.connection.isOpen());
    EXPECT_TRUE(m.state.OkToScan);
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Ok to Scan..."));
    EXPECT_EQ(m.txtLOG.text().count(QStringLiteral("The catalogue is no longer locked; work goes on")), 1);
}

// A pause while the locked catalogue is waited for shows and acts as a pause; the catalogue is
// tried again once the pause ends.
TEST(OnceRun, APauseWhileTheCatalogueIsWaitedForShowsAsAPause)
{
    Started s;
    LockHolder lock(s.t.inst.catalogueFile());
    ASSERT_TRUE(lock.held());
    frmMAIN &m = *s.main;
    ASSERT_TRUE(m.Form_Load());
    ASSERT_EQ(m.txtSTATUS.text(), QStringLiteral("Waiting - Catalogue locked by Pellix"));

    m.controls.chkPAUSE.setValue(1);
    m.tmrOKTOSCAN_Timer();
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Stopped - Paused by User"));
    EXPECT_TRUE(m.txtLOG.text().contains(QStringLiteral("Paused by User...")));
    m.tmrCLOSEDATABASE_Timer();

    // The host lets go while paused: nothing is tried, and the pause still shows.
    lock.release();
    for (int tick = 0; tick < 3; ++tick) {
        s.t.clock.advanceSecs(15);
        m.tmrOKTOSCAN_Timer();
    }
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Stopped - Paused by User"));
    EXPECT_FALSE(m.connection.isOpen());

    m.controls.chkPAUSE.setValue(0);
    m.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(m.connection.isOpen());
    EXPECT_TRUE(m.state.OkToScan);
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Ok to Scan..."));
    EXPECT_EQ(m.txtLOG.text().count(QStringLiteral("The catalogue is no longer locked; work goes on")), 1);
}

TEST(OnceRun, ACatalogueLockedForAMinuteEndsTheRunWithWorkLeft)
{
    Started s;
    LockHolder lock(s.t.inst.catalogueFile());
    ASSERT_TRUE(lock.held());
    ASSERT_TRUE(s.main->Form_Load());
    const QDateTime start = s.t.clock.now();
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(status, frmMAIN::kExitWorkLeft);
    EXPECT_TRUE(s.main->ended());
    EXPECT_GE(start.secsTo(s.t.clock.now()), 60) << "about a minute of waiting, on the test clock";
    EXPECT_LE(start.secsTo(s.t.clock.now()), 75);
    // The tries after the first are quiet.
    EXPECT_EQ(s.main->txtLOG.text().count(QStringLiteral("The catalogue is locked by Pellix")), 1);
    EXPECT_EQ(summaryLine(err), QStringLiteral("Summary: added 0, replaced 0, completed 0, removed 0, failed 0, unreadable 0, unmeasurable 0, left ?"));
    EXPECT_TRUE(s.t.boxes.shown().isEmpty());
}

// A stop request while the run waits for the catalogue ends the wait at once.
TEST(OnceRun, AStopRequestWhileWaitingForTheCatalogueEndsTheWait)
{
    Started s;
    LockHolder lock(s.t.inst.catalogueFile());
    ASSERT_TRUE(lock.held());
    ASSERT_TRUE(s.main->Form_Load());
    const QDateTime start = s.t.clock.now();
    s.t.clock.onWait = [&] {
        if (start.msecsTo(s.t.clock.now()) >= 2500)
            s.main->exitOnRequest();
    };
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, frmMAIN::kExitWorkLeft);
    EXPECT_LT(start.msecsTo(s.t.clock.now()), 3000);
}

// The host takes the catalogue in the middle of the null-data pass and lets go while the run
// waits: the run reconnects, finishes every row and ends with zero; nothing is written twice.
TEST(OnceRun, ACatalogueLockedInTheMiddleOfThePassIsWaitedForAndTheRunFinishes)
{
    Started s;
    ASSERT_TRUE(s.main->Form_Load());
    std::unique_ptr<LockHolder> lock;
    test::EventHook hook([&] {
        if (!lock && s.main->txtSTATUS.text().startsWith(NullDataPass::kVerifying))
            lock = std::make_unique<LockHolder>(s.t.inst.catalogueFile());
    });
    s.t.clock.onWait = [&] {
        if (lock && s.t.clock.waits == 2)
            lock->release();
    };
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(lock && !lock->held()) << status << qPrintable(err) << qPrintable(s.main->txtLOG.text());
    EXPECT_EQ(status, frmMAIN::kExitDone) << qPrintable(s.main->txtLOG.text());
    EXPECT_GE(s.t.clock.waits, 2);
    EXPECT_TRUE(summaryLine(err).endsWith(QStringLiteral("failed 0, unreadable 0, unmeasurable 0, left 0"))) << qPrintable(err);
    EXPECT_EQ(s.sql(QStringLiteral("select count(*), count(distinct FolderAndFileTag), count(md5) from filedata")),
              QStringLiteral("2|2|2"));
    EXPECT_EQ(s.sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

// The server ends the session in the middle of the null-data pass (as a restart does): the run
// reconnects and finishes every row, each once.
TEST(OnceRun, AServerSessionEndedInTheMiddleOfThePassIsReconnected)
{
    const auto server = test::PgServer::fromEnvironment();
    if (!server)
        GTEST_SKIP() << "VANTOR_TEST_PG_HOST is not set";
    test::PgCatalogue pg(*server);
    ASSERT_TRUE(pg.isValid()) << pg.error().toStdString();
    Started s;
    ASSERT_TRUE(s.t.inst.writePellixIni(s.t.inst.pellixIniLines(pg)));
    ASSERT_TRUE(s.main->Form_Load()) << qPrintable(s.main->txtLOG.text());

    bool ended = false;
    test::EventHook hook([&] {
        if (!ended && s.main->txtSTATUS.text().startsWith(NullDataPass::kVerifying)) {
            ended = true;
            EXPECT_TRUE(pg.execAsAdministrator(
                QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1'")
                    .arg(pg.user())));
        }
    });
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);
    EXPECT_EQ(status, frmMAIN::kExitDone) << qPrintable(s.main->txtLOG.text());
    EXPECT_GE(s.t.clock.waits, 1);
    EXPECT_TRUE(summaryLine(err).endsWith(QStringLiteral("failed 0, unreadable 0, unmeasurable 0, left 0"))) << qPrintable(err);
    QString out;
    ASSERT_TRUE(pg.exec(QStringLiteral("select count(*), count(distinct FolderAndFileTag), count(md5) from filedata"),
                        nullptr, &out));
    EXPECT_EQ(out.trimmed(), QStringLiteral("2|2|2"));
}

// The catalogue's disk is full: the rows cannot be written, which time does not mend; the run
// ends at once with work left undone and the catalogue stays sound.
TEST(OnceRun, AFullDiskEndsTheRunWithWorkLeft)
{
    Started s;
    SmallDisk disk(QFileInfo(s.t.inst.catalogueFile()).absolutePath());
    ASSERT_TRUE(disk.mounted()) << "mounting a tmpfs needs the superuser, as the test script runs";
    ASSERT_TRUE(s.main->Form_Load()) << qPrintable(s.main->txtLOG.text());
    disk.fill();
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(status, frmMAIN::kExitWorkLeft);
    EXPECT_EQ(s.t.clock.waits, 0);
    EXPECT_TRUE(s.main->txtLOG.text().contains(QStringLiteral("The catalogue's disk is full")))
        << qPrintable(s.main->txtLOG.text());
    EXPECT_TRUE(summaryLine(err).startsWith(QStringLiteral("Summary: added 0,"))) << qPrintable(err);
    EXPECT_EQ(s.sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

// Rows the catalogue refuses are not "done": the run ends with work left undone at once (time
// would not mend them).
TEST(OnceRun, RefusedRowsEndTheRunWithWorkLeft)
{
    Started s;
    s.sql(QStringLiteral("create trigger refuse_b before insert on filedata when new.FileName = 'b.jpg' "
                         "begin select raise(abort, 'refused'); end"));
    ASSERT_TRUE(s.main->Form_Load());
    testing::internal::CaptureStderr();
    const int status = s.main->runOnce();
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(status, frmMAIN::kExitWorkLeft);
    EXPECT_EQ(s.t.clock.waits, 0);
    EXPECT_EQ(summaryLine(err), QStringLiteral("Summary: added 1, replaced 0, completed 1, removed 0, failed 1, unreadable 0, unmeasurable 0, left 0"));
}

// SIGTERM while `--once` hashes a large file: the read stops part-way, the row of that file is
// left as it was (a stop, not a failure), and the run ends with work left undone.
TEST(OnceRun, SigtermWhileALargeFileIsHashedEndsTheRun)
{
    test::Installation inst;
    prepare(inst);
    QFile large(inst.hostPath(QStringLiteral("C:\\Photos\\c.jpg")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(qint64(3) << 30));
    large.close();
    QProcess vantor;
    vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless"),
                                  QStringLiteral("--once")});
    ASSERT_TRUE(vantor.waitForStarted());
    while (!fileOpenBy(vantor.processId(), large.fileName()) && vantor.state() == QProcess::Running)
        vantor.waitForFinished(5);
    ASSERT_EQ(vantor.state(), QProcess::Running);
    ::kill(pid_t(vantor.processId()), SIGTERM);
    ASSERT_TRUE(vantor.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(vantor.readAllStandardError());
    EXPECT_EQ(vantor.exitCode(), frmMAIN::kExitWorkLeft) << qPrintable(err);
    EXPECT_TRUE(summaryLine(err).startsWith(QStringLiteral("Summary: added 3,"))) << qPrintable(err);
    EXPECT_TRUE(summaryLine(err).contains(QStringLiteral(", failed 0, "))) << qPrintable(err);
    QString rows;
    ASSERT_TRUE(inst.sql(QStringLiteral("select count(*), count(distinct FolderAndFileTag), "
                                        "sum(FileName = 'c.jpg' and md5 is null) from filedata"),
                         nullptr, &rows));
    EXPECT_EQ(rows.trimmed(), QStringLiteral("3|3|1"));
}

// In the background, a signal or stop.req during a disc scan needs no answer: the scan is told to
// stop, and the program ends as soon as it has (not after the usual fifteen seconds).
TEST(RequestedExit, StopsADiscScanWithoutAskingAndEndsOnceItHasStopped)
{
    Started s;
    ASSERT_TRUE(s.main->Form_Load());
    frmMAIN &m = *s.main;
    m.state.DiscScanRunning = true;
    m.state.DiscScanDone = false;
    s.t.boxes.clear();
    m.exitOnRequest();
    EXPECT_TRUE(s.t.boxes.shown().isEmpty());
    EXPECT_TRUE(m.state.AbortDiscScan);
    ASSERT_TRUE(m.tmrSHUTDOWN.isActive());
    EXPECT_LE(m.tmrSHUTDOWN.interval(), 100);

    // Ticks while the scan still winds down leave the catalogue open for its last rows.
    m.tmrSHUTDOWN_Timer();  // a tick of the running timer
    EXPECT_FALSE(m.ended());
    EXPECT_TRUE(m.connection.isOpen());
    m.state.DiscScanRunning = false;
    m.tmrSHUTDOWN_Timer();  // a tick of the running timer
    EXPECT_TRUE(m.ended());
    EXPECT_FALSE(m.connection.isOpen());
}

// A signal or stop.req while a disc file is read ends a headless `--scan-disc` (no question to
// answer) with work left undone. The unfinished file gets no row and is no failure; the small
// file, read on another thread meanwhile, has its row when the summary counts it as added.
TEST(ScanDiscRun, AStopRequestDuringALargeFileEndsTheRun)
{
    enum class Request { Sigterm, Sigint, StopFile };
    for (const Request request : {Request::Sigterm, Request::Sigint, Request::StopFile}) {
        SCOPED_TRACE(int(request));
        test::Installation inst;
        prepare(inst);
        test::DiscDrive disc(inst.programFolder(), inst.root() + QStringLiteral("/disc"),
                             {QStringLiteral("C - fixed - ") + inst.driveRoot()});
        test::PutFixture(QStringLiteral("photo.jpg"), disc.hostPath(QStringLiteral("a.jpg")));
        QFile large(disc.hostPath(QStringLiteral("b.jpg")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(qint64(3) << 30));
        large.close();
        disc.insert(QStringLiteral("PHOTOS"));

        QProcess vantor;
        vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless"),
                                      QStringLiteral("--scan-disc")});
        ASSERT_TRUE(vantor.waitForStarted());
        QByteArray out;
        while (!out.contains("Scanning...") && vantor.state() == QProcess::Running) {
            vantor.waitForReadyRead(1000);
            out += vantor.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("Scanning...")) << out.constData() << vantor.readAllStandardError().constData();
        // The stop comes while the large file is being read.
        while (!fileOpenBy(vantor.processId(), large.fileName()) && vantor.state() == QProcess::Running)
            vantor.waitForFinished(5);
        ASSERT_EQ(vantor.state(), QProcess::Running);
        switch (request) {
        case Request::Sigterm:
            ::kill(pid_t(vantor.processId()), SIGTERM);
            break;
        case Request::Sigint:
            ::kill(pid_t(vantor.processId()), SIGINT);
            break;
        case Request::StopFile:
            ASSERT_TRUE(writeFile(inst.programFolder() + QStringLiteral("/stop.req"), QByteArray()));
            break;
        }
        ASSERT_TRUE(vantor.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(vantor.readAllStandardError());
        EXPECT_EQ(vantor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vantor.exitCode(), frmMAIN::kExitWorkLeft) << qPrintable(err);
        EXPECT_FALSE(err.contains(QStringLiteral("Do you still wish to Exit?")));
        EXPECT_FALSE(err.contains(QStringLiteral("Unable to read file"))) << qPrintable(err);
        QString rows;
        ASSERT_TRUE(inst.sql(QStringLiteral("select group_concat(FileName) from filedata"), nullptr, &rows));
        rows = rows.trimmed();
        EXPECT_TRUE(rows.isEmpty() || rows == QStringLiteral("a.jpg")) << qPrintable(rows);
        EXPECT_TRUE(summaryLine(err).startsWith(QStringLiteral("Summary: added %1, replaced 0, completed 0, removed 0, failed 0,")
                                                    .arg(rows.isEmpty() ? 0 : 1)))
            << qPrintable(err);
    }
}
