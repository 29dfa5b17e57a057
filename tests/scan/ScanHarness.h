#pragma once
// A temporary host installation with a connected catalogue (the SQLite file of the
// installation, or a private catalogue on the test PostgreSQL server) and the state a scanning
// worker is built from. Only the clock, the message-box answers and the processes are stand-ins.
#include "support/QtPrinters.h"
#include "support/CatalogueFixture.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowActions.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test {

struct ScanHarness : CatalogueFixture {
    ~ScanHarness() { close(); }

    Installation inst;
    ManualClock clock;
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives{inst.programFolder()};
    FileLayer files{drives};
    Env env{inst.programFolder(), clock, boxes, processes, files};

    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    WindowActions window;
    QStringList statusTexts;   // every status text shown, in order
    int saves = 0;

    // The context the workers are built from, as the main window hands it to them.
    WorkerContext context() { return {env, state, controls, status, log, host, window}; }

    // False (with a test failure or skip recorded) when the catalogue cannot be reached.
    bool open(Engine engine)
    {
        if (!inst.isValid()) {
            ADD_FAILURE() << inst.error().toStdString();
            return false;
        }
        state.LoadingSettings = false;
        host.OtherDatabases = {Installation::databasePath()};
        host.LikeWildcard = QStringLiteral("%");
        host.ThumbnailSpec = QStringLiteral("tn_");
        host.ThumbnailSpecType = QStringLiteral("prefix");
        QObject::connect(&status, &StatusLine::changed, [this] { statusTexts.append(status.text()); });
        window.saveSettings = [this] { ++saves; };
        if (CatalogueFixture::open(engine, env, host, log))
            return true;
        if (!error.isEmpty())
            ADD_FAILURE() << error.toStdString();
        return false;
    }

    // The file types of the installation, with the given entries selected in lstFILETYPES.
    void selectTypes(const QStringList &selected) { SelectFileTypes(controls, selected); }

    void writeTask(const QString &name, const QStringList &folders)
    {
        QByteArray text = "Name - Test task\r\n";
        int n = 1;
        for (const QString &folder : folders)
            text += "Folder -" + QByteArray::number(n++) + "] Local " + folder.toUtf8() + "\"Scan=1\r\n";
        inst.writeFile(Installation::databasePath() + name, text);
    }

};

}  // namespace vantor::test
