/*
 * Exercises the main form in two ways: driven directly in this process, and as the real binary run
 * headless. In the direct tests a `Started` builds an installed environment, a recording shell and
 * an unloaded form, and `load()` runs start-up. Timer handlers such as `tmrOKTOSCAN_Timer` are
 * then called by hand, one tick at a time, so no test waits on a clock. Message boxes are recorded
 * in `t.boxes` and answered ahead of time with `answerNext`, and `t.processes.running` sets which
 * processes the gate sees. The `VantorHeadless` tests start the binary with `--home` and judge
 * only its exit code, its output and the files it leaves behind.
 */
#include "app/frmMAIN.h"

#include "AppFixture.h"
#include "app/InstanceControl.h"
#include "app/Menus.h"
#include "config/SettingsFile.h"
#include "support/Installation.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace vantor;

namespace {

// The form is built but not loaded, so tests that never call `load()` drive a form that has not
// started up. Members are destroyed in reverse order, so `main` goes before the shell and
// environment it was given.
struct Started {
    test::InstalledEnv t;
    test::RecordingShell shell;
    std::unique_ptr<frmMAIN> main;

    Started()
    {
        // Assigned in the body, after `t` and `shell` have been constructed, so both already exist
        // when the form receives them.
        main = std::make_unique<frmMAIN>(t.env, shell);
    }
    // Starts the program as the host would find it: with the host's executable beside it.
    bool load()
    {
        // This is an EXPECT rather than an ASSERT because the helper returns a bool: the missing
        // executable is reported and `Form_Load` is still tried.
        EXPECT_TRUE(t.inst.hasHostExe()) << "the tools that build the host executable are missing";
        return main->Form_Load();
    }
};

// The path is fixed at build time by `VANTOR_BINARY_DIR`, and every `VantorHeadless` test starts
// this binary as a separate process.
QString vantorBinary()
{
    return QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor");
}

}  // namespace

TEST(frmMAIN, StartUpOpensTheCatalogueAndStartsTheWorkersInOrder)
{
    Started s;
    ASSERT_TRUE(s.t.inst.isValid()) << qPrintable(s.t.inst.error());
    // On failure, the form's log is printed so the start-up step that went wrong is visible.
    ASSERT_TRUE(s.load()) << qPrintable(s.main->txtLOG.text());
    frmMAIN &m = *s.main;
    EXPECT_TRUE(m.connection.isOpen());
    EXPECT_TRUE(m.tmrOKTOSCAN.isActive());
    EXPECT_TRUE(m.tmrNULLDATA.isActive());
    EXPECT_TRUE(m.tmrCHECKCDDRIVE.isActive());
    EXPECT_TRUE(m.tmrTASKS.isActive());
    // The null-data worker ticks every 5000 ms.
    EXPECT_EQ(m.tmrNULLDATA.interval(), 5000);
    // Log lines end in CRLF, so the check requires these three lines together and in this order.
    EXPECT_TRUE(m.txtLOG.text().contains(QStringLiteral("Connecting to Database...\r\nC:\\Pellix\\Data\\\r\nOk\r\n")));
    // First start: the default settings file is written and help opens at the first activation.
    EXPECT_TRUE(QFile::exists(s.t.env.programFile(QStringLiteral("vantor.ini"))));
    m.Form_Activate();
    // `shell.calls` records each shell request as text; exactly one request, help topic 0, is
    // expected.
    EXPECT_EQ(s.shell.calls, QStringList{QStringLiteral("help 0")});
    EXPECT_TRUE(m.window.trayPresent());
}

TEST(frmMAIN, WithATimePermissionTheFirstActivationWithdrawsOnTheLogTab)
{
    Started s;
    ASSERT_TRUE(s.load());
    // With the time permission set before the first activation, that activation selects tab 3 and
    // hides the window.
    s.main->controls.chkTIME.setValue(1);
    s.main->Form_Activate();
    EXPECT_EQ(s.main->window.tab(), 3);
    EXPECT_FALSE(s.main->window.visible());
}

TEST(frmMAIN, OrderlyExitStopsTheWorkersAndEndsSixSecondsLater)
{
    Started s;
    ASSERT_TRUE(s.load());
    frmMAIN &m = *s.main;
    // Exit does not end the form at once: it stops the workers, asks the folder scan to abort and
    // starts the shutdown timer.
    m.mnuFILE_EXIT_Click();
    EXPECT_FALSE(m.tmrOKTOSCAN.isActive());
    EXPECT_FALSE(m.tmrTASKS.isActive());
    EXPECT_TRUE(m.state.AbortFolderScan);
    EXPECT_TRUE(m.tmrSHUTDOWN.isActive());
    EXPECT_EQ(m.tmrSHUTDOWN.interval(), 6000);
    EXPECT_EQ(m.txtSTATUS.text(), QStringLiteral("Shutting down, Please wait..."));
    EXPECT_TRUE(m.window.busy());
    EXPECT_FALSE(m.ended());
    // Calling the handler stands for the 6000 ms passing; only then does the form end, with code 0
    // and the catalogue closed.
    m.tmrSHUTDOWN_Timer();
    EXPECT_TRUE(m.ended());
    EXPECT_EQ(m.exitCode(), 0);
    EXPECT_FALSE(m.connection.isOpen());
}

TEST(frmMAIN, ExitDuringADiscScanAsksAndWaitsFifteenSecondsOnYes)
{
    // Each answer gets a fresh `Started`, so the No run leaves no state behind for the Yes run.
    for (const int answer : {int(mb::No), int(mb::Yes)}) {
        Started s;
        ASSERT_TRUE(s.load());
        frmMAIN &m = *s.main;
        m.controls.cboCDDRIVE.setText(QStringLiteral("E"));
        // A disc scan that is running and not done is what makes exit ask its question.
        m.state.DiscScanRunning = true;
        m.state.DiscScanDone = false;
        s.t.boxes.clear();
        // The answer is queued before the box appears, and the recorder returns it when the form
        // asks.
        s.t.boxes.answerNext(answer);
        m.mnuFILE_EXIT_Click();
        ASSERT_EQ(s.t.boxes.shown().size(), 1);
        const MessageBoxRequest &box = s.t.boxes.shown().front();
        EXPECT_EQ(box.text, QStringLiteral("Scanning of CD in Drive E has not been completed.\r\n\r\nDo you still wish to Exit?"));
        EXPECT_EQ(box.style, 292);
        EXPECT_EQ(box.title, QStringLiteral("Vantor"));
        // Only Yes starts the shutdown, with a 15000 ms wait instead of the ordinary 6000; No
        // leaves the gate ticking.
        EXPECT_EQ(m.tmrSHUTDOWN.isActive(), answer == mb::Yes);
        if (answer == mb::Yes)
            EXPECT_EQ(m.tmrSHUTDOWN.interval(), 15000);
        else
            EXPECT_TRUE(m.tmrOKTOSCAN.isActive());
    }
}

// The second form shares the first one's environment, so its boxes are recorded in
// `first.t.boxes`.
TEST(frmMAIN, ASecondInstanceIsRefusedAndTheFirstIsUntouched)
{
    Started first;
    ASSERT_TRUE(first.load());
    const QString ini = first.t.env.programFile(QStringLiteral("vantor.ini"));
    QFile before(ini);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The settings are read byte for byte so the refused start can be shown to have written
    // nothing to them.
    const QByteArray settings = before.readAll();

    test::RecordingShell shell2;
    frmMAIN second(first.t.env, shell2);
    first.t.boxes.clear();
    EXPECT_FALSE(second.Form_Load());
    EXPECT_TRUE(second.ended());
    // Only a nonzero code is required, not a specific value.
    EXPECT_NE(second.exitCode(), 0);
    ASSERT_EQ(first.t.boxes.shown().size(), 1);
    EXPECT_EQ(first.t.boxes.shown().front().text, QStringLiteral("An instance of Vantor is already running."));
    EXPECT_EQ(first.t.boxes.shown().front().style, mb::Information);

    QFile after(ini);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), settings);
    EXPECT_TRUE(first.main->connection.isOpen());
    EXPECT_TRUE(first.main->tmrOKTOSCAN.isActive());
}

TEST(frmMAIN, ALockFileThatCannotBeCreatedIsReportedWithItsCause)
{
    Started s;
    // A writable folder whose lock cannot be opened: a folder stands where the lock file goes.
    ASSERT_TRUE(QDir().mkdir(s.t.inst.programFolder() + QStringLiteral("/vantor.lock")));
    EXPECT_FALSE(s.load());
    EXPECT_TRUE(s.main->ended());
    EXPECT_EQ(s.main->exitCode(), 1);
    EXPECT_FALSE(s.main->connection.isOpen());
    ASSERT_EQ(s.t.boxes.shown().size(), 1);
    const MessageBoxRequest &box = s.t.boxes.shown().front();
    // The expected text ends with the system's own description of EISDIR, decoded as local 8-bit;
    // `startsWith` lets more text follow.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Unable to create the lock file ")
                                    + s.t.inst.programFolder() + QStringLiteral("/vantor.lock: ")
                                    + QString::fromLocal8Bit(std::strerror(EISDIR))))
        << qPrintable(box.text);
    EXPECT_EQ(box.style, mb::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Vantor"));
}

// An installation for the whole system: the folder is named with its cause and the way out
// before the lock or the settings are tried, and nothing is written into it.
TEST(frmMAIN, AProgramFolderThatCannotBeWrittenIsNamedWithTheWayOut)
{
    Started s;
    const QString folder = s.t.inst.programFolder();
    // A listing taken before the folder is made read-only, compared at the end to show that
    // start-up created nothing in it.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    test::ReadOnlyFolder readOnly(folder);
    ASSERT_TRUE(readOnly.isValid()) << qPrintable(readOnly.error());
    EXPECT_FALSE(s.load());
    EXPECT_TRUE(s.main->ended());
    EXPECT_EQ(s.main->exitCode(), 1);
    EXPECT_FALSE(s.main->connection.isOpen());
    // Start-up stops before the workers: the folder check comes before the lock, the settings and
    // the catalogue.
    EXPECT_FALSE(s.main->tmrOKTOSCAN.isActive());
    ASSERT_EQ(s.t.boxes.shown().size(), 1);
    const MessageBoxRequest &box = s.t.boxes.shown().front();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Vantor cannot write to its program folder: ") + folder
                                    + QStringLiteral(": ") + test::ReadOnlyFolder::refusal()))
        << qPrintable(box.text);
    // The message names the way out: another program folder given through `--home`.
    EXPECT_TRUE(box.text.contains(QStringLiteral("vantor --home DIR"))) << qPrintable(box.text);
    EXPECT_EQ(box.style, mb::Critical);
    EXPECT_EQ(box.title, QStringLiteral("Vantor"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST(frmMAIN, CloseBoxWithdrawsTabsWrapAndPauseFollowsTheTrayMenu)
{
    Started s;
    frmMAIN &m = *s.main;
    // From the close box the call returns true and only hides the window; from code it returns
    // false.
    EXPECT_TRUE(m.Form_QueryUnload(frmMAIN::kUnloadFromCloseBox));
    EXPECT_FALSE(m.window.visible());
    EXPECT_FALSE(m.Form_QueryUnload(frmMAIN::kUnloadFromCode));
    m.mPopupSys_MAXIMIZE_Click();
    EXPECT_TRUE(m.window.visible());

    // The tabs wrap: next from tab 3 goes to 0, and previous from 0 goes back to 3.
    m.window.setTab(3);
    m.cmdNEXTTAB.press();
    EXPECT_EQ(m.window.tab(), 0);
    m.cmdPREVTAB.press();
    EXPECT_EQ(m.window.tab(), 3);
    m.cmdTABHELP.press();
    // On tab 3 the tab help button asks for topic 70.
    EXPECT_EQ(s.shell.calls.last(), QStringLiteral("help 70"));

    m.mPopupSys_PAUSE_Click();
    EXPECT_EQ(m.controls.chkPAUSE.value(), 1);
    EXPECT_TRUE(m.mPopupSys_PAUSE.checked());
    // While the gate closes the catalogue the pause cannot be taken back.
    m.tmrCLOSEDATABASE.start();
    // Clearing the pause box while the close timer runs is undone, so the box reads 1 again.
    m.controls.chkPAUSE.setValue(0);
    EXPECT_EQ(m.controls.chkPAUSE.value(), 1);
    m.tmrCLOSEDATABASE.stop();

    // Key 27 (Escape) sets the disc-scan abort flag, and key 112 (F1) opens help topic 0.
    EXPECT_TRUE(m.Form_KeyPress(27));
    EXPECT_TRUE(m.state.AbortDiscScan);
    EXPECT_TRUE(m.Form_KeyDown(112));
    EXPECT_EQ(s.shell.calls.last(), QStringLiteral("help 0"));
}

// The form is never loaded here, yet its menus exist and their handlers run.
TEST(frmMAIN, WithoutAViewTheMenusExistAndTheirChoicesWork)
{
    Started s;
    frmMAIN &m = *s.main;
    Menus &menus = m.menus();
    EXPECT_EQ(menus.mnuHELP_CONTENTS.caption(), QStringLiteral("&Contents"));
    EXPECT_EQ(menus.mnuSETTINGS_DATABASE.caption(), QStringLiteral("&Database"));

    // Help withdraws the window to the notification area so that it is not covered.
    menus.mnuHELP_CONTENTS.trigger();
    EXPECT_EQ(s.shell.calls, QStringList{QStringLiteral("help 0")});
    EXPECT_EQ(s.shell.helpFile, HelpFilePath(s.t.env.programFolder));
    EXPECT_FALSE(m.window.visible());

    // The form is made topmost before About runs, and it is still topmost afterwards.
    m.SetTopmost();
    menus.mnuABOUT.trigger();
    EXPECT_EQ(s.shell.calls.last(), QStringLiteral("about"));
    EXPECT_TRUE(m.window.topmost());

    // The window's own help (F1, the tab button) goes through the same entries.
    m.window.setTab(1);
    m.cmdTABHELP.press();
    EXPECT_TRUE(m.Form_KeyDown(112));
    // `mid(2)` skips the Contents and About calls: on tab 1 the tab help gives topic 50, while F1
    // gives topic 0.
    EXPECT_EQ(s.shell.calls.mid(2), (QStringList{QStringLiteral("help 50"), QStringLiteral("help 0")}));
}

TEST(frmMAIN, VersionMismatchTakesTheOrderlyExitWithoutStartingWorkers)
{
    Started s;
    // A stored database version the program does not accept makes start-up fail partway.
    ASSERT_TRUE(s.t.inst.sql(QStringLiteral("update DatabaseStats set AtVersion = '4.00';")));
    EXPECT_FALSE(s.load());
    EXPECT_FALSE(s.main->tmrOKTOSCAN.isActive());
    // Even so, the failure goes through the timed shutdown instead of ending at once, and no
    // worker is started.
    EXPECT_TRUE(s.main->tmrSHUTDOWN.isActive());
    ASSERT_FALSE(s.t.boxes.shown().isEmpty());
    EXPECT_EQ(s.t.boxes.shown().last().title, QStringLiteral("Vantor - Check Database"));
}

namespace {

// Lets the gate permit work at every tick: processor load up to 100 % passes.
void permitWork(frmMAIN &m)
{
    // The processor-load check is enabled with a threshold of 100, so no load ever stops the gate.
    m.controls.chkCPU.setValue(1);
    m.controls.txtTHRESHHOLD.setText(QStringLiteral("100"));
}

}  // namespace

TEST(frmMAIN, ALateCloseTimerLeavesACatalogueReopenedForWorkOpen)
{
    // The host is seen, then gone within the close delay; the close fires afterwards. It still
    // closes when the user paused meanwhile, since work stays held back then.
    for (const bool pausedMeanwhile : {false, true}) {
        SCOPED_TRACE(pausedMeanwhile ? "paused meanwhile" : "not paused");
        Started s;
        ASSERT_TRUE(s.load());
        frmMAIN &m = *s.main;
        permitWork(m);
        // The first tick opens the gate; the test stops if it does not.
        m.tmrOKTOSCAN_Timer();
        ASSERT_TRUE(m.state.OkToScan);

        // With the host's process seen, the next tick shuts the gate and starts the close timer
        // instead of closing at once.
        s.t.processes.running = {QStringLiteral("pellix.exe")};
        m.tmrOKTOSCAN_Timer();
        ASSERT_TRUE(m.tmrCLOSEDATABASE.isActive());
        s.t.processes.running.clear();
        if (pausedMeanwhile)
            m.controls.chkPAUSE.setValue(1);
        // The host is gone before the close fires, so this tick opens the gate again while the
        // catalogue is still open.
        m.tmrOKTOSCAN_Timer();
        ASSERT_TRUE(m.connection.isOpen());
        // The late close runs either way and stops its own timer.
        m.tmrCLOSEDATABASE_Timer();
        EXPECT_FALSE(m.tmrCLOSEDATABASE.isActive());

        m.tmrOKTOSCAN_Timer();
        // Without a pause, the next tick leaves the catalogue open for work. With the pause set
        // meanwhile, the close has gone through and the gate stays shut.
        EXPECT_EQ(m.state.OkToScan, !pausedMeanwhile);
        EXPECT_EQ(m.connection.isOpen(), !pausedMeanwhile);
        if (!pausedMeanwhile) {
            // A lookup of a tag that does not exist still comes back ok, which shows the reopened
            // catalogue answers queries.
            EXPECT_TRUE(m.catalogue.findByTag(QStringLiteral("no such tag")).ok());
        }
    }
}

// Pause and resume asked on the control socket act as the Pause box does, tick by tick of the
// gate and the close timer: a resume asked while the pause's close is pending is held and taken
// once the close is done.
TEST(frmMAIN, PauseAndResumeRequestsFollowTheGatesTicks)
{
    Started s;
    ASSERT_TRUE(s.load());
    frmMAIN &m = *s.main;
    permitWork(m);
    InstanceControl control(m);
    // Reads one field of the control's status object as a string, so each step can compare text.
    const auto status = [&](const char *field) { return control.status().value(QLatin1String(field)).toVariant().toString(); };
    m.tmrOKTOSCAN_Timer();
    ASSERT_EQ(status("gate"), u"open"_qs);

    // A pause request is answered at once, but the gate stays open until its next tick.
    EXPECT_EQ(control.answer(u"pause"_qs), u"Paused; work stops at the scan gate's next tick\n"_qs);
    EXPECT_EQ(status("paused"), u"true"_qs);
    EXPECT_EQ(status("gate"), u"open"_qs);
    m.tmrOKTOSCAN_Timer();
    EXPECT_EQ(status("gate"), u"Stopped - Paused by User"_qs);
    ASSERT_TRUE(m.tmrCLOSEDATABASE.isActive());

    // The resume arrives while the pause's close is still pending: the reported pause clears at
    // once, but the Pause box stays set.
    EXPECT_EQ(control.answer(u"resume"_qs),
              u"Resumed; work goes on once the catalogue has been closed after the pause\n"_qs);
    EXPECT_EQ(status("paused"), u"false"_qs);
    EXPECT_EQ(m.controls.chkPAUSE.value(), 1);   // held until the close is done
    // Only once the close finishes does the Pause box clear, with the catalogue closed.
    m.tmrCLOSEDATABASE_Timer();
    EXPECT_FALSE(m.connection.isOpen());
    EXPECT_EQ(m.controls.chkPAUSE.value(), 0);

    m.tmrOKTOSCAN_Timer();
    EXPECT_EQ(status("gate"), u"open"_qs);
    EXPECT_TRUE(m.connection.isOpen());
    // With the gate open, a resume gets the plain answer about the next tick.
    EXPECT_EQ(control.answer(u"resume"_qs), u"Resumed; work goes on at the scan gate's next tick\n"_qs);
}

TEST(frmMAIN, TheCloseTimerStillClosesForADatabaseSwitch)
{
    Started s;
    ASSERT_TRUE(s.load());
    frmMAIN &m = *s.main;
    // What the rotation has done by the time it starts the timer.
    m.state.SwitchingDatabases = true;
    m.state.OkToScan = false;
    m.tmrCLOSEDATABASE.start();
    m.tmrCLOSEDATABASE_Timer();
    EXPECT_FALSE(m.connection.isOpen());
    EXPECT_FALSE(m.tmrCLOSEDATABASE.isActive());
}

TEST(frmMAIN, HostSettingsGoneWhenTheGateRebuildsEndTheProgramAsAtStartUp)
{
    // pellix.ini removed, or left as a link to nothing (there, but unreadable), while the host ran.
    for (const bool danglingLink : {false, true}) {
        SCOPED_TRACE(danglingLink ? "unreadable" : "missing");
        Started s;
        ASSERT_TRUE(s.load());
        frmMAIN &m = *s.main;
        permitWork(m);
        m.tmrOKTOSCAN_Timer();
        s.t.processes.running = {QStringLiteral("pellix.exe")};
        // The host is seen on this tick, which also saves the settings read just below.
        m.tmrOKTOSCAN_Timer();  // saves the settings
        const QString ini = s.t.env.programFile(QStringLiteral("vantor.ini"));
        QFile before(ini);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray settings = before.readAll();
        const QString hostIni = s.t.inst.hostFolder() + QStringLiteral("/pellix.ini");
        ASSERT_TRUE(QFile::remove(hostIni));
        if (danglingLink) {
            // The link points at a file that does not exist, so `pellix.ini` is present in the
            // folder but cannot be read.
            ASSERT_TRUE(QFile::link(hostIni + QStringLiteral(".gone"), hostIni));
        }
        s.t.processes.running.clear();
        s.t.boxes.clear();
        // With the host gone, this tick rebuilds the gate from the host settings, cannot read
        // them, and ends the program with code 1.
        m.tmrOKTOSCAN_Timer();

        EXPECT_TRUE(m.ended());
        EXPECT_EQ(m.exitCode(), 1);
        EXPECT_FALSE(m.state.OkToScan);
        EXPECT_FALSE(m.connection.isOpen());
        ASSERT_EQ(s.t.boxes.shown().size(), 1);
        EXPECT_TRUE(s.t.boxes.shown().front().text.contains(QStringLiteral("pellix.ini")))
            << qPrintable(s.t.boxes.shown().front().text);
        // The half-loaded controls are not saved over the user's settings.
        QFile after(ini);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), settings);
    }
}

// The real program, headless, in a real installation.
TEST(VantorHeadless, StopRequestEndsTheRunThroughTheOrderlyExit)
{
    test::Installation inst;
    ASSERT_TRUE(inst.hasHostExe());
    QProcess vantor;
    vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless")});
    ASSERT_TRUE(vantor.waitForStarted());
    // The settings file appears once start-up has read its settings.
    const QString ini = inst.programFolder() + QStringLiteral("/vantor.ini");
    // Waits up to 200 × 50 ms = 10 s for the settings file; `waitForFinished(50)` serves as a
    // sleep that returns early if the program dies.
    for (int i = 0; i < 200 && !QFile::exists(ini); ++i)
        vantor.waitForFinished(50);
    QFile req(inst.programFolder() + QStringLiteral("/stop.req"));
    ASSERT_TRUE(req.open(QIODevice::WriteOnly));
    req.close();
    ASSERT_TRUE(vantor.waitForFinished(30000));
    EXPECT_EQ(vantor.exitStatus(), QProcess::NormalExit);
    // If the exit code is wrong, the program's standard error is printed.
    EXPECT_EQ(vantor.exitCode(), 0) << vantor.readAllStandardError().constData();
    const QString out = QString::fromLocal8Bit(vantor.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Connecting to Database..."))) << qPrintable(out);
    EXPECT_FALSE(req.exists());
}

TEST(VantorHeadless, MissingHostSettingsEndWithTheirMessageAndAFailureStatus)
{
    test::Installation inst;
    // Without the host's settings, the program ends on its own, so no stop request is needed.
    ASSERT_TRUE(QFile::remove(inst.hostFolder() + QStringLiteral("/pellix.ini")));
    QProcess vantor;
    vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless")});
    ASSERT_TRUE(vantor.waitForFinished(30000));
    EXPECT_NE(vantor.exitCode(), 0);
    EXPECT_TRUE(vantor.readAllStandardError().contains("pellix.ini not found"));
}

TEST(VantorHeadless, AReadOnlyProgramFolderIsReportedWithItsCause)
{
    test::Installation inst;
    test::ReadOnlyFolder readOnly(inst.programFolder());
    ASSERT_TRUE(readOnly.isValid()) << qPrintable(readOnly.error());
    QProcess vantor;
    vantor.start(vantorBinary(), {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless")});
    ASSERT_TRUE(vantor.waitForFinished(30000));
    EXPECT_EQ(vantor.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(vantor.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Vantor cannot write to its program folder: ")) && err.contains(test::ReadOnlyFolder::refusal()))
        << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("--home"))) << qPrintable(err);
    // The folder check comes before the lock, so the error never claims that another instance is
    // running.
    EXPECT_FALSE(err.contains(QStringLiteral("already running"))) << qPrintable(err);
}

// A program folder other users can write to (the chmod 777 a shared folder invites) could hold
// their link named vantor.ini, lock or socket: it is refused with the way out, and nothing is
// written into it or through its links.
TEST(VantorHeadless, AProgramFolderOtherUsersCanWriteIsRefused)
{
    test::Installation inst;
    const QString folder = inst.programFolder();
    // The victim file lies outside the program folder, and `vantor.ini` is made a link to it.
    const QString victim = inst.root() + QStringLiteral("/victim.txt");
    QFile own(victim);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the victim's own");
    own.close();
    QFile::remove(folder + QStringLiteral("/vantor.ini"));
    ASSERT_TRUE(QFile::link(victim, folder + QStringLiteral("/vantor.ini")));
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "folder open to all" : "a link in the user's folder");
        // 0x7777 grants every permission flag, group and other write included; 0x7755 leaves group
        // and other with read and execute only.
        ASSERT_TRUE(QFile::setPermissions(folder, shared ? QFileDevice::Permissions(0x7777) : QFileDevice::Permissions(0x7755)));
        QProcess vantor;
        // `--once` is passed on this run, and in both loop passes the expected outcome is the same
        // refusal.
        vantor.start(vantorBinary(), {QStringLiteral("--home"), folder, QStringLiteral("--headless"), QStringLiteral("--once")});
        ASSERT_TRUE(vantor.waitForFinished(30000));
        EXPECT_EQ(vantor.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(vantor.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("Vantor does not use a program folder that other users can write to")))
            << qPrintable(err);
        EXPECT_TRUE(err.contains(QStringLiteral("chmod go-w ") + folder)) << qPrintable(err);
        EXPECT_TRUE(err.contains(QStringLiteral("--home"))) << qPrintable(err);
        // Neither the lock nor the socket may be created, and the victim's text must come through
        // unchanged.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/vantor.lock")));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/vantor.sock")));
        QFile check(victim);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("the victim's own"));
    }
}

TEST(VantorHeadless, MissingProgramFolderIsAClearError)
{
    QProcess vantor;
    // A `--home` path that does not exist ends the run with code 1 and a message saying so.
    vantor.start(vantorBinary(), {QStringLiteral("--home"), QStringLiteral("/nonexistent/vantor-home"), QStringLiteral("--headless")});
    ASSERT_TRUE(vantor.waitForFinished(30000));
    EXPECT_EQ(vantor.exitCode(), 1);
    EXPECT_TRUE(vantor.readAllStandardError().contains("does not exist"));
}
