#pragma once
// A catalogue to test against, on either engine: the SQLite file of a temporary installation
// ("ACCESS") or a private catalogue on the PostgreSQL test server ("POSTGRESQL"), with the real
// connection and statements over it.
#include "catalogue/Catalogue.h"
#include "config/HostSettings.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "support/Installation.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace vantor::test {

class CatalogueWorld {
public:
    // Builds the catalogue and connects. False with `skipReason` when the engine is not
    // available here, with `error` when building or connecting failed.
    bool setUp(const QString &engine)
    {
        if (!installed.installation.isValid()) {
            error = installed.installation.error();
            return false;
        }
        host.DatabaseEngine = engine;
        host.DatabasePath = Installation::databasePath();
        if (engine == u"POSTGRESQL") {
            const auto server = PgServer::fromEnvironment();
            if (!server) {
                skipReason = QStringLiteral("VANTOR_TEST_PG_HOST is not set");
                return false;
            }
            pg = std::make_unique<PgCatalogue>(*server);
            if (!pg->isValid()) {
                error = pg->error();
                return false;
            }
            host.DatabaseServer = server->databaseServer();
            host.DatabaseUser = pg->user();
            host.DatabasePassword = pg->password();
        }
        connection = std::make_unique<CatalogueConnection>(installed.env, host, log);
        catalogue = std::make_unique<Catalogue>(*connection);
        if (!connection->ConnectDatabase()) {
            error = QStringLiteral("cannot connect");
            return false;
        }
        return true;
    }

    // Runs a statement on the catalogue's connection; "" or the error.
    QString exec(const QString &sql) const
    {
        QSqlQuery q(connection->database());
        return q.exec(sql) ? QString() : q.lastError().text();
    }
    // The first column of the first row; an invalid value when there is none.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const
    {
        QSqlQuery q(connection->database());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    qint64 count(const QString &table, const QString &tag) const
    {
        return scalar(QStringLiteral("select count(*) from %1 where folderandfiletag = ?").arg(table), {tag}).toLongLong();
    }

    static QString folderTag(const QString &drive, const QString &folder)
    {
        return QString::fromLatin1(QCryptographicHash::hash((drive + folder).toUtf8(), QCryptographicHash::Md5).toHex());
    }

    // A new row as the folder scan adds it: the identity columns in the scanner's order.
    static CatalogRecord newRow(const QString &tag, const QString &drive, const QString &folder, const QString &name,
                                const QString &fileType = QStringLiteral("Photos"))
    {
        CatalogRecord r;
        r.set(u"Source", QStringLiteral("Scanned"));
        r.set(u"scandate", QStringLiteral("2026-01-05"));
        r.set(u"filetag", QStringLiteral("f") + tag);
        r.set(u"foldertag", folderTag(drive.toUpper(), folder));
        r.set(u"FolderAndFileTag", tag);
        r.set(u"Drive", drive);
        r.set(u"islocal", QStringLiteral("Y"));
        r.set(u"Media", QStringLiteral("FIXED"));
        r.set(u"Volume", QStringLiteral("DATA"));
        r.set(u"filefolder", folder);
        r.set(u"FileName", name);
        r.set(u"FileType", fileType);
        r.set(u"basename", name.section(u'.', 0, 0));
        r.set(u"basefilter", name.section(u'.', 0, 0).toLower());
        r.set(u"filedate", QDateTime(QDate(2025, 12, 24), QTime(18, 30, 15)));
        r.set(u"FileSize", 1234);
        r.set(u"diskspace", 4096);
        return r;
    }

    InstalledEnv installed;
    HostSettings host;
    LogBox log;
    std::unique_ptr<PgCatalogue> pg;
    std::unique_ptr<CatalogueConnection> connection;
    std::unique_ptr<Catalogue> catalogue;
    QString skipReason;
    QString error;
};

}  // namespace vantor::test
