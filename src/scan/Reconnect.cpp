#include "scan/Reconnect.h"

#include "catalogue/Catalogue.h"
#include "db/CatalogueConnection.h"
#include "platform/Clock.h"
#include "platform/WindowActions.h"

#include <algorithm>

namespace vantor {

ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst, bool quiet)
{
    if (closeFirst) {
        connection.CloseDatabase();
        connection.DeleteDSN();
    }
    if (!connection.CreateDSN())
        return ReconnectResult::DataSourceFailed;
    if (!connection.ConnectDatabase(!quiet)) {
        if (connection.lastConnectFault() == LockedFault)
            return ReconnectResult::Locked;
        if (quiet && connection.lastConnectFault() == UnreachableFault)
            return ReconnectResult::Unreachable;
        return ReconnectResult::ConnectFailed;
    }
    // A failure to open the scan selections is not fatal: the next reconnect opens them again.
    catalogue.OpenScanRecordsets();
    if (!connection.DatabaseVersionOk())
        return ReconnectResult::VersionMismatch;
    return ReconnectResult::Ok;
}

bool ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst,
                      const WindowActions &window)
{
    switch (RunReconnect(connection, catalogue, closeFirst)) {
    case ReconnectResult::Ok:
        return true;
    case ReconnectResult::DataSourceFailed:
        WindowActions::call(window.unloadAndEnd);
        return false;
    case ReconnectResult::ConnectFailed:
    case ReconnectResult::Unreachable:
        WindowActions::call(window.shutdownNow);
        return false;
    case ReconnectResult::VersionMismatch:
        WindowActions::call(window.orderlyExit);
        return false;
    case ReconnectResult::Locked:
        return false;
    }
    return false;
}

RetryWindow::RetryWindow(IClock &clock, int totalMs) : m_clock(clock), m_totalMs(totalMs) {}

bool RetryWindow::waitBeforeRetry()
{
    if (m_waitedMs >= m_totalMs)
        return false;
    const int pause = int(std::min<qint64>(m_nextPauseMs, m_totalMs - m_waitedMs));
    // Time as the clock sees it: a wait that the system stretched counts as it was.
    const QDateTime before = m_clock.now();
    m_clock.wait(pause);
    m_waitedMs += std::max<qint64>(pause, before.msecsTo(m_clock.now()));
    m_nextPauseMs = std::min(m_nextPauseMs * 2, kLongestPauseMs);
    ++m_waits;
    return true;
}

void RetryWindow::reset()
{
    m_waitedMs = 0;
    m_nextPauseMs = kFirstPauseMs;
}

}  // namespace vantor
