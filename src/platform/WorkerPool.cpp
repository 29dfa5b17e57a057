#include "platform/WorkerPool.h"

#include <thread>

namespace vantor {

WorkerPool &WorkerPool::shared()
{
    // Never destroyed: its threads may still wait on it while the process ends.
    static WorkerPool *pool = new WorkerPool;
    return *pool;
}

void WorkerPool::post(std::function<void()> job)
{
    bool more = false;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Idle threads not yet woken for the jobs queued before are as good as busy.
        if (m_idle < int(m_jobs.size())) {
            ++m_threads;
            more = true;
        }
    }
    if (more)
        std::thread([this] { run(); }).detach();
    else
        m_wake.notify_one();
}

int WorkerPool::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void WorkerPool::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_jobs.empty(); });
        --m_idle;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;   // what it held goes before the thread sleeps again
        lock.lock();
    }
}

}  // namespace vantor
