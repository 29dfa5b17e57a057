/*
 * Notes which pages of a regular file are cached before a read and afterwards drops only those
 * that were not, and reports a file's current cache residency. Both rely on cachedPages, which
 * maps the file without touching it and asks mincore for one byte per page. Anything but a regular
 * file, or a failed map or query, leaves the guard inert and gives ResidencyOf nullopt.
 */
#include "platform/PageCache.h"

#include <QFile>

#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vantor {

namespace {

qint64 pageSize()
{
    static const qint64 size = ::sysconf(_SC_PAGESIZE);
    return size;
}

// The cached pages of the open file of `size` bytes: a map of it is asked, never touched, so
// that nothing is read in by the asking.
bool cachedPages(int fd, qint64 size, std::vector<unsigned char> &pages)
{
    if (size <= 0)
        return false;
    void *map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return false;
    // One byte per page, rounded up: a 10000-byte file with 4096-byte pages takes 3.
    pages.assign(size_t((size + pageSize() - 1) / pageSize()), 0);
    const bool known = ::mincore(map, size_t(size), pages.data()) == 0;
    ::munmap(map, size_t(size));
    return known;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

PageCacheGuard::PageCacheGuard(const QString &hostPath) : m_path(hostPath)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG check below then
    // turns it away.
    m_fd = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        return;
    if (::fstat(m_fd, &m_before) != 0 || !S_ISREG(m_before.st_mode) || !cachedPages(m_fd, m_before.st_size, m_cachedBefore)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

PageCacheGuard::~PageCacheGuard()
{
    finish();
}

void PageCacheGuard::finish()
{
    if (m_fd < 0)
        return;
    struct stat now {};
    // The file must still be the same inode with the same size and modification time, and that
    // time must be at least kRecentWriteSeconds old.
    const bool unchanged = ::fstat(m_fd, &now) == 0 && sameFile(m_before, now)
                           && std::time(nullptr) - now.st_mtim.tv_sec >= kRecentWriteSeconds;
    if (unchanged) {
        // Each run of pages that was not cached before goes, in one call.
        const size_t pages = m_cachedBefore.size();
        // With cachedBefore [1,0,0,1,0] and 4096-byte pages, pages 1 and 2 go in one call (offset
        // 4096, length 8192), and then page 4 goes.
        for (size_t first = 0; first < pages;) {
            if (m_cachedBefore[first] & 1) {
                ++first;
                continue;
            }
            size_t end = first;
            while (end < pages && !(m_cachedBefore[end] & 1))
                ++end;
            ::posix_fadvise(m_fd, off_t(first) * pageSize(), off_t(end - first) * pageSize(), POSIX_FADV_DONTNEED);
            first = end;
        }
    }
    ::close(m_fd);
    // Marked closed, so a later finish or the destructor does nothing.
    m_fd = -1;
}

std::optional<CacheResidency> ResidencyOf(const QString &hostPath)
{
    const int fd = ::open(QFile::encodeName(hostPath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::vector<unsigned char> pages;
    const bool known = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && cachedPages(fd, info.st_size, pages);
    ::close(fd);
    if (!known)
        return std::nullopt;
    CacheResidency residency;
    residency.pages = qint64(pages.size());
    for (const unsigned char page : pages)
        residency.cachedPages += page & 1;
    return residency;
}

}  // namespace vantor
