#pragma once
// The disc scan's rows on their way into the catalogue: new rows and refreshed rows are queued
// while files are measured and written together in one short transaction by flush(). The scan
// flushes before it lets pending events run, before it waits in the pause loop and at the end of
// each folder, so no transaction is ever open while another handler runs and a crash loses at
// most the rows measured since the last flush, which the next scan of the disc adds again.
//
// A failed statement or commit never loses an accepted row: the transaction is rolled back and
// its rows are written again one by one; a row that still fails is logged with its file's path.
#include "catalogue/CatalogRecord.h"

#include <QString>
#include <QVector>

namespace vantor {

class Catalogue;
class LogBox;

class DiscRowWriter {
public:
    DiscRowWriter(Catalogue &catalogue, LogBox &log);
    DiscRowWriter(const DiscRowWriter &) = delete;
    DiscRowWriter &operator=(const DiscRowWriter &) = delete;

    // Queues a new row, or the assignments made to a row read from the catalogue, of the file
    // at `path` (for the log).
    void addNew(const CatalogRecord &row, const QString &path);
    void addRefresh(const CatalogRecord &row, const QString &path);
    int pending() const { return int(m_pending.size()); }

    // Writes every queued row. Safe to call with nothing queued.
    void flush();

    int written() const { return m_written; }  // rows known to be in the catalogue
    int failed() const { return m_failed; }    // rows logged as failed

private:
    struct Pending {
        CatalogRecord row;
        QString path;
        bool isNew = true;
    };
    bool write(Pending p, QString *error);
    void writeAlone(const QVector<Pending> &rows);

    Catalogue &m_catalogue;
    LogBox &m_log;
    QVector<Pending> m_pending;
    int m_written = 0;
    int m_failed = 0;
};

}  // namespace vantor
