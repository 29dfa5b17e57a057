#pragma once
// The statements that the workers run on the catalogue's filedata table. Every value from
// outside (tags, folder and file names, patterns) is a bound parameter. Every method finishes
// its statement before it returns, so no read lock is held between steps and the host can write.
#include "catalogue/CatalogRecord.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantor {

class CatalogueConnection;

struct RowResult {
    bool ok = false;                   // false: the statement failed (see error)
    std::optional<CatalogRecord> row;  // no row found
    QString error;
};

struct RowsResult {
    bool ok = false;
    QVector<CatalogRecord> rows;
    QString error;
};

class Catalogue {
public:
    explicit Catalogue(CatalogueConnection &connection);
    // The connection the statements run on (to class a failure).
    const CatalogueConnection &connection() const { return m_connection; }

    // The check run after every connect: the verification selection opens ("top 10").
    bool OpenScanRecordsets(QString *error = nullptr);

    // "Select * from filedata where folderandfiletag = ?"
    RowResult findByTag(const QString &folderAndFileTag);
    // "select * from filedata where foldertag = ?" [and currentscan is null]
    RowsResult rowsOfFolder(const QString &folderTag, bool currentScanNullOnly = false);

    // The folder scan's count: catalogued rows on `drive` whose filefolder is `filefolder` and
    // whose FileName ends with one of `extensions` (".jpg"). Compared the same way on every
    // engine: folder exactly (no character of it acts as a wildcard), name endings without
    // regard to case. nullopt when the query failed.
    std::optional<qint64> countFolderRows(QChar drive, const QString &filefolder, const QStringList &extensions);

    // Adds a row with the assigned columns in their order; the database assigns ID.
    bool insert(CatalogRecord &row, QString *error = nullptr);
    // Writes the assigned columns of a row read earlier (by its ID) and clears the assignments.
    bool update(CatalogRecord &row, QString *error = nullptr);

    // New rows of one folder may be added in one transaction.
    bool beginBatch();
    bool commitBatch(QString *error = nullptr);
    void rollbackBatch();

    // "select top 1 * from filedata where islocal like 'Y' and source like 'Scanned'
    //  order by scandate" (rows without a scandate first).
    // Rows whose IDs are given are left out (rows whose drive cannot be reached now).
    RowResult firstToVerify(const QSet<qint32> &skipIds = {});
    // The completion selection, leaving out the rows whose IDs are given (rows this run could
    // not complete).
    RowResult firstToComplete(const QSet<qint32> &skipIds = {});
    // How many rows the completion selection holds (rows set aside included): the rows still
    // lacking a fingerprint, image measures or music data. nullopt when the count failed.
    std::optional<qint64> countToComplete();

    // Deletes the file's rows from filedata and from every table whose name begins with "task_"
    // (any case). False when the filedata delete failed (the task tables are then untouched).
    bool DeleteCatalogRecord(const QString &folderAndFileTag, QString *error = nullptr);
    // Deletes one row by its ID (the disc scan's stale rows).
    bool deleteRow(qint32 id, QString *error = nullptr);

private:
    // The first row of "select top 1 * " + the selection, with the IDs bound to its
    // "ID not in" part.
    RowResult firstRow(const QString &selectionAfterTop, const QList<qint32> &skippedIds);
    // Runs a prepared statement with one bound value; false (and `error`) when it failed.
    bool execWith(const QString &statement, const QVariant &value, QString *error);
    const QString &insertText(const QVector<std::pair<QString, QVariant>> &assigned, QString *error);

    CatalogueConnection &m_connection;
    // The text of the last insert and its columns: rows are added in long runs of one shape.
    QStringList m_insertColumns;
    QString m_insertText;
};

}  // namespace vantor
