#pragma once
// New catalogue rows of one folder, gathered while the folder is walked and then written in
// short transactions. No transaction is ever open while pending events run, so no other handler
// (the gate, a database switch closing the connection, another worker on the same connection)
// can find one half done; a crash loses at most the rows of the folder being written, which the
// next visit of the folder finds again.
//
// A failed insert or commit never loses a row that was accepted: the transaction is rolled back
// (an engine may void it after one failed statement) and its rows are written again one by one;
// every row that still fails is logged with its file's path and skipped.
#include "catalogue/CatalogRecord.h"

#include <QString>
#include <QVector>

namespace vantor {

class Catalogue;
class LogBox;

class RowBatch {
public:
    RowBatch(Catalogue &catalogue, LogBox &log);
    ~RowBatch();   // writes what is still pending
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    // Keeps the row of the file at `path` for the next flush.
    void add(const CatalogRecord &row, const QString &path);
    qsizetype pending() const { return m_pending.size(); }
    // Writes the pending rows: each transaction holds what fits in one EventPacer slice, and
    // pending events run between transactions.
    void flush();

    int added() const { return m_added; }     // rows written
    int failed() const { return m_failed; }   // rows logged as failed

private:
    struct Pending {
        CatalogRecord row;
        QString path;
    };
    // Writes rows [from, to) of the pending rows one statement each.
    void writeAlone(qsizetype from, qsizetype to);
    void logFailure(const QString &path, const QString &error);

    Catalogue &m_catalogue;
    LogBox &m_log;
    QVector<Pending> m_pending;
    int m_added = 0;
    int m_failed = 0;
};

}  // namespace vantor
