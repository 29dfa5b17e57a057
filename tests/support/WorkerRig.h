#pragma once
// A test installation with the platform of a test over it, the state every worker is built
// from (run state, controls, status line, log, host settings, window actions) and the real
// catalogue on either engine. The scan and disc harnesses add their workers to it.
//
// Header-only, as CatalogueFixture.h.
#include "support/CatalogueFixture.h"
#include "support/Installation.h"

#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "log/LogBox.h"
#include "platform/WindowActions.h"
#include "support/ManualClock.h"

namespace vantor::test {

struct WorkerRig : InstalledEnv, CatalogueFixture {
    explicit WorkerRig(const QDateTime &now = ManualClock().now()) : InstalledEnv(now) {}
    ~WorkerRig() { close(); }

    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    WindowActions window;

    // The context the workers are built from, as the main window hands it to them.
    WorkerContext context() { return {env, state, controls, status, log, host, window}; }

    // Connects the catalogue of the installation on `engine`, with settings loaded, the host's
    // thumbnail names as given and `otherDatabases` listed after the installation's catalogue.
    // False, with a test failure recorded (none for a skip), when it cannot be reached.
    bool openCatalogue(Engine engine, const QString &thumbnailSpec, const QString &thumbnailSpecType,
                       const QStringList &otherDatabases = {})
    {
        if (!inst.isValid()) {
            ADD_FAILURE() << inst.error().toStdString();
            return false;
        }
        state.LoadingSettings = false;
        host.OtherDatabases = QStringList{Installation::databasePath()} + otherDatabases;
        host.LikeWildcard = QStringLiteral("%");
        host.ThumbnailSpec = thumbnailSpec;
        host.ThumbnailSpecType = thumbnailSpecType;
        if (CatalogueFixture::open(engine, env, host, log))
            return true;
        if (!error.isEmpty())
            ADD_FAILURE() << error.toStdString();
        return false;
    }

    // The file types of the installation, with the given extensions selected for scanning.
    void selectTypes(const QStringList &selected) { SelectFileTypes(controls, selected); }
};

}  // namespace vantor::test
