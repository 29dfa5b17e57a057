#pragma once
// A temporary host installation with a connected catalogue (its SQLite file, or a private
// catalogue on the test PostgreSQL server), drive E as a CD-ROM drive backed by a folder, and
// the drive monitor and disc scan built from real parts. Stand-ins: the clock, the message-box
// answers, the processes, and the window's actions (recorded).
#include "DiscRig.h"
#include "support/FailingFileLayer.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Measurement.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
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

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <memory>

namespace vantor::test {

enum class Engine { Sqlite, PostgreSql };

inline std::string EngineName(const testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "PostgreSql";
}

struct DiscHarness {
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
    std::unique_ptr<PgCatalogue> pg;
    std::unique_ptr<CatalogueConnection> connection;
    std::unique_ptr<Catalogue> catalogue;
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
        host.DatabaseEngine = QStringLiteral("ACCESS");
        host.DatabasePath = Installation::databasePath();
        host.OtherDatabases = {host.DatabasePath};
        host.LikeWildcard = QStringLiteral("%");
        host.ThumbnailSpec = QStringLiteral("_tn");
        host.ThumbnailSpecType = QStringLiteral("Suffix");
        if (engine == Engine::PostgreSql) {
            const auto server = PgServer::fromEnvironment();
            if (!server)
                return false;
            pg = std::make_unique<PgCatalogue>(*server);
            if (!pg->isValid()) {
                ADD_FAILURE() << pg->error().toStdString();
                return false;
            }
            host.DatabaseEngine = QStringLiteral("POSTGRESQL");
            host.DatabaseServer = server->databaseServer();
            host.DatabaseUser = pg->user();
            host.DatabasePassword = pg->password();
            // A server catalogue never asks which database: in Rotate mode an asked chooser
            // would cancel the scan.
            host.OtherDatabases = {host.DatabasePath, QStringLiteral("C:\\Other\\")};
            controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
            controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        }
        connection = std::make_unique<CatalogueConnection>(env, host, log);
        catalogue = std::make_unique<Catalogue>(*connection);
        if (!connection->ConnectDatabase()) {
            ADD_FAILURE() << "cannot connect: " << log.text().toStdString();
            return false;
        }
        log.clear();

        window.minimize = [this] { ++minimized; };
        window.maximize = [this] { ++maximized; };
        window.selectTab = [this](int tab) { tabs.append(tab); };
        disc.eject();
        cmdSCANCDNOW.setEnabled(false);
        monitor = std::make_unique<DriveMonitor>(env, state, controls, log, probe, cmdSCANCDNOW, cmdCHECKDRIVE, window);
        scan = std::make_unique<DiscScan>(
            env, state, controls, status, log, host, *catalogue, probe, measure, cmdSCANCDNOW, window,
            otherChooser ? *otherChooser : chooser,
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
    void selectTypes(const QStringList &selected)
    {
        for (const char *entry : {"Photos,.jpg", "Photos,.gif", "Music,.mp3", "Music,.wma"})
            controls.lstFILETYPESLIST.addItem(QString::fromLatin1(entry));
        for (const char *type : {".jpg", ".gif", ".mp3", ".wma"}) {
            controls.lstFILETYPES.addItem(QString::fromLatin1(type));
            controls.lstFILETYPES.setSelected(controls.lstFILETYPES.count() - 1,
                                              selected.contains(QString::fromLatin1(type)));
        }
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
        QString error;
        EXPECT_TRUE(catalogue->insert(row, &error)) << error.toStdString();
    }

    std::vector<QStringList> query(const QString &sql)
    {
        std::vector<QStringList> rows;
        QSqlQuery q(connection->database());
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return rows;
        }
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows.push_back(row);
        }
        return rows;
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(connection->database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Sorted "filefolder|FileName" of every row.
    QStringList catalogued()
    {
        QStringList out;
        for (const QStringList &row : query(QStringLiteral("select filefolder, FileName from filedata")))
            out << row[0] + u'|' + row[1];
        out.sort();
        return out;
    }
    QStringList lines() const { return LogLines(log.text()); }
};

}  // namespace vantor::test
