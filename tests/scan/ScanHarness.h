#pragma once
// A temporary host installation with a connected catalogue (the SQLite file of the
// installation, or a private catalogue on the test PostgreSQL server) and the state a scanning
// worker is built from. Only the clock, the message-box answers and the processes are stand-ins.
#include "QtPrinters.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"
#include "catalogue/Catalogue.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowActions.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantor::test {

enum class Engine { Sqlite, PostgreSql };

inline const char *EngineName(const testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : "PostgreSql";
}

struct ScanHarness {
    Installation inst;
    ManualClock clock;
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives{inst.programFolder()};
    FileLayer files{drives};
    Env env{inst.programFolder(), clock, boxes, processes, files};

    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    WindowActions window;
    std::unique_ptr<PgCatalogue> pg;
    std::unique_ptr<CatalogueConnection> connection;
    std::unique_ptr<Catalogue> catalogue;
    QStringList statusTexts;   // every status text shown, in order
    int saves = 0;

    // False (with a test failure or skip recorded) when the catalogue cannot be reached.
    bool open(Engine engine)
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
        host.ThumbnailSpec = QStringLiteral("tn_");
        host.ThumbnailSpecType = QStringLiteral("prefix");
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
        }
        connection = std::make_unique<CatalogueConnection>(env, host, log);
        catalogue = std::make_unique<Catalogue>(*connection);
        QObject::connect(&status, &StatusLine::changed, [this] { statusTexts.append(status.text()); });
        window.saveSettings = [this] { ++saves; };
        if (!connection->ConnectDatabase()) {
            ADD_FAILURE() << "cannot connect: " << log.text().toStdString();
            return false;
        }
        return true;
    }

    // The file types of the installation, with the given entries selected in lstFILETYPES.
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

    void writeTask(const QString &name, const QStringList &folders)
    {
        QByteArray text = "Name - Test task\r\n";
        int n = 1;
        for (const QString &folder : folders)
            text += "Folder -" + QByteArray::number(n++) + "] Local " + folder.toUtf8() + "\"Scan=1\r\n";
        inst.writeFile(Installation::databasePath() + name, text);
    }

    // Runs SQL on the open connection; the rows come back as lists of column texts.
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
                row << q.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }
    void exec(const QString &sql)
    {
        QSqlQuery q(connection->database());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Sorted "filefolder|FileName" of every filedata row.
    QStringList catalogued()
    {
        QStringList out;
        for (const QStringList &row : query(QStringLiteral("select filefolder, FileName from filedata")))
            out << row[0] + u'|' + row[1];
        out.sort();
        return out;
    }
};

}  // namespace vantor::test
