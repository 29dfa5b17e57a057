/*
 * Decides where a run keeps its files and where it reads the host's settings, and makes the
 * per-user folder. FindProgramHome takes --home, else VANTOR_HOME, else the executable's folder
 * when this non-root user owns it, else "vantor" under the XDG data folder. It then lists the
 * candidate host folders and keeps the first that holds pellix.ini. ThisProcessHomeInputs gathers
 * its inputs from the environment and /proc/self/exe, and MakeUserFolder creates any missing
 * folders from the root down.
 */
#include "app/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor {

namespace {

const QString kFolderName = QStringLiteral("vantor");

QString parentOf(const QString &folder)
{
    // Purely textual, and links are not followed: "/opt/vantor/bin" gives "/opt/vantor".
    return QDir::cleanPath(folder + QStringLiteral("/.."));
}

// A copy of the program the user keeps for themselves: its folder is theirs, and they are not
// root, whose every folder would pass.
bool usersOwnFolder(const QString &folder)
{
    // A folder that cannot be stat'ed, such as a missing one, counts as not owned, so the run
    // falls to the per-user folder.
    struct stat info {};
    return ::getuid() != 0 && ::stat(QFile::encodeName(folder).constData(), &info) == 0
           && info.st_uid == ::getuid();
}

}  // namespace

ProgramHome FindProgramHome(const ProgramHomeInputs &inputs)
{
    ProgramHome home;
    const QString installation = parentOf(inputs.executableFolder);
    const QString given = !inputs.home.isEmpty() ? inputs.home : inputs.environmentHome;
    if (!given.isEmpty()) {
        home.programFolder = QDir(given).absolutePath();
        home.hostFolders = {parentOf(home.programFolder)};
        // A folder from VANTOR_HOME is made when missing, like the XDG one; a folder given with
        // --home is not.
        home.userFolder = inputs.home.isEmpty();
    } else if (usersOwnFolder(inputs.executableFolder)) {
        home.programFolder = inputs.executableFolder;
    } else {
        home.programFolder = QDir::cleanPath(inputs.userDataFolder + u'/' + kFolderName);
        home.userFolder = true;
    }
    // A plain string comparison, so sharedFolder stays empty when the executable's own folder is
    // used.
    if (home.programFolder != inputs.executableFolder)
        home.sharedFolder = inputs.executableFolder;
    // The installation comes last and only once. For example, --home /srv/v with the executable in
    // /opt/vantor/bin looks at /srv, then /opt/vantor.
    if (!home.hostFolders.contains(installation))
        home.hostFolders << installation;
    // When no candidate holds pellix.ini, the first one stands.
    home.hostFolder = home.hostFolders.first();
    for (const QString &folder : home.hostFolders) {
        if (QFileInfo::exists(folder + QStringLiteral("/pellix.ini"))) {
            home.hostFolder = folder;
            break;
        }
    }
    return home;
}

ProgramHomeInputs ThisProcessHomeInputs(const QString &home)
{
    ProgramHomeInputs inputs;
    inputs.home = home;
    inputs.environmentHome = qEnvironmentVariable("VANTOR_HOME");
    // Read without an application object: none exists yet while the command line is read.
    inputs.executableFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    // The XDG rule: a relative XDG_DATA_HOME is invalid and is ignored.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    inputs.userDataFolder = QDir::isAbsolutePath(data) ? data : QDir::homePath() + QStringLiteral("/.local/share");
    return inputs;
}

Status MakeUserFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return {};
    const QString parent = parentOf(folder);
    // cleanPath("/..") is "/", so the recursion stops at the root.
    if (parent != folder) {
        if (Status made = MakeUserFolder(parent); !made)
            return made;
    }
    // Each missing ancestor also gets mode 0700, less what the umask clears; EEXIST passes,
    // because something else may have made the folder meanwhile.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return FailureFromErrno(errno, folder);
    return {};
}

}  // namespace vantor
