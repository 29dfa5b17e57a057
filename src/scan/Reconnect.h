#pragma once
// The reconnect sequence: CloseDatabase, DeleteDSN, CreateDSN, ConnectDatabase,
// OpenScanRecordsets, DatabaseVersionOk, always in this order. The sequence shows the message
// box of a failed step and says where it stopped; ReactionTo decides, for every caller, what
// the scanner does about it.
#include <QtGlobal>

#include <functional>

namespace vantor {

class CatalogueConnection;
class Catalogue;
class IClock;
class IMessageBoxes;
struct WindowActions;

enum class ReconnectResult {
    Ok,
    DataSourceFailed,
    ConnectFailed,
    VersionMismatch,
    Locked,       // the connect failed because the host holds the catalogue locked
    Unreachable,  // the connect failed because the server or the catalogue's file is out of reach
                  // (only with `quiet` or `waitWhenUnreachable`; otherwise this is ConnectFailed)
};

// `closeFirst` is false at start-up, where nothing is open yet. The box of a failed step goes
// to `boxes`. With `quiet` a failed connect shows no message box (the log says why): for
// retries that must not stop on a box. With `waitWhenUnreachable` a catalogue out of reach shows
// none either (the caller waits for it), while any other failure still shows its box.
ReconnectResult RunReconnect(CatalogueConnection &connection, Catalogue &catalogue, IMessageBoxes &boxes,
                             bool closeFirst, bool quiet = false, bool waitWhenUnreachable = false);

// Why the sequence runs; the reactions to a failure depend on it.
enum class ReconnectCause {
    Open,    // at start-up, and when the gate rebuilds the connection
    Switch,  // a database switch, which leaves no catalogue open to go back to
    Retry,   // a run from the command line tries again after losing its catalogue (quiet)
};

// The scanner's reaction to the outcome of the sequence.
enum class ReconnectReaction {
    Proceed,           // everything succeeded
    UnloadAndEnd,      // the data source failed: unload the window and end at once
    ShutdownNow,       // the connect failed: the shutdown runs
    OrderlyExit,       // the catalogue has the wrong version: the orderly exit
    WaitForCatalogue,  // the catalogue is locked or out of reach: work waits, the gate tries later
    TryAgain,          // a retry waits and runs the sequence again
    GiveUp,            // a retry ends with its work left undone
};

// The one place that decides how the scanner reacts to a reconnect:
//   Open:   data source failed -> UnloadAndEnd, connect failed -> ShutdownNow,
//           version mismatch -> OrderlyExit, locked or out of reach -> WaitForCatalogue;
//   Switch: as Open, but a locked target runs the shutdown too;
//   Retry:  locked or out of reach -> TryAgain, any other failure -> GiveUp.
ReconnectReaction ReactionTo(ReconnectResult result, ReconnectCause cause);

// Takes the window's part of `reaction`: UnloadAndEnd, ShutdownNow and OrderlyExit call the
// window action of that name. True when it took one; the other reactions are the caller's.
bool TakeReaction(ReconnectReaction reaction, const WindowActions &window);

// Runs the sequence (closing first) for the gate's rebuild, waiting for a catalogue out of
// reach, and takes the window's part of the reaction to a failure. Returns the outcome and the
// reaction: Proceed when everything succeeded, WaitForCatalogue (not taken: the caller's) when
// the catalogue is locked or out of reach.
struct Reconnected {
    ReconnectResult result;
    ReconnectReaction reaction;
};
Reconnected ReconnectOrReact(CatalogueConnection &connection, Catalogue &catalogue, IMessageBoxes &boxes,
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
