#include "catalogue/Catalogue.h"

#include "db/CatalogueConnection.h"
#include "db/Dialect.h"
#include "log/LogBox.h"
#include "platform/VbText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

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

// A row just written becomes a row as read, so that a later update finds its columns and ID.
void settle(CatalogRecord &row, const QVariant &id)
{
    for (const auto &[column, value] : row.assigned())
        row.addReadField(column, value);
    if (id.isValid() && !id.isNull())
        row.addReadField(QStringLiteral("ID"), id);
    row.clearAssigned();
}

// The verification selection without its "top" part, shared by OpenScanRecordsets and
// firstToVerify.
QString verifySelection(SqlDialect d)
{
    const QString like = LikeOperator(d);
    return QStringLiteral("from filedata where islocal %1 'Y' and source %1 'Scanned' ").arg(like)
        + OrderNullsFirst(d, QStringLiteral("scandate"));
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

}  // namespace

Catalogue::Catalogue(CatalogueConnection &connection) : m_connection(connection)
{
}

bool Catalogue::OpenScanRecordsets(QString *error)
{
    QString why;
    QSqlQuery *q = m_connection.prepared(SelectTop(m_connection.dialect(), 10, verifySelection(m_connection.dialect())), &why);
    bool ok = false;
    if (q) {
        Finish finish(q);
        ok = q->exec();
        if (!ok)
            why = m_connection.errorText(q->lastError());
    }
    if (!ok) {
        // Not fatal: the workers' own selections fail the same way and the next reconnect
        // tries again; the log says why nothing is scanned.
        m_connection.log().AppendLog(QStringLiteral("Unable to open the scan records - ") + why
                                     + QStringLiteral("\r\n"));
        if (error)
            *error = why;
    }
    return ok;
}

RowResult Catalogue::findByTag(const QString &folderAndFileTag)
{
    RowResult result;
    QSqlQuery *q = m_connection.prepared(QStringLiteral("Select * from filedata where folderandfiletag = ?"), &result.error);
    if (!q)
        return result;
    Finish finish(q);
    q->addBindValue(folderAndFileTag);
    if (!q->exec()) {
        result.error = m_connection.errorText(q->lastError());
        return result;
    }
    if (q->next())
        result.row = readRow(*q);
    result.ok = true;
    return result;
}

RowsResult Catalogue::rowsOfFolder(const QString &folderTag, bool currentScanNullOnly)
{
    RowsResult result;
    QString sql = QStringLiteral("select * from filedata where foldertag = ?");
    if (currentScanNullOnly)
        sql += QStringLiteral(" and currentscan is null");
    QSqlQuery *q = m_connection.prepared(sql, &result.error);
    if (!q)
        return result;
    Finish finish(q);
    q->addBindValue(folderTag);
    if (!q->exec()) {
        result.error = m_connection.errorText(q->lastError());
        return result;
    }
    while (q->next())
        result.rows.append(readRow(*q));
    // A connection lost in the middle of the rows ends the loop as if they were all read.
    if (q->lastError().isValid()) {
        result.rows.clear();
        result.error = m_connection.errorText(q->lastError());
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<qint64> Catalogue::countFolderRows(QChar drive, const QString &filefolder, const QStringList &extensions)
{
    if (extensions.isEmpty())
        return 0;
    // The engines' pattern matching differs (case, "[" and "_" as wildcards, trailing blanks):
    // the index finds the folder's rows, and the folder and the name endings are then compared
    // here, by the same rule that lists the folder's files.
    QSqlQuery *q = m_connection.prepared(
        QStringLiteral("select filefolder, filename from filedata where drive in (?, ?) and filefolder = ?"));
    if (!q)
        return std::nullopt;
    Finish finish(q);
    q->addBindValue(QString(drive.toUpper()));
    q->addBindValue(QString(drive.toLower()));
    q->addBindValue(filefolder);
    if (!q->exec())
        return std::nullopt;
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(u'*' + extension);
    qint64 count = 0;
    while (q->next()) {
        if (q->value(0).toString() != filefolder)
            continue;
        const QString name = q->value(1).toString();
        for (const QString &pattern : patterns) {
            if (LikeMatch(name, pattern, Qt::CaseInsensitive)) {
                ++count;
                break;
            }
        }
    }
    if (q->lastError().isValid())
        return std::nullopt;
    return count;
}

bool Catalogue::insert(CatalogRecord &row, QString *error)
{
    const auto &assigned = row.assigned();
    if (assigned.isEmpty()) {
        if (error)
            *error = QStringLiteral("No column assigned");
        return false;
    }
    QStringList columns;
    QStringList marks;
    for (const auto &[column, value] : assigned) {
        if (!IsPlainIdentifier(column)) {
            if (error)
                *error = QStringLiteral("Not a column name: ") + column;
            return false;
        }
        columns.append(column);
        marks.append(QStringLiteral("?"));
    }
    QString sql = QStringLiteral("insert into filedata (%1) values (%2)").arg(columns.join(QStringLiteral(", ")),
                                                                            marks.join(QStringLiteral(", ")));
    const SqlDialect dialect = m_connection.dialect();
    if (dialect == SqlDialect::PostgreSql)
        sql += QStringLiteral(" returning ID");
    QSqlQuery *q = m_connection.prepared(sql, error);
    if (!q)
        return false;
    Finish finish(q);
    for (const auto &[column, value] : assigned)
        q->addBindValue(value);
    if (!q->exec()) {
        if (error)
            *error = m_connection.errorText(q->lastError());
        return false;
    }
    QVariant id;
    if (dialect == SqlDialect::PostgreSql)
        id = q->next() ? q->value(0) : QVariant();
    else if (dialect == SqlDialect::Sqlite)
        id = q->lastInsertId();
    settle(row, id);
    return true;
}

bool Catalogue::update(CatalogRecord &row, QString *error)
{
    const auto &assigned = row.assigned();
    if (assigned.isEmpty())
        return true;
    const qint32 id = row.id();
    if (id == 0) {
        if (error)
            *error = QStringLiteral("The row has no ID");
        return false;
    }
    QStringList sets;
    for (const auto &[column, value] : assigned) {
        if (!IsPlainIdentifier(column) || column.compare(u"ID", Qt::CaseInsensitive) == 0) {
            if (error)
                *error = QStringLiteral("Not a column that may be written: ") + column;
            return false;
        }
        sets.append(column + QStringLiteral(" = ?"));
    }
    QSqlQuery *q = m_connection.prepared(
        QStringLiteral("update filedata set %1 where ID = ?").arg(sets.join(QStringLiteral(", "))), error);
    if (!q)
        return false;
    Finish finish(q);
    for (const auto &[column, value] : assigned)
        q->addBindValue(value);
    q->addBindValue(id);
    if (!q->exec()) {
        if (error)
            *error = m_connection.errorText(q->lastError());
        return false;
    }
    settle(row, QVariant());
    return true;
}

bool Catalogue::beginBatch()
{
    return m_connection.beginTransaction();
}

bool Catalogue::commitBatch(QString *error)
{
    return m_connection.commitTransaction(error);
}

void Catalogue::rollbackBatch()
{
    m_connection.rollbackTransaction();
}

RowResult Catalogue::firstToVerify()
{
    RowResult result;
    QSqlQuery *q = m_connection.prepared(SelectTop(m_connection.dialect(), 1, verifySelection(m_connection.dialect())),
                                         &result.error);
    if (!q)
        return result;
    Finish finish(q);
    if (!q->exec()) {
        result.error = m_connection.errorText(q->lastError());
        return result;
    }
    if (q->next())
        result.row = readRow(*q);
    result.ok = true;
    return result;
}

RowResult Catalogue::firstToComplete(const QSet<qint32> &skipIds)
{
    const SqlDialect d = m_connection.dialect();
    const QString like = LikeOperator(d);
    QString rest = QStringLiteral("from filedata where (islocal %1 'Y' and source %1 'Scanned') and ((crc32 is null or "
                                  "md5 is null) or (filetype %1 'Photos' and (height is null or average_r is null or "
                                  "pattern is null)) or (filetype %1 'Music' and (seconds is null)) )")
                       .arg(like);
    QList<qint32> skipped = skipIds.values();
    std::sort(skipped.begin(), skipped.end());
    if (!skipped.isEmpty()) {
        QStringList marks;
        marks.fill(QStringLiteral("?"), skipped.size());
        rest += QStringLiteral(" and ID not in (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    RowResult result;
    QSqlQuery *q = m_connection.prepared(SelectTop(d, 1, rest), &result.error);
    if (!q)
        return result;
    Finish finish(q);
    for (qint32 id : skipped)
        q->addBindValue(id);
    if (!q->exec()) {
        result.error = m_connection.errorText(q->lastError());
        return result;
    }
    if (q->next())
        result.row = readRow(*q);
    result.ok = true;
    return result;
}

bool Catalogue::DeleteCatalogRecord(const QString &folderAndFileTag, QString *error)
{
    QSqlQuery *q = m_connection.prepared(QStringLiteral("delete from filedata where folderandfiletag = ?"), error);
    if (!q)
        return false;
    {
        Finish finish(q);
        q->addBindValue(folderAndFileTag);
        if (!q->exec()) {
            if (error)
                *error = m_connection.errorText(q->lastError());
            return false;
        }
    }
    // A table whose delete fails is passed over. Inside a batch on PostgreSQL a failed
    // statement would void the whole transaction, so each table gets a savepoint there.
    const bool guard = m_connection.dialect() == SqlDialect::PostgreSql && m_connection.inTransaction();
    QSqlQuery savepoint(m_connection.database());
    for (const QString &table : taskTables(m_connection)) {
        if (guard)
            savepoint.exec(QStringLiteral("savepoint vantor_task_delete"));
        QSqlQuery *t = m_connection.prepared(QStringLiteral("delete from %1 where folderandfiletag = ?").arg(table));
        bool ok = false;
        if (t) {
            Finish finish(t);
            t->addBindValue(folderAndFileTag);
            ok = t->exec();
        }
        if (guard) {
            if (!ok)
                savepoint.exec(QStringLiteral("rollback to savepoint vantor_task_delete"));
            savepoint.exec(QStringLiteral("release savepoint vantor_task_delete"));
        }
    }
    return true;
}

bool Catalogue::deleteRow(qint32 id, QString *error)
{
    QSqlQuery *q = m_connection.prepared(QStringLiteral("delete from filedata where ID = ?"), error);
    if (!q)
        return false;
    Finish finish(q);
    q->addBindValue(id);
    if (!q->exec()) {
        if (error)
            *error = m_connection.errorText(q->lastError());
        return false;
    }
    return true;
}

}  // namespace vantor
