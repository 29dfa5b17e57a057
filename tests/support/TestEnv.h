#pragma once
// A complete platform for a test in a temporary program folder (see TestPlatform.h).
#include "support/TestPlatform.h"
#include "support/ManualClock.h"

#include <QDir>
#include <QTemporaryDir>

namespace vantor::test {

// A temporary folder with an empty program folder in it.
struct TemporaryProgramFolder {
    QTemporaryDir root;
    QString programFolder = root.path() + QStringLiteral("/Pellix/Vantor");
    bool madeFolder = QDir().mkpath(programFolder);
};

struct TestEnv : TemporaryProgramFolder, TestPlatform {
    explicit TestEnv(const QDateTime &now = ManualClock().now()) : TestPlatform(programFolder, now) {}
};

}  // namespace vantor::test
