#pragma once
// The local socket through which the running instance of a program folder takes requests from
// the command line (`vantor --status`, `--pause`, ...), and the client side of it.
//
// Protocol: the client connects, writes one request line (at most kMaxRequestBytes), and reads
// the reply until the server closes the connection. A reply that begins with "error: " refuses
// the request. Clients are served one at a time, in the order their requests arrive.
//
// Only the user the instance runs as may talk to it: the socket file is made readable and
// writable by that user alone (and checked to be so), and every connection's peer credentials
// (SO_PEERCRED) must name the same user.
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace vantor {

class ControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 1024;
    // A client that sends no complete request within this time is dropped.
    static constexpr int kRequestTimeoutMs = 10000;

    // Answers one request line (without its line end); runs on the thread of the server and
    // may let events run.
    using Handler = std::function<QString(const QString &request)>;

    ControlServer(QString socketPath, Handler handler, QObject *parent = nullptr);
    ~ControlServer() override;

    // Starts listening. A socket file left by a killed instance (nobody answers on it) is
    // replaced; a live one, or a file in the way that is no socket, is a failure with its reason.
    Status listen();
    // Stops listening and removes the socket file.
    void close();
    const QString &path() const { return m_path; }

private:
    void accept();
    void serve(QLocalSocket *client);

    QString m_path;
    Handler m_handler;
    QLocalServer *m_server = nullptr;
};

// True when the process at the other end of the connected Unix socket `fd` runs as this
// process's user.
bool PeerIsSameUser(int fd);

// Sends `request` to the instance listening at `socketPath` and returns its reply. The failure
// "no instance" means nothing listens there (no socket, or a stale one); others give the reason.
Result<QString> SendControlRequest(const QString &socketPath, const QString &request, int timeoutMs);

}  // namespace vantor
