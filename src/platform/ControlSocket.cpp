#include "platform/ControlSocket.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantor {

namespace {

const QString kNoInstance = QStringLiteral("no instance");

// Whether an instance answers at `path` now.
bool answered(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool live = probe.waitForConnected(500);
    probe.abort();
    return live;
}

// The socket file must belong to this user and be open to nobody else.
Status checkOwnerOnly(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return FailureFromErrno(errno);
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Failure(QStringLiteral("the socket file %1 is open to other users").arg(path));
    return {};
}

// The user of the process at the other end of `fd`; -1 when it cannot be told.
qint64 peerUser(int fd)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return -1;
    return qint64(credentials.uid);
}

QString userName(qint64 uid)
{
    if (uid < 0)
        return QStringLiteral("(unknown)");
    const passwd *entry = ::getpwuid(uid_t(uid));
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("uid %1").arg(uid);
}

// A short answer written to a connection the server does not keep, without waiting.
void refuse(int fd, const char *line)
{
    (void)::send(fd, line, std::strlen(line), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

}  // namespace

RequestLine ParseRequestLine(const QByteArray &received)
{
    const qsizetype end = received.indexOf('\n');
    if (end < 0)
        return {received.size() <= ControlServer::kMaxRequestBytes ? RequestLine::State::Incomplete
                                                                   : RequestLine::State::TooLong, {}};
    if (end > ControlServer::kMaxRequestBytes)
        return {RequestLine::State::TooLong, {}};
    return {RequestLine::State::Complete, QString::fromUtf8(received.left(end)).trimmed()};
}

bool PeerIsSameUser(int fd)
{
    return peerUser(fd) == qint64(::getuid());
}

ControlServer::ControlServer(QString socketPath, Handler handler, QObject *parent, int requestTimeoutMs)
    : QObject(parent), m_path(std::move(socketPath)), m_handler(std::move(handler)),
      m_requestTimeoutMs(requestTimeoutMs)
{
}

ControlServer::~ControlServer()
{
    close();
    // The clients go before the rest of this object: their destruction counts them out.
    for (QLocalSocket *client : findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly)) {
        client->disconnect(this);
        delete client;
    }
}

int ControlServer::makeSocket(QString *error)
{
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = ErrnoText(errno);
        return -1;
    }
    // Made for this user alone from the start: no moment in which another user could connect.
    const mode_t mask = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int bindError = errno;
    ::umask(mask);
    struct stat info {};
    if (bound != 0 || ::listen(fd, 16) != 0 || ::lstat(path.constData(), &info) != 0) {
        *error = ErrnoText(bound != 0 ? bindError : errno);
        ::close(fd);
        return -1;
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return fd;
}

Status ControlServer::listen()
{
    if (QFile::encodeName(m_path).size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
        return Failure(QStringLiteral("the path %1 is too long for a local socket").arg(m_path));
    struct stat info {};
    if (::lstat(QFile::encodeName(m_path).constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return Failure(QStringLiteral("%1 is in the way and is not a socket").arg(m_path));
        if (answered(m_path))
            return Failure(QStringLiteral("another instance answers on %1").arg(m_path));
        // Left by an instance that was killed: nobody listens on it.
        if (::unlink(QFile::encodeName(m_path).constData()) != 0)
            return FailureFromErrno(errno);
    }
    QString error;
    m_fd = makeSocket(&error);
    if (m_fd < 0)
        return Failure(error);
    if (Status owned = checkOwnerOnly(m_path); !owned) {
        close();
        return owned;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlServer::accept);
    m_socketCheck = new QTimer(this);
    connect(m_socketCheck, &QTimer::timeout, this, &ControlServer::checkSocketFile);
    m_socketCheck->start(kSocketCheckMs);
    return {};
}

void ControlServer::close()
{
    delete m_socketCheck;
    m_socketCheck = nullptr;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    // Only the file this server made: another instance's, or a file put there since, stays.
    struct stat info {};
    const QByteArray path = QFile::encodeName(m_path);
    if (::lstat(path.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(path.constData());
}

bool ControlServer::checkSocketFile()
{
    if (m_fd < 0)
        return false;
    struct stat info {};
    const QByteArray path = QFile::encodeName(m_path);
    if (::lstat(path.constData(), &info) == 0)
        return info.st_dev == m_device && info.st_ino == m_inode;
    if (errno != ENOENT)
        return false;
    // Removed from under the server (a cleaner of the folder, a careless hand): made again, so
    // that the command line reaches this instance.
    QString error;
    const int fd = makeSocket(&error);
    if (fd < 0)
        return false;
    delete m_notifier;
    ::close(m_fd);
    m_fd = fd;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ControlServer::accept);
    return true;
}

void ControlServer::accept()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // No descriptor left for the connection: it waits in the queue, and the socket stays
            // as it is, while the clients held now finish or time out.
            m_notifier->setEnabled(false);
            QTimer::singleShot(kNoDescriptorPauseMs, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
            return;
        }
        if (errno != EINTR && errno != ECONNABORTED)
            return;   // EAGAIN: no connection is waiting
    }
}

void ControlServer::take(int fd)
{
    if (!PeerIsSameUser(fd)) {
        refuse(fd, "error: requests are taken from the user the scanner runs as only\n");
        return;
    }
    if (m_clients >= kMaxClients) {
        refuse(fd, "error: too many requests at once; try again\n");
        return;
    }
    auto *client = new QLocalSocket(this);
    if (!client->setSocketDescriptor(fd)) {
        ::close(fd);
        delete client;
        return;
    }
    ++m_clients;
    connect(client, &QObject::destroyed, this, [this] { --m_clients; });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // One deadline for the whole request, however it trickles in.
    QTimer::singleShot(m_requestTimeoutMs, client, [client] {
        if (!client->property("answered").toBool()) {
            client->abort();
            client->deleteLater();
        }
    });
    connect(client, &QLocalSocket::readyRead, this, [this, client] { serve(client); });
    if (client->bytesAvailable() > 0)
        serve(client);
}

void ControlServer::serve(QLocalSocket *client)
{
    // The handler may let events run; a second read of the same client must not answer twice.
    if (client->property("answered").toBool())
        return;
    const QByteArray buffer = client->property("request").toByteArray() + client->readAll();
    const RequestLine request = ParseRequestLine(buffer);
    if (request.state == RequestLine::State::Incomplete) {
        client->setProperty("request", buffer);
        return;
    }
    client->setProperty("answered", true);
    const QString reply = request.state == RequestLine::State::TooLong ? QStringLiteral("error: the request is too long\n")
                                                                       : m_handler(request.text);
    client->write(reply.endsWith(u'\n') ? reply.toUtf8() : (reply + u'\n').toUtf8());
    client->disconnectFromServer();
}

Result<QString> SendControlRequest(const QString &socketPath, const QString &request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) {
        const auto error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
            return Failure(kNoInstance);
        return Failure(socket.errorString());
    }
    // Another user's program listening there would read what is asked and answer what it likes.
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (!PeerIsSameUser(fd)) {
        const QString owner = userName(peerUser(fd));
        socket.abort();
        return Failure(QStringLiteral("the socket %1 is answered by a program of user %2, not of this user; "
                                      "no request was sent")
                           .arg(socketPath, owner));
    }
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return Failure(socket.errorString());
    QByteArray reply;
    while (socket.state() != QLocalSocket::UnconnectedState) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            if (socket.state() == QLocalSocket::UnconnectedState || socket.error() == QLocalSocket::PeerClosedError)
                break;
            return Failure(QStringLiteral("the instance did not answer"));
        }
        reply += socket.readAll();
    }
    reply += socket.readAll();
    return QString::fromUtf8(reply);
}

}  // namespace vantor
