#include "scan/Rotation.h"

#include "ScanHarness.h"
#include "scan/Reconnect.h"
#include "scan/ScanGate.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;
using test::Engine;

namespace {

// Four catalogue folders; the third has lost its catalogue file. The real gate runs on a timer
// that fires as soon as events run, and the close timer does what the window's does.
struct RotationFixture : test::ScanHarness {
    const QStringList databases = {"C:\\Db0\\", "C:\\Db1\\", "C:\\Db2\\", "C:\\Db3\\"};
    QTimer tmrOKTOSCAN;
    QTimer tmrCLOSEDATABASE;
    std::unique_ptr<ScanGate> gate;
    std::unique_ptr<Rotation> rotation;
    int shutdowns = 0;
    int exits = 0;

    // False when the catalogues could not be prepared (the host's executable among them).
    bool start()
    {
        EXPECT_TRUE(inst.hasHostExe()) << "the tools that build the host executable are missing";
        // Each catalogue holds one row naming its folder, so the test sees which one is open.
        for (const QString &db : databases) {
            if (db == u"C:\\Db2\\")
                continue;
            QString error;
            if (!inst.createCatalogue(db, test::kCatalogueVersion, &error)
                || !test::SqliteExec(QDir(inst.hostPath(db)).filePath(QStringLiteral("pellix_Data.mdb")),
                                     QStringLiteral("insert into filedata (FileName) values ('%1');").arg(db),
                                     &error)) {
                ADD_FAILURE() << error.toStdString();
                return false;
            }
        }
        inst.writeFile(QStringLiteral("C:\\Db2\\readme.txt"));
        if (!open(Engine::Sqlite))
            return false;
        connection->CloseDatabase();
        host.OtherDatabases = databases;
        host.DatabasePath = databases[1];
        controls.chkCPU.setValue(1);
        controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
        window.shutdownNow = [this] { ++shutdowns; };
        window.orderlyExit = [this] { ++exits; };
        gate = std::make_unique<ScanGate>(context(), tmrCLOSEDATABASE,
                                          ScanGate::Hooks{[this] {
                                                              state.ScanFolders.clear();
                                                              return ReconnectOrReact(*connection, *catalogue, boxes, window)
                                                                         .reaction == ReconnectReaction::Proceed;
                                                          },
                                                          {},
                                                          {}});
        rotation = std::make_unique<Rotation>(context(), *connection, *catalogue, tmrOKTOSCAN, tmrCLOSEDATABASE);
        tmrOKTOSCAN.setInterval(1);
        QObject::connect(&tmrOKTOSCAN, &QTimer::timeout, [this] { gate->tmrOKTOSCAN_Timer(); });
        tmrOKTOSCAN.start();
        tmrCLOSEDATABASE.setInterval(1);
        QObject::connect(&tmrCLOSEDATABASE, &QTimer::timeout, [this] { closeDatabaseTick(); });
        if (RunReconnect(*connection, *catalogue, boxes, false) != ReconnectResult::Ok) {
            ADD_FAILURE() << log.text().toStdString();
            return false;
        }
        gate->tmrOKTOSCAN_Timer();
        return state.OkToScan;
    }
    void closeDatabaseTick()
    {
        connection->CloseDatabase();
        connection->DeleteDSN();
        tmrCLOSEDATABASE.stop();
    }
    // One rotation tick a minute for `minutes` minutes, with a gate verdict between them.
    void minutes(int n)
    {
        for (int i = 0; i < n; ++i) {
            rotation->tmrCHANGEDATABASES_Timer();
            gate->tmrOKTOSCAN_Timer();
        }
    }
    // The folder of the catalogue the connection is open on, from its marker row.
    QString openCatalogue()
    {
        if (!connection->isOpen())
            return QStringLiteral("(closed)");
        const auto rows = query(QStringLiteral("select FileName from filedata"));
        return rows.size() == 1 ? rows[0][0] : QStringLiteral("(no marker)");
    }
};

}  // namespace

TEST(Rotation, SwitchesEveryHourSkippingAMissingCatalogue)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());
    f.state.ScanFolders = {"C:\\Left\\Over\\"};

    f.minutes(59);
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    // Db2 has no catalogue file: the switch goes on to Db3, then round to Db0 and Db1.
    QStringList visited;
    for (int hour = 0; hour < 3; ++hour) {
        f.minutes(60);
        visited << f.openCatalogue();
        EXPECT_FALSE(f.state.SwitchingDatabases);
        EXPECT_TRUE(f.state.OkToScan);
    }
    EXPECT_EQ(visited, (QStringList{"C:\\Db3\\", "C:\\Db0\\", "C:\\Db1\\"}));
    EXPECT_EQ(f.log.text().count(QStringLiteral("Switching Databases...\r\n")), 3);
    EXPECT_TRUE(f.statusTexts.contains(QStringLiteral("Switching Databases...")));
    EXPECT_EQ(f.state.ScanFolders, QStringList{"C:\\Left\\Over\\"});
    EXPECT_GE(f.saves, 3);
    EXPECT_EQ(f.shutdowns + f.exits, 0);
}

TEST(Rotation, PauseAndDiscScanRestartTheCount)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());

    // Ten minutes of pause within the hour: the hour starts again when the pause ends.
    f.minutes(30);
    f.controls.chkPAUSE.setValue(1);
    for (int i = 0; i < 10; ++i) {
        f.rotation->tmrCHANGEDATABASES_Timer();
        f.gate->tmrOKTOSCAN_Timer();
        if (f.tmrCLOSEDATABASE.isActive())
            f.closeDatabaseTick();
    }
    f.controls.chkPAUSE.setValue(0);
    f.gate->tmrOKTOSCAN_Timer();
    ASSERT_TRUE(f.state.OkToScan);
    f.minutes(59);
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    f.minutes(1);
    EXPECT_EQ(f.host.DatabasePath, f.databases[3]);

    // A disc scan running when the hour is up: no switch, and the count restarts.
    f.minutes(59);
    f.state.DiscScanRunning = true;
    f.minutes(1);
    f.state.DiscScanRunning = false;
    EXPECT_EQ(f.host.DatabasePath, f.databases[3]);
    EXPECT_EQ(f.state.RotationTicks, 0);
    f.minutes(59);
    EXPECT_EQ(f.host.DatabasePath, f.databases[3]);
    f.minutes(1);
    EXPECT_EQ(f.host.DatabasePath, f.databases[0]);
}

TEST(Rotation, RefusalsAndMenu)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());
    const struct { const char *engine; bool rotates; } engines[] = {
        {"ACCESS", true}, {"MSDE", false}, {"SQL SERVER", false}, {"POSTGRESQL", false},
    };
    for (const auto &c : engines) {
        f.host.DatabaseEngine = QString::fromLatin1(c.engine);
        f.boxes.clear();
        f.saves = 0;
        f.rotation->mnuSETTINGS_DATABASE_ROTATE_Click();
        EXPECT_EQ(f.controls.mnuSETTINGS_DATABASE_ROTATE.checked(), c.rotates) << c.engine;
        EXPECT_EQ(f.controls.mnuSETTINGS_DATABASE_CURRENT.checked(), !c.rotates) << c.engine;
        EXPECT_EQ(f.controls.tmrCHANGEDATABASES.isActive(), c.rotates) << c.engine;
        EXPECT_EQ(f.saves, 1);
        if (c.rotates) {
            EXPECT_TRUE(f.boxes.shown().isEmpty());
        } else {
            ASSERT_EQ(f.boxes.shown().size(), 1);
            EXPECT_EQ(f.boxes.shown()[0].text, QStringLiteral("Database Rotation is not available in SQL Server Mode"));
            EXPECT_EQ(f.boxes.shown()[0].title, QStringLiteral("Vantor"));
            EXPECT_EQ(f.boxes.shown()[0].style, int(mb::Information));
        }
        // A server engine never switches, whatever the menu says.
        f.controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        f.state.RotationTicks = 59;
        f.state.OkToScan = true;
        if (!c.rotates) {
            f.rotation->tmrCHANGEDATABASES_Timer();
            EXPECT_EQ(f.host.DatabasePath, f.databases[1]) << c.engine;
            EXPECT_EQ(f.state.RotationTicks, 0);
        }
    }
    f.rotation->mnuSETTINGS_DATABASE_CURRENT_Click();
    EXPECT_TRUE(f.controls.mnuSETTINGS_DATABASE_CURRENT.checked());
    EXPECT_FALSE(f.controls.mnuSETTINGS_DATABASE_ROTATE.checked());
    EXPECT_FALSE(f.controls.tmrCHANGEDATABASES.isActive());

    // Use Current checked, or a single database: the hour passes without a switch.
    f.host.DatabaseEngine = QStringLiteral("ACCESS");
    f.state.RotationTicks = 59;
    f.rotation->tmrCHANGEDATABASES_Timer();
    f.controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
    f.host.OtherDatabases = {f.databases[1]};
    f.state.RotationTicks = 59;
    f.rotation->tmrCHANGEDATABASES_Timer();
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    EXPECT_FALSE(f.log.text().contains(QStringLiteral("Switching Databases...")));
}

TEST(Rotation, NextDatabaseChoice)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());
    const struct { QStringList others; const char *current; int next; } cases[] = {
        // Index 0 is never compared: a path equal only to it moves on to index 1.
        {{"C:\\Db0\\", "C:\\Db1\\", "C:\\Db3\\"}, "C:\\Db0\\", 1},
        {{"C:\\Db0\\", "C:\\Db1\\", "C:\\Db3\\"}, "c:\\db1\\", 2},
        {{"C:\\Db0\\", "C:\\Db1\\", "C:\\Db3\\"}, "C:\\Db3\\", 0},
        {{"C:\\Db0\\", "C:\\Db1\\", "C:\\Db3\\"}, "C:\\Elsewhere\\", 1},
        // Folders without a catalogue file (missing, a file instead of a folder) are skipped.
        {{"C:\\Db0\\", "C:\\Db1\\", "C:\\Db2\\", "C:\\Db2\\readme.txt", "C:\\Db3\\"}, "C:\\Db1\\", 4},
        // Coming round to the current catalogue: none other exists, it is opened again.
        {{"C:\\Db1\\", "C:\\Db2\\", "C:\\Nowhere\\"}, "C:\\Db1\\", -1},
    };
    for (const auto &c : cases) {
        f.host.OtherDatabases = c.others;
        f.host.DatabasePath = QString::fromUtf8(c.current);
        EXPECT_EQ(f.rotation->NextDatabaseIndex(), c.next) << c.current;
    }
}

TEST(Rotation, WaitsEndWhenTheirTimersStop)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());

    // The gate's timer has stopped (the program is leaving): the switch is abandoned.
    f.tmrOKTOSCAN.stop();
    f.state.RotationTicks = 59;
    f.rotation->tmrCHANGEDATABASES_Timer();
    EXPECT_FALSE(f.state.SwitchingDatabases);
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    EXPECT_TRUE(f.connection->isOpen());

    // An exit during the wait for the close timer stops every timer before it closed anything.
    QObject::disconnect(&f.tmrCLOSEDATABASE, nullptr, nullptr, nullptr);
    QObject::connect(&f.tmrOKTOSCAN, &QTimer::timeout, [&] {
        if (f.tmrCLOSEDATABASE.isActive()) {
            f.tmrCLOSEDATABASE.stop();
            f.tmrOKTOSCAN.stop();
        }
    });
    f.tmrCLOSEDATABASE.setInterval(60000);
    f.tmrOKTOSCAN.start();
    f.gate->tmrOKTOSCAN_Timer();
    EXPECT_FALSE(f.rotation->SwitchDatabase(f.databases[0]));
    EXPECT_FALSE(f.state.SwitchingDatabases);
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    EXPECT_TRUE(f.connection->isOpen());
}

TEST(Rotation, AWaitForATimerThatNeverFinishesGivesUpOnTheClock)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());

    // The close timer keeps running without closing anything; each of its ticks takes a second
    // on the clock. The wait gives up after its bound on the clock, not on the wall.
    QObject::disconnect(&f.tmrCLOSEDATABASE, nullptr, nullptr, nullptr);
    int ticks = 0;
    QObject::connect(&f.tmrCLOSEDATABASE, &QTimer::timeout, [&] {
        ++ticks;
        f.clock.advanceSecs(1);
    });
    EXPECT_FALSE(f.rotation->SwitchDatabase(f.databases[0]));
    EXPECT_GE(ticks, 11);
    EXPECT_LE(ticks, 12);
    EXPECT_FALSE(f.tmrCLOSEDATABASE.isActive());
    EXPECT_FALSE(f.state.SwitchingDatabases);
    EXPECT_EQ(f.host.DatabasePath, f.databases[1]);
    EXPECT_TRUE(f.connection->isOpen());
}

TEST(Rotation, SwitchDatabaseToAChosenFolder)
{
    RotationFixture f;
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.rotation->SwitchDatabase(QStringLiteral("C:\\Db0")));
    EXPECT_EQ(f.host.DatabasePath, QStringLiteral("C:\\Db0\\"));
    EXPECT_EQ(f.openCatalogue(), QStringLiteral("C:\\Db0\\"));
    EXPECT_FALSE(f.state.SwitchingDatabases);
    EXPECT_EQ(f.status.text(), QString());

    // A folder without a catalogue: the connect fails, the shutdown runs, the flag stays.
    f.gate->tmrOKTOSCAN_Timer();
    EXPECT_FALSE(f.rotation->SwitchDatabase(QStringLiteral("C:\\Db2\\")));
    EXPECT_EQ(f.shutdowns, 1);
    EXPECT_TRUE(f.state.SwitchingDatabases);
}
