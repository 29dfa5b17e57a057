/*
 * Sets up real faults for the scenarios by running system tools: a private PostgreSQL server
 * started by a script and later stopped or restarted with pg_ctl, a tmpfs mounted over a folder
 * and filled to a given free space, plus root detection and ownership changes. OwnPgServer reads
 * the host, port, user and password that the script prints; stop and restart then work on the data
 * folder inside its temporary directory. Errors are kept as strings, where an empty string means
 * valid. The destructors stop the server and unmount the tmpfs.
 */
#include "fault/FaultEnvironment.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <unistd.h>

namespace vantor::test {

namespace {

QString serverScript() { return QStringLiteral(VANTOR_SOURCE_DIR "/scripts/pg-test-server.sh"); }

// The newest installed PostgreSQL, as the server script picks it.
QString postgresBindir()
{
    // Numeric ordering places "10" after "9", where plain string order would not, so the last
    // entry is the highest version; no folders gives an empty bindir.
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    return versions.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
}

}  // namespace

bool RunningAsRoot() { return ::geteuid() == 0; }

QString UnprivilegedUser()
{
    const QString user = qEnvironmentVariable("VANTOR_TEST_USER");
    return user.isEmpty() ? QStringLiteral("nobody") : user;
}

bool GiveTo(const QString &path, const QString &user, QString *error)
{
    // "user:" makes chown set the owner and also the group to that user's login group.
    return RunTool(QStringLiteral("chown"), {QStringLiteral("-R"), user + u':', path}, {}, nullptr, error);
}

// ---- OwnPgServer ----

OwnPgServer::OwnPgServer() : m_bindir(postgresBindir())
{
    // An empty bindir or a failed temporary folder leaves the server unusable and isValid false.
    if (!m_dir.isValid() || m_bindir.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL server installed, or no temporary folder");
        return;
    }
    QByteArray out;
    // When the script fails, RunTool's message stays in m_error and the connection fields stay
    // empty.
    if (!RunTool(QStringLiteral("bash"), {serverScript(), QStringLiteral("start"), m_dir.path()}, {}, &out, &m_error))
        return;
    // export VANTOR_TEST_PG_HOST=... VANTOR_TEST_PG_PORT=... VANTOR_TEST_PG_USER=... VANTOR_TEST_PG_PASSWORD=...
    const QString text = QString::fromUtf8(out);
    // Captures the run of non-space characters after "NAME="; a variable that is missing gives an
    // empty string, and an empty port becomes 0 through toInt.
    auto value = [&](const QString &name) {
        return QRegularExpression(QStringLiteral("VANTOR_TEST_PG_%1=(\\S+)").arg(name)).match(text).captured(1);
    };
    m_server.host = value(QStringLiteral("HOST"));
    m_server.port = value(QStringLiteral("PORT")).toInt();
    m_server.user = value(QStringLiteral("USER"));
    m_server.password = value(QStringLiteral("PASSWORD"));
    // A missing host or a port of 0 keeps the script's whole output as the error; otherwise the
    // error is cleared, which makes isValid true.
    if (m_server.host.isEmpty() || m_server.port <= 0)
        m_error = QStringLiteral("the server script said: ") + text;
    else
        m_error.clear();
}

OwnPgServer::~OwnPgServer()
{
    // The result is ignored; the script is given the same folder it started the server in.
    if (m_dir.isValid())
        RunTool(QStringLiteral("bash"), {serverScript(), QStringLiteral("stop"), m_dir.path()});
}

bool OwnPgServer::pgCtl(const QStringList &arguments)
{
    const QString pgCtl = m_bindir + QStringLiteral("/pg_ctl");
    m_error.clear();
    // pg_ctl refuses to run as root, so under root it runs as the postgres user through runuser.
    const bool ok = RunningAsRoot()
        ? RunTool(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pgCtl} + arguments,
                  {}, nullptr, &m_error)
        : RunTool(pgCtl, arguments, {}, nullptr, &m_error);
    return ok;
}

bool OwnPgServer::stop()
{
    // Immediate mode skips a clean shutdown, and -w makes the call return only once the server is
    // down.
    return pgCtl({QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                  QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

bool OwnPgServer::restart()
{
    return pgCtl({QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-l"),
                  m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-o"),
                  QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                      .arg(m_server.port).arg(m_dir.path()),
                  QStringLiteral("start")});
}

// ---- TmpfsMount ----

TmpfsMount::TmpfsMount(const QString &folder, int kilobytes) : m_folder(folder)
{
    if (!RunningAsRoot()) {
        m_error = QStringLiteral("a small file system can only be mounted as root; run this program as root");
        return;
    }
    // The mount point must exist before mount is run.
    QDir().mkpath(folder);
    m_mounted = RunTool(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder},
                        {}, nullptr, &m_error);
    if (m_mounted)
        m_error.clear();
}

TmpfsMount::~TmpfsMount()
{
    // A lazy unmount detaches the file system even while files on it are still open.
    if (m_mounted)
        RunTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

qint64 TmpfsMount::freeBytes() const
{
    QStorageInfo info(m_folder);
    // refresh makes each call read current figures, which the fill loop needs after every block.
    info.refresh();
    return info.bytesAvailable();
}

bool TmpfsMount::fillUntil(int kilobytesLeft)
{
    // Append mode means a second call grows the same filler file instead of starting it over.
    QFile filler(m_folder + QStringLiteral("/filler.bin"));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(4096, 'f');
    // Writes 4096-byte blocks until free space is no more than the limit; fillUntil(64) stops at
    // 65536 bytes free or less, possibly a little under it. Each block is flushed so the next
    // freeBytes sees it.
    while (freeBytes() > qint64(kilobytesLeft) * 1024) {
        if (filler.write(block) != block.size() || !filler.flush())
            return false;
    }
    return true;
}

}  // namespace vantor::test
