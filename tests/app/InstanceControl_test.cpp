// Control of a running headless instance from the command line, end to end: the real program in
// the background, the real program as the client, the real socket in the program folder.
#include "RunningInstance.h"

#include "platform/ControlSocket.h"
#include "support/Unprivileged.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantor;
using test::RunningInstance;

namespace {

// This is an installation made ready for a running instance. The constructor uses EXPECT, so a
// missing host executable is reported but construction goes on; each test's ASSERT on listening()
// then stops the test.
struct Prepared {
    test::Installation inst;
    Prepared()
    {
        EXPECT_TRUE(inst.hasHostExe());
        test::PrepareWorkingInstallation(inst);
    }
};

// Connects to the socket at `path` with the plain system calls, writes `request` and reads the
// reply; "connect: <reason>" when the connection is refused.
QByteArray rawRequest(const QString &path, const QByteArray &request)
{
    // Plain system calls are used instead of QLocalSocket so that exactly the given bytes go out,
    // including an embedded NUL, and so that connect's own errno is seen when it fails.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The zero-initialised address supplies the terminating NUL after memcpy copies the path's
    // bytes.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // A failed connect returns "connect: " plus the strerror text. AnotherUserIsRefused expects
    // this when folder or socket permissions keep a user out.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        const QByteArray why = "connect: " + QByteArray(std::strerror(errno));
        ::close(fd);
        return why;
    }
    // The server may have answered and closed already (a refused user): no SIGPIPE for that.
    [[maybe_unused]] const ssize_t written = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray reply;
    char buffer[512];
    ssize_t n;
    // This loop reads until the server closes the connection (read returns 0) or an error occurs
    // (-1). The reply is whatever arrived before that, so a request only gets a full reply if the
    // server ends the connection.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        reply.append(buffer, n);
    ::close(fd);
    return reply;
}

}  // namespace

TEST(InstanceControl, StatusTellsWhatTheInstanceDoesAsLinesAndAsJson)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());

    // run starts the real program as a client and returns its exit code, standard output and
    // standard error.
    const test::CommandResult lines = vantor.run({QStringLiteral("--status")});
    EXPECT_EQ(lines.exitCode, 0) << qPrintable(lines.err);
    const QStringList fields = {QStringLiteral("status"),  QStringLiteral("paused"),   QStringLiteral("gate"),
                                QStringLiteral("engine"),  QStringLiteral("catalogue"), QStringLiteral("scanning"),
                                QStringLiteral("measuring"), QStringLiteral("rows"),    QStringLiteral("complete"),
                                QStringLiteral("waiting"), QStringLiteral("added"),     QStringLiteral("replaced"),
                                QStringLiteral("completed"), QStringLiteral("removed"), QStringLiteral("relabelled"),
                                QStringLiteral("last error"), QStringLiteral("pid"), QStringLiteral("version"),
                                QStringLiteral("uptime")};
    // The text before the first ": " of each non-empty line is its field name. Comparing the whole
    // list checks both which fields appear and their order, so a new, missing or moved line fails.
    QStringList seen;
    for (const QString &line : lines.out.split(u'\n', Qt::SkipEmptyParts))
        seen << line.section(QStringLiteral(": "), 0, 0);
    EXPECT_EQ(seen, fields) << qPrintable(lines.out);
    EXPECT_TRUE(lines.out.contains(QStringLiteral("engine: ACCESS\n")));
    EXPECT_TRUE(lines.out.contains(QStringLiteral("catalogue: C:\\Pellix\\Data\\\n")));
    EXPECT_TRUE(lines.out.contains(QStringLiteral("paused: no\n")));

    // With --json, the same request answers as one JSON object.
    const test::CommandResult json = vantor.run({QStringLiteral("--status"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // The same fields, each key a single word.
    for (QString field : fields)
        EXPECT_TRUE(object.contains(field.replace(u' ', u'_'))) << qPrintable(field);
    EXPECT_EQ(object.value(QStringLiteral("pid")).toInteger(), vantor.process().processId());
    EXPECT_FALSE(object.value(QStringLiteral("version")).toString().isEmpty());
    // The defaults make a missing or wrongly typed key fail rather than match by accident. A
    // missing uptime reads -1, which is below 0; a missing paused reads true, which is not false.
    EXPECT_GE(object.value(QStringLiteral("uptime")).toInteger(-1), 0);
    EXPECT_EQ(object.value(QStringLiteral("paused")).toBool(true), false);
    EXPECT_EQ(object.value(QStringLiteral("engine")).toString(), QStringLiteral("ACCESS"));
}

TEST(InstanceControl, ScanNowRunsTheFolderScanWithoutWaitingForItsTimer)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    // The scan is requested only once the gate reads open, and added must still read 0 at that
    // point. Waiting up to 30 s for the gate keeps a slow start from failing the test.
    ASSERT_TRUE(test::WaitFor([&] { return vantor.status(QStringLiteral("gate")) == u"open"; }, 30000));
    EXPECT_EQ(vantor.status(QStringLiteral("added")), QStringLiteral("0"));
    // The count must then reach 2 within 20 s, well before the timer's first tick could have
    // caused it.
    const test::CommandResult scan = vantor.run({QStringLiteral("--scan-now")});
    EXPECT_EQ(scan.exitCode, 0) << qPrintable(scan.err);
    // The folder timer's first tick would come after a minute.
    EXPECT_TRUE(test::WaitFor([&] { return vantor.status(QStringLiteral("added")) == u"2"; }, 20000));
}

TEST(InstanceControl, QuitTakesTheOrderlyExitAndRemovesTheSocket)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    struct stat info {};
    // lstat examines the socket file itself rather than whatever a link would point to. The file
    // must be a socket, have mode exactly 0600, and belong to the user running the test.
    ASSERT_EQ(::lstat(QFile::encodeName(vantor.socketPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the user may talk to the instance";
    EXPECT_EQ(info.st_uid, ::getuid());

    const test::CommandResult quit = vantor.run({QStringLiteral("--quit")});
    EXPECT_EQ(quit.exitCode, 0) << qPrintable(quit.err);
    // After --quit returns, the instance must exit normally with code 0 within 30 s and remove its
    // socket file. A later --status then finds no instance and exits with 1.
    ASSERT_TRUE(vantor.process().waitForFinished(30000));
    EXPECT_EQ(vantor.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantor.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(vantor.socketPath()));

    const test::CommandResult after = vantor.run({QStringLiteral("--status")});
    EXPECT_EQ(after.exitCode, 1);
    EXPECT_TRUE(after.err.startsWith(QStringLiteral("vantor: no instance is running in "))) << qPrintable(after.err);
}

TEST(InstanceControl, AStaleSocketOfAKilledInstanceIsReplaced)
{
    Prepared p;
    {
        RunningInstance killed(p.inst);
        ASSERT_TRUE(killed.listening());
        // kill sends SIGKILL, so the instance cannot take its orderly exit and its socket file
        // stays behind. The inner scope ends this RunningInstance before the checks below.
        killed.process().kill();
        killed.process().waitForFinished();
    }
    // What the killed instance left: its socket, with nobody listening.
    const QString socket = p.inst.programFolder() + QStringLiteral("/vantor.sock");
    ASSERT_TRUE(QFileInfo::exists(socket));
    // runIn runs a client in the folder with no instance behind the socket. A file nobody listens
    // on must be reported as no running instance, with exit status 1.
    const test::CommandResult dead = RunningInstance::runIn(p.inst.programFolder(), {QStringLiteral("--status")});
    EXPECT_EQ(dead.exitCode, 1);
    EXPECT_TRUE(dead.err.startsWith(QStringLiteral("vantor: no instance is running in "))) << qPrintable(dead.err);

    // A new instance must still come up listening on the same path, which means the stale file
    // must not block it.
    RunningInstance next(p.inst);
    EXPECT_TRUE(next.listening());
}

TEST(InstanceControl, BadRequestsGetAnErrorLineAndClientsAreServedInTurn)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    const QString path = vantor.socketPath();

    // These are four malformed requests: an unknown verb, an empty line, a valid verb followed by
    // an embedded NUL (the size 9 keeps the bytes after it), and 5000 bytes with no newline. Each
    // must get a reply that starts with "error: ".
    for (const QByteArray &bad : {QByteArray("dance\n"), QByteArray("\n"), QByteArray("status\0x\n", 9),
                                  QByteArray(5000, 'x')}) {
        const QByteArray reply = rawRequest(path, bad);
        EXPECT_TRUE(reply.startsWith("error: ")) << reply.constData();
    }
    // A client that connects and says nothing holds up nobody.
    QLocalSocket silent;
    silent.connectToServer(path);
    ASSERT_TRUE(silent.waitForConnected(5000));

    // Two clients at the same time: both are answered in full.
    QLocalSocket first, second;
    first.connectToServer(path);
    second.connectToServer(path);
    ASSERT_TRUE(first.waitForConnected(5000) && second.waitForConnected(5000));
    first.write("status\n");
    second.write("status json\n");
    QByteArray a, b;
    // Both sockets are drained in turn until both are unconnected, that is, until the server has
    // closed each after replying. The reads after the wait pick up data that arrived together with
    // the close. The wait's result is not checked; the content checks below fail if it ran out.
    test::WaitFor([&] {
        first.waitForReadyRead(50);
        second.waitForReadyRead(50);
        a += first.readAll();
        b += second.readAll();
        return first.state() == QLocalSocket::UnconnectedState && second.state() == QLocalSocket::UnconnectedState;
    }, 30000);
    a += first.readAll();
    b += second.readAll();
    EXPECT_TRUE(a.startsWith("status: ")) << a.constData();
    EXPECT_TRUE(QJsonDocument::fromJson(b).isObject()) << b.constData();
    // After every bad request and the concurrent clients, the instance must still be running.
    EXPECT_EQ(vantor.process().state(), QProcess::Running);
}

// Another user gets no answer, even through a socket opened to everyone by hand.
TEST(InstanceControl, AnotherUserIsRefused)
{
    Prepared p;
    RunningInstance vantor(p.inst);
    ASSERT_TRUE(vantor.listening());
    const QString path = vantor.socketPath();
    // This walks from the program folder up through each parent folder while still under the
    // installation root, opening each one to everyone. After that, only the socket's own mode and
    // the server stand between another user and the instance.
    for (QString folder = p.inst.programFolder(); folder.startsWith(p.inst.root()); folder = QFileInfo(folder).path())
        ASSERT_TRUE(test::OpenToEveryone(folder));

    // RunUnprivileged runs the lambda in a child as another user and hands back its output. ok
    // reports whether the child ran at all.
    const test::ChildRun closed = test::RunUnprivileged([&] { return rawRequest(path, "status\n"); });
    ASSERT_TRUE(closed.ok) << qPrintable(closed.error);
    // The replies are compared only when the test runs as root. Otherwise the test only asserts
    // that the child ran.
    if (::getuid() == 0) {
        EXPECT_TRUE(closed.output.startsWith("connect: ")) << closed.output.constData();
        // With the socket's mode opened to 0666, connect succeeds. The refusal must then come from
        // the server itself: an "error: " reply with no status line.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        const test::ChildRun opened = test::RunUnprivileged([&] { return rawRequest(path, "status\n"); });
        ASSERT_TRUE(opened.ok) << qPrintable(opened.error);
        EXPECT_TRUE(opened.output.startsWith("error: ")) << opened.output.constData();
        EXPECT_FALSE(opened.output.contains("status: "));
    }
}
