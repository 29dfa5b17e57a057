#include "platform/ControlSocket.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <cerrno>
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

}  // namespace

bool PeerIsSameUser(int fd)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

ControlServer::ControlServer(QString socketPath, Handler handler, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_handler(std::move(handler))
{
}

ControlServer::~ControlServer()
{
    close();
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
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        const QString why = server->errorString();
        delete server;
        return Failure(why);
    }
    // Qt sets the user-only mode itself; set it again and check, so that a umask or a change of
    // Qt's ways never leaves the socket open to other users.
    ::chmod(QFile::encodeName(m_path).constData(), 0600);
    if (Status owned = checkOwnerOnly(m_path); !owned) {
        server->close();
        delete server;
        return owned;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::accept);
    return {};
}

void ControlServer::close()
{
    if (!m_server)
        return;
    m_server->close();  // removes the socket file
    delete m_server;
    m_server = nullptr;
}

void ControlServer::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *client = m_server->nextPendingConnection();
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!PeerIsSameUser(static_cast<int>(client->socketDescriptor()))) {
            client->write("error: requests are taken from the user the scanner runs as only\n");
            client->disconnectFromServer();
            continue;
        }
        auto *timeout = new QTimer(client);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, client, [client] { client->abort(); client->deleteLater(); });
        timeout->start(kRequestTimeoutMs);
        connect(client, &QLocalSocket::readyRead, this, [this, client, timeout] {
            timeout->stop();
            serve(client);
        });
        if (client->bytesAvailable() > 0)
            serve(client);
    }
}

void ControlServer::serve(QLocalSocket *client)
{
    // The handler may let events run; a second read of the same client must not answer twice.
    if (client->property("answered").toBool())
        return;
    QByteArray buffer = client->property("request").toByteArray() + client->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0 && buffer.size() <= kMaxRequestBytes) {
        client->setProperty("request", buffer);
        return;
    }
    client->setProperty("answered", true);
    QString reply;
    if (end < 0 || end > kMaxRequestBytes)
        reply = QStringLiteral("error: the request is too long\n");
    else
        reply = m_handler(QString::fromUtf8(buffer.left(end)).trimmed());
    if (!reply.endsWith(u'\n'))
        reply += u'\n';
    client->write(reply.toUtf8());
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
