#pragma once
// New catalogue rows of one folder, written in short transactions. A batch is committed before
// pending events may run, so no transaction is ever open while another handler (the gate, a
// database switch closing the connection) gets its turn, and a crash loses at most the rows of
// the current batch, which the next visit of the folder finds again.
//
// A failed insert or commit never loses a row that was accepted: the batch is rolled back (an
// engine may void a transaction after one failed statement) and its rows are written again one
// by one; every row that still fails is logged with its file's path and skipped.
#include "catalogue/CatalogRecord.h"

#include <QString>
#include <QVector>

namespace vantor {

class Catalogue;
class LogBox;

class RowBatch {
public:
    RowBatch(Catalogue &catalogue, LogBox &log);
    ~RowBatch();
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    // Starts a transaction; without one (the engine refused) rows are written one by one.
    void begin();
    // Adds the row of the file at `path`.
    void add(const CatalogRecord &row, const QString &path);
    // Commits what is pending. Safe to call when nothing is open.
    void commit();

    int added() const { return m_added; }     // rows known to be in the catalogue
    int failed() const { return m_failed; }   // rows logged as failed

private:
    struct Pending {
        CatalogRecord row;
        QString path;
    };
    bool insertAlone(CatalogRecord row, const QString &path);
    void writeAlone(QVector<Pending> rows);
    void logFailure(const QString &path, const QString &error);

    Catalogue &m_catalogue;
    LogBox &m_log;
    QVector<Pending> m_pending;
    bool m_open = false;
    int m_added = 0;
    int m_failed = 0;
};

}  // namespace vantor
