// Any bytes through every reader of text that other programs or users write: vantor.ini,
// vantor-extra.ini, drives.ini, pellix.ini, a scan task file and the version resource of
// pellix.exe. The first byte chooses the reader, the rest is the file. Never a crash, a hang or
// unbounded memory; a drive table's roots are always folders of this machine or empty.
#include "config/ExtraSettings.h"
#include "config/HostIni.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/SettingsFile.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/PeVersion.h"
#include "platform/Processes.h"
#include "scan/ScanTasks.h"
#include "support/ScriptedMessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace vantor;

// An installation of its own: <root>/Pellix/Vantor is the program folder, <root>/C drive C.
struct World {
    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("Pellix/Vantor"));
    QString driveC = dir.filePath(QStringLiteral("C"));
    SystemClock clock;
    ScriptedMessageBoxes boxes;
    LinuxProcesses processes;
    DriveTable drives{program};
    FileLayer files{drives};
    Env env{program, clock, boxes, processes, files};

    World()
    {
        QDir().mkpath(program);
        QDir().mkpath(driveC + QStringLiteral("/Data"));
    }
    void put(const QString &path, const QByteArray &bytes) const
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    void fixedDrives() const
    {
        put(program + QStringLiteral("/drives.ini"), ("C - fixed - " + driveC + "\r\n").toUtf8());
    }
};

World &world()
{
    static int argc = 1;
    static char name[] = "fuzz_files";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static World w;
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    World &w = world();
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    w.boxes.clear();
    switch (data[0] % 6) {
    case 0: {
        w.fixedDrives();
        w.put(w.program + QStringLiteral("/vantor.ini"), bytes);
        ScannerControls controls;
        RunState state;
        HostSettings host;
        SettingsFile(w.env, controls, state, host).LoadSettings();
        break;
    }
    case 1:
        w.put(w.program + QStringLiteral("/vantor-extra.ini"), bytes);
        (void)ExtraSettings(w.env).load();   // any outcome will do: only a crash fails
        break;
    case 2:
        w.put(w.program + QStringLiteral("/drives.ini"), bytes);
        for (const QChar letter : w.drives.letters()) {
            const QString root = w.drives.rootOf(letter);
            w.drives.labelOf(letter);
            w.drives.mediaTextOf(letter);
            if (!root.isEmpty() && !root.startsWith(u'/'))
                std::abort();
        }
        break;
    case 3: {
        w.put(w.dir.filePath(QStringLiteral("Pellix/pellix.ini")), bytes);
        HostSettings host;
        ReadpellixINI(w.dir.filePath(QStringLiteral("Pellix/pellix.ini")), host, w.boxes);
        break;
    }
    case 4:
        w.put(w.dir.filePath(QStringLiteral("Pellix/pellix.exe")), bytes);
        ReadFixedFileInfo(w.dir.filePath(QStringLiteral("Pellix/pellix.exe")));
        break;
    case 5: {
        w.fixedDrives();
        w.put(w.driveC + QStringLiteral("/Data/task.tsk"), bytes);
        ScannerControls controls;
        controls.chkSCANTASKS.setValue(1);
        RunState state;
        HostSettings host;
        host.DatabasePath = QStringLiteral("C:\\Data\\");
        ScanTasks(w.env, state, controls, host).LoadTaskFolders();
        break;
    }
    }
    return 0;
}
