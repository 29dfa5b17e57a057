#pragma once
// The faults themselves, as real as this machine allows: a PostgreSQL server of a scenario's own
// that can be stopped and started again, a small tmpfs that fills up, a process that holds the
// SQLite catalogue locked, and an unprivileged user.
#include "support/Installation.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace vantor::test {

// A throw-away PostgreSQL server of one scenario (scripts/pg-test-server.sh), never the shared
// one of the other tests. Stopped for good on destruction.
class OwnPgServer {
public:
    OwnPgServer();
    ~OwnPgServer();
    OwnPgServer(const OwnPgServer &) = delete;
    OwnPgServer &operator=(const OwnPgServer &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    const PgServer &server() const { return m_server; }
    // Stops the server at once (as a crash would); false with error() on failure.
    bool stop();
    // Starts it again on the same port and data.
    bool restart();

private:
    bool pgCtl(const QStringList &arguments);

    QTemporaryDir m_dir;
    PgServer m_server;
    QString m_bindir;
    QString m_error;
};

// A tmpfs of `kilobytes` mounted on `folder` (root only); unmounted on destruction.
class TmpfsMount {
public:
    TmpfsMount(const QString &folder, int kilobytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Fills the file system with a filler file until `kilobytesLeft` remain free.
    bool fillUntil(int kilobytesLeft);
    qint64 freeBytes() const;

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// An sqlite3 client that holds an exclusive transaction on a catalogue file until released.
class SqliteLockHolder {
public:
    explicit SqliteLockHolder(const QString &file);
    ~SqliteLockHolder();

    // True once the lock is held (the client said so after BEGIN EXCLUSIVE).
    bool isHeld() const { return m_held; }
    QString error() const { return m_error; }
    // Commits and ends the client; the catalogue is free again.
    void release();

private:
    QProcess m_client;
    bool m_held = false;
    QString m_error;
};

// A psql session of a PostgreSQL catalogue's own role that holds its filedata table locked (an
// exclusive lock in an open transaction) until released: every statement on the table waits.
class PgLockHolder {
public:
    explicit PgLockHolder(const PgCatalogue &catalogue);
    ~PgLockHolder();

    bool isHeld() const { return m_held; }
    QString error() const { return m_error; }
    void release();

private:
    QProcess m_client;
    bool m_held = false;
    QString m_error;
};

// The user the permission cases run as: VANTOR_TEST_USER, else "nobody".
QString UnprivilegedUser();
// Gives `path` and everything below it to `user` (chown -R); false with `error` on failure.
bool GiveTo(const QString &path, const QString &user, QString *error = nullptr);
bool RunningAsRoot();

}  // namespace vantor::test
