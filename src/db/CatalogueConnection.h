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
// log line, and its kind is Locked so that the caller tries again later. Statements
// on a server catalogue end after kStatementTimeoutS seconds (PostgreSQL statement_timeout; the
// lock time-out and connection time-out on SQL Server).
//
// Every failed statement or connect is classed once, where it fails: the failure it returns
// carries its kind (failure(), StepResult::kind). The classes are also added to a tally kept
// until clearFaults() (faults()), by which a single run tells, at the end of a round, a
// catalogue gone away or locked from a row refused.
//
// Two threads: the methods are called from the thread that created the object (the window's),
// and the connection itself lives on a thread of its own (CatalogueThread), where open, close,
// statements and commits run. Whatever touches the database (prepared(), database() and the
// statements made from them) runs inside run(), which hands it to that thread and waits for it;
// the window's events go on meanwhile. No decision is taken there: the work reports its result.
#include "db/CatalogueFault.h"
#include "db/CatalogueThread.h"
#include "db/EngineHandle.h"
#include "platform/MessageBoxes.h"
#include "platform/Result.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>

class QSqlError;

namespace vantor {

struct Env;
struct HostSettings;
class LogBox;

// How a step of the reconnect sequence ended: a success, or a failure with the message box that
// tells the user about it (none where the log alone says why).
struct [[nodiscard]] StepResult {
    bool ok = true;
    std::optional<MessageBoxRequest> box;
    FailureKind kind = FailureKind::Other;   // of a failure: Locked and Unreachable are waited for

    explicit operator bool() const { return ok; }
    static StepResult Failed(std::optional<MessageBoxRequest> box = std::nullopt, FailureKind kind = FailureKind::Other)
    {
        return {false, std::move(box), kind};
    }
};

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
    // locked catalogue, none when `showFailure` is false, none for a catalogue out of reach when
    // `boxWhenUnreachable` is false: the log then says why) and leaves the connection closed;
    // its kind classes the failure.
    StepResult ConnectDatabase(bool showFailure = true, bool boxWhenUnreachable = true);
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

    bool isOpen() const { return m_open.load(); }
    // Changes at every open and every close, so that work checked against one connection can
    // tell that it is no longer the connection in use, even when it was reopened to the same
    // catalogue (the host may have written meanwhile).
    quint64 generation() const { return m_generation.load(); }
    // The open connection; only valid while isOpen(), and only on the catalogue's thread.
    QSqlDatabase database() const;
    SqlDialect dialect() const { return m_dialect.load(); }
    const HostSettings &host() const { return m_host; }

    // Runs `work` on the catalogue's thread and returns its result (in place when called
    // there). Log lines that `work` reports are written once it is done, before this returns.
    template <typename Work>
    std::invoke_result_t<Work &> run(Work work);
    // Whether a caller on the window's thread is waiting for the catalogue while events run:
    // a handler that finds this true runs nested inside a catalogue call, and starts no
    // catalogue work of its own.
    bool callerWaiting() const { return m_thread->eventWaits() > 0; }
    // Nothing queued or running on the catalogue's thread.
    bool idle() const { return m_thread->idle(); }
    // A log line from any thread: written at once on the window's thread, and from the
    // catalogue's thread as soon as the job that reported it is done.
    void report(const QString &line);

    // Calls off the statement under way (a lock waited for, a server that does not answer) and
    // every statement after it until the next connect; what the interrupted transaction wrote is
    // undone by the engine. For the exit: nothing more is written.
    void interrupt();
    // Interrupts once `ms` milliseconds have passed, when the window's thread is still waiting
    // for the catalogue then (a statement that ends sooner is left to end).
    void interruptAfter(int ms);

    // Why the open connection is lost, if it is: a statement met a connection that went away,
    // or the catalogue file is no longer at its path (renamed away, deleted, or replaced by
    // another file). Empty while the connection is sound or closed.
    QString lossReason() const;

    // The statement for `sql`, prepared on the open connection and kept for reuse until the
    // connection closes; only on the catalogue's thread. The caller binds, executes and finishes
    // it before anything else can reach the same text. A failure when closed or when preparing
    // failed.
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
    bool inTransaction() const { return m_inTransaction.load(); }

    // A driver's error as a failure: its text fit to be logged or shown (the server password
    // taken out), and its kind, classed here once. A connection that went away is remembered as
    // lost (lossReason()), and the kind is added to the run's tally (faults()).
    Failure failure(const QSqlError &error);
    // The failure of a statement asked for while the catalogue is not open.
    Failure notOpen();
    // The classes of the failures met since the last clearFaults() (CatalogueFault flags): the
    // tally a command-line run ends by, over every worker's statements.
    unsigned faults() const { return m_faults.load(); }
    void clearFaults() { m_faults = NoFault; }
    QString scrub(QString text) const;

    // Whether connect and close log their steps ("Connecting to Database...", the catalogue,
    // "Ok" or "Error", "Closing Connection to Database..."): off for the quiet retries while a
    // catalogue is waited for, whose start and end the caller logs once.
    void setLogSteps(bool on) { m_logSteps = on; }

    // How long a statement waits for a catalogue file locked by the host; takes effect at the
    // next connect.
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }

private:
    struct ConnectError {
        QString number;
        QString description;
        CatalogueFault fault = StatementFault;
    };

    struct FileIdentity {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
    };

    // The host path of the catalogue file, found on the window's thread (the drive table and
    // the file layer are that thread's); empty with `failure` set when there is none.
    QString catalogueFilePath(ConnectError *failure) const;
    // Where a file catalogue that is not found was looked for, for the log.
    QString missingFileLine() const;
    bool connectFile(const QString &hostPath, ConnectError *failure);
    bool connectServer(SqlDialect dialect, ConnectError *failure);
    ConnectError failureOf(const QSqlError &error) const;
    void close();
    void busy(bool on) const;
    void logStep(const QString &line);
    void writeReports();
    void whileWaiting();

    const Env &m_env;
    const HostSettings &m_host;
    LogBox &m_log;
    std::function<void(bool)> m_amBusy;
    QString m_connectionName;
    std::atomic<SqlDialect> m_dialect{SqlDialect::Sqlite};
    // Only on the catalogue's thread.
    QSqlDatabase m_db;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> m_statements;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_inTransaction{false};
    std::atomic<quint64> m_generation{0};
    std::atomic<int> m_busyTimeoutMs{kDefaultBusyTimeoutMs};
    EngineHandle m_engine{m_busyTimeoutMs};
    std::atomic<unsigned> m_faults{NoFault};
    qint64 m_interruptAt = 0;   // steady milliseconds; 0 when none is due
    bool m_logSteps = true;

    // Shared by the two threads.
    mutable std::mutex m_shared;
    FileIdentity m_file;        // the catalogue file as opened (a file catalogue)
    QStringList m_reports;
    mutable QString m_lostReason;

    // Last, so that it ends (after running its queued jobs) before the members above go.
    std::unique_ptr<CatalogueThread> m_thread;
};

template <typename Work>
std::invoke_result_t<Work &> CatalogueConnection::run(Work work)
{
    using R = std::invoke_result_t<Work &>;
    if (m_thread->isCurrent())
        return work();
    if constexpr (std::is_void_v<R>) {
        m_thread->run([&] { work(); }, [this] { whileWaiting(); });
        writeReports();
    } else {
        std::optional<R> result;
        m_thread->run([&] { result.emplace(work()); }, [this] { whileWaiting(); });
        writeReports();
        return std::move(*result);
    }
}

}  // namespace vantor
