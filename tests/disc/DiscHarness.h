#pragma once
// A temporary host installation with a connected catalogue (its SQLite file, or a private
// catalogue on the test PostgreSQL server), drive E as a CD-ROM drive backed by a folder, and
// the drive monitor and disc scan built from real parts. Stand-ins: the clock, the message-box
// answers, the processes, and the window's actions (recorded).
#include "DiscRig.h"
#include "support/WorkerRig.h"

#include "catalogue/Measurement.h"
#include "disc/DatabaseChooser.h"
#include "disc/DiscScan.h"
#include "disc/DriveMonitor.h"
#include "platform/Controls.h"
#include "platform/probe/ImageProbe.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test {

struct DiscHarness : WorkerRig {
    DiscHarness() : WorkerRig(QDateTime(QDate(2026, 1, 10), QTime(22, 35))) { nullText = QStringLiteral("<null>"); }
    // The workers hold the catalogue; the catalogue holds the environment and the log.
    ~DiscHarness()
    {
        scan.reset();
        monitor.reset();
        close();
    }

    DiscDrive disc{inst.programFolder(), inst.root() + QStringLiteral("/disc"),
                   {QStringLiteral("C - fixed - ") + inst.driveRoot()}};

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
        if (engine == Engine::PostgreSql) {
            // A server catalogue never asks which database: in Rotate mode an asked chooser
            // would cancel the scan.
            controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
            controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        }
        const QStringList others = engine == Engine::PostgreSql ? QStringList{QStringLiteral("C:\\Other\\")} : QStringList{};
        if (!openCatalogue(engine, QStringLiteral("_tn"), QStringLiteral("Suffix"), others))
            return false;
        log.clear();

        window.minimize = [this] { ++minimized; };
        window.maximize = [this] { ++maximized; };
        window.selectTab = [this](int tab) { tabs.append(tab); };
        disc.eject();
        cmdSCANCDNOW.setEnabled(false);
        monitor = std::make_unique<DriveMonitor>(context(), probe, cmdSCANCDNOW, cmdCHECKDRIVE);
        scan = std::make_unique<DiscScan>(
            context(), *catalogue, probe, measure, cmdSCANCDNOW, otherChooser ? *otherChooser : chooser,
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
