#include "db/ServerLocks.h"

#include "db/CatalogueConnection.h"
#include "log/LogBox.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace vantor {

namespace {

// The two halves of a PostgreSQL advisory lock key of a folder: a class of this program's own
// ("VANF"), and the folder's number within it.
constexpr qint32 kFolderClass = 0x56414E46;

// A PostgreSQL row claim: one 64-bit advisory key (a space of its own beside the folders' pairs
// of numbers) built from the catalogue's table, the kind of work and the row ID. Advisory locks
// hold across the whole database, and the catalogues of several users may live side by side in
// it, each in a schema of its own with IDs from 1: the table's own number keeps one catalogue's
// row 5 from holding up another catalogue's row 5. The first value is 0 for completion and 1 for
// verification, the second the row ID.
QString pgRowLock(const char *function)
{
    return QStringLiteral("select %1(mod(cast('filedata' as regclass)::oid::bigint * 2 + cast(? as bigint), "
                          "2147483648) * 4294967296 + cast(? as bigint))")
        .arg(QLatin1String(function));
}

int workBit(ServerLocks::RowWork work)
{
    return work == ServerLocks::RowWork::Completion ? 0 : 1;
}

// A claim held across transactions, in this program's own bookkeeping of them.
qint64 claimKey(ServerLocks::RowWork work, qint32 id)
{
    return (qint64(workBit(work)) << 32) | quint32(id);
}

// A folder tag as a lock number: the same on every machine for the same tag. Two tags that meet
// on one number only make their folders wait for each other.
qint32 folderKey(const QString &folderTag)
{
    const QByteArray digest = QCryptographicHash::hash(folderTag.toUtf8(), QCryptographicHash::Sha1);
    return qint32((quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16)
                  | (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3])));
}

// SQL Server's application locks, by resource name. The return code of sp_getapplock is 0 or 1
// when the lock is granted.
QString sqlServerAppLock(const QString &owner, int timeoutMs)
{
    return QStringLiteral("declare @r int; exec @r = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', "
                          "@LockOwner = '%1', @LockTimeout = %2; select case when @r >= 0 then 1 else 0 end")
        .arg(owner)
        .arg(timeoutMs);
}

QString folderResource(const QString &folderTag) { return QStringLiteral("vantor folder ") + folderTag; }
QString rowResource(ServerLocks::RowWork work, qint32 id)
{
    return (work == ServerLocks::RowWork::Completion ? QStringLiteral("vantor row %1") : QStringLiteral("vantor verify %1"))
        .arg(id);
}

}  // namespace

ServerLocks::ServerLocks(CatalogueConnection &connection) : m_connection(connection)
{
}

bool ServerLocks::inUse() const
{
    return !m_refused && m_connection.isOpen() && m_connection.dialect() != SqlDialect::Sqlite;
}

void ServerLocks::reportRefusal()
{
    // Nothing to write (all but once in a scanner's life): no hand-over to the catalogue's thread.
    if (!m_hasUnreported.load())
        return;
    const QString line = m_connection.run([this] {
        if (m_unreported.isEmpty() || m_connection.inTransaction())
            return QString();
        m_hasUnreported = false;
        return std::exchange(m_unreported, QString());
    });
    if (!line.isEmpty())
        m_connection.report(line);
}

bool ServerLocks::lockFolder(const QString &folderTag)
{
    return m_connection.run([&]() -> bool {
        reportRefusal();
        if (!inUse() || !m_connection.inTransaction())
            return true;
        if (m_connection.dialect() == SqlDialect::PostgreSql)
            return run(QStringLiteral("select pg_advisory_xact_lock(cast(? as integer), cast(? as integer))"),
                       {kFolderClass, folderKey(folderTag)}, nullptr)
                || m_refused;
        // Waits as long as a statement may last.
        bool granted = false;
        const bool ran = run(sqlServerAppLock(QStringLiteral("Transaction"), CatalogueConnection::kStatementTimeoutS * 1000),
                             {folderResource(folderTag)}, &granted);
        return (ran && granted) || m_refused;
    });
}

ServerLocks::Claim ServerLocks::claimRow(qint32 id, RowWork work)
{
    return m_connection.run([&]() -> ServerLocks::Claim {
        reportRefusal();
        if (!inUse())
            return Claim::Taken;
        const bool withTransaction = m_connection.inTransaction();
        bool granted = true;
        bool ran = false;
        if (m_connection.dialect() == SqlDialect::PostgreSql) {
            ran = run(pgRowLock(withTransaction ? "pg_try_advisory_xact_lock" : "pg_try_advisory_lock"),
                      {workBit(work), id}, &granted);
        } else {
            ran = run(sqlServerAppLock(withTransaction ? QStringLiteral("Transaction") : QStringLiteral("Session"), 0),
                      {rowResource(work, id)}, &granted);
        }
        if (!ran)
            return Claim::Taken;
        if (granted && !withTransaction)
            sessionClaims().insert(claimKey(work, id));
        return granted ? Claim::Taken : Claim::HeldElsewhere;
    });
}

void ServerLocks::releaseRow(qint32 id, RowWork work)
{
    return m_connection.run([&]() -> void {
        reportRefusal();
        if (!sessionClaims().remove(claimKey(work, id)) || !inUse())
            return;
        if (m_connection.dialect() == SqlDialect::PostgreSql)
            run(pgRowLock("pg_advisory_unlock"), {workBit(work), id}, nullptr);
        else
            run(QStringLiteral("exec sp_releaseapplock @Resource = ?, @LockOwner = 'Session'"), {rowResource(work, id)},
                nullptr);
    });
}

QSet<qint64> &ServerLocks::sessionClaims()
{
    // Claims end with the connection that took them.
    if (m_claimsGeneration != m_connection.generation()) {
        m_sessionClaims.clear();
        m_claimsGeneration = m_connection.generation();
    }
    return m_sessionClaims;
}

bool ServerLocks::run(const QString &sql, const QVariantList &values, bool *answer)
{
    // On PostgreSQL a failed statement voids the whole transaction: a refusal is undone to a
    // savepoint, so the rows of the transaction can still be written.
    const bool guard = m_connection.dialect() == SqlDialect::PostgreSql && m_connection.inTransaction();
    QSqlQuery savepoint(m_connection.database());
    if (guard)
        savepoint.exec(QStringLiteral("savepoint vantor_lock"));
    bool refused = false;
    const Result<QSqlQuery *> prepared = m_connection.prepared(sql);
    QString why = prepared.error();
    bool ok = prepared.ok();
    if (prepared) {
        QSqlQuery *q = *prepared;
        for (const QVariant &value : values)
            q->addBindValue(value);
        ok = q->exec();
        if (!ok) {
            refused = FaultOf(m_connection.dialect(), q->lastError()) == StatementFault;
            // A refusal is met by working alone, not a fault of the run; anything else (a
            // connection lost, a wait timed out) is the connection's to remember.
            why = refused ? m_connection.scrub(q->lastError().text().trimmed()) : m_connection.failure(q->lastError()).reason;
        } else if (answer)
            *answer = q->next() && q->value(0).toBool();
        q->finish();
    }
    if (guard) {
        if (!ok)
            savepoint.exec(QStringLiteral("rollback to savepoint vantor_lock"));
        savepoint.exec(QStringLiteral("release savepoint vantor_lock"));
    }
    // Only a statement the server ran and refused (no permission, no such function) says the
    // locks are withheld.
    if (refused) {
        m_refused = true;
        m_unreported = kRefused + why.simplified() + QStringLiteral("\r\n");
        m_hasUnreported = true;
    }
    return ok;
}

}  // namespace vantor
