#include "scan/ScanGate.h"

#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/TimeText.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/Processes.h"
#include "platform/VbText.h"
#include "platform/WindowActions.h"

#include <QFile>
#include <QTime>
#include <QTimer>

namespace vantor {

namespace {

const QString kHostProcess = QStringLiteral("pellix.exe");

// "10:00 PM" -> "22:00"; "" when the text is not a time of day.
QString asHhMm(const QString &text)
{
    const auto time = ParseTimeOfDay(text);
    return time ? time->toString(QStringLiteral("hh:mm")) : QString();
}

}  // namespace

ScanGate::ScanGate(const WorkerContext &context, QTimer &tmrCLOSEDATABASE, Hooks hooks)
    : m_env(context.env), m_state(context.state), m_controls(context.controls), m_status(context.status),
      m_log(context.log), m_tmrCLOSEDATABASE(tmrCLOSEDATABASE), m_window(context.window),
      m_hooks(std::move(hooks))
{
}

QString ScanGate::TrayTip(const QString &status)
{
    return (QStringLiteral(" Vantor - ") + status + u' ').leftJustified(64, u' ', true);
}

bool ScanGate::OutsideTimeWindow(const QString &start, const QString &stop, const QTime &nowTime)
{
    const QString s = asHhMm(start);
    const QString e = asHhMm(stop);
    if (s.isEmpty() || e.isEmpty())
        return true;
    const QString now = nowTime.toString(QStringLiteral("hh:mm"));
    if (s < e)
        return now > e || now < s;
    return !(now < e || now > s);
}

bool ScanGate::outsideTimeframe() const
{
    const QDateTime now = m_env.clock.now();
    if (OutsideTimeWindow(m_controls.txtSTARTTIME.text(), m_controls.txtSTOPTIME.text(), now.time()))
        return true;
    const int weekday = now.date().dayOfWeek();  // 1 = Monday ... 7 = Sunday
    return m_controls.chkDAYOFWEEK[weekday]->value() != 1;
}

void ScanGate::stopForHostOrPause(const QString &statusText, bool &latch)
{
    WindowActions::call(m_window.saveSettings);
    m_status.setText(statusText);
    m_state.OkToScan = false;
    m_state.OkReported = false;
    m_state.AbortDiscScan = true;
    m_state.AbortFolderScan = true;
    latch = true;
    m_tmrCLOSEDATABASE.start();
}

bool ScanGate::decide()
{
    // The host has the catalogue to itself while it runs.
    if (m_env.processes.ProcessRunning(kHostProcess)) {
        if (!m_state.HostWasRunning) {
            stopForHostOrPause(QStringLiteral("Stopped - Pellix loaded / running"), m_state.HostWasRunning);
        }
        return true;
    }
    // The host has gone: it may have changed its settings or the catalogue.
    if (m_state.HostWasRunning) {
        if (m_hooks.rebuild && !m_hooks.rebuild())
            return false;
        m_state.HostWasRunning = false;
    }
    // Pause.
    if (m_controls.chkPAUSE.value() == 1) {
        if (!m_state.GateStopped) {
            m_status.setText(QStringLiteral("Stopped - Paused by User"));
            m_log.AppendLog(QStringLiteral("Paused by User...\r\n"));
            DoEvents();
            stopForHostOrPause(QStringLiteral("Stopped - Paused by User"), m_state.GateStopped);
        }
        m_state.RotationTicks = 0;
        return true;
    }
    // A database switch is under way.
    if (m_state.SwitchingDatabases) {
        m_status.setText(QStringLiteral("Switching Databases..."));
        m_state.OkToScan = false;
        return true;
    }
    // Permissions; the connection stays open.
    if (m_controls.chkCPU.value() + m_controls.chkTIME.value() <= 0) {
        m_status.setText(QStringLiteral("Stopped - Scanning Permissions not selected"));
        m_state.OkToScan = false;
        m_state.OkReported = false;
        m_state.AbortDiscScan = true;
        m_state.AbortFolderScan = true;
        m_state.GateStopped = true;
        return true;
    }
    // Time window and weekdays.
    if (m_controls.chkTIME.value() == 1 && outsideTimeframe()) {
        m_status.setText(QStringLiteral("Stopped - Outside of Timeframe"));
        m_state.OkToScan = false;
        m_state.OkReported = false;
        return true;
    }
    // Processor load; equal values pass.
    if (m_controls.chkCPU.value() == 1) {
        const double threshold = NumericValue(m_controls.txtTHRESHHOLD.text());
        const double load = NumericValue(m_controls.lblPROC.caption());
        if (threshold < load) {
            m_status.setText(QStringLiteral("Stopped - CPU Load Threshhold"));
            m_state.OkToScan = false;
            m_state.OkReported = false;
            return true;
        }
    }
    // Battery: background work waits for mains power; like the time window, it leaves the
    // connection open and lets a running scan finish its step.
    if (m_hooks.holdOnBattery && m_hooks.holdOnBattery()) {
        m_status.setText(kOnBattery);
        m_state.OkToScan = false;
        m_state.OkReported = false;
        return true;
    }
    // Work may run.
    if ((m_state.GateStopped || m_state.CatalogueAwaited) && m_controls.chkPAUSE.value() != 1) {
        if (m_hooks.rebuild && !m_hooks.rebuild())
            return false;
        m_state.GateStopped = false;
    }
    m_state.OkToScan = true;
    if (!m_state.OkReported) {
        m_status.setText(QStringLiteral("Ok to Scan..."));
        m_state.OkReported = true;
    }
    return true;
}

void ScanGate::tmrOKTOSCAN_Timer()
{
    // First: a stop request makes the program leave; the tick still runs to its end.
    const QString stopFile = m_env.programFile(QStringLiteral("stop.req"));
    if (QFile::exists(stopFile)) {
        QFile::remove(stopFile);
        WindowActions::call(m_window.maximize);
        DoEvents();
        // Nobody is there to answer a question about a running disc scan.
        if (m_window.exitOnRequest)
            m_window.exitOnRequest();
        else
            WindowActions::call(m_window.orderlyExit);
    }

    const bool decided = decide();
    m_holdReason = m_state.OkToScan ? QString() : m_status.text();
    if (!decided)
        return;  // the rebuild failed, and waits or took its own way out

    // Last: the tray shows the outcome.
    if (m_hooks.updateTray)
        m_hooks.updateTray(m_state.OkToScan, TrayTip(m_status.text()));
    DoEvents();
}

}  // namespace vantor
