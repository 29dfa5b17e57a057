#include "db/EngineHandle.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantor {

void EngineHandle::attach(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    void *engine = handle.isValid() ? *static_cast<void *const *>(handle.constData()) : nullptr;
    const QByteArray type = handle.typeName() ? QByteArray(handle.typeName()) : QByteArray();
    std::lock_guard lock(m_mutex);
    m_sqlite = type == "sqlite3*" ? engine : nullptr;
    // PGconn is a typedef of struct pg_conn, which is the name the driver's type carries.
    m_server = type == "pg_conn*" || type == "PGconn*" ? engine : nullptr;
    if (m_sqlite)
        sqlite3_busy_handler(static_cast<sqlite3 *>(m_sqlite), &EngineHandle::busyWait, this);
}

void EngineHandle::detach()
{
    std::lock_guard lock(m_mutex);
    m_sqlite = nullptr;
    m_server = nullptr;
}

void EngineHandle::interrupt()
{
    m_interrupted = true;
    std::lock_guard lock(m_mutex);
    if (m_sqlite)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_sqlite));
    if (m_server) {
        // The server ends the statement with an error; the connection stays usable.
        if (PGcancel *cancel = PQgetCancel(static_cast<PGconn *>(m_server))) {
            char why[256];
            PQcancel(cancel, why, sizeof why);
            PQfreeCancel(cancel);
        }
    }
}

int EngineHandle::busyWait(void *self, int count)
{
    // Waits for the host's lock in steps of 1, 2, ... 10 ms, so that a call-off ends the wait at once.
    auto *handle = static_cast<EngineHandle *>(self);
    const int stepMs = std::min(count + 1, 10);
    const int waitedMs = count < 10 ? count * (count + 1) / 2 : 45 + (count - 9) * 10;
    if (handle->m_interrupted || waitedMs >= handle->m_busyTimeoutMs)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    return 1;
}

}  // namespace vantor
