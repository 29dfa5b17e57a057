#pragma once
// The reconnect sequence: CloseDatabase, DeleteDSN, CreateDSN, ConnectDatabase,
// OpenScanRecordsets, DatabaseVersionOk, always in this order. The caller owns the reactions to
// a failure (end at once, shutdown, orderly exit), so the sequence only says where it stopped.
// A catalogue locked by the host is routine and gets no reaction: the caller tries again later.
#include <QtGlobal>

#include <functional>

namespace vantor {

class CatalogueConnection;
class Catalogue;
class IClock;
struct WindowActions;

enum class ReconnectResult {
    Ok,
    DataSourceFailed,
    ConnectFailed,
    VersionMismatch,
    Locked,       // the connect failed because the host holds the catalogue locked
    Unreachable,  // the connect failed because the server or the catalogue's file is out of reach
                  // (only with `quiet`; otherwise this is ConnectFailed)
};

// `closeFirst` is false at start-up, where nothing is open yet. With `quiet` a failed connect
// shows no message box (the log says why): for retries that must not stop on a box.
ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst,
                             bool quiet = false);

// Runs the sequence and takes the scanner's reaction to a failure: a failed data source unloads
// the window and ends, a failed connect runs the shutdown, a version mismatch the orderly exit;
// a locked catalogue has none. Returns true when everything succeeded.
bool ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, bool closeFirst,
                      const WindowActions &window);

// The bounded retry of a run from the command line that lost its catalogue: waits with growing
// pauses (1, 2, 4, 8, then 15 seconds) through the clock, for about `totalMs` in all, counted
// from the first wait after the last reset().
class RetryWindow {
public:
    static constexpr int kDefaultTotalMs = 60000;
    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 15000;
    static constexpr int kSliceMs = 100;

    // `stopRequested` is asked at least every kSliceMs while waiting; an empty one never stops.
    explicit RetryWindow(IClock &clock, std::function<bool()> stopRequested = {}, int totalMs = kDefaultTotalMs);
    // Waits before the next try; false once the time is used up or a stop was requested
    // (the wait then ends early).
    bool waitBeforeRetry();
    // The catalogue came back: a later loss gets the whole time again.
    void reset();
    int waits() const { return m_waits; }

private:
    IClock &m_clock;
    std::function<bool()> m_stopRequested;
    int m_totalMs;
    qint64 m_waitedMs = 0;
    int m_nextPauseMs = kFirstPauseMs;
    int m_waits = 0;
};

}  // namespace vantor
