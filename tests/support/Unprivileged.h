#pragma once
// Permission cases run for real: as root every file can be reached, so the file-layer work of
// such a test runs in a forked child that has given up root for an unprivileged user. The user
// is VANTOR_TEST_USER (the test script creates it) or, when that is not set, "nobody"; a test
// process that is not root runs the child as its own user, which is unprivileged already.
//
// Only file-layer work belongs in the child: it is a copy of a process with Qt and database state
// whose other threads are gone, so it must not touch the event loop, widgets or connections. It
// ends with _exit, running no destructors.
#include <QByteArray>
#include <QString>

#include <functional>

namespace vantor::test {

struct ChildRun {
    bool ok = false;      // the child ran `body` to its end as the user
    QByteArray output;    // what `body` returned
    QString error;        // why not, when !ok
};

// The name of the user the child runs as: VANTOR_TEST_USER, "nobody" as root without it, or the
// current user.
QString UnprivilegedUserName();

// Runs `body` in a forked child as the unprivileged user and hands back what it returned.
ChildRun RunUnprivileged(const std::function<QByteArray()> &body);

// Lets every user enter and list `folder` (QTemporaryDir makes its folder 0700), so that the
// child can reach what the test set up inside it. Folders above it are not changed.
bool OpenToEveryone(const QString &folder);

// For a test that runs the scanner itself on files it may not read: while this object lives, the
// calling thread, and every thread it starts meanwhile, reaches files as the unprivileged user
// (its file-system identity; as root, permissions refuse nothing otherwise). Everything below
// `root` is opened to that user first, and then the `locked` files closed to everyone.
class FilesAsTestUser {
public:
    FilesAsTestUser(const QString &root, const QStringList &locked);
    ~FilesAsTestUser();
    FilesAsTestUser(const FilesAsTestUser &) = delete;
    FilesAsTestUser &operator=(const FilesAsTestUser &) = delete;

private:
    bool m_switched = false;
};

}  // namespace vantor::test
