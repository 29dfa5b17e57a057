#pragma once
// A clock that tests set and move on by hand.
#include "platform/Clock.h"

#include <QDateTime>

#include <functional>

namespace vantor {

class ManualClock final : public IClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(12, 0)))
        : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    // Moves both the time of day and the steady count on; set() moves only the time of day.
    void advanceSecs(qint64 s) { advanceMs(s * 1000); }
    void advanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_elapsed += ms;
    }
    void wait(int ms) override
    {
        advanceMs(ms);
        ++waits;
        if (onWait)
            onWait();
    }
    // Each reading first moves the clock on by `tickMs`: work that looks at the clock seems to
    // take that long per look, so slices and batches end by time without anything waiting.
    qint64 elapsedMs() const override
    {
        m_now = m_now.addMSecs(tickMs);
        m_elapsed += tickMs;
        return m_elapsed;
    }
    int waits = 0;                  // calls of wait()
    std::function<void()> onWait;   // runs after each wait: what happened meanwhile
    qint64 tickMs = 0;

private:
    mutable QDateTime m_now;
    mutable qint64 m_elapsed = 0;
};

}  // namespace vantor
