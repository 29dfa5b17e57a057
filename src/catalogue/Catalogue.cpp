#include "catalogue/Catalogue.h"

#include "catalogue/Columns.h"
#include "catalogue/RowOwnership.h"
#include "catalogue/SelectionText.h"
#include "db/CatalogueConnection.h"
#include "db/Dialect.h"
#include "log/LogBox.h"
#include "platform/VbText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace vantor {

namespace {

// Ends a statement when the step that used it ends, whatever way it leaves: a statement left
// active would hold a read lock on a file catalogue and keep the host from writing.
class Finish {
public:
    explicit Finish(QSqlQuery *q) : m_q(q) {}
    ~Finish()
    {
        if (m_q)
            m_q->finish();
    }
    Finish(const Finish &) = delete;
    Finish &operator=(const Finish &) = delete;

private:
    QSqlQuery *m_q;
};

CatalogRecord readRow(const QSqlQuery &q)
{
    CatalogRecord row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.addReadField(rec.fieldName(i), q.value(i));
    return row;
}

// The first of the rows read, none when there is none.
RowResult firstOf(RowsResult rows)
{
    if (!rows)
        return rows.failure();
    if (rows->isEmpty())
        return std::optional<CatalogRecord>();
    return std::optional<CatalogRecord>(std::move(rows->first()));
}

// The host's per-task tables, quoted for a statement: every table whose name begins with
// "task_" in any case. On PostgreSQL only the tables that an unqualified name would reach (those
// of the schemas on the search path), as the host's own statements would.
QStringList taskTables(CatalogueConnection &connection)
{
    const SqlDialect d = connection.dialect();
    QSqlDatabase db = connection.database();
    QStringList visibleSchemas;
    if (d == SqlDialect::PostgreSql) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("select unnest(current_schemas(false))"))) {
            while (q.next())
                visibleSchemas.append(q.value(0).toString());
        }
    }
    QStringList result;
    for (const QString &table : db.tables(QSql::Tables)) {
        if (BareTableName(d, table).left(5).toLower() != u"task_")
            continue;
        if (d == SqlDialect::PostgreSql) {
            const qsizetype dot = table.indexOf(u'.');
            const QString schema = dot < 0 ? QStringLiteral("public") : table.left(dot);
            if (!visibleSchemas.contains(schema))
                continue;
        }
        result.append(QuotedTableName(d, table));
    }
    return result;
}

// Named placeholders ":c0", ":c1", ... for the rows added in quantity: binding by name costs
// one look-up, binding by position formats a name for every value.
const QString &placeholder(qsizetype i)
{
    static const QVector<QString> names = [] {
        QVector<QString> n;
        for (int k = 0; k < 128; ++k)
            n.append(QStringLiteral(":c%1").arg(k));
        return n;
    }();
    static const QString beyond;
    return i < names.size() ? names[i] : beyond;
}

// A file-name ending that SQL "like" compares as the file list does: ASCII characters that are
// none of the file list's wildcards.
bool isPlainEnding(const QString &ending)
{
    return std::all_of(ending.begin(), ending.end(), [](QChar c) {
        return c.unicode() >= 32 && c.unicode() < 127 && c != u'*' && c != u'?' && c != u'#' && c != u'[';
    });
}

// Literal text for a "like ... escape '!'" pattern.
QString escapeLike(QString text)
{
    text.replace(u'!', QStringLiteral("!!"));
    text.replace(u'%', QStringLiteral("!%"));
    text.replace(u'_', QStringLiteral("!_"));
    return text;
}

}  // namespace

Catalogue::Catalogue(CatalogueConnection &connection) : m_connection(connection), m_locks(connection)
{
}

quint64 Catalogue::connectionGeneration() const
{
    return m_connection.generation();
}

Status Catalogue::OpenScanRecordsets()
{
    return m_connection.run([&]() -> Status {
        const SqlDialect d = m_connection.dialect();
        const Result<QSqlQuery *> opened =
            executed(SelectTop(d, 10, verifyRows(d) + u' ' + OrderNullsFirst(d, QStringLiteral("scandate"))), {});
        if (opened) {
            (*opened)->finish();
            m_indexReport.check(m_connection);
            return {};
        }
        // Not fatal: the workers' own selections fail the same way and the next reconnect tries
        // again; the log says why nothing is scanned.
        m_connection.report(QStringLiteral("Unable to open the scan records - ") + opened.error()
                                    + QStringLiteral("\r\n"));
        return opened.failure();
    });
}

RowResult Catalogue::findByTag(const QString &folderAndFileTag)
{
    return m_connection.run([&]() -> RowResult {
        return firstOf(selectWith(QStringLiteral("Select * from filedata where folderandfiletag = ?"), {folderAndFileTag}, 1));
    });
}

RowsResult Catalogue::rowsOfFolder(const QString &folderTag, bool currentScanNullOnly)
{
    return m_connection.run([&]() -> RowsResult {
        QVariantList values{folderTag};
        QString sql = QStringLiteral("select * from filedata where foldertag = ?");
        if (currentScanNullOnly)
            sql += QStringLiteral(" and currentscan is null");
        sql += owned(values);
        return selectWith(sql, values);
    });
}

QString Catalogue::owned(QVariantList &values) const
{
    return m_ownership ? m_ownership->clause(values, shared()) : QString();
}

Result<QSqlQuery *> Catalogue::executed(const QString &sql, const QVariantList &values)
{
    const Result<QSqlQuery *> prepared = m_connection.prepared(sql);
    if (!prepared)
        return prepared;
    QSqlQuery *q = *prepared;
    for (const QVariant &value : values)
        q->addBindValue(value);
    if (q->exec())
        return q;
    const Failure why = m_connection.failure(q->lastError());
    q->finish();
    return why;
}

RowsResult Catalogue::selectWith(const QString &sql, const QVariantList &values, qsizetype limit)
{
    const Result<QSqlQuery *> done = executed(sql, values);
    if (!done)
        return done.failure();
    QSqlQuery *q = *done;
    Finish finish(q);
    QVector<CatalogRecord> rows;
    while ((limit < 0 || rows.size() < limit) && q->next())
        rows.append(readRow(*q));
    // A connection lost in the middle of the rows ends the loop as if they were all read.
    if (q->lastError().isValid())
        return m_connection.failure(q->lastError());
    return rows;
}

Result<qint64> Catalogue::countFolderRows(QChar drive, const QString &filefolder, const QStringList &extensions)
{
    return m_connection.run([&]() -> Result<qint64> {
        if (extensions.isEmpty())
            return qint64(0);
        // The count must agree with the folder's file list on every engine, or an unchanged folder
        // would be walked again and again: the folder compares exactly (none of its characters is a
        // wildcard) and a name's ending without regard to case, as the file list's patterns do.
        // SQLite and PostgreSQL count by themselves when every ending is plain ASCII (their case
        // rules agree there); otherwise the rows' names are compared here, by the file list's rule.
        const bool engineCounts = m_connection.dialect() != SqlDialect::SqlServer
            && std::all_of(extensions.begin(), extensions.end(), [](const QString &e) { return isPlainEnding(e); });
        return engineCounts ? countFolderRowsByEngine(drive, filefolder, extensions)
                            : countFolderRowsByName(drive, filefolder, extensions);
    });
}

Result<QSqlQuery *> Catalogue::folderRowsQuery(const QString &columns, const QString &nameTest, QChar drive,
                                              const QString &filefolder)
{
    // Another machine's rows of the same folder path never stand in for this machine's files.
    QVariantList values{QString(drive.toUpper()), QString(drive.toLower()), filefolder};
    const QString ownedRows = owned(values);
    const Result<QSqlQuery *> prepared = m_connection.prepared(
        QStringLiteral("select ") + columns + QStringLiteral(" from filedata where drive in (?, ?) and filefolder = ?")
        + ownedRows + nameTest);
    if (prepared) {
        for (const QVariant &value : values)
            (*prepared)->addBindValue(value);
    }
    return prepared;
}

Result<qint64> Catalogue::countFolderRowsByEngine(QChar drive, const QString &filefolder, const QStringList &extensions)
{
    // SQLite's "like" ignores the case of ASCII letters only; PostgreSQL does the same with the
    // "C" rules, whatever the database's own.
    const QString name = m_connection.dialect() == SqlDialect::PostgreSql
        ? QStringLiteral("lower(filename collate \"C\")")
        : QStringLiteral("filename");
    QStringList tests;
    for (qsizetype i = 0; i < extensions.size(); ++i)
        tests.append(name + QStringLiteral(" like ? escape '!'"));
    const Result<QSqlQuery *> prepared = folderRowsQuery(
        QStringLiteral("count(*)"), QStringLiteral(" and (") + tests.join(QStringLiteral(" or ")) + u')', drive, filefolder);
    if (!prepared)
        return prepared.failure();
    QSqlQuery *q = *prepared;
    Finish finish(q);
    for (const QString &extension : extensions)
        q->addBindValue(u'%' + escapeLike(extension.toLower()));
    if (!q->exec() || !q->next())
        return m_connection.failure(q->lastError());
    return q->value(0).toLongLong();
}

Result<qint64> Catalogue::countFolderRowsByName(QChar drive, const QString &filefolder, const QStringList &extensions)
{
    const Result<QSqlQuery *> prepared =
        folderRowsQuery(QStringLiteral("filefolder, filename"), QString(), drive, filefolder);
    if (!prepared)
        return prepared.failure();
    QSqlQuery *q = *prepared;
    Finish finish(q);
    if (!q->exec())
        return m_connection.failure(q->lastError());
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(u'*' + extension);
    qint64 count = 0;
    while (q->next()) {
        // The engine may have compared the folder more loosely than asked.
        if (q->value(0).toString() != filefolder)
            continue;
        const QString name = q->value(1).toString();
        count += std::any_of(patterns.begin(), patterns.end(),
                             [&](const QString &p) { return LikeMatch(name, p, Qt::CaseInsensitive); });
    }
    if (q->lastError().isValid())
        return m_connection.failure(q->lastError());
    return count;
}

Result<QString> Catalogue::insertText(const QVector<std::pair<QString, QVariant>> &assigned)
{
    const bool returning = m_connection.dialect() == SqlDialect::PostgreSql;
    bool same = m_insertColumns.size() == assigned.size() && m_insertText.endsWith(u" returning ID") == returning;
    for (qsizetype i = 0; same && i < assigned.size(); ++i)
        same = m_insertColumns[i] == assigned[i].first;
    if (same)
        return m_insertText;
    m_insertColumns.clear();
    m_insertText.clear();
    QString sql = QStringLiteral("insert into filedata (");
    QStringList columns;
    for (qsizetype i = 0; i < assigned.size(); ++i) {
        const QString &column = assigned[i].first;
        if (!IsPlainIdentifier(column))
            return Failure(QStringLiteral("Not a column name: ") + column);
        sql += (i > 0 ? QStringLiteral(", ") : QString()) + column;
        columns.append(column);
    }
    sql += QStringLiteral(") values (");
    for (qsizetype i = 0; i < assigned.size(); ++i)
        sql += (i > 0 ? QStringLiteral(", ") : QString()) + placeholder(i);
    sql += u')';
    // PostgreSQL reports the new row's key with the insert itself.
    if (returning)
        sql += QStringLiteral(" returning ID");
    m_insertColumns = columns;
    m_insertText = sql;
    return m_insertText;
}

Status Catalogue::insert(CatalogRecord &row)
{
    return m_connection.run([&]() -> Status {
        const auto &assigned = row.assigned();
        if (assigned.isEmpty() || placeholder(assigned.size() - 1).isEmpty())
            return Failure(QStringLiteral("No column or too many columns assigned"));
        const Result<QString> sql = insertText(assigned);
        if (!sql)
            return sql.failure();
        const Result<QSqlQuery *> prepared = m_connection.prepared(*sql);
        if (!prepared)
            return prepared.failure();
        QSqlQuery *q = *prepared;
        Finish finish(q);
        const SqlDialect dialect = m_connection.dialect();
        for (qsizetype i = 0; i < assigned.size(); ++i)
            q->bindValue(placeholder(i), assigned[i].second);
        if (!q->exec())
            return m_connection.failure(q->lastError());
        QVariant id;
        if (dialect == SqlDialect::PostgreSql)
            id = q->next() ? q->value(0) : QVariant();
        else if (dialect == SqlDialect::Sqlite)
            id = q->lastInsertId();
        row.settleAssigned(id);
        return {};
    });
}

Status Catalogue::update(CatalogRecord &row)
{
    return m_connection.run([&]() -> Status {
        const auto &assigned = row.assigned();
        if (assigned.isEmpty())
            return {};
        const qint32 id = row.id();
        if (id == 0)
            return Failure(QStringLiteral("The row has no ID"));
        QStringList sets;
        QVariantList values;
        for (const auto &[column, value] : assigned) {
            if (!IsPlainIdentifier(column) || column.compare(col::ID, Qt::CaseInsensitive) == 0)
                return Failure(QStringLiteral("Not a column that may be written: ") + column);
            sets.append(column + QStringLiteral(" = ?"));
            values << value;
        }
        values << id;
        const Result<QSqlQuery *> done =
            executed(QStringLiteral("update filedata set %1 where ID = ?").arg(sets.join(QStringLiteral(", "))), values);
        if (!done)
            return done.failure();
        (*done)->finish();
        row.settleAssigned();
        return {};
    });
}

FolderTags FolderTags::of(const QVector<CatalogRecord> &rows)
{
    FolderTags folder;
    folder.tags.reserve(rows.size());
    for (const CatalogRecord &row : rows) {
        const QString tag = row.text(col::FolderAndFileTag);
        folder.tags.insert(tag);
        folder.byName[row.text(col::FileName)].append(tag);
    }
    return folder;
}

Status Catalogue::addInPlaceOf(CatalogRecord &row, const QStringList &replaces, bool *alreadyThere)
{
    return m_connection.run([&]() -> Status {
        if (!m_connection.inTransaction() && beginBatch(CatalogueConnection::WriteLock::AtStart)) {
            Status done = addInPlaceOf(row, replaces, alreadyThere);
            if (done)
                done = commitBatch();
            if (!done)
                rollbackBatch();
            return done;
        }
        *alreadyThere = false;
        if (m_connection.inTransaction()) {
            // Under the folder's lock (a shared server) and inside the transaction, the rows another
            // scanner committed before it are visible.
            if (!m_locks.lockFolder(row.text(col::FolderTag)))
                return Failure(QStringLiteral("The folder could not be locked for its new rows"));
            const RowResult found = findByTag(row.text(col::FolderAndFileTag));
            if (!found)
                return found.failure();
            *alreadyThere = found->has_value();
        }
        // Added before the rows it replaces go: without a transaction the host may see the file
        // twice for a moment, never not at all.
        if (!*alreadyThere) {
            if (const Status added = insert(row); !added)
                return added;
        }
        for (const QString &tag : replaces) {
            if (const Status deleted = DeleteCatalogRecord(tag); !deleted)
                return deleted;
        }
        return {};
    });
}

bool Catalogue::beginBatch(CatalogueConnection::WriteLock lock)
{
    return m_connection.beginTransaction(lock);
}

Status Catalogue::commitBatch()
{
    return m_connection.commitTransaction();
}

void Catalogue::rollbackBatch()
{
    m_connection.rollbackTransaction();
}

RowResult Catalogue::firstRow(const QString &selectionAfterTop, const QVariantList &values)
{
    return firstOf(selectWith(SelectTop(m_connection.dialect(), 1, selectionAfterTop), values, 1));
}

Result<std::optional<QVariant>> Catalogue::firstValue(const QString &sql, const QVariantList &values)
{
    const Result<QSqlQuery *> done = executed(sql, values);
    if (!done)
        return done.failure();
    QSqlQuery *q = *done;
    Finish finish(q);
    if (!q->next())
        return q->lastError().isValid() ? Result<std::optional<QVariant>>(m_connection.failure(q->lastError()))
                                        : std::optional<QVariant>();
    return std::optional<QVariant>(q->value(0));
}

Status Catalogue::execWith(const QString &statement, const QVariant &value)
{
    const Result<QSqlQuery *> done = executed(statement, {value});
    if (!done)
        return done.failure();
    (*done)->finish();
    return {};
}

Status Catalogue::DeleteCatalogRecord(const QString &folderAndFileTag)
{
    return m_connection.run([&]() -> Status {
        if (Status deleted = execWith(QStringLiteral("delete from filedata where folderandfiletag = ?"), folderAndFileTag);
            !deleted)
            return deleted;
        // A table whose delete fails is passed over. Inside a batch on PostgreSQL a failed
        // statement would void the whole transaction, so each table gets a savepoint there.
        const bool guard = m_connection.dialect() == SqlDialect::PostgreSql && m_connection.inTransaction();
        QSqlQuery savepoint(m_connection.database());
        for (const QString &table : taskTables(m_connection)) {
            if (guard)
                savepoint.exec(QStringLiteral("savepoint vantor_task_delete"));
            const bool ok = execWith(QStringLiteral("delete from %1 where folderandfiletag = ?").arg(table), folderAndFileTag).ok();
            if (guard) {
                if (!ok)
                    savepoint.exec(QStringLiteral("rollback to savepoint vantor_task_delete"));
                savepoint.exec(QStringLiteral("release savepoint vantor_task_delete"));
            }
        }
        return {};
    });
}

Status Catalogue::deleteRow(qint32 id)
{
    return m_connection.run([&]() -> Status {
        return execWith(QStringLiteral("delete from filedata where ID = ?"), id);
    });
}

}  // namespace vantor
