// The control socket against hostile and careless clients and neighbours: clients that send a
// byte and stop, more clients than the server holds, a process that runs out of file
// descriptors, a socket file removed from under the server, and another user's program
// listening where the client expects the instance.
#include "platform/ControlSocket.h"

#include "support/Unprivileged.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantor;

namespace {

// A connected client socket that has written `bytes` and then stays silent; -1 on failure.
int Stalled(const QString &path, const QByteArray &bytes = "s")
{
    // Never waits: a full queue of connections refuses at once.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Everything the server wrote to `fd` until it closed the connection or `ms` passed.
QByteArray Answer(int fd, int ms)
{
    QByteArray out;
    char buffer[256];
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            out.append(buffer, n);
        else if (n == 0)
            break;
    }
    return out;
}

// A request from the command line, sent from another thread while this one serves it.
Result<QString> Request(const QString &path, const QString &request)
{
    auto reply = std::async(std::launch::async, [&] { return SendControlRequest(path, request, 3000); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return reply.get();
}

void RunEvents(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct Served {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("vantor.sock"));
    ControlServer server{path, [](const QString &request) { return QStringLiteral("answer to ") + request; }, nullptr, 300};
};

}  // namespace

TEST(ControlSocket, ClientsThatStallAreDroppedAndTheRestRefusedAtOnce)
{
    Served s;
    ASSERT_TRUE(s.server.listen());
    std::vector<int> stalled;
    for (int i = 0; i < ControlServer::kMaxClients; ++i)
        stalled.push_back(Stalled(s.path));
    RunEvents(100);
    EXPECT_EQ(s.server.clients(), ControlServer::kMaxClients);
    const int extra = Stalled(s.path);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(Answer(extra, 1000), QByteArray("error: too many requests at once; try again\n"));
    ::close(extra);

    // Each had one deadline for its whole request, though it sent a byte.
    RunEvents(600);
    EXPECT_EQ(s.server.clients(), 0);
    for (int fd : stalled) {
        EXPECT_EQ(Answer(fd, 200), QByteArray());
        ::close(fd);
    }
    const Result<QString> reply = Request(s.path, QStringLiteral("status"));
    ASSERT_TRUE(reply) << reply.error().toStdString();
    EXPECT_EQ(*reply, QStringLiteral("answer to status\n"));
}

TEST(ControlSocket, ASocketFileRemovedFromUnderTheServerIsPutBack)
{
    Served s;
    ASSERT_TRUE(s.server.listen());
    ASSERT_TRUE(QFile::remove(s.path));
    EXPECT_FALSE(Request(s.path, QStringLiteral("status")));
    EXPECT_TRUE(s.server.checkSocketFile());
    const Result<QString> reply = Request(s.path, QStringLiteral("status"));
    ASSERT_TRUE(reply) << reply.error().toStdString();
    EXPECT_EQ(*reply, QStringLiteral("answer to status\n"));
    s.server.close();
    EXPECT_FALSE(QFile::exists(s.path));
}

// With no file descriptor left, the server takes no connection for a while but keeps its socket:
// once descriptors are free again, the next request is answered.
TEST(ControlSocket, RunningOutOfDescriptorsNeverCostsTheSocket)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks need descriptors (a pipe) at every call they inspect: without
    // any left they report faults of their own. The plain build runs this test.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    Served s;
    ASSERT_TRUE(s.server.listen());
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Clients from another process, so that only the server is short of descriptors.
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < 40; ++i)
            Stalled(s.path);
        ::sleep(3);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const int probe = ::dup(0);
    rlimit low = before;
    low.rlim_cur = rlim_t(probe + 3);
    ::close(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RunEvents(800);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_TRUE(QFile::exists(s.path)) << "the socket file went with the descriptors";
    int status = 0;
    ::waitpid(child, &status, 0);
    RunEvents(500);
    const Result<QString> reply = Request(s.path, QStringLiteral("status"));
    ASSERT_TRUE(reply) << reply.error().toStdString();
    EXPECT_EQ(*reply, QStringLiteral("answer to status\n"));
}

// Another user's program listening on the socket path gets no request from this user's client,
// and the client says whose program it is.
TEST(ControlSocket, TheClientSendsNothingToAnotherUsersProgram)
{
    if (::geteuid() != 0) {
        // As an ordinary user, no other user's program can be started here; the client's own
        // check against its own user is what ClientsThatStall... already exercises.
        GTEST_SKIP() << "needs root to start a program as another user";
    }
    QTemporaryDir dir;
    // A folder others can write to: the other user's program makes its socket there.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString path = dir.filePath(QStringLiteral("vantor.sock"));
    const passwd *other = ::getpwnam(test::UnprivilegedUserName().toLocal8Bit().constData());
    ASSERT_NE(other, nullptr);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        ::umask(0);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        (void)::write(pipeFds[1], "L", 1);
        const int client = ::accept(fd, nullptr, nullptr);
        char buffer[64];
        timeval wait {2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        (void)::write(pipeFds[1], n > 0 ? "R" : "-", 1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char state = 0;
    ASSERT_EQ(::read(pipeFds[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');
    const Result<QString> reply = SendControlRequest(path, QStringLiteral("quit"), 2000);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().contains(QString::fromLocal8Bit(other->pw_name))) << reply.error().toStdString();
    ASSERT_EQ(::read(pipeFds[0], &state, 1), 1);
    EXPECT_EQ(state, '-') << "the other user's program read the request";
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
}
