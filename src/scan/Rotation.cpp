#include "scan/Rotation.h"

#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/VbText.h"
#include "platform/WindowActions.h"
#include "scan/Reconnect.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vantor {

namespace {

constexpr int kMinutesPerSwitch = 60;
// While waiting, the event loop wakes at least this often to look at the awaited state.
constexpr int kPollMs = 50;
// A wait gives up after this many intervals of the timer it waits for (at least kMinWaitMs):
// that timer should have done its work long before.
constexpr int kWaitIntervals = 4;
constexpr qint64 kMinWaitMs = 10000;

const QString kCatalogueFile = QStringLiteral("pellix_data.mdb");

// Lets events run while `busy` holds, blocking in the event loop between events. False when
// `producer` (the timer whose handler ends the wait) has stopped, or after a bounded time on
// `clock`.
bool waitWhile(const IClock &clock, const std::function<bool()> &busy, const QTimer *producer,
               int producerInterval)
{
    if (!busy())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    poll.start();
    const ClockTimer waited(clock);
    const qint64 limit = std::max<qint64>(kMinWaitMs, qint64(kWaitIntervals) * producerInterval);
    while (busy()) {
        if ((producer && !producer->isActive()) || waited.elapsed() > limit)
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace

Rotation::Rotation(const WorkerContext &context, CatalogueConnection &connection, Catalogue &catalogue,
                   QTimer &tmrOKTOSCAN, QTimer &tmrCLOSEDATABASE)
    : m_env(context.env), m_state(context.state), m_controls(context.controls), m_status(context.status),
      m_log(context.log), m_host(context.host), m_connection(connection), m_catalogue(catalogue),
      m_tmrOKTOSCAN(tmrOKTOSCAN), m_tmrCLOSEDATABASE(tmrCLOSEDATABASE), m_window(context.window)
{
}

void Rotation::tmrCHANGEDATABASES_Timer()
{
    if (++m_state.RotationTicks < kMinutesPerSwitch)
        return;
    m_state.RotationTicks = 0;
    if (m_controls.mnuSETTINGS_DATABASE_CURRENT.checked() || m_host.otherDatabasesUpperBound() <= 0
        || m_host.isServerEngine() || m_state.DiscScanRunning || !m_state.OkToScan || m_state.SwitchingDatabases)
        return;
    if (!closeForSwitch())
        return;

    const int next = NextDatabaseIndex();
    if (next >= 0)
        m_host.DatabasePath = m_host.OtherDatabases.at(next);

    const ReconnectResult result = RunReconnect(m_connection, m_catalogue, m_env.boxes, false);
    if (result == ReconnectResult::Ok) {
        m_status.setText(QString());
        m_state.SwitchingDatabases = false;
    }
    TakeReaction(ReactionTo(result, ReconnectCause::Switch), m_window);
}

bool Rotation::SwitchDatabase(const QString &folder)
{
    if (m_state.SwitchingDatabases || !closeForSwitch())
        return false;
    m_host.DatabasePath = WithBackslash(folder);

    const ReconnectResult result = RunReconnect(m_connection, m_catalogue, m_env.boxes, false);
    TakeReaction(ReactionTo(result, ReconnectCause::Switch), m_window);
    if (result == ReconnectResult::Ok || result == ReconnectResult::VersionMismatch) {
        m_status.setText(QString());
        m_state.SwitchingDatabases = false;
    }
    return result == ReconnectResult::Ok;
}

int Rotation::NextDatabaseIndex() const
{
    const QStringList &databases = m_host.OtherDatabases;
    const int upper = int(databases.size()) - 1;
    if (upper < 0)
        return -1;
    int current = 0;
    for (int i = 1; i <= upper; ++i) {
        if (databases.at(i).compare(m_host.DatabasePath, Qt::CaseInsensitive) == 0)
            current = i;
    }
    // A folder without its catalogue file is passed over for the one after it; coming round to
    // the current catalogue means there is no other to move to.
    int candidate = current < upper ? current + 1 : 0;
    for (int tried = 0; tried <= upper; ++tried) {
        if (databases.at(candidate).compare(m_host.DatabasePath, Qt::CaseInsensitive) == 0)
            return -1;
        if (hasCatalogue(databases.at(candidate)))
            return candidate;
        candidate = candidate < upper ? candidate + 1 : 0;
    }
    return -1;
}

bool Rotation::hasCatalogue(const QString &folder) const
{
    return !folder.trimmed().isEmpty() && !m_env.files.findFileNoCase(folder, kCatalogueFile).isEmpty();
}

bool Rotation::closeForSwitch()
{
    m_log.AppendLog(QStringLiteral("Switching Databases...\r\n"));
    m_state.SwitchingDatabases = true;
    if (!waitWhile(m_env.clock, [this] { return m_state.OkToScan; }, &m_tmrOKTOSCAN, m_tmrOKTOSCAN.interval())) {
        m_state.SwitchingDatabases = false;
        return false;
    }
    WindowActions::call(m_window.saveSettings);
    m_state.AbortDiscScan = true;
    m_state.AbortFolderScan = true;
    m_tmrCLOSEDATABASE.start();
    DoEvents();
    // The close timer stopped by someone else (an exit stops every timer) leaves the connection
    // open: there is nothing to switch from then.
    if (!waitWhile(
            m_env.clock, [this] { return m_tmrCLOSEDATABASE.isActive(); }, nullptr, m_tmrCLOSEDATABASE.interval())
        || m_connection.isOpen()) {
        m_tmrCLOSEDATABASE.stop();
        m_state.SwitchingDatabases = false;
        return false;
    }
    return true;
}

void Rotation::setCurrentChecked()
{
    m_controls.tmrCHANGEDATABASES.stop();
    m_controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(false);
    m_controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(true);
}

void Rotation::mnuSETTINGS_DATABASE_CURRENT_Click()
{
    setCurrentChecked();
    WindowActions::call(m_window.saveSettings);
}

void Rotation::mnuSETTINGS_DATABASE_ROTATE_Click()
{
    if (!m_host.isServerEngine()) {
        m_controls.tmrCHANGEDATABASES.start();
        m_controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(false);
        m_controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(true);
    } else {
        m_env.boxes.show(QStringLiteral("Database Rotation is not available in SQL Server Mode"), mb::Information,
                         QStringLiteral("Vantor"));
        setCurrentChecked();
    }
    WindowActions::call(m_window.saveSettings);
}

}  // namespace vantor
