#pragma once
// Where this run keeps its own files (the program folder) and where it reads the host's
// pellix.ini and pellix.exe (the host folder). A folder given with --home or VANTOR_HOME is used
// as given. Otherwise the executable's folder is used when it is the user's own copy; an
// installation for the whole system (a folder owned by another user, or by root: root never
// writes into an installation) gives each user a folder of their own under the XDG data folder,
// made on first use, and the host's files are then read from the installation.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace vantor {

struct ProgramHomeInputs {
    QString home;              // --home, as given; empty when not
    QString environmentHome;   // VANTOR_HOME; empty when not set
    QString executableFolder;  // the folder of the running executable
    QString userDataFolder;    // XDG_DATA_HOME, or ~/.local/share
};

struct ProgramHome {
    QString programFolder;
    QString hostFolder;        // where pellix.ini and pellix.exe are read
    QStringList hostFolders;   // every folder looked at for pellix.ini, in order
    bool userFolder = false;   // the per-user folder: made when missing
    // The executable's folder when it is not the program folder: its drive table serves every
    // user whose program folder has none.
    QString sharedFolder;
};

// Decides the folders; reads only whether folders and pellix.ini exist and who owns them.
ProgramHome FindProgramHome(const ProgramHomeInputs &inputs);

// The inputs of this process: its environment and its executable.
ProgramHomeInputs ThisProcessHomeInputs(const QString &home);

// Makes the per-user folder (and its parents) for this user alone (mode 0700) when missing.
Status MakeUserFolder(const QString &folder);

}  // namespace vantor
