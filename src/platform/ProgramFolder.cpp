#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace vantor {

namespace {

// access() answers for the real user, which is the one that runs the program (no set-user-ID),
// and knows read-only mounts, access lists and modes alike.
Status Writable(const QString &path, int mode)
{
    if (::access(QFile::encodeName(path).constData(), mode) == 0)
        return {};
    return Failure(path + QStringLiteral(": ") + ErrnoText(errno));
}

}  // namespace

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
