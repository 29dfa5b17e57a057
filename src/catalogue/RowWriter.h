#pragma once
// Catalogue rows on their way in: new rows (inserted) and refreshed rows (the assignments made to
// a row read from the catalogue, updated) are queued while a scan walks its files and written by
// flush() in short transactions, each lasting at most one slice of work time, with pending
// events running between them. A transaction is handed to the catalogue's thread whole, so its
// rows cost one hand-over; while it runs, the window's events go on, but no worker tick starts
// catalogue work of its own (CatalogueConnection::callerWaiting) and a close or switch asked for
// meanwhile waits behind it, so nothing finds one half done. A crash loses at most the rows
// queued since the last flush, which the next scan finds again.
//
// A failed statement or commit never loses an accepted row: the transaction is rolled back (an
// engine may void it after one failed statement) and its rows are written again one by one;
// every row that still fails is logged with its file's path and skipped.
//
// A row is written only through the connection it was checked against: a row queued under one
// connection generation (see Catalogue::connectionGeneration) is dropped when the catalogue was
// closed, switched or reopened before it could be written, since written into another catalogue
// it would duplicate or overwrite that catalogue's rows. The scan that queued it finds the file
// again at its next visit; one log line counts the rows dropped.
//
// A new row is added only inside a transaction (one of its own when it is written alone), and
// only when its FolderAndFileTag is still not catalogued then: another scanner writing the same
// catalogue (a second program folder on one file catalogue, another machine reaching the same
// share on a server) may have added it since it was looked up. Such a row is counted as already
// there. On a catalogue that the scanners of several machines share (ServerLocks), the
// transaction also holds the lock of the row's folder.
//
// A new row may replace the rows of a changed file (the same folder and name under an older
// tag): they are deleted (Catalogue::DeleteCatalogRecord) in the transaction that adds the new
// row, so the host never sees the file twice, or not at all.
#include "catalogue/CatalogRecord.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace vantor {

class Catalogue;
class IClock;
class LogBox;

class RowWriter {
public:
    // How a row that could not be written is logged.
    enum class FailureText {
        AddToCatalogue,  // "Unable to add <path> to the catalogue: <error>"
        CatalogueFile,   // "Unable to catalogue file <path> - <error>"
    };
    // The longest a transaction stays open before pending events get their turn.
    static constexpr qint64 kDefaultSliceMs = 20;

    // A slice is measured on `clock`. Every reference must outlive the writer.
    RowWriter(Catalogue &catalogue, LogBox &log, const IClock &clock, FailureText failureText,
              qint64 sliceMs = kDefaultSliceMs);
    ~RowWriter();  // writes what is still pending
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // Queues a new row, or the assignments made to a row read from the catalogue, of the file at
    // `path` (for the log). `checkedUnder` is the connection generation under which the row was
    // looked up; without it, the current one.
    // `replaces` are the FolderAndFileTags of the rows the new row takes the place of.
    void addNew(const CatalogRecord &row, const QString &path);
    void addNew(const CatalogRecord &row, const QString &path, quint64 checkedUnder,
                const QStringList &replaces = {});
    void addRefresh(const CatalogRecord &row, const QString &path);
    void addRefresh(const CatalogRecord &row, const QString &path, quint64 checkedUnder);
    int pending() const { return int(m_pending.size()); }

    // Writes every queued row. Safe to call with nothing queued. Rows queued by a handler that
    // runs during the flush wait for the next one.
    void flush();

    int written() const { return m_written; }  // rows known to be in the catalogue
    int replaced() const { return m_replaced; }  // of which new rows that replaced a changed file's
    int failed() const { return m_failed; }    // rows logged as failed
    int dropped() const { return m_dropped; }  // rows whose connection was gone before writing
    int alreadyThere() const { return m_alreadyThere; }  // new rows another scanner added first

private:
    struct Pending {
        CatalogRecord row;
        QString path;
        bool isNew = true;
        quint64 generation = 0;
        QStringList replaces;
    };
    // What writing one row did.
    enum class Outcome { Written, Replaced, AlreadyThere };
    // What the rows of one transaction did, counted when it commits.
    struct Tally {
        int written = 0, replaced = 0, alreadyThere = 0;
        void add(Outcome outcome);
    };
    // Checked under a connection that is no longer the current one.
    bool stale(const Pending &p) const;
    // Writes one row; a new row another scanner added meanwhile is not written again.
    Status write(const Pending &p, Outcome *outcome);
    void count(const Tally &tally);
    // How one transaction's slice ended.
    struct SliceEnd {
        bool begun = false;       // false: no transaction to be had
        bool committed = false;   // false: rolled back, its rows [first, next) to be written alone
        qsizetype next = 0;       // the first row after the slice
        Tally tally;
    };
    // Writes rows from `first` in one transaction for at most a slice of work time; runs on the
    // catalogue's thread, and logs nothing.
    SliceEnd writeSlice(const QVector<Pending> &rows, qsizetype first);
    // Writes rows [from, to) of `rows` one statement each, logging those that fail.
    void writeAlone(const QVector<Pending> &rows, qsizetype from, qsizetype to);
    void logFailure(const QString &path, const QString &error);

    Catalogue &m_catalogue;
    LogBox &m_log;
    const IClock &m_clock;
    FailureText m_failureText;
    qint64 m_sliceMs;
    QVector<Pending> m_pending;
    int m_written = 0;
    int m_replaced = 0;
    int m_failed = 0;
    int m_dropped = 0;
    int m_alreadyThere = 0;
};

}  // namespace vantor
