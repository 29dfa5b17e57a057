#pragma once
// Long work (hashing a large file, decoding a large picture) runs on a worker thread while the
// calling thread keeps letting pending events run, so the window never freezes and every flag
// the events touch is still read and written on the main thread only.
#include "platform/Events.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace vantor {

// How long the calling thread waits for the worker between two runs of pending events.
inline constexpr std::chrono::milliseconds kEventSlice{20};

// Runs `work` and returns its result. Called on the application's thread, the work runs on a
// thread of the worker pool and pending events run at least every kEventSlice until it is done (always at
// least once, so an event posted before the call runs during it). Called anywhere else (no
// application object, or a worker thread) the work simply runs here. `work` must not touch
// state that the events may change: hand it copies.
template <typename Work>
std::invoke_result_t<Work &> RunWhileEventsRun(Work work)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    auto done = RunOnPool(std::move(work));
    do {
        DoEvents();
    } while (done.wait_for(kEventSlice) != std::future_status::ready);
    return done.get();
}

// Asked on the calling thread between two runs of pending events: true when the long work under
// way is no longer wanted (a scan aborted, the program ending).
using StopCheck = std::function<bool()>;

// As RunWhileEventsRun, for work that can stop part-way: `work` is called with a flag that is
// raised as soon as `stopRequested` answers true (asked at least every kEventSlice), and reads
// it between its own small steps. `stopRequested` runs on the calling thread only, so it may
// read the window's flags; an empty one never stops the work.
template <typename Work>
std::invoke_result_t<Work &, const std::atomic<bool> &> RunStoppableWhileEventsRun(Work work,
                                                                                  const StopCheck &stopRequested)
{
    auto stop = std::make_shared<std::atomic<bool>>(stopRequested && stopRequested());
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work(*stop);
    auto done = RunOnPool([work = std::move(work), stop]() mutable { return work(*stop); });
    do {
        DoEvents();
        if (stopRequested && !stop->load() && stopRequested())
            stop->store(true);
    } while (done.wait_for(kEventSlice) != std::future_status::ready);
    return done.get();
}

}  // namespace vantor
