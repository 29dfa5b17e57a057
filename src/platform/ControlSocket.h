#pragma once
// The local socket through which the running instance of a program folder takes requests from
// the command line (`vantor --status`, `--pause`, ...), and the client side of it.
//
// Protocol: the client connects, writes one request line (at most kMaxRequestBytes), and reads
// the reply until the server closes the connection. A reply that begins with "error: " refuses
// the request. Clients are served one at a time, in the order their requests arrive.
//
// Only the user the instance runs as may talk to it, both ways: the socket file is made readable
// and writable by that user alone (and checked to be so), every connection's peer credentials
// (SO_PEERCRED) must name the same user, and the client checks the credentials of the process
// that answers before it sends anything.
//
// The server stays reachable whatever its clients do: each client has one deadline for its whole
// request, at most kMaxClients are held at once (the rest are refused at once), a shortage of
// file descriptors pauses the taking of new connections instead of closing the socket, and a
// socket file removed from under it is put back (checkSocketFile).
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace vantor {

class ControlServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 1024;
    // A client that has not sent a complete request within this time is dropped.
    static constexpr int kRequestTimeoutMs = 5000;
    // Clients held at once; one more is refused as soon as it connects.
    static constexpr int kMaxClients = 16;
    // How often the socket file is looked at, and how long taking connections pauses when the
    // process has no file descriptor left.
    static constexpr int kSocketCheckMs = 5000;
    static constexpr int kNoDescriptorPauseMs = 200;

    // Answers one request line (without its line end); runs on the thread of the server and
    // may let events run.
    using Handler = std::function<QString(const QString &request)>;

    ControlServer(QString socketPath, Handler handler, QObject *parent = nullptr,
                  int requestTimeoutMs = kRequestTimeoutMs);
    ~ControlServer() override;

    // Starts listening. A socket file left by a killed instance (nobody answers on it) is
    // replaced; a live one, or a file in the way that is no socket, is a failure with its reason.
    Status listen();
    // Stops listening and removes the socket file (when it is still this server's).
    void close();
    const QString &path() const { return m_path; }
    // Clients connected now.
    int clients() const { return m_clients; }
    // Puts the socket file back when it is gone or is no longer this server's; runs every
    // kSocketCheckMs while listening. True when the file is this server's afterwards.
    bool checkSocketFile();

private:
    void accept();
    void take(int fd);
    void serve(QLocalSocket *client);
    // Makes the listening socket; its descriptor, or -1 with `error` set.
    int makeSocket(QString *error);

    QString m_path;
    Handler m_handler;
    int m_requestTimeoutMs;
    int m_fd = -1;
    dev_t m_device = 0;   // the socket file this server made
    ino_t m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_socketCheck = nullptr;
    int m_clients = 0;
};

// The request line in what a client has sent so far.
struct RequestLine {
    enum class State {
        Incomplete,   // no line end yet, and the line may still fit
        TooLong,      // more than ControlServer::kMaxRequestBytes before a line end
        Complete,     // `text` is the request, trimmed, without its line end
    };
    State state = State::Incomplete;
    QString text;
};
RequestLine ParseRequestLine(const QByteArray &received);

// True when the process at the other end of the connected Unix socket `fd` runs as this
// process's user.
bool PeerIsSameUser(int fd);

// Sends `request` to the instance listening at `socketPath` and returns its reply. The failure
// "no instance" means nothing listens there (no socket, or a stale one); a process of another
// user answering there is a failure that names that user, and gets no request; others give the
// reason.
Result<QString> SendControlRequest(const QString &socketPath, const QString &request, int timeoutMs);

}  // namespace vantor
