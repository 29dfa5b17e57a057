#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace {

// access() answers for the real user, which is the one that runs the program (no set-user-ID),
// and knows read-only mounts, access lists and modes alike.
Status Writable(const QString &path, int mode)
{
    if (::access(QFile::encodeName(path).constData(), mode) == 0)
        return {};
    return FailureFromErrno(errno, path);
}

// Failure when the path described by `info` can be written by another user: another owner (who
// can change its mode at will), or write bits for the group or others.
Status OwnOnly(const QString &path, const struct stat &info)
{
    if (info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return {};
    return Failure(path + QStringLiteral(" (mode %1, owner uid %2) can be written by other users")
                              .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                              .arg(info.st_uid));
}

}  // namespace

Status CheckProgramFolderPrivate(const QString &folder, const QStringList &files)
{
    // The folder as named (a link to a folder of the user's own is fine), then its files.
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return FailureFromErrno(errno, folder);
    if (Status own = OwnOnly(folder, info); !own)
        return own;
    const QDir base(folder);
    for (const QString &name : files) {
        const QString path = base.filePath(name);
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;   // not there yet: this run makes it, as this user's own
        if (S_ISLNK(info.st_mode))
            return Failure(path + QStringLiteral(" is a link, which another user may have put there"));
        if (Status own = OwnOnly(path, info); !own)
            return own;
    }
    return {};
}

Status ReplaceFileContents(const QString &path, const QByteArray &bytes)
{
    static std::atomic<unsigned> serial{0};
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = target + ".new." + QByteArray::number(::getpid()) + '.' + QByteArray::number(serial++);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return FailureFromErrno(errno, path);
    }
    if (fd < 0)
        return Failure(path + QStringLiteral(": no name for the new file is free"));
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return FailureFromErrno(error, path);
    }
    return {};
}

Status CheckProgramFolderWritable(const QString &folder, const QStringList &files)
{
    const Status dir = Writable(folder, W_OK | X_OK);
    if (!dir)
        return dir;
    const QDir base(folder);
    for (const QString &name : files) {
        const QString path = base.filePath(name);
        if (!QFile::exists(path))
            continue;
        const Status file = Writable(path, W_OK);
        if (!file)
            return file;
    }
    return {};
}

}  // namespace vantor
