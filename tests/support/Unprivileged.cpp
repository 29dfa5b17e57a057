/*
 * Runs file work as an unprivileged user so that permission checks take effect even when the tests
 * run as root. RunUnprivileged forks, has the child drop root through becomeUser, runs the body,
 * and sends its bytes back over a pipe. The parent reads until end of file, reaps the child and
 * turns the exit status into an error. FilesAsTestUser instead switches only the calling thread's
 * file-system identity and restores root on destruction.
 */
#include "support/Unprivileged.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantor::test {

namespace {

// Exit statuses of the child that say why it did not run the body.
constexpr int kNoSuchUser = 120;
// The child also exits with kCannotSwitch + 1 (122) when it cannot write the body's bytes; the
// parent reports that through the generic status message.
constexpr int kCannotSwitch = 121;

// Writes until every byte is sent, retrying after EINTR; an error or a zero-byte write gives
// false.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Collects bytes until end of file or an error, retrying after EINTR; an error ends it with
// whatever was read so far.
QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// In the child: gives up root for the user. Supplementary groups go first, then the group, then
// the user, since each step needs the privilege the next one drops.
int becomeUser(const QByteArray &name)
{
    // A child that is not root keeps its own user, which is already unprivileged.
    if (::geteuid() != 0)
        return 0;
    const passwd *user = ::getpwnam(name.constData());
    if (!user)
        return kNoSuchUser;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
        return kCannotSwitch;
    // Confirms that the real user id is no longer root after the switch.
    return ::getuid() == 0 ? kCannotSwitch : 0;
}

}  // namespace

QString UnprivilegedUserName()
{
    if (::geteuid() != 0) {
        // Without a passwd entry the numeric id stands in for the name.
        const passwd *self = ::getpwuid(::geteuid());
        return self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid());
    }
    const QByteArray configured = qgetenv("VANTOR_TEST_USER");
    return configured.isEmpty() ? QStringLiteral("nobody") : QString::fromLocal8Bit(configured);
}

ChildRun RunUnprivileged(const std::function<QByteArray()> &body)
{
    ChildRun run;
    const QByteArray user = UnprivilegedUserName().toLocal8Bit();
    int fds[2];
    if (::pipe(fds) != 0) {
        run.error = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = QStringLiteral("fork: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int switched = becomeUser(user);
        if (switched != 0)
            ::_exit(switched);
        ::_exit(writeAll(fds[1], body()) ? 0 : kCannotSwitch + 1);
    }
    ::close(fds[1]);
    // The parent closed its write end first, so this read ends once the child's end closes.
    run.output = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, so it is reported with the raw status.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = code == 0;
    if (code == kNoSuchUser)
        run.error = QStringLiteral("no user ") + QString::fromLocal8Bit(user);
    else if (code == kCannotSwitch)
        run.error = QStringLiteral("cannot become user ") + QString::fromLocal8Bit(user);
    else if (code != 0)
        run.error = QStringLiteral("the child ended with status ") + QString::number(status);
    return run;
}

bool OpenToEveryone(const QString &folder)
{
    return ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
}

FilesAsTestUser::FilesAsTestUser(const QString &root, const QStringList &locked)
{
    const bool asRoot = ::geteuid() == 0;
    // The tree is opened to everyone before the locked files are closed, since chmod -R would
    // otherwise reopen them.
    if (asRoot)
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), root});
    for (const QString &path : locked)
        QFile::setPermissions(path, {});
    if (!asRoot)
        return;
    const passwd *user = ::getpwnam(UnprivilegedUserName().toLocal8Bit().constData());
    // An unknown user leaves the thread as root and m_switched false, so the destructor restores
    // nothing.
    if (!user)
        return;
    ::setfsgid(user->pw_gid);
    ::setfsuid(user->pw_uid);
    m_switched = true;
}

FilesAsTestUser::~FilesAsTestUser()
{
    if (m_switched) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

}  // namespace vantor::test
