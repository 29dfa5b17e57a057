#pragma once
// Watches folders for files added, renamed or removed (Linux inotify, read through a socket
// notifier on the event loop), and gathers the changed folders, each once however many events
// it had. Folders are named by the caller's keys (the scanner's Windows-form paths).
//
// The number of watches is bounded: by the caller's limit and by the system's
// (fs.inotify.max_user_watches). Folders past either are simply not watched; the caller's
// normal round reaches them as before, so running out of watches costs nothing but speed. An
// overflow of the kernel's event queue loses events the same quiet way.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class QSocketNotifier;

namespace vantor {

class FolderWatch : public QObject {
public:
    static constexpr int kDefaultMaxWatches = 8192;

    explicit FolderWatch(int maxWatches = kDefaultMaxWatches, QObject *parent = nullptr);
    ~FolderWatch() override;

    // False when inotify is not available here (then nothing is ever reported).
    bool available() const { return m_fd >= 0; }

    // Watches these folders (key, host path) instead of those watched before, in list order
    // until a limit is reached; changes gathered so far are kept. Returns the number watched.
    int watch(const QList<std::pair<QString, QString>> &folders);
    // The folders that changed since the last call, in the order of their first change; each
    // once. Reads the events waiting in the kernel first, so no event loop needs to have run.
    QStringList takeChanged();
    int watchedCount() const { return int(m_keys.size()); }

private:
    void readEvents();
    void clearWatches();

    int m_fd = -1;
    int m_maxWatches;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QString> m_keys;   // watch descriptor -> key
    QStringList m_changed;
    QSet<QString> m_changedSet;
};

}  // namespace vantor
