#pragma once
// The flags and work lists that the main window shares between its workers. One thread reads
// and writes them; running loops test the abort flags at their next step.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vantor {

struct RunState {
    // Scan gate
    bool OkToScan = false;
    bool OkReported = false;
    bool GateStopped = false;
    bool HostWasRunning = false;
    // The catalogue is locked by the host or out of reach: the gate's next permitted tick tries
    // it again (a pause keeps it waiting, and shows as a pause).
    bool CatalogueAwaited = false;
    // Stop requests for running scans
    bool AbortDiscScan = false;
    bool AbortFolderScan = false;
    // Rotation
    bool SwitchingDatabases = false;
    int RotationTicks = 0;
    // Settings
    bool LoadingSettings = true;
    bool ShowHelpOnActivate = false;
    bool FirstActivation = true;
    // Rows of this machine's fixed and network drives that a server catalogue keeps under another
    // label than the drive has now (counted once a day; -1 before the first count).
    qint64 RelabelledRows = -1;

    // Disc scan
    bool DiscScanRunning = false;
    bool DiscScanDone = true;
    QString DiscVolume;
    QDateTime DiscDetectedAt;
    // After a run whose rows could not all be written, the drive monitor starts the next one
    // not before this time; the pause doubles with each such run of the same disc.
    QDateTime DiscRetryAt;
    int DiscRetries = 0;
    QStringList DiscFolders;        // walk order; the folders themselves, without an empty entry 0
    // Folder scan
    QStringList ScanFolders;        // folders 1..n of the work list (the empty element 0 is implied)
    QString ScanFolderKeys;
    QString CurrentScanFolder;
    QString ResumeScanFolder;
    // Null-data pass
    qint32 LastVerifiedID = 0;
    // Whether the null-data pass may work now: the gate is open, and neither a disc scan nor a
    // switch of catalogues has the catalogue. Its reads and decodes stop as soon as this ends.
    bool NullDataMayRun() const { return OkToScan && !SwitchingDatabases && !DiscScanRunning; }
    // Host flags read with the file types
    bool CacheThumbsLow = false;
    bool CacheThumbsMed = false;
    bool CacheThumbsHigh = false;
};

}  // namespace vantor
