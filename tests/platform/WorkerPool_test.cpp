// The pool of measuring threads: jobs one after another reuse one thread, a job that waits for a
// job it posted gets a thread of its own for it, and results and exceptions come back.
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vantor;

TEST(WorkerPool, ReusesIdleThreadsAndNeverQueuesAJobBehindTheOneWaitingForIt)
{
    EXPECT_EQ(RunOnPool([] { return 6 * 7; }).get(), 42);
    const int threads = WorkerPool::shared().threads();
    for (int i = 0; i < 100; ++i)
        RunOnPool([] {}).wait();
    // A job's result may arrive a moment before its thread is idle again, so the next job may
    // find none idle and make one; never one per job.
    EXPECT_LE(WorkerPool::shared().threads(), threads + 2) << "one job after another reuses the threads";

    // Nested: the outer job waits for the inner one, as a hash waits for its MD5 side.
    const int inner = RunOnPool([] { return RunOnPool([] { return 5; }).get() + 1; }).get();
    EXPECT_EQ(inner, 6);
    EXPECT_LE(WorkerPool::shared().threads(), threads + 4);

    auto failing = RunOnPool([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}
