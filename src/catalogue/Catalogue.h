#pragma once
// The statements that the workers run on the catalogue's filedata table. Every value from
// outside (tags, folder and file names, patterns) is a bound parameter. Every method finishes
// its statement before it returns, so no read lock is held between steps and the host can write.
#include "catalogue/CatalogRecord.h"
#include "catalogue/Columns.h"
#include "db/ServerLocks.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <optional>

class QSqlQuery;

namespace vantor {

class CatalogueConnection;
class RowOwnership;

// A place in the verification order (scandate, rows without one first, then ID). The first
// row of all when `started` is false.
struct VerifyPosition {
    bool started = false;
    QVariant scandate;   // null for the rows without a scandate
    qint32 id = 0;

    static VerifyPosition of(const CatalogRecord &row) { return {true, row.value(col::ScanDate), row.id()}; }
};

// Every statement returns a Result: on failure the engine's reason, classed by the connection
// (CatalogueConnection::errorText), so the caller can log why.
// One row looked up: a failed statement, or the row (none when no row matched).
using RowResult = Result<std::optional<CatalogRecord>>;
// The rows of a selection; a failure when the statement or the reading of its rows failed.
using RowsResult = Result<QVector<CatalogRecord>>;

class Catalogue {
public:
    explicit Catalogue(CatalogueConnection &connection);
    // The connection the statements run on (to class a failure).
    const CatalogueConnection &connection() const { return m_connection; }

    // Limits the selections that verify, complete, weed and count rows (firstToVerify,
    // firstToComplete, countToComplete, rowsOfFolder, countFolderRows) to the rows `ownership`
    // says are this scanner's; null (the default) takes every row. Must outlive the catalogue.
    void setOwnership(const RowOwnership *ownership) { m_ownership = ownership; }

    // The locks through which the scanners sharing a server catalogue keep out of each other's
    // way (a folder's new rows, a row being completed).
    ServerLocks &locks() { return m_locks; }

    // The connection's generation (CatalogueConnection::generation): rows looked up under one
    // generation may be written only while it is still the current one.
    quint64 connectionGeneration() const;

    // The check run after every connect: the verification selection opens ("top 10").
    // A failure is also logged ("Unable to open the scan records - <reason>").
    Status OpenScanRecordsets();

    // "Select * from filedata where folderandfiletag = ?"
    RowResult findByTag(const QString &folderAndFileTag);
    // "select * from filedata where foldertag = ?" [and currentscan is null], this scanner's rows
    // only
    RowsResult rowsOfFolder(const QString &folderTag, bool currentScanNullOnly = false);

    // The folder scan's count: catalogued rows on `drive` whose filefolder is `filefolder` and
    // whose FileName ends with one of `extensions` (".jpg"). Compared the same way on every
    // engine: folder exactly (no character of it acts as a wildcard), name endings without
    // regard to case. A failure when the query failed.
    Result<qint64> countFolderRows(QChar drive, const QString &filefolder, const QStringList &extensions);

    // Adds a row with the assigned columns in their order; the database assigns ID.
    // Refused (a failure) when no column, too many, or a name that is not a column is assigned.
    Status insert(CatalogRecord &row);
    // Writes the assigned columns of a row read earlier (by its ID) and clears the assignments.
    // Nothing assigned is a success; a row without ID or an assigned ID is refused.
    Status update(CatalogRecord &row);

    // New rows of one folder may be added in one transaction.
    bool beginBatch();
    Status commitBatch();
    void rollbackBatch();

    // "select top 1 * from filedata where islocal like 'Y' and source like 'Scanned'
    //  order by scandate" (rows without a scandate first), rows of equal scandate by ID. Only
    // the rows after `after` in that order are read, and none of the drives of `skipDrives`.
    RowResult firstToVerify(const VerifyPosition &after = {}, const QStringList &skipDrives = {});
    // The completion selection, by ID: the first row after ID `afterId` that still lacks data
    // the null-data pass can fill, on none of the drives of `skipDrives`. A row that lacks only
    // music data which its name cannot give (a "Music" row not named ".mp3" or ".wma") is not
    // taken.
    RowResult firstToComplete(qint32 afterId = 0, const QStringList &skipDrives = {});
    // The first `count` rows of the same selection (the rows a run will reach next).
    RowsResult nextToComplete(qint32 afterId, const QStringList &skipDrives, int count);
    // How many rows the completion selection holds, wherever its cursor stands: the rows still
    // lacking data the null-data pass can fill. A failure when the count failed.
    Result<qint64> countToComplete();

    // Deletes the file's rows from filedata and from every table whose name begins with "task_"
    // (any case). A failure when the filedata delete failed (the task tables are then untouched);
    // a task table whose delete fails is passed over.
    Status DeleteCatalogRecord(const QString &folderAndFileTag);
    // Deletes one row by its ID (the disc scan's stale rows).
    Status deleteRow(qint32 id);

private:
    // The completion selection after `afterId` ("from ... order by ID"), its values appended.
    QString completionAfter(qint32 afterId, const QStringList &skipDrives, QVariantList &values) const;
    // The first row of "select top 1 * " + the selection, with `values` bound in order.
    RowResult firstRow(const QString &selectionAfterTop, const QVariantList &values);
    // The rows (at most `limit`, all when negative) of a selection with `values` bound in order.
    RowsResult selectWith(const QString &sql, const QVariantList &values, qsizetype limit = -1);
    // The condition that limits a selection to this scanner's rows, its values appended to
    // `values`; "" without an ownership.
    QString owned(QVariantList &values) const;
    // Runs a prepared statement with one bound value.
    Status execWith(const QString &statement, const QVariant &value);
    // The two ways of countFolderRows: the engine counts (endings of plain ASCII), or the
    // folder's names are read and compared here.
    Result<qint64> countFolderRowsByEngine(QChar drive, const QString &filefolder, const QStringList &extensions);
    Result<qint64> countFolderRowsByName(QChar drive, const QString &filefolder, const QStringList &extensions);
    // "select <columns> from filedata" of one folder's rows with `nameTest` appended, prepared
    // with the drive and folder bound; a failure when it could not be prepared.
    Result<QSqlQuery *> folderRowsQuery(const QString &columns, const QString &nameTest, QChar drive,
                               const QString &filefolder);
    // The insert statement for the assigned columns; a failure for a name that is not a column.
    Result<QString> insertText(const QVector<std::pair<QString, QVariant>> &assigned);

    CatalogueConnection &m_connection;
    const RowOwnership *m_ownership = nullptr;
    ServerLocks m_locks;
    // The text of the last insert and its columns: rows are added in long runs of one shape.
    QStringList m_insertColumns;
    QString m_insertText;
};

}  // namespace vantor
