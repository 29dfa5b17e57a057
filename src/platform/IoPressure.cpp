#include "platform/IoPressure.h"

#include "platform/Clock.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace vantor {

std::optional<qint64> SystemIoStallUs()
{
    std::FILE *file = std::fopen("/proc/pressure/io", "re");
    if (!file)
        return std::nullopt;
    char line[256];
    std::optional<qint64> total;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "some ", 5) != 0)
            continue;
        if (const char *at = std::strstr(line, "total="))
            total = std::strtoll(at + 6, nullptr, 10);
    }
    std::fclose(file);
    return total;
}

IoYield::IoYield(StallSource stalls, Clock clock, Sleep sleep)
    : m_stalls(std::move(stalls)), m_clock(std::move(clock)), m_sleep(std::move(sleep))
{
}

IoYield &IoYield::shared()
{
    // Never destroyed: readers on other threads may still ask while the process ends.
    static IoYield *yield = [] {
        auto *made = new IoYield(SystemIoStallUs, SteadyMs,
                                 [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
        made->setEnabled(false);
        return made;
    }();
    return *yield;
}

bool IoYield::pressed(qint64 fromUs, qint64 toUs, qint64 overMs) const
{
    // Microseconds waited per millisecond, in tenths of a percent: the same number.
    return overMs > 0 && toUs - fromUs >= overMs * kPressedPermille;
}

void IoYield::beforeRead(const std::function<bool()> &stopped)
{
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    if (m_clock() - m_lastCheckMs.load(std::memory_order_relaxed) < kEveryMs)
        return;
    const std::lock_guard lock(m_mutex);
    const qint64 start = m_clock();
    const qint64 since = start - m_lastCheckMs.load();
    if (!m_available || since < kEveryMs)
        return;
    const std::optional<qint64> now = m_stalls();
    if (!now) {
        m_available = false;
        return;
    }
    const qint64 before = m_lastStallUs;
    m_lastStallUs = *now;
    m_lastCheckMs = start;
    // Tasks waited while this program read: its own reads, or others'. A pause tells which.
    if (before < 0 || !pressed(before, *now, since))
        return;
    qint64 stepFrom = *now;
    for (qint64 paused = 0; paused < kLongestPauseMs;) {
        if (stopped && stopped())
            break;
        const qint64 stepStart = m_clock();
        m_sleep(kStepMs);
        const std::optional<qint64> after = m_stalls();
        const qint64 stepMs = std::max<qint64>(1, m_clock() - stepStart);
        paused += stepMs;
        m_pausedMs += stepMs;
        if (!after || !pressed(stepFrom, *after, stepMs))
            break;   // nobody else waits: the disk is this program's again
        stepFrom = *after;
    }
    m_lastStallUs = m_stalls().value_or(m_lastStallUs);
    m_lastCheckMs = m_clock();
}

}  // namespace vantor
