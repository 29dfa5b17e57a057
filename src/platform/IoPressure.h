#pragma once
// Steps aside for other programs' disk reads. The idle I/O class is honoured only by some of
// the kernel's schedulers; the kernel's pressure figures (/proc/pressure/io) tell on every one
// when tasks wait for the disk. Readers ask before each read: now and then the figures are
// looked at, and when tasks waited, reading pauses briefly to see whether they are others'
// (the pause's own figures are free of this program's reads). While they are, reading pauses
// in short steps, at most kLongestPauseMs at a time; on a free disk it goes on at full speed.
// Without the figures (an older kernel, or pressure accounting switched off) nothing changes.
// Only background work steps aside: a run the user asked for now (--once, --scan-disc) does not,
// as it is not held by the processor load either; the shared one starts switched off.
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace vantor {

class IoYield {
public:
    // The time the system's tasks have spent waiting for I/O so far, in microseconds (the
    // "some" total); nullopt when unknown.
    using StallSource = std::function<std::optional<qint64>()>;
    using Clock = std::function<qint64()>;             // milliseconds, never going back
    using Sleep = std::function<void(int ms)>;

    static constexpr int kEveryMs = 500;        // how often the figures are looked at while reading
    static constexpr int kStepMs = 10;          // one step of a pause
    static constexpr int kLongestPauseMs = 2000;
    // Waiting during this share of the time counts as pressure (tenths of a percent).
    static constexpr int kPressedPermille = 100;

    IoYield(StallSource stalls, Clock clock, Sleep sleep);

    // The one of this process, on the system's figures; off until switched on.
    static IoYield &shared();
    void setEnabled(bool on) { m_enabled = on; }

    // Called before each read; returns at once, or after a pause. `stopped` ends a pause.
    // Safe from any thread: while one reader looks at the figures, the others wait for it.
    void beforeRead(const std::function<bool()> &stopped = {});

    // The milliseconds paused so far (for benchmarks).
    qint64 pausedMs() const { return m_pausedMs.load(); }

private:
    bool pressed(qint64 fromUs, qint64 toUs, qint64 overMs) const;

    StallSource m_stalls;
    Clock m_clock;
    Sleep m_sleep;
    std::mutex m_mutex;
    std::atomic<qint64> m_lastCheckMs{0};
    qint64 m_lastStallUs = -1;
    bool m_available = true;
    std::atomic<qint64> m_pausedMs{0};
    std::atomic<bool> m_enabled{true};
};

// The "some" total of /proc/pressure/io; nullopt where the kernel has no such file.
std::optional<qint64> SystemIoStallUs();

}  // namespace vantor
