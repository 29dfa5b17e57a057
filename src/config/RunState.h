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
    // Disc scan
    bool DiscScanRunning = false;
    bool DiscScanDone = true;
    QString DiscVolume;
    QDateTime DiscDetectedAt;
    QStringList DiscFolders;        // walk order; the folders themselves, without an empty entry 0
    // Folder scan
    QStringList ScanFolders;        // folders 1..n of the work list (the empty element 0 is implied)
    QString ScanFolderKeys;
    QString CurrentScanFolder;
    QString ResumeScanFolder;
    // Null-data pass
    qint32 LastVerifiedID = 0;
    // Host flags read with the file types
    bool CacheThumbsLow = false;
    bool CacheThumbsMed = false;
    bool CacheThumbsHigh = false;
};

}  // namespace vantor
