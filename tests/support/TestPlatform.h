#pragma once
// The platform of a test over a program folder: the real file layer over the folder's drive
// table (able to fail chosen paths, see FailingFileLayer.h), a manual clock, scripted message
// boxes and a process table set by hand. Rigs take it as a base after the base that owns their
// program folder, so the folder exists before the platform is built over it.
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/MessageBoxes.h"
#include "support/FailingFileLayer.h"
#include "support/FakeProcesses.h"
#include "support/ManualClock.h"
#include "support/ScriptedMessageBoxes.h"

#include <QDateTime>
#include <QString>

namespace vantor::test {

struct TestPlatform {
    explicit TestPlatform(const QString &programFolder, const QDateTime &now = ManualClock().now())
        : clock(now), drives(programFolder), env{programFolder, clock, boxes, processes, files}
    {
    }
    TestPlatform(const TestPlatform &) = delete;
    TestPlatform &operator=(const TestPlatform &) = delete;

    ManualClock clock;
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives;
    FailingFileLayer files{drives};
    Env env;
};

}  // namespace vantor::test
