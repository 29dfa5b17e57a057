#include "platform/FileLayer.h"

#include "platform/VbText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace {

struct DirCloser {
    void operator()(DIR *d) const { if (d) ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A name read from disk that can be named again: no backslash, and its bytes survive decoding.
bool nameRoundTrips(const char *raw, QString *decoded)
{
    const QByteArray bytes(raw);
    *decoded = QFile::decodeName(bytes);
    return !decoded->contains(u'\\') && QFile::encodeName(*decoded) == bytes;
}

bool isHiddenName(const char *name) { return name[0] == '.'; }

void sortLikeFileList(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

}  // namespace

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FileLayer::toHost(const QString &winPath) const
{
    if (winPath.size() < 2 || !winPath[0].isLetter() || winPath[1] != u':')
        return QString();
    const QString root = m_drives.rootOf(winPath[0]);
    if (root.isEmpty())
        return QString();
    QString rest = winPath.mid(2);
    rest.replace(u'\\', u'/');
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    return root == u"/" ? rest : root + rest;
}

PathCheck FileLayer::check(const QString &winPath) const
{
    const QString host = toHost(winPath);
    if (host.isEmpty()) {
        const bool drivePart = winPath.size() >= 2 && winPath[0].isLetter() && winPath[1] == u':';
        return {PathState::Unknown, drivePart ? QStringLiteral("The drive cannot be reached")
                                              : QStringLiteral("Not a path with a drive")};
    }
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            return {PathState::Unknown, ErrnoText(error)};
        // A drive whose root has gone (an unmounted medium, a folder removed from under the
        // drive table) answers "no such file" for every path on it.
        struct stat rootStat {};
        const QString root = m_drives.rootOf(winPath[0]);
        if (::stat(QFile::encodeName(root).constData(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
            return {PathState::Unknown, QStringLiteral("The drive cannot be reached")};
        return {PathState::Gone, QString()};
    }
    const qsizetype slash = host.lastIndexOf(u'/');
    const bool hidden = host.mid(slash + 1).startsWith(u'.');
    return {S_ISREG(st.st_mode) && !hidden ? PathState::Normal : PathState::Other, QString()};
}

std::optional<FileFacts> FileLayer::facts(const QString &winPath) const
{
    const QString host = toHost(winPath);
    struct stat st {};
    if (host.isEmpty() || ::stat(QFile::encodeName(host).constData(), &st) != 0)
        return std::nullopt;
    FileFacts f;
    f.size = st.st_size;
    f.allocated = qint64(st.st_blocks) * 512;
    f.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return f;
}

std::optional<QStringList> FileLayer::listFiles(const QString &winFolder, const QString &patternList) const
{
    const QString host = toHost(winFolder);
    if (host.isEmpty())
        return std::nullopt;
    DirHandle dir(::opendir(QFile::encodeName(host).constData()));
    if (!dir)
        return std::nullopt;
    const int fd = ::dirfd(dir.get());
    QStringList names;
    while (dirent *e = ::readdir(dir.get())) {
        if (isHiddenName(e->d_name))
            continue;
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        QString name;
        if (!nameRoundTrips(e->d_name, &name) || !MatchesPatternList(name, patternList))
            continue;
        if (e->d_type != DT_REG) {
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        names.append(name);
    }
    sortLikeFileList(names);
    return names;
}

std::optional<QStringList> FileLayer::listSubFolders(const QString &winFolder) const
{
    const QString host = toHost(winFolder);
    if (host.isEmpty())
        return std::nullopt;
    DirHandle dir(::opendir(QFile::encodeName(host).constData()));
    if (!dir)
        return std::nullopt;
    const int fd = ::dirfd(dir.get());
    QStringList names;
    while (dirent *e = ::readdir(dir.get())) {
        if (isHiddenName(e->d_name))
            continue;
        if (e->d_type != DT_DIR) {
            if (e->d_type != DT_UNKNOWN)
                continue;
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                continue;
        }
        QString name;
        if (nameRoundTrips(e->d_name, &name))
            names.append(name);
    }
    sortLikeFileList(names);
    const QString base = WithBackslash(winFolder);
    for (QString &n : names)
        n.prepend(base);
    return names;
}

QString FileLayer::findFileNoCase(const QString &winFolder, const QString &name) const
{
    const QString base = WithBackslash(winFolder);
    if (isNormalFile(base + name))
        return name;
    const auto all = listFiles(winFolder, QStringLiteral("*"));
    if (!all)
        return QString();
    for (const QString &candidate : *all) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return QString();
}

}  // namespace vantor
