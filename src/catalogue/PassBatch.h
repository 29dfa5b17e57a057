#pragma once
// One transaction of the null-data pass's `vantor --once` run: the rows of a run are written back
// in batches, one commit per batch rather than one per row, since every commit of a file
// catalogue waits for the disk. A batch stays short (at most kRows rows or kMs of work time on
// the clock), so that the host is never kept from writing for long.
//
// What the rows of a batch change outside the catalogue (cursors, the row taken last) is put back
// by the batch's undo action when the batch cannot be committed; its counts join the run's
// summary only once it is.
#include <QtGlobal>

#include <functional>

namespace vantor {

class Catalogue;
class IClock;

// What the null-data pass did with its rows.
struct PassCounts {
    int confirmed = 0;   // rows whose scandate verification moved to today
    int deleted = 0;     // rows deleted because their file was missing or had changed
    int completed = 0;   // rows whose measurements were written and that lack nothing more
    int replaced = 0;    // rows of files changed since they were catalogued, replaced by a new row
    int skipped = 0;     // rows the catalogue refused to write or delete: left as they were
    int unreadable = 0;  // rows whose file could not be checked or read now (tried again later)
    int unmeasurable = 0;  // rows written with what could be measured (a picture that cannot be
                           // decoded): as complete as they can be

    PassCounts &operator+=(const PassCounts &other);
};

class PassBatch {
public:
    static constexpr int kRows = 50;
    static constexpr qint64 kMs = 1000;

    // Both references must outlive the batch.
    PassBatch(Catalogue &catalogue, const IClock &clock);

    // Begins a transaction unless one is open. `undo` puts back what the batch's rows change
    // outside the catalogue; it runs when the batch is undone. When the catalogue gives no
    // transaction, the rows go on one statement each and no batch is open.
    void open(std::function<void()> undo);
    bool isOpen() const { return m_open; }

    // A statement failed inside the open batch: it can only be undone now. Nothing happens
    // without an open batch, where the failure belongs to its own row.
    void spoil() { m_spoilt = m_spoilt || m_open; }
    bool spoilt() const { return m_spoilt; }

    // Where a row's outcome is counted: in the open batch, else straight in `unbatched`.
    PassCounts &counts(PassCounts &unbatched) { return m_open ? m_counts : unbatched; }

    // Counts one row step of the open batch; true when the batch is now full, by rows or time.
    bool stepDone();

    // Ends the open batch. Committed: its counts join `summary`, true. A spoilt batch or a
    // failed commit is rolled back, its undo action runs, false. True when no batch is open.
    bool close(PassCounts &summary);

private:
    Catalogue &m_catalogue;
    const IClock &m_clock;
    std::function<void()> m_undo;
    PassCounts m_counts;
    qint64 m_openedAt = 0;
    int m_rows = 0;
    bool m_open = false;
    bool m_spoilt = false;
};

}  // namespace vantor
