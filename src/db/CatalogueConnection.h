#pragma once
// The one connection to the current catalogue, and the steps of the reconnect sequence that
// open and close it: data source, connect, version check.
//
// Engines (DatabaseEngine of pellix.ini):
//   "ACCESS"               the embedded file catalogue: SQLite in <DatabasePath>pellix_Data.mdb
//   "MSDE", "SQL SERVER"   ODBC, driver "SQL Server", server DatabaseServer, catalog "pellix"
//   "POSTGRESQL"           PostgreSQL at DatabaseServer ("host" or "host:port"), database "pellix"
// Any other engine: no connection, log "Error", result false.
//
// Failures are reported as the message boxes and log lines of the scanner; the caller decides
// what follows (end, shutdown, orderly exit). The server password is never logged or shown.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace vantor {

struct Env;
struct HostSettings;
class LogBox;

enum class SqlDialect { Sqlite, SqlServer, PostgreSql };

class CatalogueConnection {
public:
    // `amBusy` marks the main window busy (true) or not (false) around connect and close.
    CatalogueConnection(const Env &env, const HostSettings &host, LogBox &log,
                        std::function<void(bool)> amBusy = {});
    ~CatalogueConnection();
    CatalogueConnection(const CatalogueConnection &) = delete;
    CatalogueConnection &operator=(const CatalogueConnection &) = delete;

    bool ConnectDatabase();
    void CloseDatabase();
    // Registers the ODBC data source "vantor" for a SQL Server catalogue. False when
    // DatabasePath is empty or the registration failed (with its message).
    bool CreateDSN();
    // Removes the data source when DatabaseServer is set and no other instance runs.
    bool DeleteDSN(bool otherInstanceRunning = false);
    // Compares the catalogue's DatabaseStats.AtVersion with the product version of the host's
    // pellix.exe; shows the mismatch message and returns false when they differ.
    bool DatabaseVersionOk();

    bool isOpen() const;
    // The open connection; only valid while isOpen().
    QSqlDatabase database() const;
    SqlDialect dialect() const { return m_dialect; }
    const HostSettings &host() const { return m_host; }

private:
    const Env &m_env;
    const HostSettings &m_host;
    LogBox &m_log;
    std::function<void(bool)> m_amBusy;
    QString m_connectionName;
    SqlDialect m_dialect = SqlDialect::Sqlite;
};

}  // namespace vantor
