#include "platform/FolderWatch.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace vantor {

namespace {

// Files that appear, disappear or change names; a file written in place changes no row's
// presence and is left to the normal round and the verification.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(int maxWatches, QObject *parent)
    : QObject(parent), m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_maxWatches(maxWatches)
{
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatch::clearWatches()
{
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
        ::inotify_rm_watch(m_fd, it.key());
    m_keys.clear();
}

int FolderWatch::watch(const QList<std::pair<QString, QString>> &folders)
{
    if (m_fd < 0)
        return 0;
    readEvents();
    clearWatches();
    for (const auto &[key, hostPath] : folders) {
        if (m_keys.size() >= m_maxWatches)
            break;
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(hostPath).constData(), kEvents);
        if (wd < 0) {
            if (errno == ENOSPC || errno == ENOMEM)
                break;   // the system's limit: the rest go unwatched
            continue;    // a folder that is gone or cannot be read
        }
        // Two keys of one folder (a link) share the watch; the first names it.
        if (!m_keys.contains(wd))
            m_keys.insert(wd, key);
    }
    return watchedCount();
}

void FolderWatch::readEvents()
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;   // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + event->len;
            if (event->mask & IN_IGNORED) {
                m_keys.remove(event->wd);   // the folder went away
                continue;
            }
            const auto key = m_keys.constFind(event->wd);
            if (key != m_keys.cend() && !m_changedSet.contains(*key)) {
                m_changedSet.insert(*key);
                m_changed.append(*key);
            }
        }
    }
}

QStringList FolderWatch::takeChanged()
{
    readEvents();
    m_changedSet.clear();
    return std::exchange(m_changed, {});
}

}  // namespace vantor
