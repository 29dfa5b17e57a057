/*
 * Starts a client process whose open transaction holds a catalogue lock until release. The
 * constructor writes the take script to the client's standard input and gathers standard output
 * until the word "held" appears. Release writes the finish script, closes the input and waits for
 * the client to end, killing it after ten seconds. SqliteLockHolder and PgLockHolder only choose
 * the program, its arguments and environment, and the two scripts. The destructor calls release(),
 * so a holder that goes out of scope frees the lock.
 */
#include "support/CatalogueLock.h"

namespace vantor::test {

namespace {

// psql takes the password from PGPASSWORD, so the session never prompts; the rest of the system
// environment is passed on unchanged.
QProcessEnvironment withPassword(const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password);
    return env;
}

}  // namespace

HeldCatalogueLock::HeldCatalogueLock(const QString &program, const QStringList &arguments,
                                     const QProcessEnvironment &environment, const QByteArray &take,
                                     const QByteArray &finish)
    : m_finish(finish)
{
    m_client.setProcessEnvironment(environment);
    m_client.start(program, arguments);
    if (!m_client.waitForStarted()) {
        m_error = program + QStringLiteral(" cannot start");
        return;
    }
    m_client.write(take);
    QByteArray said;
    // Output can come in several chunks, so they are collected until "held" shows up. Each wait
    // lasts up to 30 seconds with nothing new; a client still waiting for the lock ends the loop,
    // and m_held stays false.
    while (!said.contains("held") && m_client.waitForReadyRead(30000))
        said += m_client.readAllStandardOutput();
    m_held = said.contains("held");
    if (!m_held)
        m_error = QStringLiteral("the lock could not be taken: ") + QString::fromLocal8Bit(m_client.readAllStandardError());
}

HeldCatalogueLock::~HeldCatalogueLock() { release(); }

void HeldCatalogueLock::release()
{
    // A client that never started, or was already released, is not running, so a second release()
    // does nothing.
    if (m_client.state() == QProcess::NotRunning)
        return;
    m_client.write(m_finish);
    m_client.closeWriteChannel();
    // Closing the input lets the client reach end of input after the finish script. A client that
    // has not ended within ten seconds is killed and then waited for without a limit.
    if (!m_client.waitForFinished(10000)) {
        m_client.kill();
        m_client.waitForFinished();
    }
    m_held = false;
}

// .timeout makes the shell wait up to 20 seconds for a busy file before "begin exclusive" gives
// up.
SqliteLockHolder::SqliteLockHolder(const QString &file)
    : HeldCatalogueLock(QStringLiteral("sqlite3"), {file}, QProcessEnvironment::systemEnvironment(),
                        ".timeout 20000\nbegin exclusive;\nselect 'held';\n", "commit;\n.quit\n")
{
}

PgLockHolder::PgLockHolder(const PgCatalogue &catalogue)
    : HeldCatalogueLock(QStringLiteral("psql"),
                        {QStringLiteral("-h"), catalogue.server().host, QStringLiteral("-p"),
                         QString::number(catalogue.server().port), QStringLiteral("-U"), catalogue.user(),
                         QStringLiteral("-d"), QStringLiteral("pellix"), QStringLiteral("-qAt")},
                        withPassword(catalogue.password()),
                        "begin;\nlock table filedata in access exclusive mode;\nselect 'held';\n", "commit;\n\\q\n")
{
}

}  // namespace vantor::test
