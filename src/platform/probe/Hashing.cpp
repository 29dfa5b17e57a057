#include "platform/probe/Hashing.h"

#include "platform/IoPressure.h"
#include "platform/Result.h"
#include "platform/WorkerPool.h"

#include "platform/probe/Mp3Range.h"
#include "platform/probe/Responsive.h"

#include <QFile>

#include <openssl/evp.h>
#ifdef VANTOR_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include <array>
#include <memory>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <future>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace {

// Reads of 256 KiB keep the system calls few and the bytes in the processor's cache between
// the read and the two digests; at 1 MiB the digests run measurably slower.
constexpr std::size_t kChunk = 256 << 10;
constexpr int kBuffers = 4;

// Raised by the caller's stop request or by the request's own flag.
struct StopFlags {
    const std::atomic<bool> &asked;
    const std::atomic<bool> *flag = nullptr;
    bool raised() const
    {
        return asked.load(std::memory_order_relaxed) || (flag && flag->load(std::memory_order_relaxed));
    }
};

// Reads the bytes at `at`; before it, steps aside while other programs wait for the disk.
Status readFully(int fd, char *buffer, std::size_t size, qint64 at, const StopFlags &stop);

Failure stopped()
{
    return Failure(kHashStopped, FailureKind::Stopped);
}

Failure changed(const QString &why)
{
    return Failure(why, FailureKind::Changed);
}

QString crcText(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

quint32 crcUpdate(quint32 crc, const char *data, std::size_t size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
#ifdef VANTOR_HAVE_ISAL
    return crc32_gzip_refl(crc, bytes, size);
#else
    // zlib takes 32-bit lengths; chunks are far smaller.
    return quint32(crc32(crc, bytes, uInt(size)));
#endif
}

class Md5 {
public:
    Md5() { EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(m_ctx); }
    Md5(const Md5 &) = delete;
    Md5 &operator=(const Md5 &) = delete;
    void update(const char *data, std::size_t size) { EVP_DigestUpdate(m_ctx, data, size); }
    QString hex()
    {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_ctx, md, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(length)).toHex());
    }

private:
    EVP_MD_CTX *m_ctx = EVP_MD_CTX_new();
};

// The MD5 side of a pass: a pool thread that digests the buffers the reader fills, in order. The
// reader takes the next free buffer with next(), fills it and hands it over with push().
class Md5Pipeline {
public:
    Md5Pipeline()
    {
        for (auto &b : m_buffers)
            b.reset(new char[kChunk]);
        m_done = RunOnPool([this] { run(); });
    }
    ~Md5Pipeline() { stop(); }

    // The buffer to fill next; waits while the digest thread still holds every buffer.
    char *next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued < kBuffers; });
        return m_buffers[std::size_t((m_first + m_queued) % kBuffers)].get();
    }
    void push(std::size_t size)
    {
        {
            std::lock_guard lock(m_mutex);
            m_sizes[std::size_t((m_first + m_queued) % kBuffers)] = size;
            ++m_queued;
        }
        m_changed.notify_all();
    }
    // Waits for the buffers handed over and returns the digest.
    QString finish()
    {
        stop();
        return m_md5.hex();
    }

private:
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        if (m_done.valid())
            m_done.wait();
    }
    void run()
    {
        for (;;) {
            const char *buffer = nullptr;
            std::size_t size = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_queued > 0 || m_closed; });
                if (m_queued == 0)
                    return;
                buffer = m_buffers[std::size_t(m_first)].get();
                size = m_sizes[std::size_t(m_first)];
            }
            m_md5.update(buffer, size);
            {
                std::lock_guard lock(m_mutex);
                m_first = (m_first + 1) % kBuffers;
                --m_queued;
            }
            m_changed.notify_all();
        }
    }

    std::array<std::unique_ptr<char[]>, kBuffers> m_buffers;
    std::array<std::size_t, kBuffers> m_sizes{};
    int m_first = 0;    // the oldest buffer handed over
    int m_queued = 0;   // buffers handed over and not yet digested
    bool m_closed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Md5 m_md5;
    std::future<void> m_done;
};

// Hashes [at, end) of the file: the CRC-32 here, the MD5 on the pipeline's thread. Small
// ranges are hashed here alone, which is quicker than starting a thread.

Result<FileDigests> hashRange(int fd, qint64 at, qint64 end, const StopFlags &stop)
{
    quint32 crc = 0;
    if (end - at <= qint64(kChunk)) {
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        Md5 md5;
        const std::size_t n = std::size_t(end - at);
        if (const Status read = readFully(fd, buffer.get(), n, at, stop); !read)
            return read.failure();
        crc = crcUpdate(crc, buffer.get(), n);
        md5.update(buffer.get(), n);
        return FileDigests{crcText(crc), md5.hex()};
    }
    Md5Pipeline md5;
    while (at < end) {
        // One chunk takes milliseconds even from a slow disk, so a stop is seen at once.
        if (stop.raised())
            return stopped();
        const std::size_t n = std::size_t(std::min<qint64>(end - at, qint64(kChunk)));
        char *buffer = md5.next();
        if (const Status read = readFully(fd, buffer, n, at, stop); !read)
            return read.failure();
        crc = crcUpdate(crc, buffer, n);
        md5.push(n);
        at += qint64(n);
    }
    return FileDigests{crcText(crc), md5.finish()};
}

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

struct Pass {
    Result<FileDigests> digests = Failure(QString());
    struct stat before {};
};

Failure systemError(const char *what, int err)
{
    return FailureFromErrno(err, QLatin1String(what));
}

Status readFully(int fd, char *buffer, std::size_t size, qint64 at, const StopFlags &stop)
{
    IoYield::shared().beforeRead([&stop] { return stop.raised(); });
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, at + qint64(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemError("Cannot read the file", errno);
        }
        if (n == 0)
            return changed(QStringLiteral("The file became shorter while it was read."));
        done += std::size_t(n);
    }
    return {};
}

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A whole file read in one piece into `kept`, then hashed from memory.
Result<FileDigests> hashKept(int fd, qint64 size, const StopFlags &stop, QByteArray &kept)
{
    kept.resize(size);
    for (qint64 at = 0; at < size; at += qint64(kChunk)) {
        if (stop.raised())
            return stopped();
        const std::size_t n = std::size_t(std::min<qint64>(size - at, qint64(kChunk)));
        if (const Status read = readFully(fd, kept.data() + at, n, at, stop); !read)
            return read.failure();
    }
    Md5 md5;
    md5.update(kept.constData(), std::size_t(size));
    return FileDigests{crcText(crcUpdate(0, kept.constData(), std::size_t(size))), md5.hex()};
}

// The whole read pass; runs on a worker thread and touches nothing but its arguments.
Pass hashPass(const QByteArray &path, const HashRequest &request, const StopFlags &stop, QByteArray *kept)
{
    const bool mp3AudioOnly = request.mp3AudioOnly;
    Pass pass;
    Fd file;
    // Non-blocking, so that a named pipe put where a file was expected cannot hang the open.
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) {
        pass.digests = systemError("Cannot open the file", errno);
        return pass;
    }
    struct stat &before = pass.before;
    if (::fstat(file.fd, &before) != 0) {
        pass.digests = systemError("Cannot read the file's facts", errno);
        return pass;
    }
    if (!S_ISREG(before.st_mode)) {
        pass.digests = Failure(QStringLiteral("Not a regular file."));
        return pass;
    }
    const qint64 size = before.st_size;

    ByteRange range{0, size};
    if (mp3AudioOnly) {
        char head[kMp3HeadBytes];
        char tail[kMp3TailBytes];
        const qint64 headSize = std::min(size, kMp3HeadBytes);
        const qint64 tailSize = std::min(size, kMp3TailBytes);
        Status read = readFully(file.fd, head, std::size_t(headSize), 0, stop);
        if (read)
            read = readFully(file.fd, tail, std::size_t(tailSize), size - tailSize, stop);
        if (!read) {
            pass.digests = read.failure();
            return pass;
        }
        range = Mp3AudioRangeFrom(QByteArrayView(head, headSize), QByteArrayView(tail, tailSize), size);
    }

    ::posix_fadvise(file.fd, range.offset, range.length, POSIX_FADV_SEQUENTIAL);
    const bool keep = kept && !mp3AudioOnly && size <= request.keepUpTo;
    pass.digests = keep ? hashKept(file.fd, size, stop, *kept)
                        : hashRange(file.fd, range.offset, range.offset + range.length, stop);
    if (!pass.digests)
        return pass;

    struct stat after {};
    if (::fstat(file.fd, &after) != 0 || !sameState(before, after)) {
        pass.digests = changed(QStringLiteral("The file changed while it was read."));
        return pass;
    }
    pass.digests->size = size;
    return pass;
}

}  // namespace

Result<FileDigests> HashFile(const QString &hostPath, const HashRequest &request)
{
    const QByteArray path = QFile::encodeName(hostPath);
    auto kept = std::make_shared<QByteArray>();
    Pass pass = RunStoppableWhileEventsRun(
        [path, request, kept](const std::atomic<bool> &stop) {
            return hashPass(path, request, StopFlags{stop, request.stopFlag}, request.kept ? kept.get() : nullptr);
        },
        request.stopRequested);
    if (pass.digests) {
        // Events ran while the worker read: the file may have been deleted, replaced or written
        // since, by this process as well as by others.
        struct stat now {};
        if (::stat(path.constData(), &now) != 0 || now.st_dev != pass.before.st_dev
            || now.st_ino != pass.before.st_ino)
            pass.digests = changed(QStringLiteral("The file vanished while it was read."));
        else if (!sameState(pass.before, now))
            pass.digests = changed(QStringLiteral("The file changed while it was read."));
    }
    if (request.kept)
        *request.kept = pass.digests ? std::move(*kept) : QByteArray();
    return pass.digests;
}

}  // namespace vantor
