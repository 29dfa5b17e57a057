#pragma once
// Leaves the page cache as a read found it. A scanner that reads every file of a tree would
// otherwise push out of memory what the user's own programs keep cached there (the file they
// had just opened) and fill it with files nobody will read again soon.
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace vantor {

// Constructed before a file is read, it notes which of the file's pages are cached already;
// destroyed (or finished) after the reading, it drops the pages the reading brought in and keeps
// the ones that were cached before. Nothing is dropped when the file changed meanwhile, or was
// written in the last minute: another program may be writing it, and dropping its pages would
// start their write-back. When the cached pages cannot be known (a pipe, a file system without
// page cache, no memory for the map), nothing is done.
class PageCacheGuard {
public:
    explicit PageCacheGuard(const QString &hostPath);
    ~PageCacheGuard();
    PageCacheGuard(const PageCacheGuard &) = delete;
    PageCacheGuard &operator=(const PageCacheGuard &) = delete;

    const QString &path() const { return m_path; }
    // Drops now what the reading brought in; afterwards the guard does nothing more.
    void finish();

    static constexpr int kRecentWriteSeconds = 60;

private:
    QString m_path;
    int m_fd = -1;
    struct stat m_before {};
    std::vector<unsigned char> m_cachedBefore;   // one byte per page, bit 0: cached
};

struct CacheResidency {
    qint64 cachedPages = 0;
    qint64 pages = 0;
};
// How many of the file's pages are in the page cache now; nullopt when that cannot be known.
std::optional<CacheResidency> ResidencyOf(const QString &hostPath);

}  // namespace vantor
