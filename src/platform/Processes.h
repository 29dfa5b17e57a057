#pragma once
// Processes of this machine: whether a program of a given name runs, idle priority for this
// process, and the single-instance lock of the program folder.
#include <QString>
#include <memory>

namespace vantor {

class IProcesses {
public:
    virtual ~IProcesses() = default;
    // True when a running process of the user this program runs as has an executable path that
    // contains `name`, ignoring case; for a program run under the wine loader its argv[0], and
    // for a process whose executable cannot be read its short name. Other users' processes and
    // processes that cannot be read at all do not count.
    virtual bool ProcessRunning(const QString &name) const = 0;
};

class LinuxProcesses final : public IProcesses {
public:
    bool ProcessRunning(const QString &name) const override;
};

// Lowers every thread of this process to idle priority: nice 19, SCHED_IDLE and the idle I/O
// class. Returns false when any of the three could not be set.
bool SetIdlePriority();
// Lowers the calling thread's processor priority to idle (nice 19, SCHED_IDLE), its I/O class
// left as the process has it: a helper thread that must yield the processor to every other
// thread of the machine, the process's own included. False when either could not be set.
bool LowerThisThreadToIdle();

// An exclusive lock on a file in the program folder, held for the life of the object. A lock
// left by a process that died is released by the system, so a stale lock never blocks a start.
class InstanceLock {
public:
    enum class State {
        Held,         // this instance is the only one
        HeldByOther,  // another instance holds the lock
        Failed,       // the lock file could not be created or locked: see error()
    };

    // Takes the lock; `state()` tells how that went.
    explicit InstanceLock(const QString &programFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    // The path of the lock file.
    QString path() const { return m_path; }
    // When Failed: the system's reason ("Read-only file system"); otherwise empty.
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    State m_state = State::Failed;
    QString m_path;
    QString m_error;
};

}  // namespace vantor
