#pragma once
// Measuring ahead: the fingerprints, image measures and music data of the files a single run
// will reach next are taken on worker threads (one per core on a machine with more than one, at
// idle priority) while the main thread writes the rows before them. The main thread still takes
// its rows one after the other in its own order and writes them exactly as without the
// look-ahead; it only finds their measurements already made.
//
// A measurement made ahead is used only when nothing it depends on has changed by the time the
// row is written: the file's size, modification time and identity (one stat), and the row's
// stored values, which the caller compares. Otherwise, or when the measurement ahead failed (an
// unreadable file, a read stopped), the caller measures the file itself as before, so a failure
// is met, logged and handled on the main thread only.
//
// The look-ahead is bounded by count and by the bytes of the files waiting (a file larger than
// the byte bound is measured ahead only when nothing else waits). The main thread never waits
// on a worker for longer than kEventSlice at a time: pending events run between the waits, and
// while it waits it measures queued files that no worker has started yet itself.
#include "catalogue/CatalogRecord.h"
#include "platform/FileStamp.h"
#include "platform/Result.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

namespace vantor {

class FileLayer;
class IClock;
class Measurement;

// What a worker does with one file: the measurement steps of the caller's own code, run on the
// worker's Measurement (built for this file alone) and a copy of the row. A failure when the
// file could not be measured.
using MeasureSteps = std::function<Status(Measurement &measure, CatalogRecord &row, const QString &fullPath)>;

struct AheadJob {
    QString key;        // the caller's name for the file's turn (a row ID, a path)
    QString fullPath;   // Windows form
    QString hostPath;   // this machine's path, mapped on the main thread
    CatalogRecord row;  // the row the steps start from
    MeasureSteps steps;
};

struct AheadResult {
    CatalogRecord row;     // the row the steps started from, with their assignments
    bool measured = false; // the steps succeeded on a file that stayed the same meanwhile
    bool hashed = false;   // the steps fingerprinted the file (progress counts)
    qint64 bytesHashed = 0;
    FileStamp stamp;       // the file as it was measured
};

class MeasureAhead {
public:
    // A file of at most kStealBytes still under way on a worker after kStealAfterMs is measured by
    // the caller itself: its idle worker is kept from the processor by other work. Waiting, the
    // caller also measures queued files of at most this size that no worker has started; larger
    // ones stay with the workers, so that the caller's own file is never kept waiting behind them.
    static constexpr qint64 kStealBytes = qint64(32) << 20;
    static constexpr int kStealAfterMs = 250;

    // Supplies up to `wanted` further jobs in the run's order; none when the run has no more.
    // Called on the main thread whenever the look-ahead has room.
    using Source = std::function<QVector<AheadJob>(int wanted)>;

    // The workers a run takes for its setting: a count of 0 or more as it stands, a negative one
    // (automatic) one per core, and none on a single core, where a worker would only take turns
    // with the main thread on the same processor.
    static int workersFor(int setting);

    // The workers get host paths, mapped on the main thread, and a file layer of their own that
    // knows only the file at hand. `clock` times the main thread's waits. `workers` (at least
    // one) is the count of worker threads. `stopWhen`, asked on the main thread while takeInto()
    // waits, ends the look-ahead (a closed gate, the program ending).
    MeasureAhead(const IClock &clock, Source source, std::function<bool()> stopWhen, int workers,
                 int maxJobs = 24, qint64 maxBytes = qint64(48) << 20);
    // Stops the workers (a file under way is abandoned at its next step) and waits for them,
    // letting pending events run while it does.
    ~MeasureAhead();
    MeasureAhead(const MeasureAhead &) = delete;
    MeasureAhead &operator=(const MeasureAhead &) = delete;

    // The measurement made ahead for `key` applied to `row`: its assignments made in their order
    // and the file's hashing counted for `measure`'s activity. Only when it succeeded from the
    // stored values `row` has now, on the file at `hostPath` as it still is (same identity, size
    // and modification time); false otherwise, with `row` untouched, and the caller measures the
    // file itself. Waits while the measurement is under way (pending events run at least every
    // kEventSlice); jobs queued before it are dropped (their turn passed). Tops the look-ahead
    // up from the source first.
    bool takeInto(const QString &key, CatalogRecord &row, const QString &hostPath, Measurement &measure);
    // Asks the workers to stop at their next step; later takes find nothing. Main thread only.
    void stop();

private:
    // The measurement made ahead for `key`, when it was queued; nullopt when the key was never
    // queued, the run is stopping, or the caller is to measure the file itself at once.
    std::optional<AheadResult> take(const QString &key);

    struct Entry {
        AheadJob job;
        qint64 bytes = 0;
        bool started = false;             // under the lock
        std::atomic<bool> done{false};    // set once `result` is complete
        AheadResult result;
    };
    void topUp();
    // Measures the oldest queued file of at most kStealBytes no worker has started, on the
    // calling (main) thread; false when there is none.
    bool helpWithNext();
    // The queue's lock, taken by the main thread without blocking: pending events run while a
    // worker holds it.
    std::unique_lock<std::mutex> lockWithEvents();
    void work();
    AheadResult measure(const AheadJob &job);

    const IClock &m_clock;
    Source m_source;
    std::function<bool()> m_stopWhen;
    const int m_maxJobs;
    const qint64 m_maxBytes;
    bool m_sourceDone = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;    // the workers: a job queued, or stop
    std::deque<std::shared_ptr<Entry>> m_queue;
    qint64 m_queuedBytes = 0;
    // Set under m_mutex, so that no worker misses it between its look and its wait; an atomic as
    // well, since the readings under way look at it between their steps without the lock.
    std::atomic<bool> m_stop{false};
    // A measurement finished: the main thread waits on it without taking the lock, which a
    // worker at idle priority might hold for long.
    std::counting_semaphore<> m_finished{0};
    std::vector<std::thread> m_threads;
};

}  // namespace vantor
