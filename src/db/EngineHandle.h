#pragma once
// The engine's own handle of an open catalogue connection, kept so that a statement under way can
// be called off from another thread: sqlite3_interrupt on a file catalogue (whose wait for the
// host's lock runs through a busy handler of short steps that the call-off ends), PQcancel on
// PostgreSQL. ODBC statements end at their time-out.
#include <QSqlDatabase>

#include <atomic>
#include <mutex>

namespace vantor {

class EngineHandle {
public:
    // `busyTimeoutMs` is how long a file catalogue waits for the host's lock; it must outlive the
    // handle.
    explicit EngineHandle(const std::atomic<int> &busyTimeoutMs) : m_busyTimeoutMs(busyTimeoutMs) {}

    // Takes the handle of `db`'s driver, on the connection's thread, right after it opened.
    void attach(const QSqlDatabase &db);
    // Forgets the handle, on the connection's thread, before the connection closes.
    void detach();
    // Any thread: calls off the statement under way, and marks every later one as called off
    // until reset().
    void interrupt();
    bool interrupted() const { return m_interrupted.load(); }
    void reset() { m_interrupted = false; }

private:
    static int busyWait(void *self, int count);

    const std::atomic<int> &m_busyTimeoutMs;
    std::atomic<bool> m_interrupted{false};
    std::mutex m_mutex;
    void *m_sqlite = nullptr;
    void *m_server = nullptr;   // PostgreSQL's connection
};

}  // namespace vantor
