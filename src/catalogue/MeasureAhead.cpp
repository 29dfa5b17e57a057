#include "catalogue/MeasureAhead.h"

#include "catalogue/Measurement.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"
#include "platform/probe/Responsive.h"

#include "platform/Clock.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace vantor {

namespace {

// The file layer of one measurement on a worker: the one path it measures, mapped on the main
// thread. It has no drives of its own, so a worker never reads the shared drive table (which
// reloads itself on the main thread).
class OneFileLayer : public FileLayer {
public:
    OneFileLayer(QString winPath, QString hostPath)
        : FileLayer(DriveTable::none()), m_win(std::move(winPath)), m_host(std::move(hostPath))
    {
    }
    QString toHost(const QString &winPath) const override { return winPath == m_win ? m_host : QString(); }

private:
    QString m_win;
    QString m_host;
};

}  // namespace

int MeasureAhead::workersFor(int setting)
{
    if (setting >= 0)
        return setting;
    const int cores = QThread::idealThreadCount();
    return cores > 1 ? cores : 0;
}

MeasureAhead::MeasureAhead(const IClock &clock, Source source, std::function<bool()> stopWhen, int workers,
                           int maxJobs, qint64 maxBytes)
    : m_clock(clock), m_source(std::move(source)), m_stopWhen(std::move(stopWhen)), m_maxJobs(std::max(1, maxJobs)),
      m_maxBytes(maxBytes)
{
    for (int i = 0; i < std::max(1, workers); ++i)
        m_threads.emplace_back([this] { work(); });
}

MeasureAhead::~MeasureAhead()
{
    stop();
    // A worker ends within one step of its file (a read of 256 KiB, one decode); events run
    // while it does.
    RunWhileEventsRun([this] {
        for (std::thread &t : m_threads)
            t.join();
    });
}

void MeasureAhead::stop()
{
    {
        const auto lock = lockWithEvents();
        m_stop = true;
    }
    m_wake.notify_all();
}

bool MeasureAhead::takeInto(const QString &key, CatalogRecord &row, const QString &hostPath, Measurement &measure)
{
    const std::optional<AheadResult> result = take(key);
    // Measured from other stored values, or the file changed since: measured again by the caller.
    if (!result || !result->measured || result->row.fields() != row.fields() || !result->stamp.valid
        || FileStamp::of(hostPath) != result->stamp)
        return false;
    for (const auto &[column, value] : result->row.assigned())
        row.set(column, value);
    if (result->hashed)
        measure.countHashed(result->bytesHashed);
    return true;
}

void MeasureAhead::topUp()
{
    if (m_sourceDone || m_stop)
        return;
    int room = 0;
    {
        const auto lock = lockWithEvents();
        if (m_queuedBytes >= m_maxBytes)
            return;
        room = m_maxJobs - int(m_queue.size());
    }
    if (room <= 0)
        return;
    const QVector<AheadJob> jobs = m_source(room);
    if (jobs.isEmpty()) {
        m_sourceDone = true;
        return;
    }
    {
        const auto lock = lockWithEvents();
        for (const AheadJob &job : jobs) {
            auto entry = std::make_shared<Entry>();
            entry->job = job;
            entry->bytes = std::max<qint64>(0, FileStamp::of(job.hostPath).size);
            m_queuedBytes += entry->bytes;
            m_queue.push_back(std::move(entry));
        }
    }
    m_wake.notify_all();
}

std::unique_lock<std::mutex> MeasureAhead::lockWithEvents()
{
    // The workers run at idle priority: one that holds the lock may wait long for a processor,
    // so the main thread never blocks on it.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    while (!lock.owns_lock()) {
        DoEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.try_lock();
    }
    return lock;
}

std::optional<AheadResult> MeasureAhead::take(const QString &key)
{
    topUp();
    std::shared_ptr<Entry> entry;
    bool waiting = false;
    {
        const auto lock = lockWithEvents();
        const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                        [&](const std::shared_ptr<Entry> &e) { return e->job.key == key; });
        if (found == m_queue.end() || m_stop)
            return std::nullopt;
        entry = *found;
        // The turns before this one have passed: their files are not measured ahead any more.
        for (auto it = m_queue.begin(); it != std::next(found); ++it)
            m_queuedBytes -= (*it)->bytes;
        waiting = !entry->started;
        m_queue.erase(m_queue.begin(), std::next(found));
    }
    m_wake.notify_all();
    // Not started yet: the caller measures it now rather than wait behind the others.
    if (waiting)
        return std::nullopt;
    // Waited for a slice at a time, events between slices. Meanwhile this thread measures queued
    // files itself; and a small file whose idle worker gets no processor (other programs keep it
    // busy) is measured here rather than waited for.
    const ClockTimer waited(m_clock);
    while (!entry->done.load(std::memory_order_acquire)) {
        if (m_stop)
            return std::nullopt;
        DoEvents();
        if (m_stopWhen && m_stopWhen()) {
            stop();
            return std::nullopt;
        }
        if (entry->bytes <= kStealBytes && waited.elapsed() > kStealAfterMs)
            return std::nullopt;
        if (helpWithNext())
            continue;
        // Any measurement's end wakes this; one of another file only leads to a look and a
        // further wait.
        (void)m_finished.try_acquire_for(kEventSlice);
    }
    return std::move(entry->result);
}

bool MeasureAhead::helpWithNext()
{
    std::shared_ptr<Entry> next;
    {
        const auto lock = lockWithEvents();
        for (const auto &e : m_queue) {
            if (!e->started && e->bytes <= kStealBytes) {
                next = e;
                break;
            }
        }
        if (!next)
            return false;
        next->started = true;
    }
    // On this thread the reading and decoding run on helper threads while events run.
    next->result = measure(next->job);
    next->done.store(true, std::memory_order_release);
    return true;
}

void MeasureAhead::work()
{
    // A worker yields to every other thread of the machine, the main thread included.
    LowerThisThreadToIdle();
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The oldest job not started, when the queue's bytes before it leave room for it.
        std::shared_ptr<Entry> next;
        m_wake.wait(lock, [&] {
            if (m_stop)
                return true;
            qint64 before = 0;
            for (const auto &e : m_queue) {
                if (!e->started) {
                    if (before == 0 || before + e->bytes <= m_maxBytes)
                        next = e;
                    return next != nullptr;
                }
                if (!e->done.load())
                    before += e->bytes;
            }
            return false;
        });
        if (m_stop)
            return;
        next->started = true;
        lock.unlock();
        AheadResult result = measure(next->job);
        lock.lock();
        next->result = std::move(result);
        next->done.store(true, std::memory_order_release);
        m_finished.release();
        // The queue may have room for the caller's source and bytes for a further job.
        m_wake.notify_all();
    }
}

AheadResult MeasureAhead::measure(const AheadJob &job)
{
    AheadResult r;
    r.row = job.row;
    const FileStamp before = FileStamp::of(job.hostPath);
    if (!before.valid)
        return r;
    OneFileLayer files(job.fullPath, job.hostPath);
    ImageProbe probe(files);
    probe.setStopFlag(&m_stop);
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        // Measured by the main thread: a stop it is asked for ends the reading too.
        probe.setStopCheck([this] {
            if (!m_stop && m_stopWhen && m_stopWhen())
                stop();
            return m_stop.load();
        });
    }
    Measurement measure(probe, files);
    const bool ok = job.steps(measure, r.row, job.fullPath).ok();
    measure.release();
    r.hashed = measure.filesHashed() > 0;
    r.bytesHashed = measure.bytesHashed();
    r.stamp = before;
    r.measured = ok && !m_stop && FileStamp::of(job.hostPath) == before;
    return r;
}

}  // namespace vantor
