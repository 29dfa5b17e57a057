#include "platform/Processes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantor {

namespace {

QByteArray readProcFile(const char *pid, const char *entry, qsizetype limit)
{
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/%s", pid, entry);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray buf(limit, Qt::Uninitialized);
    const ssize_t n = ::read(fd, buf.data(), size_t(limit));
    ::close(fd);
    if (n <= 0)
        return {};
    buf.truncate(n);
    return buf;
}

bool containsNoCase(const QByteArray &haystack, const QByteArray &needleUpper)
{
    return !haystack.isEmpty() && haystack.toUpper().contains(needleUpper);
}

}  // namespace

bool LinuxProcesses::ProcessRunning(const QString &name) const
{
    const QByteArray needle = name.toUpper().toUtf8();
    if (needle.isEmpty())
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent *e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9')
            continue;
        char link[300];
        std::snprintf(link, sizeof link, "/proc/%s/exe", e->d_name);
        char target[4096];
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0 && containsNoCase(QByteArray(target, int(n)), needle)) {
            found = true;
            break;
        }
        // argv[0] (up to its NUL) and the short name cover programs run under a loader such as
        // wine, whose exe link names the loader.
        QByteArray cmd = readProcFile(e->d_name, "cmdline", 4096);
        const qsizetype nul = cmd.indexOf('\0');
        if (nul >= 0)
            cmd.truncate(nul);
        if (containsNoCase(cmd, needle) || containsNoCase(readProcFile(e->d_name, "comm", 64).trimmed(), needle)) {
            found = true;
            break;
        }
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
        if (::setpriority(PRIO_PROCESS, id_t(tid), 19) != 0)
            ok = false;
        sched_param param {};
        if (::sched_setscheduler(tid, SCHED_IDLE, &param) != 0)
            ok = false;
        if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift) != 0)
            ok = false;
    }
    return ok;
}

InstanceLock::InstanceLock(const QString &programFolder)
{
    const QByteArray path = QFile::encodeName(QDir(programFolder).filePath(QStringLiteral("vantor.lock")));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0)
        m_held = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace vantor
