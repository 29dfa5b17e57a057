#pragma once
// Another program holding a catalogue locked: a client process (the sqlite3 shell, psql) with an
// open transaction that holds the lock until it is released (or the holder destroyed).
#include "support/Installation.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vantor::test {

class HeldCatalogueLock {
public:
    ~HeldCatalogueLock();
    HeldCatalogueLock(const HeldCatalogueLock &) = delete;
    HeldCatalogueLock &operator=(const HeldCatalogueLock &) = delete;

    // True once the lock is held (the client said so after taking it).
    bool isHeld() const { return m_held; }
    QString error() const { return m_error; }
    // Commits and ends the client; the catalogue is free again.
    void release();

protected:
    // Starts `program` with `arguments`, writes `take` (which ends by printing "held") and waits
    // for the word; `finish` is written at release.
    HeldCatalogueLock(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      const QByteArray &take, const QByteArray &finish);

private:
    QProcess m_client;
    QByteArray m_finish;
    bool m_held = false;
    QString m_error;
};

// An sqlite3 client that holds an exclusive transaction on a catalogue file.
class SqliteLockHolder : public HeldCatalogueLock {
public:
    explicit SqliteLockHolder(const QString &file);
};

// A psql session of a PostgreSQL catalogue's own role that holds its filedata table locked (an
// exclusive lock in an open transaction): every statement on the table waits.
class PgLockHolder : public HeldCatalogueLock {
public:
    explicit PgLockHolder(const PgCatalogue &catalogue);
};

}  // namespace vantor::test
