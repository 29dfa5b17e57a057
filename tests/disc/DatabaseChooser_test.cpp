// The database chooser's model over real catalogue folders of a temporary drive C: sizes, task
// lists, the countdown in both database modes and the answers it gives the disc scan.
#include "DiscRig.h"
#include "support/TestEnv.h"

#include "config/HostSettings.h"
#include "config/ScannerControls.h"
#include "disc/DatabaseChooser.h"
#include "platform/probe/ImageProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Binary units, so kGiB + kGiB / 2 gives the 1.5 GiB that DB2's two files add up to, and kGiB -
// kMiB gives 1023 MiB.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1073741824;

// Three database folders: DB1 holds an Access file of 5 MiB and two task files, DB2 only the
// server's data and log files (1 GiB and 0.5 GiB), DB3 does not exist.
struct ChooserRig : TestEnv {
    // drives.ini goes in the program folder, the disc lives under programFolder/disc, and the
    // fixed line maps drive C to programFolder/C, so "C:\DB1\" resolves to programFolder/C/DB1.
    DiscDrive disc{programFolder, programFolder + QStringLiteral("/disc"),
                   {QStringLiteral("C - fixed - ") + programFolder + QStringLiteral("/C")}};
    HostSettings host;
    ScannerControls controls;
    ImageProbe probe{files};

    // DatabasePath is written in lower case while the list holds "C:\DB1\"; the tests still expect
    // list index 0, so the chooser finds the current database without regard to case.
    ChooserRig()
    {
        disc.insert(QStringLiteral("PHOTOS"));
        sized(QStringLiteral("C/DB1/pellix_Data.mdb"), 5 * kMiB);
        sized(QStringLiteral("C/DB1/Holiday.tsk"), 10);
        // An upper-case task extension is still listed, while notes.txt is not.
        sized(QStringLiteral("C/DB1/music.TSK"), 10);
        sized(QStringLiteral("C/DB1/notes.txt"), 10);
        sized(QStringLiteral("C/DB2/PELLIX_DATA.MDF"), kGiB);
        sized(QStringLiteral("C/DB2/pellix_log.ldf"), kGiB / 2);
        host.DatabaseEngine = QStringLiteral("ACCESS");
        host.OtherDatabases = {QStringLiteral("C:\\DB1\\"), QStringLiteral("C:\\DB2\\"), QStringLiteral("C:\\DB3\\")};
        host.DatabasePath = QStringLiteral("c:\\db1\\");
        controls.cboCDDRIVE.setText(QStringLiteral("E"));
        // The rotation timer runs beforehand so the tests can see Form_Load stop it and
        // Form_Unload restart it.
        controls.tmrCHANGEDATABASES.setInterval(60000);
        controls.tmrCHANGEDATABASES.start();
    }
    // An ASSERT in this void helper returns only from the helper, so the constructor carries on
    // after a failed file.
    void sized(const QString &relative, qint64 size)
    {
        const QString path = programFolder + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));   // sparse: the size is what counts
    }
    // Both menu items are set so that exactly one database mode is checked.
    void mode(bool rotate)
    {
        controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(rotate);
        controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(!rotate);
    }
};

// 1.5 GiB reads as gigabytes, while kGiB - kMiB (1023 MiB) stays in megabytes because it is below
// 1 GiB; zero gives "0.0 Megabytes".
TEST(DatabaseChooser, SizeTexts)
{
    const std::pair<qint64, const char *> cases[] = {
        {kGiB + kGiB / 2, "1.5 Gigabytes"}, {5 * kMiB, "5.0 Megabytes"}, {kGiB, "1.0 Gigabytes"},
        {kGiB - kMiB, "1023.0 Megabytes"}, {0, "0.0 Megabytes"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(DatabaseSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(DatabaseChooser, OpensOnTheCurrentDatabaseWithItsInformation)
{
    ChooserRig rig;
    DatabaseChooser chooser(rig.env, rig.host, rig.controls, rig.probe);
    int beeps = 0;
    QObject::connect(&chooser, &DatabaseChooser::beep, [&] { ++beeps; });
    // A single Form_Load call is enough for the beep, the stopped rotation timer, the volume
    // caption, the list and DB1's details checked below.
    chooser.Form_Load();

    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(rig.controls.tmrCHANGEDATABASES.isActive()) << "no database switch while the chooser is open";
    EXPECT_EQ(chooser.lblCDVOLUME.caption(), QStringLiteral("Disc - PHOTOS"));
    EXPECT_EQ(chooser.lstSELECTDATABASES.items(), rig.host.OtherDatabases);
    EXPECT_EQ(chooser.lstSELECTDATABASES.listIndex(), 0);
    // The details are the Access file's name with an upper-case extension, then its size, each
    // ending in CR LF.
    EXPECT_EQ(chooser.txtDATABASEINFO.text(), QStringLiteral("pellix_Data.MDB\r\n5.0 Megabytes\r\n"));
    EXPECT_EQ(chooser.lstTASKREF.items(), (QStringList{"Holiday.tsk", "music.TSK"}));

    // DB2 has no Access file but its server files are shown with their combined size and its task
    // list stays visible; DB3's folder is missing, so only the first line shows and the task list
    // is hidden.
    const struct {
        int index;
        const char *info;
        bool tasksShown;
    } entries[] = {
        {1, "Not found / Offline\r\npellix_Data.MDF and .LDF\r\n1.5 Gigabytes\r\n", true},
        {2, "Not found / Offline", false},
    };
    for (const auto &e : entries) {
        chooser.lstSELECTDATABASES.setListIndex(e.index);
        chooser.lstSELECTDATABASES_Click();
        EXPECT_EQ(chooser.txtDATABASEINFO.text(), QString::fromLatin1(e.info)) << e.index;
        EXPECT_EQ(chooser.lstTASKREF.visible(), e.tasksShown) << e.index;
    }

    // Select on a database that is not there: the message, and the chooser stays.
    chooser.cmdSELECTDATABASE_Click();
    ASSERT_EQ(rig.boxes.shown().size(), 1);
    EXPECT_EQ(rig.boxes.shown()[0].text, QStringLiteral("Database not found.  Please select a different Database."));
    EXPECT_EQ(rig.boxes.shown()[0].style, int(mb::Exclamation));
    EXPECT_EQ(rig.boxes.shown()[0].title, QStringLiteral("Vantor"));
    EXPECT_FALSE(chooser.hidden());
}

TEST(DatabaseChooser, CountdownDecidesByTheDatabaseMode)
{
    for (const bool rotate : {false, true}) {
        SCOPED_TRACE(rotate ? "Rotate" : "Use Current");
        // Each mode gets a fresh rig, so message boxes and timers do not carry over from the other
        // pass.
        ChooserRig rig;
        rig.mode(rotate);
        DatabaseChooser chooser(rig.env, rig.host, rig.controls, rig.probe);
        chooser.Form_Load();
        chooser.Form_Activate();
        EXPECT_TRUE(chooser.tmrCANCEL.isActive());
        EXPECT_TRUE(chooser.lblCANCEL.visible());
        EXPECT_EQ(chooser.lblCANCEL.caption(), QStringLiteral("90"));
        // The countdown starts at 90, so 89 ticks leave "1" showing and the 90th tick hides the
        // chooser.
        for (int i = 0; i < 89; ++i)
            chooser.tmrCANCEL_Timer();
        EXPECT_EQ(chooser.lblCANCEL.caption(), QStringLiteral("1"));
        EXPECT_FALSE(chooser.hidden());

        chooser.tmrCANCEL_Timer();
        EXPECT_TRUE(chooser.hidden());
        EXPECT_FALSE(chooser.tmrCANCEL.isActive());
        const ChooserResult r = chooser.result();
        // Rotate mode treats the timeout as Cancel with index -1; Use Current selects index 0, the
        // current database.
        EXPECT_EQ(r.cancelled, rotate);
        EXPECT_EQ(r.selectedIndex, rotate ? -1 : 0);
        EXPECT_EQ(r.selectedText, rotate ? QString() : QStringLiteral("C:\\DB1\\"));

        chooser.Form_Unload();
        EXPECT_EQ(rig.controls.tmrCHANGEDATABASES.isActive(), rotate) << "rotation resumes in Rotate mode only";

        // The chooser of runs without a window reaches the same outcome at once.
        CountdownChooser headless(rig.env, rig.host, rig.controls, rig.probe);
        // The headless chooser is built on the same rig and must give the same three values
        // without any ticks.
        const ChooserResult h = headless.choose();
        EXPECT_EQ(h.cancelled, r.cancelled);
        EXPECT_EQ(h.selectedIndex, r.selectedIndex);
        EXPECT_EQ(h.selectedText, r.selectedText);
    }
}

TEST(DatabaseChooser, TouchingTheDialogStopsTheCountdownForGood)
{
    ChooserRig rig;
    DatabaseChooser chooser(rig.env, rig.host, rig.controls, rig.probe);
    chooser.Form_Load();
    chooser.Form_Activate();
    // Any selection by the user stops and hides the countdown, so later ticks cannot close the
    // chooser.
    chooser.lstSELECTDATABASES.setListIndex(1);
    chooser.lstSELECTDATABASES_Click();
    EXPECT_FALSE(chooser.tmrCANCEL.isActive());
    EXPECT_FALSE(chooser.lblCANCEL.visible());

    // Double-clicking acts as Select; DB2 has no Access file, DB1 has.
    chooser.lstSELECTDATABASES_DblClick();
    EXPECT_FALSE(chooser.hidden());
    chooser.lstSELECTDATABASES.setListIndex(0);
    chooser.lstSELECTDATABASES_DblClick();
    EXPECT_TRUE(chooser.hidden());
    EXPECT_FALSE(chooser.result().cancelled);

    // Closing through the window frame counts as Cancel.
    DatabaseChooser closed(rig.env, rig.host, rig.controls, rig.probe);
    closed.Form_Load();
    closed.closedThroughFrame();
    EXPECT_TRUE(closed.hidden());
    EXPECT_TRUE(closed.result().cancelled);
    EXPECT_EQ(closed.result().selectedIndex, -1);
}

TEST(DatabaseChooser, UseCurrentWithoutTheCurrentDatabaseListedWaitsForTheUser)
{
    ChooserRig rig;
    rig.mode(false);
    rig.host.DatabasePath = QStringLiteral("C:\\Elsewhere\\");
    DatabaseChooser chooser(rig.env, rig.host, rig.controls, rig.probe);
    chooser.Form_Load();
    chooser.Form_Activate();
    // Once all kCountdownSeconds ticks have run, Use Current finds nothing to select: the timer
    // stops, one message box is shown and the chooser stays open.
    for (int i = 0; i < DatabaseChooser::kCountdownSeconds; ++i)
        chooser.tmrCANCEL_Timer();
    EXPECT_FALSE(chooser.hidden());
    EXPECT_FALSE(chooser.tmrCANCEL.isActive());
    EXPECT_EQ(rig.boxes.shown().size(), 1);

    // Without a window nobody can pick one: the scan is cancelled.
    CountdownChooser headless(rig.env, rig.host, rig.controls, rig.probe);
    EXPECT_TRUE(headless.choose().cancelled);
}

}  // namespace
}  // namespace vantor::test
