#pragma once
// A temporary host installation with a connected catalogue (its SQLite file, or a private
// catalogue on the test PostgreSQL server), drive E as a CD-ROM drive backed by a folder, and
// the drive monitor and disc scan built from real parts. Stand-ins: the clock, the message-box
// answers, the processes, and the window's actions (recorded).
#include "DiscRig.h"
#include "support/FailingFileLayer.h"
#include "support/CatalogueFixture.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"

#include "catalogue/Measurement.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "disc/DatabaseChooser.h"
#include "disc/DiscScan.h"
#include "disc/DriveMonitor.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test {

struct DiscHarness : CatalogueFixture {
    DiscHarness() { nullText = QStringLiteral("<null>"); }
    // The workers hold the catalogue; the catalogue holds the environment and the log.
    ~DiscHarness()
    {
        scan.reset();
        monitor.reset();
        close();
    }

    Installation inst;
    DiscDrive disc{inst.programFolder(), inst.root() + QStringLiteral("/disc"),
                   {QStringLiteral("C - fixed - ") + inst.driveRoot()}};
    ManualClock clock{QDateTime(QDate(2026, 1, 10), QTime(22, 35))};
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives{inst.programFolder()};
    FailingFileLayer files{drives};   // the real file layer unless a test makes look-ups fail
    Env env{inst.programFolder(), clock, boxes, processes, files};

    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    WindowActions window;
    ImageProbe probe{files};
    Measurement measure{probe, files};
    Button cmdSCANCDNOW{QStringLiteral("Scan CD Now")};
    Button cmdCHECKDRIVE{QStringLiteral("Check Drive")};
    CountdownChooser chooser{env, host, controls, probe};
    std::unique_ptr<DriveMonitor> monitor;
    std::unique_ptr<DiscScan> scan;

    QStringList notices;
    QStringList switches;
    bool switchSucceeds = true;
    int minimized = 0;
    int maximized = 0;
    QList<int> tabs;

    // False (with a failure or skip recorded by the caller) when the catalogue cannot be reached.
    bool open(Engine engine, IDatabaseChooser *otherChooser = nullptr)
    {
        if (!inst.isValid()) {
            ADD_FAILURE() << inst.error().toStdString();
            return false;
        }
        state.LoadingSettings = false;
        host.OtherDatabases = {Installation::databasePath()};
        host.LikeWildcard = QStringLiteral("%");
        host.ThumbnailSpec = QStringLiteral("_tn");
        host.ThumbnailSpecType = QStringLiteral("Suffix");
        if (engine == Engine::PostgreSql) {
            // A server catalogue never asks which database: in Rotate mode an asked chooser
            // would cancel the scan.
            host.OtherDatabases = {Installation::databasePath(), QStringLiteral("C:\\Other\\")};
            controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
            controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        }
        if (!CatalogueFixture::open(engine, env, host, log)) {
            if (!error.isEmpty())
                ADD_FAILURE() << error.toStdString();
            return false;
        }
        log.clear();

        window.minimize = [this] { ++minimized; };
        window.maximize = [this] { ++maximized; };
        window.selectTab = [this](int tab) { tabs.append(tab); };
        disc.eject();
        cmdSCANCDNOW.setEnabled(false);
        const WorkerContext context{env, state, controls, status, log, host, window};
        monitor = std::make_unique<DriveMonitor>(context, probe, cmdSCANCDNOW, cmdCHECKDRIVE);
        scan = std::make_unique<DiscScan>(
            context, *catalogue, probe, measure, cmdSCANCDNOW, otherChooser ? *otherChooser : chooser,
            [this](const QString &folder) {
                switches.append(folder);
                return switchSucceeds;
            },
            [this](const QString &volume) { notices.append(volume); });
        monitor->FillDriveList();
        monitor->connectControls();
        scan->connectControls();
        return true;
    }

    // The file types of the host, with the given extensions selected for scanning.
    void selectTypes(const QStringList &selected) { SelectFileTypes(controls, selected); }

    // A catalogue row of a file of the disc that is not there (any more).
    void addRow(const QString &folder, const QString &name, const QString &currentscan = QString())
    {
        CatalogRecord row;
        row.set(u"Source", QStringLiteral("Scanned"));
        row.set(u"Drive", folder.left(1));
        row.set(u"filefolder", folder.mid(2));
        row.set(u"FileName", name);
        row.set(u"foldertag", probe.TagOfFolder(folder));
        row.set(u"FolderAndFileTag", QStringLiteral("old-") + name);
        row.set(u"islocal", QStringLiteral("N"));
        row.set(u"currentscan", currentscan.isEmpty() ? QVariant() : QVariant(currentscan));
        const Status inserted = catalogue->insert(row);
        EXPECT_TRUE(inserted) << inserted.error().toStdString();
    }

    QStringList lines() const { return LogLines(log.text()); }
};

}  // namespace vantor::test
