#include "scan/Reconnect.h"

#include "catalogue/Catalogue.h"
#include "db/CatalogueConnection.h"
#include "platform/Clock.h"
#include "platform/WindowActions.h"

#include <algorithm>

namespace vantor {

namespace {

// The box of a failed step, shown before the sequence says where it stopped.
bool Succeeded(const StepResult &step, IMessageBoxes &boxes)
{
    if (step.box)
        boxes.show(*step.box);
    return step.ok;
}

}  // namespace

ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, IMessageBoxes &boxes,
                             bool closeFirst, bool quiet, bool waitWhenUnreachable)
{
    if (closeFirst) {
        connection.CloseDatabase();
        connection.DeleteDSN();
    }
    if (!Succeeded(connection.CreateDSN(), boxes))
        return ReconnectResult::DataSourceFailed;
    if (const StepResult connected = connection.ConnectDatabase(!quiet, !waitWhenUnreachable);
        !Succeeded(connected, boxes)) {
        if (connected.kind == FailureKind::Locked)
            return ReconnectResult::Locked;
        if ((quiet || waitWhenUnreachable) && connected.kind == FailureKind::Unreachable)
            return ReconnectResult::Unreachable;
        return ReconnectResult::ConnectFailed;
    }
    // A failure to open the scan selections is not fatal: the next reconnect opens them again,
    // and the failure's reason is logged by OpenScanRecordsets itself.
    (void)catalogue.OpenScanRecordsets();
    if (!Succeeded(connection.DatabaseVersionOk(), boxes))
        return ReconnectResult::VersionMismatch;
    return ReconnectResult::Ok;
}

ReconnectReaction ReactionTo(ReconnectResult result, ReconnectCause cause)
{
    if (result == ReconnectResult::Ok)
        return ReconnectReaction::Proceed;
    if (cause == ReconnectCause::Retry) {
        // Time may mend the host's lock or a server that is away; nothing else.
        const bool passing = result == ReconnectResult::Locked || result == ReconnectResult::Unreachable;
        return passing ? ReconnectReaction::TryAgain : ReconnectReaction::GiveUp;
    }
    switch (result) {
    case ReconnectResult::DataSourceFailed:
        return ReconnectReaction::UnloadAndEnd;
    case ReconnectResult::VersionMismatch:
        return ReconnectReaction::OrderlyExit;
    case ReconnectResult::Locked:
    case ReconnectResult::Unreachable:
        // A switch has already closed the catalogue it came from: there is nothing to wait in.
        if (cause == ReconnectCause::Open)
            return ReconnectReaction::WaitForCatalogue;
        return ReconnectReaction::ShutdownNow;
    case ReconnectResult::ConnectFailed:
    case ReconnectResult::Ok:
        break;
    }
    return ReconnectReaction::ShutdownNow;
}

bool TakeReaction(ReconnectReaction reaction, const WindowActions &window)
{
    switch (reaction) {
    case ReconnectReaction::UnloadAndEnd:
        WindowActions::call(window.unloadAndEnd);
        return true;
    case ReconnectReaction::ShutdownNow:
        WindowActions::call(window.shutdownNow);
        return true;
    case ReconnectReaction::OrderlyExit:
        WindowActions::call(window.orderlyExit);
        return true;
    default:
        return false;
    }
}

Reconnected ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, IMessageBoxes &boxes,
                             const WindowActions &window)
{
    const ReconnectResult result = RunReconnect(connection, catalogue, boxes, true, false, true);
    const ReconnectReaction reaction = ReactionTo(result, ReconnectCause::Open);
    TakeReaction(reaction, window);
    return {result, reaction};
}

RetryWindow::RetryWindow(IClock &clock, std::function<bool()> stopRequested, int totalMs)
    : m_clock(clock), m_stopRequested(std::move(stopRequested)), m_totalMs(totalMs)
{
}

bool RetryWindow::waitBeforeRetry()
{
    const auto stopped = [this] { return m_stopRequested && m_stopRequested(); };
    if (m_waitedMs >= m_totalMs || stopped())
        return false;
    const qint64 pause = std::min<qint64>(m_nextPauseMs, m_totalMs - m_waitedMs);
    // In slices, so that a stop request ends the wait at once. Time as the clock sees it: a
    // wait that the system stretched counts as it was.
    for (qint64 waited = 0; waited < pause;) {
        const int slice = int(std::min<qint64>(kSliceMs, pause - waited));
        const QDateTime before = m_clock.now();
        m_clock.wait(slice);
        const qint64 took = std::max<qint64>(slice, before.msecsTo(m_clock.now()));
        waited += took;
        m_waitedMs += took;
        if (stopped())
            return false;
    }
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
