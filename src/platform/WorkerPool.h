#pragma once
// Threads kept for the short jobs of measuring (a decode, a hash, the MD5 side of a hash), so
// that a pass over thousands of files does not start and end a thread for each. A job is given
// to an idle thread, or to a new one when none is idle: a job never waits behind another, and
// one job may wait for another it posted. Idle threads sleep on a condition and cost nothing;
// they stay until the process ends. A thread takes the priority of the thread that made it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

namespace vantor {

class WorkerPool {
public:
    static WorkerPool &shared();

    void post(std::function<void()> job);
    // Threads made so far (for benchmarks and tests).
    int threads() const;

private:
    WorkerPool() = default;
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    int m_threads = 0;
    int m_idle = 0;
};

// Runs `work` on the shared pool; its result (or exception) comes through the future.
template <typename Work>
std::future<std::invoke_result_t<Work &>> RunOnPool(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> done = task->get_future();
    WorkerPool::shared().post([task] { (*task)(); });
    return done;
}

}  // namespace vantor
