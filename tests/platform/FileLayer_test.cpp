// The file layer against real folders: what a look-up finds, run as an unprivileged user so that
// a folder that cannot be entered really cannot be entered, and the names a listing leaves out.
#include "platform/FileLayer.h"

#include "support/FailingFileLayer.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantor;

namespace {

// A drive table with drive C on a folder of a temporary directory that every user can reach,
// drive G on a folder the test removes, and drive M on an empty folder, as a share that is not
// mounted leaves its mount point.
struct Drives {
    QTemporaryDir dir;
    QString c = dir.path() + QStringLiteral("/C");
    QString g = dir.path() + QStringLiteral("/G");
    QString m = dir.path() + QStringLiteral("/M");
    DriveTable table{dir.path()};
    FileLayer files{table};

    Drives()
    {
        test::OpenToEveryone(dir.path());
        QDir().mkpath(c);
        QDir().mkpath(g);
        QDir().mkpath(m);
        QFile ini(dir.filePath(QStringLiteral("drives.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("C - fixed - " + c + "\r\nG - remote - " + g + "\r\nM - remote - " + m + "\r\n").toUtf8());
    }
    // QTemporaryDir cannot remove names that are not valid UTF-8 (they are removed by their bytes
    // here), nor, when the test is not root, what lies in a folder that cannot be entered.
    ~Drives()
    {
        ::chmod(QFile::encodeName(c + QStringLiteral("/Locked")).constData(), 0755);
        ::nftw(QFile::encodeName(dir.path()).constData(),
               [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    // Creates a file from raw name bytes at a path below drive C (its folders made as needed).
    void put(const QByteArray &relative)
    {
        const QByteArray path = QFile::encodeName(c) + '/' + relative;
        QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ::close(fd);
    }
    void mkdir(const QByteArray &relative) { ASSERT_EQ(::mkdir((QFile::encodeName(c) + '/' + relative).constData(), 0755), 0); }
};

const char *StateName(PathState state)
{
    switch (state) {
    case PathState::Normal: return "Normal";
    case PathState::Hidden: return "Hidden";
    case PathState::Other: return "Other";
    case PathState::Gone: return "Gone";
    case PathState::Unknown: return "Unknown";
    }
    return "?";
}

}  // namespace

TEST(FileLayer, OnlyAnAnswerOfNoSuchFileOnAReachableDriveCountsAsGone)
{
    Drives d;
    d.put("Photos/a.jpg");
    d.put("Photos/.hidden.jpg");
    d.put("Locked/in.jpg");
    // Listable but not enterable: the names can be read, the files behind them cannot be looked up.
    ASSERT_EQ(::chmod(QFile::encodeName(d.c + QStringLiteral("/Locked")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(d.g).removeRecursively());

    const struct {
        const char *path, *state, *reason;
    } cases[] = {
        {"C:\\Photos\\a.jpg", "Normal", ""},
        {"C:\\Photos\\.hidden.jpg", "Hidden", ""},
        {"C:\\Photos", "Other", ""},
        {"C:\\Locked", "Other", ""},
        {"C:\\Photos\\gone.jpg", "Gone", ""},
        {"C:\\Gone\\gone.jpg", "Gone", ""},
        {"C:\\Photos\\a.jpg\\b.jpg", "Gone", ""},   // ENOTDIR
        {"C:\\Locked\\in.jpg", "Unknown", "Permission denied"},
        {"C:\\Locked\\gone.jpg", "Unknown", "Permission denied"},
        {"G:\\a.jpg", "Unknown", "The drive cannot be reached"},
        {"M:\\Photos\\a.jpg", "Unknown", "The drive cannot be reached"},
        {"M:\\", "Other", ""},
        {"Q:\\a.jpg", "Unknown", "The drive cannot be reached"},
        {"a.jpg", "Unknown", "Not a path with a drive"},
    };
    // The drive table is read here, so the child only looks up paths.
    EXPECT_FALSE(d.files.toHost(QStringLiteral("C:\\")).isEmpty());
    const test::ChildRun run = test::RunUnprivileged([&] {
        QByteArray out;
        for (const auto &c : cases) {
            const PathCheck found = d.files.check(QString::fromLatin1(c.path));
            out += QByteArray(StateName(found.state)) + '|' + found.reason.toUtf8() + '\n';
        }
        return out;
    });
    ASSERT_TRUE(run.ok) << run.error.toStdString() << " as " << test::UnprivilegedUserName().toStdString();
    const QList<QByteArray> answers = run.output.split('\n');
    ASSERT_GE(answers.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(answers[qsizetype(i)], QByteArray(cases[i].state) + '|' + cases[i].reason);
    }
}

// A path from the catalogue, a task file or the settings never reaches past its drive's root: a
// "." or ".." name, an empty name or a "/" makes it no path at all, whatever is behind it.
TEST(FileLayer, PathsThatWouldLeaveTheirDriveAreRefused)
{
    Drives d;
    d.put("Photos/a.jpg");
    // The secret beside drive C's root, which "C:\..\secret.jpg" would name.
    QFile secret(d.dir.filePath(QStringLiteral("secret.jpg")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    for (const char *path : {"C:\\..\\secret.jpg", "C:\\Photos\\..\\..\\secret.jpg", "C:\\.\\Photos\\a.jpg",
                             "C:\\Photos\\\\a.jpg", "C:\\Photos/../../secret.jpg", "C:\\\\..\\secret.jpg",
                             "C:\\Photos\\..\\"}) {
        SCOPED_TRACE(path);
        const QString p = QString::fromLatin1(path);
        EXPECT_TRUE(d.files.toHost(p).isEmpty());
        const PathCheck found = d.files.check(p);
        EXPECT_EQ(found.state, PathState::Unknown);
        EXPECT_EQ(found.reason, QStringLiteral("The path leaves its drive"));
        EXPECT_FALSE(d.files.facts(p));
        EXPECT_FALSE(d.files.listFiles(p, QStringLiteral("*")));
    }
    // Names that merely hold dots are names.
    for (const char *path : {"C:\\Photos\\a.jpg", "C:\\Photos\\", "C:\\", "C:\\...\\x..jpg", "C:\\Photos\\.a"}) {
        EXPECT_FALSE(d.files.toHost(QString::fromLatin1(path)).isEmpty()) << path;
    }
}

TEST(FileLayer, ListingsReportEveryNameThatCannotBeStored)
{
    Drives d;
    for (const QByteArray &name : {QByteArray("good.jpg"), QByteArray("back\\slash.jpg"), QByteArray("caf\xE9.jpg"),
                                   QByteArray("line\nbreak\xFF.JPG"), QByteArray("other\xE9.txt"),
                                   QByteArray("\xC3\xA9t\xC3\xA9.jpg")})
        d.put("L/" + name);
    d.mkdir("L/Sub");
    d.mkdir("L/Sub\xC3");
    d.mkdir("L/x\\y");

    SkippedNames skipped;
    const auto files = d.files.listFiles(QStringLiteral("C:\\L\\"), QStringLiteral("*.jpg"), &skipped);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (QStringList{QStringLiteral("good.jpg"), QStringLiteral("été.jpg")}));
    QStringList lines;
    for (const SkippedName &s : skipped)
        lines << s.describe(QStringLiteral("C:\\L"));
    lines.sort();
    // A name of a type not asked for (other\xE9.txt) is not reported.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Skipped C:\\L\\back\\slash.jpg - the name holds a backslash"),
                         QStringLiteral("Skipped C:\\L\\caf\\xE9.jpg - the name is not valid UTF-8"),
                         QStringLiteral("Skipped C:\\L\\line\\x0Abreak\\xFF.JPG - the name is not valid UTF-8"),
                     }));
    // Without a list to report into, the same names are listed.
    EXPECT_EQ(d.files.listFiles(QStringLiteral("C:\\L\\"), QStringLiteral("*.jpg")).value_or(QStringList()), *files);

    skipped.clear();
    const auto folders = d.files.listSubFolders(QStringLiteral("C:\\L"), &skipped);
    ASSERT_TRUE(folders);
    EXPECT_EQ(*folders, QStringList{QStringLiteral("C:\\L\\Sub")});
    lines.clear();
    for (const SkippedName &s : skipped)
        lines << s.name + QStringLiteral(" - ") + s.reason;
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Sub\\xC3 - the name is not valid UTF-8"),
                                  QStringLiteral("x\\y - the name holds a backslash")}));
}

// The failing file layer of the worker tests: the chosen paths fail in every call that reads
// them (with the given reason where the answer carries one), whatever the permissions; every
// other path gets the real answer.
TEST(FailingFileLayer, ChosenPathsFailInEveryReadAndTheRestIsReal)
{
    Drives d;
    for (const char *file : {"Photos/a.jpg", "Photos/x.jpg", "Bad/b.jpg", "Bad/Sub/c.jpg", "Badge.jpg"})
        d.put(file);
    test::FailingFileLayer files{d.table};
    files.failUnder(QStringLiteral("C:\\Bad\\"), QStringLiteral("Input/output error"));
    files.failUnder(QStringLiteral("C:\\Photos\\x.jpg"), QStringLiteral("Stale file handle"));

    const struct {
        const char *path, *answer;
    } cases[] = {
        {"C:\\Photos\\a.jpg", "Normal|"},
        {"C:\\photos\\X.JPG", "Unknown|Stale file handle"},   // names compare without case
        {"C:\\Bad\\b.jpg", "Unknown|Input/output error"},
        {"C:\\Bad\\Sub\\c.jpg", "Unknown|Input/output error"},
        {"C:\\Bad", "Unknown|Input/output error"},              // the folder itself
        {"C:\\Badge.jpg", "Normal|"},                         // beside the folder, not below it
        {"C:\\Photos\\gone.jpg", "Gone|"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        const PathCheck found = files.check(path);
        EXPECT_EQ(QString::fromLatin1(StateName(found.state)) + u'|' + found.reason, QString::fromLatin1(c.answer));
        const Result<FileFacts> facts = files.facts(path);
        EXPECT_EQ(facts.ok(), found.isNormal());
        if (found.state == PathState::Unknown) {
            EXPECT_EQ(facts.error(), found.reason);
        }
    }
    EXPECT_EQ(files.listFiles(QStringLiteral("C:\\Bad\\"), QStringLiteral("*.jpg")).error(), u"Input/output error");
    EXPECT_EQ(files.listSubFolders(QStringLiteral("C:\\Bad")).error(), u"Input/output error");
    EXPECT_EQ(files.listFiles(QStringLiteral("C:\\Photos\\"), QStringLiteral("*.jpg")),
              (QStringList{QStringLiteral("a.jpg"), QStringLiteral("x.jpg")}));
    EXPECT_EQ(files.listSubFolders(QStringLiteral("C:\\")),
              (QStringList{QStringLiteral("C:\\Bad"), QStringLiteral("C:\\Photos")}));

    files.clearFailures();
    EXPECT_TRUE(files.check(QStringLiteral("C:\\Bad\\b.jpg")).isNormal());
    EXPECT_TRUE(files.listFiles(QStringLiteral("C:\\Bad\\"), QStringLiteral("*.jpg")).ok());
}
