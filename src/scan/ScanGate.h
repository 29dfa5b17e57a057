#pragma once
// The scan gate: every three seconds it decides whether background work may run now, in this
// order: a stop request, the host running, Pause, a database switch, the scanning permissions,
// the time window with its weekdays, the processor-load threshold, the battery. Its verdict is
// RunState::OkToScan, which every worker tests at the start of its tick; the gate itself starts
// and stops no worker timer. It also keeps the status line and the tray icon up to date, closes
// the catalogue (through tmrCLOSEDATABASE) while the host runs or the user pauses, and rebuilds
// the connection when work may resume.
#include "config/WorkerContext.h"

#include <QString>
#include <QTime>
#include <functional>

class QTimer;

namespace vantor {


class ScanGate {
public:
    struct Hooks {
        // Empties the folder list, reloads the settings and runs the reconnect sequence with
        // its reactions; false when the reconnect failed (the tick then ends at once).
        std::function<bool()> rebuild;
        // Shows open (true) or closed eyes with the tooltip on the window and the tray.
        std::function<void(bool eyesOpen, const QString &tip)> updateTray;
        // True while background work must hold for the battery (checked after the processor load):
        // the machine runs on battery and the settings do not let work run on it. None: never.
        std::function<bool()> holdOnBattery;
    };

    static inline const QString kOnBattery = QStringLiteral("Waiting, On Battery Power");

    // `tmrCLOSEDATABASE` is the main window's one-shot close timer; the gate starts it.
    ScanGate(const WorkerContext &context, QTimer &tmrCLOSEDATABASE, Hooks hooks);

    void tmrOKTOSCAN_Timer();

    // Why the last tick held work back (the status text it set); "" when it let work run.
    const QString &holdReason() const { return m_holdReason; }

    // The tooltip of the tray icon: " Vantor - " + status + " ", in a field of 64 characters.
    static QString TrayTip(const QString &status);
    // Whether `now` lies outside the window from `start` to `stop` (texts such as "10:00 PM"),
    // compared as "hh:mm" texts; a window across midnight when start is not before stop.
    // A text that is not a time of day keeps the time outside.
    static bool OutsideTimeWindow(const QString &start, const QString &stop, const QTime &now);

private:
    // The checks of a tick from the host's process to the processor load and the battery, in
    // order, and what each one closes or opens; false when a rebuild failed.
    bool decide();
    void stopForHostOrPause(const QString &statusText, bool &latch);
    bool outsideTimeframe() const;

    const Env &m_env;
    RunState &m_state;
    ScannerControls &m_controls;
    StatusLine &m_status;
    LogBox &m_log;
    QTimer &m_tmrCLOSEDATABASE;
    const WindowActions &m_window;
    Hooks m_hooks;
    QString m_holdReason;
};

}  // namespace vantor
