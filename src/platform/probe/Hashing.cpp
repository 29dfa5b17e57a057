#include "platform/probe/Hashing.h"

#include "platform/probe/Mp3Range.h"
#include "platform/probe/Responsive.h"

#include <QFile>

#include <openssl/evp.h>
#ifdef VANTOR_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

struct DigestPair::Md5 {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ~Md5() { EVP_MD_CTX_free(ctx); }
};

DigestPair::DigestPair() : m_md5(std::make_unique<Md5>())
{
    EVP_DigestInit_ex(m_md5->ctx, EVP_md5(), nullptr);
}

DigestPair::~DigestPair() = default;

void DigestPair::update(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
#ifdef VANTOR_HAVE_ISAL
    m_crc = crc32_gzip_refl(m_crc, bytes, size);
#else
    // zlib takes 32-bit lengths.
    for (std::size_t done = 0; done < size;) {
        const uInt n = uInt(std::min<std::size_t>(size - done, 1u << 30));
        m_crc = quint32(crc32(m_crc, bytes + done, n));
        done += n;
    }
#endif
    EVP_DigestUpdate(m_md5->ctx, bytes, size);
}

FileDigests DigestPair::finish()
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_DigestFinal_ex(m_md5->ctx, md, &mdLength);
    FileDigests d;
    d.crc32 = QStringLiteral("%1").arg(m_crc, 8, 16, QLatin1Char('0')).toUpper();
    d.md5 = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), int(mdLength)).toHex());
    return d;
}

namespace {

// Large reads keep the system-call count low; 1 MiB still stays in the cache between the read
// and the two digests.
constexpr std::size_t kChunk = 1 << 20;

struct Fd {
    int fd = -1;
    ~Fd() { if (fd >= 0) ::close(fd); }
};

struct Pass {
    std::optional<FileDigests> digests;
    QString error;
    struct stat before {};
};

QString systemError(const char *what, int err)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(err)));
}

bool readFully(int fd, char *buffer, std::size_t size, qint64 at, QString *error)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, at + qint64(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError("Cannot read the file", errno);
            return false;
        }
        if (n == 0) {
            *error = QStringLiteral("The file became shorter while it was read.");
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The whole read pass; runs on a worker thread and touches nothing but its arguments.
Pass hashPass(const QByteArray &path, bool mp3AudioOnly)
{
    Pass pass;
    Fd file;
    // Non-blocking, so that a named pipe put where a file was expected cannot hang the open.
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) {
        pass.error = systemError("Cannot open the file", errno);
        return pass;
    }
    struct stat &before = pass.before;
    if (::fstat(file.fd, &before) != 0) {
        pass.error = systemError("Cannot read the file's facts", errno);
        return pass;
    }
    if (!S_ISREG(before.st_mode)) {
        pass.error = QStringLiteral("Not a regular file.");
        return pass;
    }
    const qint64 size = before.st_size;

    ByteRange range{0, size};
    if (mp3AudioOnly) {
        char head[kMp3HeadBytes];
        char tail[kMp3TailBytes];
        const qint64 headSize = std::min(size, kMp3HeadBytes);
        const qint64 tailSize = std::min(size, kMp3TailBytes);
        if (!readFully(file.fd, head, std::size_t(headSize), 0, &pass.error)
            || !readFully(file.fd, tail, std::size_t(tailSize), size - tailSize, &pass.error))
            return pass;
        range = Mp3AudioRangeFrom(QByteArrayView(head, headSize), QByteArrayView(tail, tailSize), size);
    }

    ::posix_fadvise(file.fd, range.offset, range.length, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    DigestPair digests;
    for (qint64 at = range.offset, end = range.offset + range.length; at < end;) {
        const std::size_t n = std::size_t(std::min<qint64>(end - at, qint64(kChunk)));
        if (!readFully(file.fd, buffer.get(), n, at, &pass.error))
            return pass;
        digests.update(buffer.get(), n);
        at += qint64(n);
    }

    struct stat after {};
    if (::fstat(file.fd, &after) != 0 || !sameState(before, after)) {
        pass.error = QStringLiteral("The file changed while it was read.");
        return pass;
    }
    pass.digests = digests.finish();
    return pass;
}

}  // namespace

std::optional<FileDigests> HashFile(const QString &hostPath, bool mp3AudioOnly, QString *error)
{
    const QByteArray path = QFile::encodeName(hostPath);
    Pass pass = RunWhileEventsRun([path, mp3AudioOnly] { return hashPass(path, mp3AudioOnly); });
    if (pass.digests) {
        // Events ran while the worker read: the file may have been deleted, replaced or written
        // since, by this process as well as by others.
        struct stat now {};
        if (::stat(path.constData(), &now) != 0 || now.st_dev != pass.before.st_dev
            || now.st_ino != pass.before.st_ino) {
            pass.digests.reset();
            pass.error = QStringLiteral("The file vanished while it was read.");
        } else if (!sameState(pass.before, now)) {
            pass.digests.reset();
            pass.error = QStringLiteral("The file changed while it was read.");
        }
    }
    if (!pass.digests && error)
        *error = pass.error;
    return pass.digests;
}

}  // namespace vantor
