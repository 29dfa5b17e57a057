/*
 * Drives ScanGate through its timer tick, using a fixture whose hooks record catalogue rebuilds,
 * tray state and battery power, and checks the verdict in RunState.OkToScan, the status text, the
 * log and the tray tip. Every case builds a fresh GateFixture, so settings, counters and fake
 * processes never carry over. The tests fix which check wins. A stop request is handled and the
 * tick still runs on. A running host outranks pause, and battery power holds work only after the
 * earlier checks pass. Work resuming after a stop calls the rebuild hook, and a failed rebuild
 * ends the tick before the tray is updated.
 */
#include "scan/ScanGate.h"

#include "support/TestEnv.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "log/LogBox.h"
#include "platform/PowerSupply.h"
#include "platform/WindowActions.h"
#include "support/FakePowerSupply.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// Holds every object ScanGate reads or writes, so each assertion can look at the same RunState,
// controls, status line, log and timer the gate was built with.
struct GateFixture {
    test::TestEnv t;
    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    QTimer tmrCLOSEDATABASE;
    WindowActions window;
    // Counted by the hooks below, so the tests can tell how many times the gate asked for a
    // rebuild or an orderly exit.
    int rebuilds = 0;
    int exits = 0;
    bool eyesOpen = false;
    QString tip;
    // Returned by the rebuild hook. Setting it false makes the next rebuild the gate asks for
    // fail.
    bool rebuildSucceeds = true;
    test::FakePowerSupply power;
    // The three hooks count rebuilds and return rebuildSucceeds, record the tray's eyes state and
    // tip text, and read battery state from the fake power supply's folder through the sysfs
    // reader.
    ScanGate gate{WorkerContext{t.env, state, controls, status, log, host, window}, tmrCLOSEDATABASE,
                  ScanGate::Hooks{[this] { ++rebuilds; return rebuildSucceeds; },
                                  [this](bool open, const QString &tt) { eyesOpen = open; tip = tt; },
                                  [this] { return SysfsPowerSupply(power.folder()).onBattery(); }}};

    GateFixture()
    {
        state.LoadingSettings = false;
        // Replaces the window's exit action with a counter, so a stop request can be checked
        // without ending the test process.
        window.orderlyExit = [this] { ++exits; };
    }
    // Sets the fake clock to the given day of the fixed month at h:m. The day picks the weekday
    // whose box in chkDAYOFWEEK the gate consults.
    void at(int dayOfMonthInJan2026, int h, int m)
    {
        // 2026-01-05 is a Monday.
        t.clock.set(QDateTime(QDate(2026, 1, dayOfMonthInJan2026), QTime(h, m)));
    }
};

}  // namespace

TEST(ScanGate, TimeWindowsWithinADayAndAcrossMidnight)
{
    // Per the table, a window within one day includes both ends (08:00 and 17:00 are inside). A
    // window across midnight excludes both ends, so 22:00 and 06:00 are outside. Equal bounds
    // leave only that exact minute outside, and an unparsable bound makes every time outside.
    const struct { const char *start, *stop; int h, m; bool outside; } cases[] = {
        {"10:00 PM", "06:00 AM", 23, 30, false}, {"10:00 PM", "06:00 AM", 5, 59, false},
        {"10:00 PM", "06:00 AM", 6, 0, true},    {"10:00 PM", "06:00 AM", 12, 0, true},
        {"10:00 PM", "06:00 AM", 22, 0, true},   {"08:00 AM", "05:00 PM", 8, 0, false},
        {"08:00 AM", "05:00 PM", 17, 0, false},  {"08:00 AM", "05:00 PM", 7, 59, true},
        {"08:00 AM", "05:00 PM", 17, 1, true},   {"09:00 AM", "09:00 AM", 9, 0, true},
        {"09:00 AM", "09:00 AM", 9, 1, false},   {"09:00 AM", "09:00 AM", 8, 59, false},
        {"not a time", "06:00 AM", 3, 0, true},
    };
    for (const auto &c : cases) {
        // The streamed text names the failing window and time, since all cases share one EXPECT.
        EXPECT_EQ(ScanGate::OutsideTimeWindow(QString::fromLatin1(c.start), QString::fromLatin1(c.stop), QTime(c.h, c.m)),
                  c.outside)
            << c.start << "-" << c.stop << " at " << c.h << ":" << c.m;
    }
}

TEST(ScanGate, VerdictsAndStatusTexts)
{
    struct Case {
        const char *name;
        std::function<void(GateFixture &)> setup;
        bool ok;
        const char *status;
    };
    // With neither chkTIME nor chkCPU ticked the gate reports missing permissions. Each other case
    // ticks one of them so that the check under test is the one that decides.
    const Case cases[] = {
        {"no permission", [](GateFixture &) {}, false, "Stopped - Scanning Permissions not selected"},
        {"time permission inside", [](GateFixture &f) { f.controls.chkTIME.setValue(1); f.at(5, 23, 0); }, true, "Ok to Scan..."},
        {"time permission outside", [](GateFixture &f) { f.controls.chkTIME.setValue(1); f.at(5, 12, 0); }, false,
         "Stopped - Outside of Timeframe"},
        // Saturday 01:00 inside 22:00-06:00: the Saturday box decides, not Friday's.
        {"saturday box unticked", [](GateFixture &f) {
             f.controls.chkTIME.setValue(1); f.at(10, 1, 0); f.controls.chkDAYOFWEEK[6]->setValue(0); }, false,
         "Stopped - Outside of Timeframe"},
        {"friday box unticked", [](GateFixture &f) {
             f.controls.chkTIME.setValue(1); f.at(10, 1, 0); f.controls.chkDAYOFWEEK[5]->setValue(0); }, true, "Ok to Scan..."},
        {"threshold equal to load", [](GateFixture &f) {
             // A load equal to the threshold still passes, so only a load above it, as in the next
             // case at 51%, stops scanning.
             f.controls.chkCPU.setValue(1); f.controls.lblPROC.setCaption(QStringLiteral("50%")); }, true, "Ok to Scan..."},
        {"load over threshold", [](GateFixture &f) {
             f.controls.chkCPU.setValue(1); f.controls.lblPROC.setCaption(QStringLiteral("51%")); }, false,
         "Stopped - CPU Load Threshhold"},
        {"blank load counts as 0", [](GateFixture &f) {
             f.controls.chkCPU.setValue(1); f.controls.lblPROC.setCaption(QString()); }, true, "Ok to Scan..."},
        {"pause", [](GateFixture &f) { f.controls.chkCPU.setValue(1); f.controls.chkPAUSE.setValue(1); }, false,
         "Stopped - Paused by User"},
        {"host running", [](GateFixture &f) {
             // A full path to the host program among the running processes is enough to stop work.
             f.controls.chkCPU.setValue(1); f.t.processes.running << QStringLiteral("/opt/wine/C/Pellix/PELLIX.EXE"); }, false,
         "Stopped - Pellix loaded / running"},
        {"switching", [](GateFixture &f) { f.controls.chkCPU.setValue(1); f.state.SwitchingDatabases = true; }, false,
         "Switching Databases..."},
    };
    for (const Case &c : cases) {
        GateFixture f;
        c.setup(f);
        // One tick is enough for a fresh fixture to reach its verdict, because no earlier state
        // exists to hold it back.
        f.gate.tmrOKTOSCAN_Timer();
        EXPECT_EQ(f.state.OkToScan, c.ok) << c.name;
        EXPECT_EQ(f.status.text(), QString::fromLatin1(c.status)) << c.name;
        // The tray eyes are open exactly when scanning is allowed. The tip is always built from
        // the status text the tick left.
        EXPECT_EQ(f.eyesOpen, c.ok) << c.name;
        EXPECT_EQ(f.tip, ScanGate::TrayTip(f.status.text())) << c.name;
    }
}

TEST(ScanGate, PauseStopsWorkClosesTheDatabaseAndRebuildsOnResume)
{
    GateFixture f;
    f.controls.chkCPU.setValue(1);
    f.gate.tmrOKTOSCAN_Timer();
    ASSERT_TRUE(f.state.OkToScan);
    // Set to a non-zero value so the next assertion shows that pausing resets the rotation count.
    f.state.RotationTicks = 7;

    f.controls.chkPAUSE.setValue(1);
    // The first paused tick aborts folder and disc scans, starts the timer that closes the
    // database and writes one log line.
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_FALSE(f.state.OkToScan);
    EXPECT_TRUE(f.state.AbortFolderScan);
    EXPECT_TRUE(f.state.AbortDiscScan);
    EXPECT_TRUE(f.tmrCLOSEDATABASE.isActive());
    EXPECT_EQ(f.state.RotationTicks, 0);
    EXPECT_TRUE(f.log.text().endsWith(QStringLiteral("Paused by User...\r\n")));

    // A second paused tick logs nothing more.
    const QString logBefore = f.log.text();
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_EQ(f.log.text(), logBefore);
    EXPECT_EQ(f.rebuilds, 0);

    f.controls.chkPAUSE.setValue(0);
    // Leaving pause asks for exactly one rebuild before scanning is allowed again.
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_EQ(f.rebuilds, 1);
    EXPECT_TRUE(f.state.OkToScan);
    EXPECT_EQ(f.status.text(), QStringLiteral("Ok to Scan..."));
}

TEST(ScanGate, HostRunningWhilePausedWaitsForTheHostThenPauseStillHolds)
{
    GateFixture f;
    f.controls.chkCPU.setValue(1);
    f.controls.chkPAUSE.setValue(1);
    f.gate.tmrOKTOSCAN_Timer();
    // A bare lower-case program name is matched as well as the upper-case full path used in the
    // verdict table.
    f.t.processes.running << QStringLiteral("pellix.exe");
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(f.state.HostWasRunning);
    EXPECT_EQ(f.status.text(), QStringLiteral("Stopped - Pellix loaded / running"));
    f.t.processes.running.clear();
    f.gate.tmrOKTOSCAN_Timer();
    // When the host goes away the gate rebuilds once and clears HostWasRunning, yet pause still
    // keeps OkToScan false.
    EXPECT_EQ(f.rebuilds, 1);
    EXPECT_FALSE(f.state.HostWasRunning);
    EXPECT_FALSE(f.state.OkToScan);
}

TEST(ScanGate, FailedRebuildEndsTheTickWithoutTrayUpdate)
{
    GateFixture f;
    f.controls.chkCPU.setValue(1);
    f.controls.chkPAUSE.setValue(1);
    f.gate.tmrOKTOSCAN_Timer();
    f.controls.chkPAUSE.setValue(0);
    // The resume tick below asks for a rebuild, and this rebuild fails.
    f.rebuildSucceeds = false;
    f.tip.clear();
    f.gate.tmrOKTOSCAN_Timer();
    // The tip was cleared above, so an empty tip shows the tray hook was not called after the
    // failed rebuild.
    EXPECT_TRUE(f.tip.isEmpty());
    EXPECT_FALSE(f.state.OkToScan);
}

TEST(ScanGate, StopRequestIsDeletedAndStartsTheOrderlyExit)
{
    GateFixture f;
    f.controls.chkCPU.setValue(1);
    // The stop request is an empty file in the program folder. Only its presence matters.
    QFile req(f.t.env.programFile(QStringLiteral("stop.req")));
    ASSERT_TRUE(req.open(QIODevice::WriteOnly));
    req.close();
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_EQ(f.exits, 1);
    // The gate deletes the request, so the exit starts once rather than on every later tick.
    EXPECT_FALSE(QFile::exists(req.fileName()));
    EXPECT_TRUE(f.state.OkToScan);  // the tick runs to its end
}

// On battery, work waits with the connection open and goes on when mains power returns; the
// checks before it (pause, permissions, time, load) still come first.
TEST(ScanGate, BatteryPowerHoldsWorkUntilMainsPowerReturns)
{
    GateFixture f;
    f.controls.chkCPU.setValue(1);
    // Starts on mains power so the first tick gives a passing baseline before the battery case.
    f.power.plugIn();
    f.gate.tmrOKTOSCAN_Timer();
    ASSERT_TRUE(f.state.OkToScan);

    f.power.unplug();
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_FALSE(f.state.OkToScan);
    EXPECT_EQ(f.status.text(), QStringLiteral("Waiting, On Battery Power"));
    EXPECT_EQ(f.gate.holdReason(), QStringLiteral("Waiting, On Battery Power"));
    EXPECT_FALSE(f.eyesOpen);
    // Unlike pause, the battery hold neither closes the database nor aborts the folder scan.
    EXPECT_FALSE(f.tmrCLOSEDATABASE.isActive()) << "the connection stays open";
    EXPECT_FALSE(f.state.AbortFolderScan);

    // Taking permissions back while on battery shows the permissions text, so that check comes
    // before the battery hold.
    f.controls.chkCPU.setValue(0);
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_EQ(f.status.text(), QStringLiteral("Stopped - Scanning Permissions not selected"));
    f.controls.chkCPU.setValue(1);

    f.power.plugIn();
    const int rebuildsBefore = f.rebuilds;
    f.gate.tmrOKTOSCAN_Timer();
    EXPECT_TRUE(f.state.OkToScan);
    EXPECT_EQ(f.status.text(), QStringLiteral("Ok to Scan..."));
    EXPECT_TRUE(f.eyesOpen);
    // Returning to mains power adds one rebuild, which the message credits to the permissions
    // change rather than to the battery hold.
    EXPECT_EQ(f.rebuilds, rebuildsBefore + 1) << "only for the permissions taken back meanwhile";
}

TEST(ScanGate, TrayTipIsAFixedFieldOf64)
{
    // The tip is padded or cut to 64 characters, whether the status text is short or, as in the
    // 100-character case, too long.
    EXPECT_EQ(ScanGate::TrayTip(QStringLiteral("Ok to Scan...")).size(), 64);
    EXPECT_TRUE(ScanGate::TrayTip(QStringLiteral("Ok to Scan...")).startsWith(QStringLiteral(" Vantor - Ok to Scan... ")));
    EXPECT_EQ(ScanGate::TrayTip(QString(100, u'x')).size(), 64);
}
