#pragma once
// The drive monitor: watches the drive chosen in cboCDDRIVE, reports a labelled disc in the log,
// enables "Scan CD Now" and, once the disc has stayed in the drive longer than the chosen number
// of hours while work is permitted, presses that button in code. A disc is known only by its
// volume label; the monitor reacts only when the label it reads differs from DiscVolume.
//
// All handlers run on the user-interface thread. The main window owns the timer
// tmrCHECKCDDRIVE (55000 ms) and forwards its ticks to tmrCHECKCDDRIVE_Timer(); connectControls()
// wires the handlers of the disc controls to their models' signals.
#include "config/WorkerContext.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace vantor {

class Button;
class ImageProbe;

// The detection time as the log shows it: "09:05 PM Friday".
QString DetectionTimeText(const QDateTime &at);

class DriveMonitor : public QObject {
    Q_OBJECT
public:
    // Every reference must outlive the monitor. `probe` is the disc scan's own probe instance;
    // the context's window actions supply saveSettings.
    DriveMonitor(const WorkerContext &context, ImageProbe &probe, Button &cmdSCANCDNOW, Button &cmdCHECKDRIVE,
                 QObject *parent = nullptr);

    // Connects chkSCANCD, cboCDDRIVE, chkNODVD, txtSCANCDDELAY (change) and cmdCHECKDRIVE to
    // their handlers. Focus events of the delay field come from the view, which calls
    // txtSCANCDDELAY_GotFocus()/LostFocus() itself. Call once.
    void connectControls();

    // Fills cboCDDRIVE with the removable and CD-ROM drive letters, sets its text to the first
    // one ("" when there is none) and unticks chkSCANCD. Called once at start-up, before the
    // settings are read.
    void FillDriveList();

    // One look at the drive. Returns at once, changing nothing, while a disc scan runs: the scan
    // notices an ejected or changed disc by comparing the drive's label with DiscVolume, so the
    // label must stay as the scan found it. A tick that starts the scan returns when it ends.
    void tmrCHECKCDDRIVE_Timer();

    // Forget the disc and look again at once, even with CD scanning off; moves the focus to
    // "Scan CD Now" when that is enabled. Does nothing while a disc scan runs.
    void cmdCHECKDRIVE_Click();
    void chkSCANCD_Click();
    void cboCDDRIVE_Change();
    void cboCDDRIVE_Click();
    void chkNODVD_Click();
    void txtSCANCDDELAY_Change();
    // Asks the view to select the whole delay text (selectDelayText).
    void txtSCANCDDELAY_GotFocus();
    // Keeps the delay within 1 to 10 hours, then saves the settings.
    void txtSCANCDDELAY_LostFocus();

signals:
    void selectDelayText();

private:
    void log(const QString &line);
    void tickScanCdAndSave();

    const Env &m_env;
    RunState &m_state;
    ScannerControls &m_controls;
    LogBox &m_log;
    ImageProbe &m_probe;
    Button &m_scanNow;
    Button &m_checkDrive;
    const WindowActions &m_window;
};

}  // namespace vantor
