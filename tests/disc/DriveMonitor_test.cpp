// The drive monitor against a real drive table: drive E is a folder whose label the test sets
// and clears through drives.ini; only the clock is a stand-in.
#include "DiscRig.h"
#include "support/TestEnv.h"

#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "disc/DiscDrives.h"
#include "disc/DriveMonitor.h"
#include "log/LogBox.h"
#include "platform/Controls.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Friday, 9 January 2026, 21:05.
const QDateTime kFridayEvening(QDate(2026, 1, 9), QTime(21, 5));

// Exercises the disc drive monitor through its timer tick, its Check Drive click, its delay field
// and its drive list, then checks the log lines, the Scan CD Now button and the run state that
// follow. Each case builds a fresh MonitorRig, whose constructor ejects the disc and fills the
// drive list before any test step runs. A test then sets the check boxes and delay, inserts a
// labelled disc, and calls the monitor once or more, advancing the clock between ticks to cross
// the scan delay. Clicks on Scan CD Now are counted in presses, so an automatic start shows as
// presses becoming 1, and calls to the window's saveSettings hook are counted in saves.
struct MonitorRig : TestEnv {
    // The table names only C, as a fixed drive over the program folder; every log line the tests
    // expect for the inserted disc names Drive E.
    DiscDrive disc{programFolder, programFolder + QStringLiteral("/disc"),
                   {QStringLiteral("C - fixed - ") + programFolder}};
    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    ImageProbe probe{files};
    Button cmdSCANCDNOW{QStringLiteral("Scan CD Now")};
    Button cmdCHECKDRIVE{QStringLiteral("Check Drive")};
    WindowActions window;
    // The monitor gets the same state, controls, log and window the tests read, so whatever it
    // writes is seen by lines(), presses and saves.
    DriveMonitor monitor{WorkerContext{env, state, controls, status, log, host, window}, probe, cmdSCANCDNOW,
                         cmdCHECKDRIVE};
    int presses = 0;
    int saves = 0;

    // LoadingSettings is cleared so that changes to the scan box reach the drive, and Scan CD Now
    // starts disabled so its enabled state later shows whether a disc was reported.
    MonitorRig() : TestEnv(kFridayEvening)
    {
        state.LoadingSettings = false;
        cmdSCANCDNOW.setEnabled(false);
        QObject::connect(&cmdSCANCDNOW, &Button::clicked, [this] { ++presses; });
        window.saveSettings = [this] { ++saves; };
        disc.eject();
        monitor.FillDriveList();
    }
    // Splits the log text with LogLines, so each entry the monitor wrote becomes one list item.
    QStringList lines() const { return LogLines(log.text()); }
};

// scanCd and noDvd are the values for the two check boxes, kind is the drive kind given to insert,
// delay is the text typed in the delay field, and checkDrive picks the click over the timer tick.
struct DetectionCase {
    const char *name;
    int scanCd;
    int noDvd;
    const char *kind;
    const char *delay;
    bool checkDrive;
    QStringList lines;
};

// A refused DVD still gets the detection line but no start line, and Check Drive reports the disc
// even with CD scanning off, where a tick alone logs nothing.
TEST(DriveMonitor, DetectionLinesTable)
{
    const QString seen = QStringLiteral("Volume PHOTOS detected in Drive E at 09:05 PM Friday");
    const DetectionCase cases[] = {
        {"cd, scanning on, two hours", 1, 1, "cdrom", "2", false,
         {seen, QStringLiteral("Scanning will start on this Disc in 2 hours if left in drive...")}},
        {"one hour is singular", 1, 1, "cdrom", "1", false,
         {seen, QStringLiteral("Scanning will start on this Disc in 1 hour if left in drive...")}},
        {"a delay not yet corrected is shown as typed", 1, 1, "cdrom", "1.0", false,
         {seen, QStringLiteral("Scanning will start on this Disc in 1.0 hour if left in drive...")}},
        {"dvd refused: no start line", 1, 1, "dvd", "2", false, {seen}},
        {"dvd allowed when dvds are not refused", 1, 0, "dvd", "2", false,
         {seen, QStringLiteral("Scanning will start on this Disc in 2 hours if left in drive...")}},
        {"check drive with cd scanning off", 0, 1, "cdrom", "2", true,
         {seen, QStringLiteral("Enable CD Scanning on the Where Tab if you would like this Disc to be Scanned")}},
        {"cd scanning off: the disc is not looked at", 0, 1, "cdrom", "2", false, {}},
    };
    for (const DetectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.controls.chkSCANCD.setValue(c.scanCd);
        rig.controls.chkNODVD.setValue(c.noDvd);
        // The delay field is never left here, so the text is not corrected, and "1.0" appears in
        // the start line as typed.
        rig.controls.txtSCANCDDELAY.setText(QString::fromLatin1(c.delay));
        rig.disc.insert(QStringLiteral("PHOTOS"), QString::fromLatin1(c.kind));
        if (c.checkDrive)
            rig.monitor.cmdCHECKDRIVE_Click();
        else
            rig.monitor.tmrCHECKCDDRIVE_Timer();

        EXPECT_EQ(rig.lines(), c.lines);
        // The expected lines decide the rest: the button is enabled and DiscVolume is set exactly
        // when a detection line was logged.
        const bool seenDisc = !c.lines.isEmpty();
        EXPECT_EQ(rig.cmdSCANCDNOW.enabled(), seenDisc);
        EXPECT_EQ(rig.state.DiscVolume, seenDisc ? QStringLiteral("PHOTOS") : QString());
        if (seenDisc) {
            EXPECT_EQ(rig.state.DiscDetectedAt, kFridayEvening);
        }
        // Detection alone never presses the button, and the scan box keeps an empty tag in every
        // case.
        EXPECT_EQ(rig.presses, 0);
        EXPECT_TRUE(rig.controls.chkSCANCD.tag().isEmpty());
    }
}

struct StartCase {
    const char *name;
    const char *kind;
    const char *delay;
    qint64 secondsLater;
    bool okToScan;
    bool pressed;
};

// Delays are rounded and compared strictly. For example, "2" gives 7200 seconds, so 7200 seconds
// later nothing happens, and 7201 seconds presses only if work is permitted. "1.5" rounds to 2
// hours, so 7199 seconds is too soon. "2.5" rounds to the even 2, so 7201 seconds presses. "x"
// counts as 0, so one second is enough.
TEST(DriveMonitor, AutomaticStartTable)
{
    const StartCase cases[] = {
        {"exactly at the delay: not later than it", "cdrom", "2", 7200, true, false},
        {"after the delay, work not permitted", "cdrom", "2", 7201, false, false},
        {"after the delay, work permitted", "cdrom", "2", 7201, true, true},
        {"1.5 hours round to 2", "cdrom", "1.5", 7199, true, false},
        {"2.5 hours round to the even 2", "cdrom", "2.5", 7201, true, true},
        {"a delay without a number counts as 0", "cdrom", "x", 1, true, true},
        {"a refused dvd never starts", "dvd", "1", 10 * 3600, true, false},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRig rig;
        rig.controls.chkSCANCD.setValue(1);
        rig.controls.txtSCANCDDELAY.setText(QString::fromLatin1(c.delay));
        rig.disc.insert(QStringLiteral("PHOTOS"), QString::fromLatin1(c.kind));
        // OkToScan is true at detection and is then set per case before the second tick, so only
        // its value at that tick decides the press.
        rig.state.OkToScan = true;
        rig.monitor.tmrCHECKCDDRIVE_Timer();
        EXPECT_EQ(rig.presses, 0) << "never at detection";

        rig.clock.advanceSecs(c.secondsLater);
        rig.state.OkToScan = c.okToScan;
        rig.monitor.tmrCHECKCDDRIVE_Timer();
        EXPECT_EQ(rig.presses, c.pressed ? 1 : 0);
        // The second tick adds no line whether or not it presses: a DVD keeps only its detection
        // line, a CD its detection and start lines.
        EXPECT_EQ(rig.lines().size(), c.kind == std::string("dvd") ? 1 : 2) << "nothing more is logged";
    }
}

// Detection is at 21:05 and ejection at 21:15, which logs the ejection. Reinsertion at 21:25 is
// logged as the fourth line, after the detection, start and ejection lines. With a one-hour delay
// counted from 21:25, 22:15 is too early, and 601 seconds later passes the hour and presses.
TEST(DriveMonitor, EjectionAndReinsertionRestartTheDelay)
{
    MonitorRig rig;
    rig.controls.chkSCANCD.setValue(1);
    rig.controls.txtSCANCDDELAY.setText(QStringLiteral("1"));
    rig.disc.insert(QStringLiteral("PHOTOS"));
    rig.monitor.tmrCHECKCDDRIVE_Timer();

    rig.clock.advanceSecs(600);
    rig.disc.eject();
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.lines().last(), QStringLiteral("Disc in Drive E ejected / missing"));
    EXPECT_FALSE(rig.cmdSCANCDNOW.enabled());
    EXPECT_TRUE(rig.state.DiscVolume.isEmpty());

    rig.clock.advanceSecs(600);
    rig.disc.insert(QStringLiteral("PHOTOS"));
    rig.state.OkToScan = true;
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.lines().mid(3).value(0), QStringLiteral("Volume PHOTOS detected in Drive E at 09:25 PM Friday"));
    EXPECT_EQ(rig.state.DiscDetectedAt, kFridayEvening.addSecs(1200));

    rig.clock.advanceSecs(3000);   // an hour after the first insertion, 50 minutes after this one
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.presses, 0);
    rig.clock.advanceSecs(601);
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.presses, 1);
}

TEST(DriveMonitor, AScannedDiscIsNotScannedAgainUntilCheckDrive)
{
    MonitorRig rig;
    rig.controls.chkSCANCD.setValue(1);
    rig.disc.insert(QStringLiteral("PHOTOS"));
    rig.state.OkToScan = true;
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    // The delay is left at its default here, and five hours pass. The disabled button keeps the
    // tick from pressing it.
    rig.cmdSCANCDNOW.setEnabled(false);   // what the disc scan leaves behind
    rig.clock.advanceSecs(5 * 3600);
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.presses, 0);
    EXPECT_EQ(rig.lines().size(), 2);

    int focus = 0;
    QObject::connect(&rig.cmdSCANCDNOW, &Button::focusRequested, [&] { ++focus; });
    // Check Drive enables the button, asks it for focus once, logs the disc's two lines again, and
    // restarts the delay at the click time without pressing.
    rig.monitor.cmdCHECKDRIVE_Click();
    EXPECT_TRUE(rig.cmdSCANCDNOW.enabled());
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(rig.lines().size(), 4) << "the disc is reported anew";
    EXPECT_EQ(rig.state.DiscDetectedAt, rig.clock.now()) << "the delay restarts at the click";
    EXPECT_EQ(rig.presses, 0);
}

// While DiscScanRunning is true, neither a tick nor a click changes DiscVolume or logs, even with
// the disc ejected and scanning off. The first tick after it clears reports the ejection.
TEST(DriveMonitor, TicksDuringADiscScanLeaveTheVolumeAlone)
{
    MonitorRig rig;
    rig.controls.chkSCANCD.setValue(1);
    rig.disc.insert(QStringLiteral("PHOTOS"));
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    rig.state.DiscScanRunning = true;

    rig.disc.eject();
    rig.controls.chkSCANCD.setValue(0);
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    rig.monitor.cmdCHECKDRIVE_Click();
    EXPECT_EQ(rig.state.DiscVolume, QStringLiteral("PHOTOS"));
    EXPECT_EQ(rig.lines().size(), 2);

    rig.state.DiscScanRunning = false;
    rig.controls.chkSCANCD.setValue(1);
    rig.monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.lines().last(), QStringLiteral("Disc in Drive E ejected / missing"));
}

TEST(DriveMonitor, DiscControlsTickScanningAndSave)
{
    MonitorRig rig;
    rig.monitor.connectControls();
    rig.disc.insert(QStringLiteral("PHOTOS"));

    // Choosing a drive ticks "Scan CD left in Drive", whose own click saves and looks at once.
    rig.controls.cboCDDRIVE.choose(QStringLiteral("E"));
    EXPECT_TRUE(rig.controls.chkSCANCD.isChecked());
    EXPECT_EQ(rig.lines().value(0), QStringLiteral("Volume PHOTOS detected in Drive E at 09:05 PM Friday"));
    // At least two saves are expected, one from the drive choice and one from the scan box's own
    // click.
    EXPECT_GE(rig.saves, 2);

    // While the settings are read, ticking the box does not look at the drive.
    MonitorRig loading;
    loading.monitor.connectControls();
    loading.state.LoadingSettings = true;
    loading.disc.insert(QStringLiteral("PHOTOS"));
    // The scan box is expected to be ticked after the DVD box changes, yet nothing is logged
    // because LoadingSettings is true.
    loading.controls.chkNODVD.setValue(0);
    EXPECT_TRUE(loading.controls.chkSCANCD.isChecked());
    EXPECT_TRUE(loading.lines().isEmpty());
}

// Text below 1 or without a number becomes "1", text above 10 becomes "10", and values in range
// such as "1.5" stay as typed. Each loss of focus saves exactly once.
TEST(DriveMonitor, DelayFieldIsKeptBetweenOneAndTenHours)
{
    const std::pair<const char *, const char *> cases[] = {
        {"0", "1"}, {"x", "1"}, {"-3", "1"}, {"25", "10"}, {"10.5", "10"}, {"7", "7"}, {"1.5", "1.5"},
    };
    for (const auto &[typed, kept] : cases) {
        SCOPED_TRACE(typed);
        MonitorRig rig;
        rig.controls.txtSCANCDDELAY.setText(QString::fromLatin1(typed));
        rig.monitor.txtSCANCDDELAY_LostFocus();
        EXPECT_EQ(rig.controls.txtSCANCDDELAY.text(), QString::fromLatin1(kept));
        EXPECT_EQ(rig.saves, 1);
    }
}

TEST(DriveMonitor, DriveListHoldsRemovableAndCdRomDrives)
{
    QTemporaryDir dir;
    // The table has C fixed, F removable, G remote and H a CD drive on a device that does not
    // exist, besides the folder-backed disc drive.
    DiscDrive disc{dir.path(), dir.path() + QStringLiteral("/disc"),
                   {QStringLiteral("C - fixed - ") + dir.path(), QStringLiteral("F - removable - ") + dir.path(),
                    QStringLiteral("G - remote - ") + dir.path(), QStringLiteral("H - cdrom - /dev/vantor-no-such-drive")}};
    disc.insert(QStringLiteral("PHOTOS"));
    MonitorRig rig;
    TestPlatform platform(dir.path(), rig.clock.now());
    ImageProbe probe(platform.files);
    // This second monitor reads the temporary drive table but shares the rig's controls and log,
    // so rig.lines() shows its output.
    DriveMonitor monitor(WorkerContext{platform.env, rig.state, rig.controls, rig.status, rig.log, rig.host, rig.window}, probe,
                         rig.cmdSCANCDNOW, rig.cmdCHECKDRIVE);
    rig.controls.chkSCANCD.setValue(1);

    monitor.FillDriveList();
    // Fixed and remote drives are left out of the list, E is chosen, and filling the list clears
    // the scan box that was set just before.
    EXPECT_EQ(rig.controls.cboCDDRIVE.items(), (QStringList{"E", "F", "H"}));
    EXPECT_EQ(rig.controls.cboCDDRIVE.text(), QStringLiteral("E"));
    EXPECT_FALSE(rig.controls.chkSCANCD.isChecked());

    const std::pair<const char *, bool> fixedOrNetwork[] = {
        {"C:\\Photos\\", true}, {"G:\\Share\\", true}, {"E:\\", false}, {"F:\\", false}, {"Q:\\", false}, {"", false},
    };
    for (const auto &[path, expected] : fixedOrNetwork)
        EXPECT_EQ(IsFixedOrNetworkDrive(QString::fromLatin1(path), platform.drives), expected) << path;

    // A drive table naming a device that does not exist: an empty drive, and the monitor says so.
    rig.controls.cboCDDRIVE.setText(QStringLiteral("H"));
    rig.controls.chkSCANCD.setValue(1);
    // DiscVolume is preset so the tick on the empty H drive has a volume to lose, which produces
    // the ejection line.
    rig.state.DiscVolume = QStringLiteral("OLD");
    monitor.tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(rig.lines().last(), QStringLiteral("Disc in Drive H ejected / missing"));
    // A path on H maps to no host path, since its device is absent.
    EXPECT_TRUE(platform.files.toHost(QStringLiteral("H:\\a.jpg")).isEmpty());
}

}  // namespace
}  // namespace vantor::test
