#pragma once
// The thread that runs every statement, commit, connect and close of one catalogue connection,
// one job at a time, in the order they were asked for. A connection to a database may be used
// only on the thread that opened it; keeping them all here lets the window's thread go on with
// its events while the catalogue waits for a lock, a disk or a server.
//
// The caller waits for its job. On the application's thread a job that takes longer than
// kQuietMs lets pending events run every kEventSliceMs until it is done, so the window, the
// timers and the control socket keep answering; a quick one runs no events at all, as a
// statement run in place would. Elsewhere (a test without an application object) the caller
// simply blocks.
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantor {

class CatalogueThread {
public:
    static constexpr int kQuietMs = 5;
    static constexpr int kEventSliceMs = 10;

    CatalogueThread();
    // Runs the jobs still queued, then ends the thread.
    ~CatalogueThread();
    CatalogueThread(const CatalogueThread &) = delete;
    CatalogueThread &operator=(const CatalogueThread &) = delete;

    // Whether the calling thread is the catalogue's own.
    bool isCurrent() const { return std::this_thread::get_id() == m_id; }
    // Runs `job` on the thread and returns once it has run. Called on the thread itself, it
    // runs in place. `whileWaiting` runs on the caller's thread between two runs of events.
    void run(const std::function<void()> &job, const std::function<void()> &whileWaiting = {});
    // How many callers on the application's thread are waiting for a job while events run: a
    // handler that runs during such a wait is nested inside a catalogue call.
    int eventWaits() const { return m_eventWaits.load(); }
    // No job queued or running.
    bool idle() const;

private:
    struct Job;
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_running = false;
    bool m_quit = false;
    std::atomic<int> m_eventWaits{0};
    std::thread m_thread;
    std::thread::id m_id;
};

}  // namespace vantor
