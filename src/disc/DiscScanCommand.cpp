// The disc scan as the command line starts it (`vantor --scan-disc [--drive X]`), for machines
// without a desktop and for scripts.
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "disc/DiscScan.h"
#include "disc/DriveMonitor.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"

#include <QSignalBlocker>

namespace vantor {

DiscScanOutcome DiscScan::scanDiscNow(const QString &drive)
{
    if (m_inRun)
        return DiscScanOutcome::NotRun;

    // A drive named on the command line is used for this run only: the combo box is changed
    // without its change handler, so the settings keep the user's drive.
    ComboBox &combo = m_controls.cboCDDRIVE;
    const QString saved = combo.text();
    const bool otherDrive = !drive.isEmpty() && drive.left(1).toUpper() != saved.left(1).toUpper();
    if (otherDrive) {
        const QSignalBlocker blocker(&combo);
        combo.setText(drive.left(1).toUpper());
    }

    const QString letter = combo.text();
    const QString label = letter.isEmpty() ? QString() : m_probe.VolumeLabelOf(letter);
    if (letter.isEmpty()) {
        m_outcome = DiscScanOutcome::NoDisc;
        log(QStringLiteral("No disc drive is set: name one with --drive X or choose it in the window; the drives "
                           "are those of ")
            + m_env.files.drives().path()
            + QStringLiteral(" (a line such as \"D - cdrom - /dev/sr0\") or, without it, the optical drives found"));
    } else if (label.isEmpty()) {
        m_outcome = DiscScanOutcome::NoDisc;
        log(QStringLiteral("Disc in Drive ") + letter + QStringLiteral(" ejected / missing"));
    } else {
        m_state.DiscVolume = label;
        m_state.DiscDetectedAt = m_env.clock.now();
        log(QStringLiteral("Volume ") + label + QStringLiteral(" detected in Drive ") + letter + QStringLiteral(" at ")
            + DetectionTimeText(m_state.DiscDetectedAt));
        m_scanNow.setEnabled(true);
        cmdSCANCDNOW_Click();
    }

    if (otherDrive) {
        const QSignalBlocker blocker(&combo);
        combo.setText(saved);
    }
    return m_outcome;
}

}  // namespace vantor
