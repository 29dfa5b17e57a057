#pragma once
// Whether this user may keep the program's own files in its folder. An installation for the
// whole system (a folder owned by root) cannot hold one user's settings, lock and stop requests;
// start-up asks this first, so that it can say what to do instead of failing on the first file.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace vantor {

// Success when the user can create files in `folder` and write each of `files` (names inside
// it) that exists already. Failure: the path that cannot be written and the system's reason
// ("/opt/pellix/vantor: Permission denied").
Status CheckProgramFolderWritable(const QString &folder, const QStringList &files);

}  // namespace vantor
