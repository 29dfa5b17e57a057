#pragma once
// The faults themselves, as real as this machine allows: a PostgreSQL server of a scenario's own
// that can be stopped and started again, a small tmpfs that fills up, a process that holds the
// SQLite catalogue locked, and an unprivileged user.
#include "support/CatalogueLock.h"
#include "support/Installation.h"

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

// The user the permission cases run as: VANTOR_TEST_USER, else "nobody".
QString UnprivilegedUser();
// Gives `path` and everything below it to `user` (chown -R); false with `error` on failure.
bool GiveTo(const QString &path, const QString &user, QString *error = nullptr);
bool RunningAsRoot();

}  // namespace vantor::test
