#include "platform/Processes.h"

#include "platform/Result.h"

#include <QDir>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantor {

namespace {

// Upper-cases `text` in place (ASCII) and tells whether it contains `needleUpper`.
bool containsUpper(char *text, size_t length, const QByteArray &needleUpper)
{
    for (size_t i = 0; i < length; ++i)
        text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    return ::memmem(text, length, needleUpper.constData(), size_t(needleUpper.size())) != nullptr;
}

// Reads up to `size` bytes of /proc/<pid>/<entry> into `buffer`; the length read, 0 on failure.
size_t readProcEntry(int procFd, const char *pid, const char *entry, char *buffer, size_t size)
{
    char path[300];
    std::snprintf(path, sizeof path, "%s/%s", pid, entry);
    const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = ::read(fd, buffer, size);
    ::close(fd);
    return n > 0 ? size_t(n) : 0;
}

// Nice 19 and SCHED_IDLE for thread `tid` (0: the calling thread).
bool lowerProcessorPriority(pid_t tid)
{
    bool ok = ::setpriority(PRIO_PROCESS, id_t(tid), 19) == 0;
    sched_param param {};
    if (::sched_setscheduler(tid, SCHED_IDLE, &param) != 0)
        ok = false;
    return ok;
}

}  // namespace

bool LinuxProcesses::ProcessRunning(const QString &name) const
{
    // Runs on the event loop every three seconds: no allocation per process, and one look at
    // the executable link for nearly every process.
    const QByteArray needle = name.toUpper().toUtf8();
    if (needle.isEmpty())
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    const int procFd = ::dirfd(proc);
    const uid_t user = ::geteuid();
    bool found = false;
    char buffer[4096];
    while (!found) {
        const dirent *e = ::readdir(proc);
        if (!e)
            break;
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        // Only this user's programs count: another user's host is theirs, and must not hold
        // this user's scanner (the folder of a process belongs to the user it runs as).
        struct stat st {};
        if (::fstatat(procFd, e->d_name, &st, 0) != 0 || st.st_uid != user)
            continue;
        char link[300];
        std::snprintf(link, sizeof link, "%s/exe", e->d_name);
        const ssize_t n = ::readlinkat(procFd, link, buffer, sizeof buffer);
        if (n > 0 && containsUpper(buffer, size_t(n), needle)) {
            found = true;
            break;
        }
        // A program run under a loader (wine) shows the loader as its executable: its argv[0]
        // names the program. Where the executable cannot be read (kernel threads, other
        // users' processes) the short name is all there is.
        size_t length = 0;
        if (n > 0) {
            const char *base = static_cast<const char *>(::memrchr(buffer, '/', size_t(n)));
            base = base ? base + 1 : buffer;
            if (buffer + n - base < 4 || std::memcmp(base, "WINE", 4) != 0)
                continue;
            length = readProcEntry(procFd, e->d_name, "cmdline", buffer, sizeof buffer);
            length = ::strnlen(buffer, length);
        } else {
            length = readProcEntry(procFd, e->d_name, "comm", buffer, sizeof buffer);
        }
        while (length > 0 && buffer[length - 1] == '\n')
            --length;
        found = length > 0 && containsUpper(buffer, length, needle);
    }
    ::closedir(proc);
    return found;
}

bool SetIdlePriority()
{
    bool ok = true;
    constexpr int kIoprioClassIdle = 3;
    constexpr int kIoprioWhoProcess = 1;
    constexpr int kIoprioClassShift = 13;
    QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList tids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tidText : tids) {
        const pid_t tid = pid_t(tidText.toInt());
        if (!lowerProcessorPriority(tid))
            ok = false;
        if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift) != 0)
            ok = false;
    }
    return ok;
}

bool LowerThisThreadToIdle()
{
    return lowerProcessorPriority(0);
}

InstanceLock::InstanceLock(const QString &programFolder)
    : m_path(QDir(programFolder).filePath(QStringLiteral("vantor.lock")))
{
    const QByteArray path = QFile::encodeName(m_path);
    // Never through a link: one put there by another user would make this create or lock a
    // file of theirs choosing.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        m_error = ErrnoText(errno);
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    // Only a lock held elsewhere means another instance; any other refusal (no lock support on
    // the file system, say) is a failure of its own, not a second copy.
    if (errno == EWOULDBLOCK) {
        m_state = State::HeldByOther;
        return;
    }
    m_error = ErrnoText(errno);
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace vantor
