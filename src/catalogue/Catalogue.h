#pragma once
// The statements that the workers run on the catalogue's filedata table. Every value from
// outside (tags, folder and file names, patterns) is a bound parameter. Every method finishes
// its statement before it returns, so no read lock is held between steps and the host can write.
#include "catalogue/CatalogRecord.h"
#include "catalogue/Columns.h"
#include "catalogue/IndexCheck.h"
#include "db/CatalogueConnection.h"
#include "db/ServerLocks.h"
#include "platform/Result.h"

#include <QHash>
#include <QSet>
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

// Every statement returns a Result: on failure the engine's reason and its kind, classed by the
// connection (CatalogueConnection::failure), so the caller can log why and decide by the kind.
// One row looked up: a failed statement, or the row (none when no row matched).
using RowResult = Result<std::optional<CatalogRecord>>;
// The rows of a selection; a failure when the statement or the reading of its rows failed.
using RowsResult = Result<QVector<CatalogRecord>>;

// Rows of one of this machine's fixed or network drives that carry another label than the drive
// has now.
struct RelabelledRows {
    QChar drive;
    QString label;        // the rows' Volume
    QString driveLabel;   // the drive's label now
    qint64 rows = 0;
};

// The tags of one folder's rows, as a walk of the folder compares its files with them.
struct FolderTags {
    QSet<QString> tags;
    QHash<QString, QStringList> byName;   // FileName: the tags of its rows

    static FolderTags of(const QVector<CatalogRecord> &rows);
};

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
    // A failure is also logged ("Unable to open the scan records - <reason>"). The first time a
    // catalogue opens, the indexes it lacks are logged (IndexReport).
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
    // Adds a new row in place of the rows with the FolderAndFileTags `replaces` (the rows of its
    // file before it changed), which are deleted as DeleteCatalogRecord does; the add and the
    // deletes take effect together, in the open transaction or in one of their own (where the
    // engine gives one). Inside the transaction the row's tag is looked up again first (after
    // taking its folder's lock on a shared server): when another writer has added it meanwhile,
    // `alreadyThere` is set and the row is not added again.
    Status addInPlaceOf(CatalogRecord &row, const QStringList &replaces, bool *alreadyThere);
    // Writes the assigned columns of a row read earlier (by its ID) and clears the assignments.
    // Nothing assigned is a success; a row without ID or an assigned ID is refused.
    Status update(CatalogRecord &row);

    // Runs `work`, made of this catalogue's statements, on the catalogue's thread in one
    // hand-over (CatalogueConnection::run): a transaction of many rows costs one. `work` logs
    // nothing and touches nothing that the window's events may change.
    template <typename Work>
    auto inOneGo(Work work)
    {
        return m_connection.run(std::move(work));
    }

    // New rows of one folder may be added in one transaction.
    // `lock` says when a file catalogue's write lock is taken (CatalogueConnection::WriteLock).
    bool beginBatch(CatalogueConnection::WriteLock lock = CatalogueConnection::WriteLock::AtFirstWrite);
    Status commitBatch();
    void rollbackBatch();

    // "select top 1 * from filedata where islocal like 'Y' and source like 'Scanned'
    //  order by scandate" (rows without a scandate first), rows of equal scandate by ID. Only
    // the rows after `after` in that order are read, and none of the drives of `skipDrives`.
    // Read as the first scandate after the cursor's, then the first row of that date by ID, each
    // statement served by an index, never a sort of the table. (On PostgreSQL, whose index of
    // scandate does not order the rows of one date by ID, the first row of a date after the
    // start of a day may read through the IDs of other dates: the pass reads on from its
    // cursor for the rest of the day.)
    RowResult firstToVerify(const VerifyPosition &after = {}, const QStringList &skipDrives = {});
    // The same, reading on past the rows confirmed on `today`, which come last in the order but
    // for rows confirmed "in the future" (under a clock that was set ahead for a while): those
    // are due as well. `after` moves past today's rows when the selection met them. One job on
    // the catalogue's thread, however many selections it takes.
    RowResult firstToVerifyPast(VerifyPosition &after, const QStringList &skipDrives, const QString &today);
    // The completion selection, by ID: the first row after ID `afterId` that still lacks data
    // the null-data pass can fill, on none of the drives of `skipDrives`. A row that lacks only
    // music data which its name cannot give (a "Music" row not named ".mp3" or ".wma") is not
    // taken. The index of incomplete rows is read in windows of kCompletionWindow rows, at most
    // kCompletionWindows of them per call, so that no statement reads more than one window
    // however many rows are passed over: no row (and `passedTo` below the last ID) may mean that
    // the windows were used up. `passedTo` (when given) gets the ID up to which every row was
    // read and none taken, from where the next call may go on.
    static constexpr int kCompletionWindow = 2048;
    static constexpr int kCompletionWindows = 24;
    RowResult firstToComplete(qint32 afterId = 0, const QStringList &skipDrives = {}, qint32 *passedTo = nullptr);
    // The first `count` rows of the same selection (the rows a run will reach next), read in the
    // same windows; `readTo` (when given) gets the ID up to which the selection was read: the
    // last row returned once `count` were found, otherwise the end of the last window read.
    RowsResult upcomingToComplete(qint32 afterId, const QStringList &skipDrives, int count, qint32 *readTo = nullptr);
    // How many rows the completion selection holds, wherever its cursor stands: the rows still
    // lacking data the null-data pass can fill. A failure when the count failed.
    Result<qint64> countToComplete();
    // This machine's rows, and those of them still lacking fingerprints or measures.
    struct Totals {
        qint64 rows = 0;
        qint64 waiting = 0;
    };
    Result<Totals> totals();

    // On a server catalogue, the rows of this machine's fixed and network drives under another
    // label than the drive has now, by drive and label: they are not this scanner's (another
    // machine's drive of the same letter, or this drive before a relabel). Nothing on a file
    // catalogue, whose rows of those drives are this scanner's by letter.
    Result<QVector<RelabelledRows>> relabelledRows();

    // Deletes the file's rows from filedata and from every table whose name begins with "task_"
    // (any case). A failure when the filedata delete failed (the task tables are then untouched);
    // a task table whose delete fails is passed over.
    Status DeleteCatalogRecord(const QString &folderAndFileTag);
    // Deletes one row by its ID (the disc scan's stale rows).
    Status deleteRow(qint32 id);

private:
    // The last ID of the completion window that follows `from`: from the index of incomplete
    // rows, asked once per window of a connection. A later start inside a window known already
    // ends at the same ID (a narrower window scans the same rows there); rows added meanwhile
    // have higher IDs, and a row incomplete again inside it is still found by the selection.
    Result<std::optional<qint32>> completionWindowEnd(qint32 from);

    // The first row of "select top 1 * " + the selection, with `values` bound in order.
    RowResult firstRow(const QString &selectionAfterTop, const QVariantList &values);
    // The first value of the first row of `sql` with `values` bound in order: nullopt when there
    // is no row, a null QVariant when its value is null.
    Result<std::optional<QVariant>> firstValue(const QString &sql, const QVariantList &values);
    // The prepared statement of `sql`, executed with `values` bound in order; the caller reads
    // and finishes it. A failure (the statement finished) when it could not be prepared or run.
    Result<QSqlQuery *> executed(const QString &sql, const QVariantList &values);
    // The first scandate of the verification order after `after`'s date (the first of all when
    // it has not started), rows of `skipDrives` left out; nullopt when no row follows.
    Result<std::optional<QVariant>> nextVerifyDate(const VerifyPosition &after, const QStringList &skipDrives);
    // The rows (at most `limit`, all when negative) of a selection with `values` bound in order.
    RowsResult selectWith(const QString &sql, const QVariantList &values, qsizetype limit = -1);
    // Whether the catalogue is a server's, which the scanners of several machines may share.
    bool shared() const;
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
    // The completion window last asked for (completionWindowEnd); on the catalogue's thread only.
    struct KnownWindow {
        quint64 generation = 0;
        qint32 from = 0;
        qint32 end = 0;
    };
    KnownWindow m_knownWindow;
    IndexReport m_indexReport;
    // The text of the last insert and its columns: rows are added in long runs of one shape.
    QStringList m_insertColumns;
    QString m_insertText;
};

}  // namespace vantor
