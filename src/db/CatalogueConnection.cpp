#include "db/CatalogueConnection.h"

#include "config/HostSettings.h"
#include "db/ConnectionMessages.h"
#include "db/Dialect.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/OdbcInstaller.h"
#include "platform/PeVersion.h"
#include "platform/VbText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>

#include <sys/stat.h>

#include <atomic>

namespace vantor {

namespace {

const QString kCatalogueFile = QStringLiteral("pellix_Data.mdb");
const QString kServerDatabase = QStringLiteral("pellix");
const QString kLineEnd = QStringLiteral("\r\n");
const QString kTitle = QStringLiteral("Vantor");
// Keeps the statement cache from growing without bound when statement texts vary.
constexpr size_t kMaxCachedStatements = 64;

// SQLite's result codes for a file that is not a database or whose structure is damaged.
const QString kSqliteNotADatabase = QStringLiteral("26");
const QString kSqliteCorrupt = QStringLiteral("11");
const QString kSqliteCannotOpen = QStringLiteral("14");
constexpr int kSqliteCacheKiB = 32768;

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("vantor-catalogue-%1").arg(++counter);
}

// Blanks removed at both ends (and nothing else, as the version check's trim does).
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

// An ODBC attribute value in braces, so that ";" or "}" in it cannot end it early.
QString odbcValue(const QString &value)
{
    QString v = value;
    v.replace(u'}', QStringLiteral("}}"));
    return u'{' + v + u'}';
}

// "host", "host:port" or "[v6 address]:port".
void splitServer(const QString &server, QString *host, int *port)
{
    *host = server.trimmed();
    *port = -1;
    const qsizetype colon = host->lastIndexOf(u':');
    if (colon <= 0)
        return;
    const QString head = host->left(colon);
    const bool bracketed = head.startsWith(u'[') && head.endsWith(u']');
    if (head.contains(u':') && !bracketed)
        return;  // a bare IPv6 address without a port
    bool ok = false;
    const int p = host->mid(colon + 1).toInt(&ok);
    if (!ok || p <= 0 || p > 65535)
        return;
    *port = p;
    *host = bracketed ? head.mid(1, head.size() - 2) : head;
}

bool identify(const QString &path, quint64 *device, quint64 *inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = quint64(info.st_dev);
    *inode = quint64(info.st_ino);
    return true;
}

const QString kCalledOff = QStringLiteral("The catalogue's work was called off");

}  // namespace

CatalogueConnection::CatalogueConnection(const Env &env, const HostSettings &host, LogBox &log,
                                         std::function<void(bool)> amBusy)
    : m_env(env), m_host(host), m_log(log), m_amBusy(std::move(amBusy)), m_connectionName(nextConnectionName()),
      m_thread(std::make_unique<CatalogueThread>())
{
}

CatalogueConnection::~CatalogueConnection()
{
    run([this] { close(); });
}

QSqlDatabase CatalogueConnection::database() const
{
    Q_ASSERT(m_thread->isCurrent());
    return m_db;
}

void CatalogueConnection::report(const QString &line)
{
    if (!m_thread->isCurrent()) {
        m_log.AppendLog(line);
        return;
    }
    std::lock_guard lock(m_shared);
    m_reports.append(line);
}

void CatalogueConnection::logStep(const QString &line)
{
    if (m_logSteps)
        m_log.AppendLog(line);
}

void CatalogueConnection::writeReports()
{
    QStringList lines;
    {
        std::lock_guard lock(m_shared);
        lines.swap(m_reports);
    }
    for (const QString &line : lines)
        m_log.AppendLog(line);
}

void CatalogueConnection::whileWaiting()
{
    writeReports();
    if (m_interruptAt != 0 && SteadyMs() >= m_interruptAt) {
        m_interruptAt = 0;
        interrupt();
    }
}

void CatalogueConnection::interruptAfter(int ms)
{
    m_interruptAt = SteadyMs() + ms;
}

void CatalogueConnection::interrupt()
{
    m_engine.interrupt();
}

QString CatalogueConnection::lossReason() const
{
    FileIdentity opened;
    {
        std::lock_guard lock(m_shared);
        if (!m_lostReason.isEmpty())
            return m_lostReason;
        opened = m_file;
    }
    if (!isOpen() || opened.path.isEmpty())
        return QString();
    FileIdentity now{opened.path};
    if (!identify(now.path, &now.device, &now.inode))
        return QStringLiteral("the catalogue file is no longer at ") + opened.path;
    if (now.device != opened.device || now.inode != opened.inode)
        return QStringLiteral("the catalogue file at ") + opened.path + QStringLiteral(" was replaced");
    return QString();
}

void CatalogueConnection::busy(bool on) const
{
    if (m_amBusy)
        m_amBusy(on);
}

StepResult CatalogueConnection::ConnectDatabase(bool showFailure, bool boxWhenUnreachable)
{
    busy(true);
    logStep(QStringLiteral("Connecting to Database...") + kLineEnd);
    logStep(m_host.DatabasePath + kLineEnd);
    run([this] { close(); });
    m_engine.reset();
    m_interruptAt = 0;

    const QString &engine = m_host.DatabaseEngine;
    bool ok = false;
    ConnectError failure;
    std::function<QString(const QString &, const QString &)> message;
    if (engine == u"ACCESS") {
        m_dialect = SqlDialect::Sqlite;
        const QString path = catalogueFilePath(&failure);
        if (path.isEmpty())
            logStep(missingFileLine());
        ok = !path.isEmpty() && run([&] { return connectFile(path, &failure); });
        message = FileConnectFailureMessage;
    } else if (engine == u"MSDE" || engine == u"SQL SERVER") {
        m_dialect = SqlDialect::SqlServer;
        ok = run([&] { return connectServer(SqlDialect::SqlServer, &failure); });
        message = ServerConnectFailureMessage;
    } else if (engine == u"POSTGRESQL") {
        m_dialect = SqlDialect::PostgreSql;
        ok = run([&] { return connectServer(SqlDialect::PostgreSql, &failure); });
        message = ServerConnectFailureMessage;
    }
    run([&] {
        if (ok) {
            ++m_generation;
            m_open = true;
        } else {
            close();
        }
    });
    if (!ok)
        m_faults |= failure.fault;
    // The host holds the catalogue while it writes: routine, told in the log only. A catalogue
    // out of reach may be waited for without a box: the log says why.
    if (!ok && failure.fault == LockedFault)
        logStep(QStringLiteral("The catalogue is locked by Pellix - ") + scrub(failure.description) + kLineEnd);
    const bool shown = showFailure && (boxWhenUnreachable || failure.fault != UnreachableFault);
    if (!ok && failure.fault != LockedFault && !shown)
        logStep(scrub(failure.description) + kLineEnd);
    std::optional<MessageBoxRequest> box;
    if (!ok && message && shown && failure.fault != LockedFault) {
        const QString description = scrub(failure.description);
        const QString number = scrub(failure.number);
        const QString text = description.startsWith(u"Unrecognized database format")
            ? CorruptDatabaseMessage(number, description)
            : message(number, description);
        box = MessageBoxRequest{text, mb::Critical, kTitle};
    }
    logStep((ok ? QStringLiteral("Ok") : QStringLiteral("Error")) + kLineEnd);
    busy(false);
    return ok ? StepResult{} : StepResult::Failed(box, KindOf(failure.fault));
}

QString CatalogueConnection::catalogueFilePath(ConnectError *failure) const
{
    // The file name is appended to the folder as it stands; the name is then matched without
    // regard to case, as on the host's file system.
    const QString winPath = m_host.DatabasePath + kCatalogueFile;
    const qsizetype slash = winPath.lastIndexOf(u'\\');
    const QString folder = winPath.left(slash + 1);
    const QString actual = folder.isEmpty() ? QString() : m_env.files.findFileNoCase(folder, winPath.mid(slash + 1));
    const QString hostPath = actual.isEmpty() ? QString() : m_env.files.toHost(folder + actual);
    if (hostPath.isEmpty())
        *failure = {kSqliteCannotOpen, QStringLiteral("Could not find file '%1'.").arg(winPath), UnreachableFault};
    return hostPath;
}

QString CatalogueConnection::missingFileLine() const
{
    const QString winPath = m_host.DatabasePath + kCatalogueFile;
    const QString folder = winPath.left(winPath.lastIndexOf(u'\\') + 1);
    const QString hostFolder = folder.isEmpty() ? QString() : m_env.files.toHost(folder);
    return QStringLiteral("The catalogue %1 was looked for in %2; drive letters map onto this machine's folders "
                          "through %3")
               .arg(winPath, hostFolder.isEmpty() ? QStringLiteral("no folder (its drive is unknown)") : hostFolder,
                    m_env.files.drives().path())
           + kLineEnd;
}

bool CatalogueConnection::connectFile(const QString &hostPath, ConnectError *failure)
{
    const QString winPath = m_host.DatabasePath + kCatalogueFile;
    const QString unrecognized = QStringLiteral("Unrecognized database format '%1'.").arg(winPath);
    // SQLite takes an empty file for an empty database; the host never leaves one.
    if (QFileInfo(hostPath).size() == 0) {
        *failure = {kSqliteNotADatabase, unrecognized, StatementFault};
        return false;
    }
    // The file as opened: a file renamed away or replaced later is told from it by its identity.
    FileIdentity file{hostPath};
    identify(hostPath, &file.device, &file.inode);
    {
        std::lock_guard lock(m_shared);
        m_file = file;
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // "mode=rw" opens an existing file only: a file removed since the check above is an
    // error, not a new catalogue.
    m_db.setDatabaseName(QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(hostPath, "/"))
                         + QStringLiteral("?mode=rw"));
    // The busy handler of the engine's handle waits for the host's lock, in steps an interrupt can end.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs.load()));
    if (!m_db.open()) {
        *failure = failureOf(m_db.lastError());
        return false;
    }
    m_engine.attach(m_db);
    // Opening reads nothing; the first read of the structure finds a file that is not a
    // database, a damaged one, or one the host keeps locked.
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master")) || !probe.next()) {
        const QSqlError error = probe.lastError();
        const QString code = error.nativeErrorCode();
        *failure = code == kSqliteNotADatabase || code == kSqliteCorrupt ? ConnectError{code, unrecognized, StatementFault}
                                                                          : failureOf(error);
        return false;
    }
    // A page cache of this connection's own (not stored in the file) large enough that a batch
    // of new rows with its index pages stays in memory: a smaller one spills pages to the file
    // in the middle of the batch, each spill waiting for the disk.
    probe.finish();
    probe.exec(QStringLiteral("pragma cache_size = -%1").arg(kSqliteCacheKiB));
    return true;
}

bool CatalogueConnection::connectServer(SqlDialect dialect, ConnectError *failure)
{
    if (dialect == SqlDialect::SqlServer) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
        // The login goes into the connection text itself, in braces, so that no character of it
        // can add an attribute.
        m_db.setDatabaseName(QStringLiteral("DRIVER=") + odbcValue(kOdbcDriver) + QStringLiteral(";SERVER=")
                             + odbcValue(m_host.DatabaseServer) + QStringLiteral(";DATABASE=") + kServerDatabase
                             + QStringLiteral(";UID=") + odbcValue(m_host.DatabaseUser) + QStringLiteral(";PWD=")
                             + odbcValue(m_host.DatabasePassword));
        m_db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                                   .arg(kStatementTimeoutS));
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        QString host;
        int port = -1;
        splitServer(m_host.DatabaseServer, &host, &port);
        m_db.setHostName(host);
        if (port > 0)
            m_db.setPort(port);
        m_db.setDatabaseName(kServerDatabase);
        m_db.setUserName(m_host.DatabaseUser);
        m_db.setPassword(m_host.DatabasePassword);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=15"));
    }
    if (!m_db.open()) {
        *failure = failureOf(m_db.lastError());
        return false;
    }
    m_engine.attach(m_db);
    // A statement the server cannot finish (a lock held elsewhere, a server in trouble) ends
    // after the time-out instead of holding the scanner for good. Not fatal when refused.
    QSqlQuery timeout(m_db);
    const QString set = dialect == SqlDialect::PostgreSql
        ? QStringLiteral("set statement_timeout = %1").arg(kStatementTimeoutS * 1000)
        : QStringLiteral("set lock_timeout %1").arg(kStatementTimeoutS * 1000);
    if (!timeout.exec(set))
        report(QStringLiteral("Unable to set the statement time-out - ") + scrub(timeout.lastError().text().trimmed())
               + kLineEnd);
    // Every execution of a prepared statement is planned for its values: a generic plan cannot
    // tell a scan date of a million rows from one of ten, and reads the whole table for one of
    // them. Planning costs a fraction of a millisecond; a server too old for the setting (before
    // PostgreSQL 12) keeps its own choice.
    if (dialect == SqlDialect::PostgreSql)
        QSqlQuery(m_db).exec(QStringLiteral("set plan_cache_mode = force_custom_plan"));
    return true;
}

CatalogueConnection::ConnectError CatalogueConnection::failureOf(const QSqlError &error) const
{
    QString number = error.nativeErrorCode();
    if (number.isEmpty())
        number = QString::number(int(error.type()));
    QString description = scrub(error.text().trimmed());
    if (description.isEmpty())
        description = QStringLiteral("Unable to connect");
    return {number, description, FaultOf(m_dialect, error)};
}

void CatalogueConnection::CloseDatabase()
{
    busy(true);
    logStep(QStringLiteral("Closing Connection to Database...") + kLineEnd);
    run([this] { close(); });
    busy(false);
}

void CatalogueConnection::close()
{
    if (m_db.isValid())
        ++m_generation;
    if (m_inTransaction && isOpen() && !m_db.commit())
        m_db.rollback();
    m_inTransaction = false;
    m_open = false;
    m_engine.detach();
    {
        std::lock_guard lock(m_shared);
        m_lostReason.clear();
        m_file = {};
    }
    // Statements hold the connection; they go first so that it can be removed.
    m_statements.clear();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

StepResult CatalogueConnection::CreateDSN()
{
    if (m_host.DatabasePath.isEmpty())
        return StepResult::Failed();
    const QString &engine = m_host.DatabaseEngine;
    if (engine == u"ACCESS" || engine == u"POSTGRESQL")
        return {};
    m_log.AppendLog(QStringLiteral("Creating DSN") + kLineEnd);
    const OdbcAttributes attributes = {
        {QStringLiteral("SERVER"), m_host.DatabaseServer},
        {QStringLiteral("DESCRIPTION"), QStringLiteral("Vantor - Pellix Background Scanner")},
        {QStringLiteral("DATABASE"), kServerDatabase},
    };
    const Status written = WriteSystemDataSource(kDataSourceName, kOdbcDriver, attributes);
    if (written)
        return {};
    // The box has no room for the cause; the log keeps it.
    m_log.AppendLog(written.error() + kLineEnd);
    return StepResult::Failed(MessageBoxRequest{DataSourceFailureMessage(m_host.DatabaseServer), mb::Critical, kTitle});
}

bool CatalogueConnection::DeleteDSN(bool otherInstanceRunning)
{
    busy(true);
    bool ok = true;
    if (!m_host.DatabaseServer.isEmpty() && !otherInstanceRunning) {
        m_log.AppendLog(QStringLiteral("Deleting DSN") + kLineEnd);
        // Only an existing data source is removed, so that the system's data-source file is
        // not rewritten for nothing.
        if (SystemDataSourceExists(kDataSourceName))
            ok = RemoveSystemDataSource(kDataSourceName).ok();
    }
    busy(false);
    return ok;
}

StepResult CatalogueConnection::DatabaseVersionOk()
{
    const QString hostExe = m_env.hostFile(QStringLiteral("pellix.exe"));
    QString hostVersion = ReadFileVersion(hostExe, m_env.boxes).ProductVersion;
    if (hostVersion.isEmpty())
        m_log.AppendLog(QStringLiteral("No version read from ") + QDir::cleanPath(hostExe)
                        + QStringLiteral(": Pellix's program is looked for beside its pellix.ini") + kLineEnd);
    while (CountOccurrences(QStringLiteral("."), hostVersion) > 1)
        hostVersion.chop(1);

    QString catalogueVersion = run([this] {
        QString version = QStringLiteral("UnKnown");
        if (!isOpen())
            return version;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (q.exec(SelectTop(m_dialect, 1, QStringLiteral("from DatabaseStats"))) && q.next()) {
            const int field = q.record().indexOf(QStringLiteral("AtVersion"));
            if (field >= 0 && !q.value(field).isNull())
                version = trimBlanks(q.value(field).toString());
        }
        return version;
    });
    if (catalogueVersion.isEmpty())
        catalogueVersion = QStringLiteral("0.0");

    if (hostVersion == catalogueVersion)
        return {};
    return StepResult::Failed(MessageBoxRequest{VersionMismatchMessage(m_host.DatabasePath, hostVersion, catalogueVersion),
                                                mb::Information, QStringLiteral("Vantor - Check Database")});
}

Result<QSqlQuery *> CatalogueConnection::prepared(const QString &sql)
{
    Q_ASSERT(m_thread->isCurrent());
    if (m_engine.interrupted())
        return Failure(kCalledOff);
    if (!isOpen())
        return notOpen();
    if (const auto it = m_statements.find(sql); it != m_statements.end())
        return it->second.get();
    auto query = std::make_unique<QSqlQuery>(m_db);
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        return failure(query->lastError());
    if (m_statements.size() >= kMaxCachedStatements)
        m_statements.clear();
    return m_statements.emplace(sql, std::move(query)).first->second.get();
}

bool CatalogueConnection::beginTransaction(WriteLock lock)
{
    if (!m_thread->isCurrent())
        return run([&] { return beginTransaction(lock); });
    if (m_inTransaction)
        return true;
    if (!isOpen() || m_engine.interrupted())
        return false;
    if (m_dialect == SqlDialect::Sqlite && lock == WriteLock::AtStart) {
        // What the transaction reads (a tag looked up again before its row is added) is then
        // what it writes against, even when another scanner writes the same file: a deferred
        // transaction would read first and then fail at its first write, because the other
        // writer got there first.
        QSqlQuery begin(m_db);
        m_inTransaction = begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        m_inTransaction = m_db.transaction();
    }
    return m_inTransaction;
}

Status CatalogueConnection::commitTransaction()
{
    if (!m_thread->isCurrent())
        return run([this] { return commitTransaction(); });
    if (!m_inTransaction)
        return {};
    m_inTransaction = false;
    if (!isOpen())
        return notOpen();
    if (m_db.commit())
        return {};
    const Failure why = failure(m_db.lastError());
    m_db.rollback();
    return why;
}

void CatalogueConnection::rollbackTransaction()
{
    if (!m_thread->isCurrent())
        return run([this] { rollbackTransaction(); });
    if (m_inTransaction && isOpen())
        m_db.rollback();
    m_inTransaction = false;
}

Failure CatalogueConnection::failure(const QSqlError &error)
{
    const QString text = scrub(error.text().trimmed());
    if (!error.isValid())
        return Failure(text);
    const CatalogueFault fault = FaultOf(m_dialect, error);
    m_faults |= fault;
    // A connection that went away stays lost until it is closed: every later statement would
    // fail the same way.
    if (fault == UnreachableFault && isOpen()) {
        std::lock_guard lock(m_shared);
        if (m_lostReason.isEmpty())
            m_lostReason = text.isEmpty() ? QStringLiteral("the connection went away") : text;
    }
    return Failure(text, KindOf(fault));
}

Failure CatalogueConnection::notOpen()
{
    m_faults |= UnreachableFault;
    return Failure(QStringLiteral("The catalogue is not open"), FailureKind::Unreachable);
}

QString CatalogueConnection::scrub(QString text) const
{
    static const QRegularExpression secretAttribute(QStringLiteral(R"((PWD|PASSWORD)\s*=\s*(\{(?:[^}]|\}\})*\}|'[^']*'|[^;\s]*))"),
                                                    QRegularExpression::CaseInsensitiveOption);
    text.replace(secretAttribute, QStringLiteral("\\1=****"));
    if (!m_host.DatabasePassword.isEmpty())
        text.replace(m_host.DatabasePassword, QStringLiteral("****"));
    return text;
}

}  // namespace vantor
