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

// The length of the valid UTF-8 sequence at `at` (1 to 4); 0 when the bytes there are not one
// (a stray continuation byte, a truncated or overlong sequence, a surrogate, past U+10FFFF).
int utf8SequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0u; };
    const uint lead = byte(at);
    const auto continuation = [&](qsizetype i, uint low = 0x80, uint high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uint low = lead == 0xE0 ? 0xA0 : 0x80;
        const uint high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uint low = lead == 0xF0 ? 0x90 : 0x80;
        const uint high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(at + 1, low, high) && continuation(at + 2) && continuation(at + 3) ? 4 : 0;
    }
    return 0;
}

// A name for a log line: whatever is not valid UTF-8, and control characters (a newline in a
// name would split the line), written as \xNN so the user can find the file.
QString printableName(const QByteArray &bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8SequenceLength(bytes, i);
        const uchar first = uchar(bytes[i]);
        if (length == 0 || (length == 1 && (first < 0x20 || first == 0x7F))) {
            out += QStringLiteral("\\x") + QString::number(first, 16).rightJustified(2, u'0').toUpper();
            ++i;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return out;
}

// Why a name read from disk could not be named again by a catalogue row; "" when it can. Its
// bytes must survive the round trip through text, and a backslash would split it in a
// Windows-form path.
QString unstorableReason(const QByteArray &bytes, const QString &decoded)
{
    if (QFile::encodeName(decoded) != bytes)
        return QStringLiteral("the name is not valid UTF-8");
    if (decoded.contains(u'\\'))
        return QStringLiteral("the name holds a backslash");
    return QString();
}

// Takes a listed name: true when it can be stored; otherwise notes it in `skipped`.
bool acceptName(const QByteArray &bytes, const QString &decoded, SkippedNames *skipped)
{
    const QString reason = unstorableReason(bytes, decoded);
    if (reason.isEmpty())
        return true;
    if (skipped)
        skipped->append({printableName(bytes), reason});
    return false;
}

bool isHiddenName(const char *name) { return name[0] == '.'; }

void sortLikeFileList(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

// Whether the file system behind a drive root is there: the root is a folder that holds
// something. A share or medium that is not mounted leaves its mount point behind as an empty
// folder, where every file would look gone. A root that may be entered but not read is taken
// as there, since nothing more can be told.
bool rootIsThere(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DirHandle dir(::opendir(path.constData()));
    if (!dir)
        return true;
    while (const dirent *e = ::readdir(dir.get())) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            return true;
    }
    return false;
}

// Why a path has no host path: its drive is not in the drive table (or has no root), or it is
// not of the form "X:\...".
bool HasDrivePart(const QString &winPath)
{
    return winPath.size() >= 2 && winPath[0].isLetter() && winPath[1] == u':';
}

// Whether the part of a Windows-form path after "X:" stays below the drive's root: every name
// between backslashes is a name (no "." or "..", none empty but a folder's trailing one), and
// nothing in it would be a separator or an end on this machine ("/", NUL). Paths come from the
// catalogue, the task files and the settings, which other programs and machines write.
bool StaysOnDrive(QStringView rest)
{
    if (rest.contains(u'/') || rest.contains(QChar(0)))
        return false;
    if (rest.startsWith(u'\\'))
        rest = rest.mid(1);
    if (rest.endsWith(u'\\'))
        rest.chop(1);
    if (rest.isEmpty())
        return true;
    for (const QStringView name : rest.split(u'\\')) {
        if (name.isEmpty() || name == u"." || name == u"..")
            return false;
    }
    return true;
}

QString noHostPath(const QString &winPath)
{
    if (!HasDrivePart(winPath))
        return QStringLiteral("Not a path with a drive");
    return StaysOnDrive(QStringView(winPath).mid(2)) ? QStringLiteral("The drive cannot be reached")
                                                     : QStringLiteral("The path leaves its drive");
}

}  // namespace

QString SkippedName::describe(const QString &winFolder) const
{
    return QStringLiteral("Skipped ") + WithBackslash(winFolder) + name + QStringLiteral(" - ") + reason;
}

QString FileLayer::toHost(const QString &winPath) const
{
    if (!HasDrivePart(winPath) || !StaysOnDrive(QStringView(winPath).mid(2)))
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
    if (host.isEmpty())
        return {PathState::Unknown, noHostPath(winPath)};
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            return {PathState::Unknown, ErrnoText(error)};
        // A drive whose root has gone (an unmounted medium, a folder removed from under the
        // drive table) answers "no such file" for every path on it.
        const QString root = m_drives.rootOf(winPath[0]);
        if (root.isEmpty() || !rootIsThere(root))
            return {PathState::Unknown, QStringLiteral("The drive cannot be reached")};
        return {PathState::Gone, QString()};
    }
    if (!S_ISREG(st.st_mode))
        return {PathState::Other, QString()};
    const qsizetype slash = host.lastIndexOf(u'/');
    const bool hidden = host.mid(slash + 1).startsWith(u'.');
    return {hidden ? PathState::Hidden : PathState::Normal, QString()};
}

Result<FileFacts> FileLayer::facts(const QString &winPath) const
{
    const QString host = toHost(winPath);
    if (host.isEmpty())
        return Failure(noHostPath(winPath));
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0)
        return FailureFromErrno(errno);
    FileFacts f;
    f.size = st.st_size;
    f.allocated = qint64(st.st_blocks) * 512;
    f.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return f;
}

namespace {

// Calls `take(dirFd, entry)` for every entry of a host folder whose name is not hidden; a
// failure when the folder cannot be opened.
template <typename Take>
Status forEachVisibleEntry(const QString &hostFolder, Take take)
{
    DirHandle dir(::opendir(QFile::encodeName(hostFolder).constData()));
    if (!dir)
        return FailureFromErrno(errno);
    const int fd = ::dirfd(dir.get());
    while (dirent *e = ::readdir(dir.get())) {
        if (!isHiddenName(e->d_name))
            take(fd, *e);
    }
    return {};
}

}  // namespace

Result<QStringList> FileLayer::listFiles(const QString &winFolder, const QString &patternList,
                                         SkippedNames *skipped) const
{
    const QString host = toHost(winFolder);
    if (host.isEmpty())
        return Failure(noHostPath(winFolder));
    QStringList names;
    const Status listed = forEachVisibleEntry(host, [&](int fd, const dirent &e) {
        if (e.d_type != DT_REG && e.d_type != DT_LNK && e.d_type != DT_UNKNOWN)
            return;
        // Matched on the decoded name, so that a name left out for its bytes is reported only
        // when it is one of the files asked for.
        const QByteArray bytes(e.d_name);
        const QString name = QFile::decodeName(bytes);
        if (!MatchesPatternList(name, patternList))
            return;
        if (e.d_type != DT_REG) {
            struct stat st {};
            if (::fstatat(fd, e.d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                return;
        }
        if (acceptName(bytes, name, skipped))
            names.append(name);
    });
    if (!listed)
        return listed.failure();
    sortLikeFileList(names);
    return names;
}

Result<QStringList> FileLayer::listSubFolders(const QString &winFolder, SkippedNames *skipped) const
{
    const QString host = toHost(winFolder);
    if (host.isEmpty())
        return Failure(noHostPath(winFolder));
    QStringList names;
    const Status listed = forEachVisibleEntry(host, [&](int fd, const dirent &e) {
        if (e.d_type != DT_DIR) {
            struct stat st {};
            if (e.d_type != DT_UNKNOWN || ::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0
                || !S_ISDIR(st.st_mode))
                return;
        }
        const QByteArray bytes(e.d_name);
        const QString name = QFile::decodeName(bytes);
        if (acceptName(bytes, name, skipped))
            names.append(name);
    });
    if (!listed)
        return listed.failure();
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
