#pragma once
// Whether this user may keep the program's own files in its folder. An installation for the
// whole system (a folder owned by root) cannot hold one user's settings, lock and stop requests;
// start-up asks this first, so that it can say what to do instead of failing on the first file.
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vantor {

// Success when the user can create files in `folder` and write each of `files` (names inside
// it) that exists already. Failure: the path that cannot be written and the system's reason
// ("/opt/pellix/vantor: Permission denied").
Status CheckProgramFolderWritable(const QString &folder, const QStringList &files);

// Success when no other user can write `folder` or any of `files` in it that exists: each is
// this user's own and not writable by its group or others (a folder whose sticky bit is set is
// no exception: another user could still put a file of the same name there first). Failure: the
// path, with its mode, that another user can write. A link among `files` counts as another
// user's file: nothing of the program's own is ever a link.
Status CheckProgramFolderPrivate(const QString &folder, const QStringList &files);

// Writes `bytes` as the new content of the file at `path`, which is replaced whole or not at
// all: they go into a new file beside it (created with O_EXCL and O_NOFOLLOW, so no link and
// no file of anyone else's is written through), which is synced to disk and then renamed over
// `path` (a rename replaces a link at `path` with the file, never its target). On failure (a full
// disk) the old file stays as it was and the new one is removed; the failure says why.
Status ReplaceFileContents(const QString &path, const QByteArray &bytes);

}  // namespace vantor
