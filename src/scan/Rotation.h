#pragma once
// Database rotation: with "Rotate" chosen, background work moves from one catalogue of
// OtherDatabases to the next every 60 minutes (minutes counted in RotationTicks while the user
// has not paused), so that every catalogue is scanned and completed in turn. SwitchDatabase does
// the same move to a folder the caller names (the disc scan writing into a chosen catalogue).
// Rotation is for file catalogues only: a server engine (MSDE, SQL SERVER, POSTGRESQL) refuses it.
//
// A switch raises SwitchingDatabases, lets events run until the gate has cleared OkToScan and
// until tmrCLOSEDATABASE has closed the connection and disabled itself, then moves DatabasePath
// and runs the reconnect sequence. The waits block in the event loop (no busy spinning) and end
// when the timer they wait for has stopped (for instance during an exit) or after a bounded
// time; the switch is then abandoned: SwitchingDatabases is cleared and DatabasePath stays.
#include "config/WorkerContext.h"

#include <QString>

class QTimer;

namespace vantor {

class Catalogue;
class CatalogueConnection;

class Rotation {
public:
    // `tmrOKTOSCAN` is the gate's timer and `tmrCLOSEDATABASE` the one-shot close timer; both
    // belong to the main window and are only watched (the close timer is also started) here.
    // The rotation timer is ScannerControls::tmrCHANGEDATABASES.
    Rotation(const WorkerContext &context, CatalogueConnection &connection, Catalogue &catalogue,
             QTimer &tmrOKTOSCAN, QTimer &tmrCLOSEDATABASE);

    // Once a minute while rotation is on.
    void tmrCHANGEDATABASES_Timer();

    // Switches to the catalogue in `folder`. True when the new catalogue is connected and its
    // version matches. On a failed data source or connect the program's reaction has been taken
    // (end, shutdown) and SwitchingDatabases stays set; on a version mismatch the orderly exit
    // has been started. False without any change when a switch is already under way or the wait
    // for the gate or the close timer was abandoned.
    bool SwitchDatabase(const QString &folder);

    // The index in OtherDatabases of the catalogue a rotation moves to: the entry after the
    // current one (the highest index from 1 up equal to DatabasePath, ignoring case; 0 when
    // none is), wrapping to 0 after the last, skipping folders that hold no pellix_data.mdb
    // (name compared without regard to case). -1 when no other catalogue exists: the current
    // one is opened again.
    int NextDatabaseIndex() const;

    // Menu Settings, Database. The models' check marks change; the view shows them.
    void mnuSETTINGS_DATABASE_CURRENT_Click();
    void mnuSETTINGS_DATABASE_ROTATE_Click();

private:
    bool closeForSwitch();
    bool hasCatalogue(const QString &folder) const;
    void setCurrentChecked();

    const Env &m_env;
    RunState &m_state;
    ScannerControls &m_controls;
    StatusLine &m_status;
    LogBox &m_log;
    HostSettings &m_host;
    CatalogueConnection &m_connection;
    Catalogue &m_catalogue;
    QTimer &m_tmrOKTOSCAN;
    QTimer &m_tmrCLOSEDATABASE;
    const WindowActions &m_window;
};

}  // namespace vantor
