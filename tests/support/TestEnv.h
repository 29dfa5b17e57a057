#pragma once
// A complete platform for a test: a temporary program folder, a manual clock, scripted message
// boxes, a process table set by hand and the real file layer over a drive table in the program
// folder.
#include "support/FakeProcesses.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"

#include <QDir>
#include <QTemporaryDir>

namespace vantor::test {

struct TestEnv {
    QTemporaryDir root;
    QString programFolder = root.path() + QStringLiteral("/Pellix/Vantor");
    bool madeFolder = QDir().mkpath(programFolder);
    ManualClock clock;
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives{programFolder};
    FileLayer files{drives};
    Env env{programFolder, clock, boxes, processes, files};
};

}  // namespace vantor::test
