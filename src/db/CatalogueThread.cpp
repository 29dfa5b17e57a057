/*
 * Runs one worker thread. run() queues a shared Job and wakes loop(), which pops jobs in order
 * under m_mutex and sets m_running while one executes. When the job ends, loop() signals that
 * job's own condition variable. The caller waits on that signal, either blocking or pumping events
 * in slices on the application's thread. The destructor sets m_quit, but loop() returns only once
 * the queue is empty.
 */
#include "db/CatalogueThread.h"

#include "platform/Events.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace vantor {

// Shared by the queue and the waiting caller, so it lives until both let go. done is guarded by
// the job's own mutex, not the thread's.
struct CatalogueThread::Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
    bool waitFor(int ms)
    {
        std::unique_lock lock(mutex);
        return finished.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

CatalogueThread::CatalogueThread()
{
    m_thread = std::thread([this] { loop(); });
    m_id = m_thread.get_id();
}

CatalogueThread::~CatalogueThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool CatalogueThread::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_running;
}

void CatalogueThread::loop()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            // The queue is empty here only when m_quit is set, so jobs still queued run before the
            // thread ends.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        // Runs outside m_mutex, so other callers can queue jobs and idle() can answer meanwhile.
        job->work();
        {
            std::lock_guard lock(m_mutex);
            m_running = false;
        }
        {
            std::lock_guard lock(job->mutex);
            job->done = true;
        }
        job->finished.notify_all();
    }
}

void CatalogueThread::run(const std::function<void()> &job, const std::function<void()> &whileWaiting)
{
    // A job queued from the thread itself would wait on its own loop forever, so it runs in place.
    if (isCurrent()) {
        job();
        return;
    }
    auto queued = std::make_shared<Job>();
    queued->work = job;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(queued);
    }
    m_wake.notify_one();
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, or off its thread, there are no events to run, so the caller
    // just blocks.
    if (!app || QThread::currentThread() != app->thread()) {
        queued->wait();
        return;
    }
    if (queued->waitFor(kQuietMs))
        return;
    ++m_eventWaits;
    // After the quiet wait, each round runs events and whileWaiting, then waits up to
    // kEventSliceMs. A 32 ms job therefore sees about three rounds.
    do {
        DoEvents();
        if (whileWaiting)
            whileWaiting();
    } while (!queued->waitFor(kEventSliceMs));
    --m_eventWaits;
}

}  // namespace vantor
