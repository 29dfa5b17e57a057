/*
 * Implements the drive monitor. Each timer tick, or a Check Drive press, reads the chosen drive's
 * volume label and compares it with DiscVolume in the shared RunState. A changed label is logged,
 * resets the detection time and retry state, and enables or disables "Scan CD Now". Once scanning
 * is ticked, the drive type is allowed, the delay has passed since detection and any retry pause
 * is over, the tick presses that button in code. The control handlers save the settings and tick
 * chkSCANCD, so changing the drive, the DVD filter or the delay switches scanning on.
 */
#include "disc/DriveMonitor.h"

#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "disc/DiscDrives.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/VbText.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"

#include <QLocale>

namespace vantor {

namespace {
// Set by Check Drive so that the next look forgets DiscVolume and treats the disc in the drive as
// newly detected.
const QString kCheckDriveTag = QStringLiteral("CheckDrive");
}

QString DetectionTimeText(const QDateTime &at)
{
    // Day and AM/PM names in English whatever the user's locale, as every other log text.
    return QLocale::c().toString(at, QStringLiteral("hh:mm AP dddd"));
}

DriveMonitor::DriveMonitor(const WorkerContext &context, ImageProbe &probe, Button &cmdSCANCDNOW,
                           Button &cmdCHECKDRIVE, QObject *parent)
    : QObject(parent), m_env(context.env), m_state(context.state), m_controls(context.controls),
      m_log(context.log), m_probe(probe), m_scanNow(cmdSCANCDNOW), m_checkDrive(cmdCHECKDRIVE),
      m_window(context.window)
{
}

void DriveMonitor::connectControls()
{
    connect(&m_controls.chkSCANCD, &CheckBox::changed, this, &DriveMonitor::chkSCANCD_Click);
    connect(&m_controls.cboCDDRIVE, &ComboBox::changed, this, &DriveMonitor::cboCDDRIVE_Change);
    connect(&m_controls.cboCDDRIVE, &ComboBox::clicked, this, &DriveMonitor::cboCDDRIVE_Click);
    connect(&m_controls.chkNODVD, &CheckBox::changed, this, &DriveMonitor::chkNODVD_Click);
    connect(&m_controls.txtSCANCDDELAY, &TextBox::changed, this, &DriveMonitor::txtSCANCDDELAY_Change);
    connect(&m_checkDrive, &Button::clicked, this, &DriveMonitor::cmdCHECKDRIVE_Click);
}

void DriveMonitor::log(const QString &line)
{
    m_log.AppendLog(line + QStringLiteral("\r\n"));
}

void DriveMonitor::FillDriveList()
{
    ComboBox &combo = m_controls.cboCDDRIVE;
    combo.clear();
    const QStringList letters = DiscDriveLetters(m_env.files.drives());
    for (const QString &letter : letters)
        combo.addItem(letter);
    // value(0) gives an empty text when no drive was found.
    combo.setText(letters.value(0));
    m_controls.chkSCANCD.setValue(0);
}

void DriveMonitor::tmrCHECKCDDRIVE_Timer()
{
    if (m_state.DiscScanRunning)
        return;

    CheckBox &scanCd = m_controls.chkSCANCD;
    const QString drive = m_controls.cboCDDRIVE.text();

    // With scanning off and no Check Drive request, the disc is forgotten, so ticking the box
    // later detects it afresh and the delay counts from that moment.
    if (!scanCd.isChecked() && scanCd.tag().isEmpty()) {
        m_state.DiscVolume.clear();
        return;
    }
    // Clearing DiscVolume makes even the same disc differ from it, so it is logged again with a
    // new detection time. The tag is then cleared so the request acts once.
    if (scanCd.tag() == kCheckDriveTag)
        m_state.DiscVolume.clear();
    scanCd.setTag(QString());

    bool allowed = true;
    // With the DVD filter on and a drive type not starting with "CD", the disc is still detected
    // and logged, but gets no scan message and no automatic press.
    if (m_controls.chkNODVD.isChecked() && !m_probe.DriveTypeOf(drive).startsWith(QStringLiteral("CD")))
        allowed = false;

    const QString label = m_probe.VolumeLabelOf(drive);
    // An eject counts as a change too, to an empty label, and also resets the retry count and
    // pause.
    if (label != m_state.DiscVolume) {
        m_state.DiscVolume = label;
        m_state.DiscDetectedAt = m_env.clock.now();
        m_state.DiscRetries = 0;
        m_state.DiscRetryAt = QDateTime();
        if (!label.isEmpty()) {
            log(QStringLiteral("Volume ") + label + QStringLiteral(" detected in Drive ") + drive
                + QStringLiteral(" at ") + DetectionTimeText(m_state.DiscDetectedAt));
            if (allowed) {
                if (scanCd.isChecked()) {
                    const QString delay = m_controls.txtSCANCDDELAY.text();
                    log(QStringLiteral("Scanning will start on this Disc in ") + delay + QStringLiteral(" hour")
                        + (NumericValue(delay) == 1.0 ? QString() : QStringLiteral("s"))
                        + QStringLiteral(" if left in drive..."));
                } else {
                    log(QStringLiteral("Enable CD Scanning on the Where Tab if you would like this Disc to be Scanned"));
                }
            }
            m_scanNow.setEnabled(true);
        } else {
            log(QStringLiteral("Disc in Drive ") + drive + QStringLiteral(" ejected / missing"));
            // Disabling the button keeps the automatic press below from firing until a labelled
            // disc returns.
            m_scanNow.setEnabled(false);
        }
    }

    if (allowed && scanCd.isChecked() && !m_state.DiscVolume.isEmpty() && m_scanNow.enabled()) {
        // The delay is rounded half to even: "1.5" gives 2 hours, "2.5" gives 2. A disc detected
        // at 09:05 with a delay of 2 is pressed on the first tick after 11:05.
        const qint64 hours = RoundHalfEven(NumericValue(m_controls.txtSCANCDDELAY.text()));
        const QDateTime now = m_env.clock.now();
        // A run that could not write its rows waits out its pause before the next one.
        const bool retryDue = !m_state.DiscRetryAt.isValid() || now >= m_state.DiscRetryAt;
        // The press runs the whole scan inside this tick.
        if (now > m_state.DiscDetectedAt.addSecs(hours * 3600) && m_state.OkToScan && retryDue)
            m_scanNow.press();
    }
}

void DriveMonitor::cmdCHECKDRIVE_Click()
{
    if (m_state.DiscScanRunning)
        return;
    m_controls.chkSCANCD.setTag(kCheckDriveTag);
    tmrCHECKCDDRIVE_Timer();
    if (m_scanNow.enabled())
        emit m_scanNow.focusRequested();
}

void DriveMonitor::chkSCANCD_Click()
{
    WindowActions::call(m_window.saveSettings);
    // While the settings are being loaded, ticking the box saves but does not look at the drive.
    if (m_controls.chkSCANCD.isChecked() && !m_state.LoadingSettings)
        tmrCHECKCDDRIVE_Timer();
}

void DriveMonitor::tickScanCdAndSave()
{
    // Ticking a box that was unticked raises its own click, which saves and looks at the drive.
    m_controls.chkSCANCD.setValue(1);
    // When the box was already ticked, no click follows, so the save here is the only one.
    WindowActions::call(m_window.saveSettings);
}

void DriveMonitor::cboCDDRIVE_Change() { tickScanCdAndSave(); }
void DriveMonitor::cboCDDRIVE_Click() { tickScanCdAndSave(); }
void DriveMonitor::chkNODVD_Click() { tickScanCdAndSave(); }

void DriveMonitor::txtSCANCDDELAY_Change()
{
    // This does not save itself; the delay is clamped and saved when the field loses focus.
    m_controls.chkSCANCD.setValue(1);
}

void DriveMonitor::txtSCANCDDELAY_GotFocus()
{
    emit selectDelayText();
}

void DriveMonitor::txtSCANCDDELAY_LostFocus()
{
    TextBox &delay = m_controls.txtSCANCDDELAY;
    // For example "0.5" becomes 1 and "12" becomes 10, before the save.
    if (NumericValue(delay.text()) < 1)
        delay.setText(QStringLiteral("1"));
    if (NumericValue(delay.text()) > 10)
        delay.setText(QStringLiteral("10"));
    WindowActions::call(m_window.saveSettings);
}

}  // namespace vantor
