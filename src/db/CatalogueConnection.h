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
// The steps of the sequence log what they do and return how they ended (StepResult): a failure
// carries the message box that tells the user, which the caller shows (this layer shows none)
// before it decides what follows (end, shutdown, orderly exit). The server password is never
// logged or shown.
//
// The file catalogue is opened for reading and writing only when its file exists: a missing
// file never becomes a new, empty catalogue. A catalogue locked by the host is waited for a
// bounded time (busyTimeoutMs), then the step fails. The host's journal mode is left alone.
// A lock is routine (the host writes): a connect that fails on one shows no message box, only a
// log line, and lastConnectFault() says Locked so that the caller tries again later. Statements
// on a server catalogue end after kStatementTimeoutS seconds (PostgreSQL statement_timeout; the
// lock time-out and connection time-out on SQL Server).
//
// Every failed statement or connect is classed (CatalogueFault) and remembered until
// clearFaults(), so that a long run can tell a catalogue gone away or locked from a row refused.
//
// One thread: every method is called from the thread that created the object.
#include "platform/MessageBoxes.h"
#include "platform/Result.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QSqlError;

namespace vantor {

struct Env;
struct HostSettings;
class LogBox;

enum class SqlDialect { Sqlite, SqlServer, PostgreSql };

// The kind of trouble a failed statement or connect met, as flags.
enum CatalogueFault : unsigned {
    NoFault = 0,
    StatementFault = 1,   // the statement itself was refused (a constraint, a bad value, ...)
    LockedFault = 2,      // the catalogue is locked (the host writes) or a lock wait timed out
    UnreachableFault = 4, // the connection is closed or lost, the server or file cannot be reached
    DiskFullFault = 8,    // the catalogue's disk is full
};

// How a step of the reconnect sequence ended: a success, or a failure with the message box that
// tells the user about it (none where the log alone says why).
struct [[nodiscard]] StepResult {
    bool ok = true;
    std::optional<MessageBoxRequest> box;

    explicit operator bool() const { return ok; }
    static StepResult Failed(std::optional<MessageBoxRequest> box = std::nullopt) { return {false, std::move(box)}; }
};

// The class of a driver error of `dialect`.
CatalogueFault FaultOf(SqlDialect dialect, const QSqlError &error);

class CatalogueConnection {
public:
    // The ODBC data source of a server catalogue and its driver.
    static inline const QString kDataSourceName = QStringLiteral("vantor");
    static inline const QString kOdbcDriver = QStringLiteral("SQL Server");
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    static constexpr int kStatementTimeoutS = 100;

    // `amBusy` marks the main window busy (true) or not (false) around connect and close.
    // The environment, settings and log must outlive the connection.
    CatalogueConnection(const Env &env, const HostSettings &host, LogBox &log,
                        std::function<void(bool)> amBusy = {});
    ~CatalogueConnection();
    CatalogueConnection(const CatalogueConnection &) = delete;
    CatalogueConnection &operator=(const CatalogueConnection &) = delete;

    // Opens the catalogue of the host settings (closing any open one first, without a log
    // line). A failure carries the engine's message (none for an unknown engine, none for a
    // locked catalogue, none when `showFailure` is false: the log then says why) and leaves the
    // connection closed; lastConnectFault() classes the failure.
    StepResult ConnectDatabase(bool showFailure = true);
    CatalogueFault lastConnectFault() const { return m_connectFault; }
    // Closes the connection; a batch still open is committed first, so no added row is lost.
    void CloseDatabase();
    // Registers the ODBC data source "vantor" for a SQL Server catalogue. A failure when
    // DatabasePath is empty or the registration failed (with its message). The file catalogue
    // and PostgreSQL need no data source: a success without registering one.
    StepResult CreateDSN();
    // Removes the data source when DatabaseServer is set and no other instance runs. True when
    // nothing had to be removed or the removal succeeded.
    bool DeleteDSN(bool otherInstanceRunning = false);
    // Compares the catalogue's DatabaseStats.AtVersion with the product version of the host's
    // pellix.exe; a failure with the mismatch message when they differ.
    StepResult DatabaseVersionOk();

    bool isOpen() const;
    // Changes at every open and every close, so that work checked against one connection can
    // tell that it is no longer the connection in use, even when it was reopened to the same
    // catalogue (the host may have written meanwhile).
    quint64 generation() const { return m_generation; }
    // The open connection; only valid while isOpen().
    QSqlDatabase database() const { return m_db; }
    SqlDialect dialect() const { return m_dialect; }
    const HostSettings &host() const { return m_host; }
    LogBox &log() const { return m_log; }

    // The statement for `sql`, prepared on the open connection and kept for reuse until the
    // connection closes. The caller binds, executes and finishes it before anything else can
    // reach the same text. A failure when closed or when preparing failed.
    Result<QSqlQuery *> prepared(const QString &sql);

    // How a file catalogue's transaction takes its write lock.
    enum class WriteLock {
        AtFirstWrite,   // readers and the host may go on until the transaction first writes
        AtStart,        // held from the start: what it reads is what it writes against
    };
    // A batch of writes in one transaction. begin is true when a batch is (already) open.
    bool beginTransaction(WriteLock lock = WriteLock::AtFirstWrite);
    Status commitTransaction();
    void rollbackTransaction();
    bool inTransaction() const { return m_inTransaction; }

    // A driver's error text fit to be logged or shown: the server password taken out. Every
    // failure reported through it is also classed and remembered (faults()).
    QString errorText(const QSqlError &error) const;
    // The classes of the failures met since the last clearFaults() (CatalogueFault flags).
    unsigned faults() const { return m_faults; }
    // The class of the last failure reported (NoFault before the first).
    CatalogueFault lastFault() const { return m_lastFault; }
    void clearFaults() { m_faults = NoFault; }
    QString scrub(QString text) const;

    // How long a statement waits for a catalogue file locked by the host; takes effect at the
    // next connect.
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

private:
    struct ConnectError {
        QString number;
        QString description;
        CatalogueFault fault = StatementFault;
    };

    bool connectFile(ConnectError *failure);
    bool connectServer(SqlDialect dialect, ConnectError *failure);
    ConnectError failureOf(const QSqlError &error) const;
    void close();
    void busy(bool on) const;

    const Env &m_env;
    const HostSettings &m_host;
    LogBox &m_log;
    std::function<void(bool)> m_amBusy;
    QString m_connectionName;
    SqlDialect m_dialect = SqlDialect::Sqlite;
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    bool m_inTransaction = false;
    quint64 m_generation = 0;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    CatalogueFault m_connectFault = NoFault;
    mutable unsigned m_faults = NoFault;
    mutable CatalogueFault m_lastFault = NoFault;
};

}  // namespace vantor
