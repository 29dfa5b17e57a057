// The menu entries outside the scanning logic: the startup entry, help, web pages, About.
#include "app/Menus.h"
#include "platform/WindowActions.h"
#include "support/TestEnv.h"
#include "AppFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

// Builds a Menus over a TestEnv and a RecordingShell so that every window action, every message
// box and every shell call lands in one ordered list, shell.calls, which each test compares as a
// whole.
struct MenusFixture {
    TestEnv t;
    RecordingShell shell;
    WindowActions actions;
    // Declared after t, shell and actions so that all three are constructed before Menus is given
    // them.
    Menus menus{t.env, shell, actions};

    MenusFixture()
    {
        // Each action appends a fixed word, so a test can check that clear topmost comes before a
        // box and set topmost after it.
        actions.minimize = [this] { shell.calls << QStringLiteral("minimize"); };
        actions.clearTopmost = [this] { shell.calls << QStringLiteral("clear topmost"); };
        actions.setTopmost = [this] { shell.calls << QStringLiteral("set topmost"); };
        // Every box is recorded in the same sequence as the window's actions.
        t.boxes.setFallback([this](const MessageBoxRequest &box) {
            // The "box " prefix keeps message texts apart from action names in the shared list.
            shell.calls << QStringLiteral("box ") + box.text;
            // answer is read when a box is shown, not when the fallback is installed, so a test
            // may change f.answer after building the fixture, as the startup test does.
            return answer;
        });
    }
    // Defaults to Yes; a test that needs another reply sets it per case.
    int answer = mb::Yes;
};

// desktop-file-validate's verdict on an entry ("" when it accepts it).
QString Validate(const QString &file)
{
    // An empty result means the tool is not on PATH; that returns a non-empty verdict, so the test
    // fails instead of passing unchecked.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("desktop-file-validate is not installed");
    QProcess p;
    p.start(tool, {file});
    p.waitForFinished(30000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    // The entry counts as valid only with exit code 0 and no "error" in either stream; otherwise
    // the combined, trimmed output is returned, so the failure message shows what the tool
    // objected to.
    return p.exitCode() == 0 && !out.contains(QStringLiteral("error")) ? QString() : out;
}

QString ReadAll(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty string, so the contains checks on it fail
    // instead of crashing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(Menus, AddToStartupAsksWritesAValidEntryAndReports)
{
    // Each case gives the reply to the question, whether the autostart path is blocked, the full
    // expected order of recorded calls, and whether the entry file must exist afterwards.
    struct Case {
        const char *name;
        int answer;
        bool folderBlocked;  // a file stands where the autostart folder belongs
        QStringList calls;
        bool created;
    };
    const QString question = QStringLiteral("box Add Vantor to your Startup Applications?");
    const QList<Case> cases = {
        {"yes", mb::Yes, false,
         {"clear topmost", question, "box Created Shortcut in Startup folder", "set topmost"}, true},
        {"no", mb::No, false, {"clear topmost", question, "set topmost"}, false},
        {"unwritable", mb::Yes, true,
         {"clear topmost", question, "box Unable to create Shortcut in Startup folder", "set topmost"}, false},
    };
    // A fresh fixture per case keeps calls and shown boxes from carrying over between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenusFixture f;
        f.answer = c.answer;
        QTemporaryDir config;
        // Points XDG_CONFIG_HOME at a temporary folder so the entry is written there, not into the
        // real user's configuration; ScopedEnv restores the variable at the end of the iteration.
        const ScopedEnv xdg("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        const QString folder = config.path() + QStringLiteral("/autostart");
        // A plain file where the autostart folder should go makes creating that folder fail, which
        // drives the "Unable to create" case.
        if (c.folderBlocked) {
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        // A fixed executable path makes the expected Exec line known in advance.
        f.menus.setExecutable(QStringLiteral("/opt/vantor/bin/vantor"));

        f.menus.mnuSETTINGS_STARTUP.trigger();

        EXPECT_EQ(f.shell.calls, c.calls);
        const QString entry = folder + QStringLiteral("/Vantor - Pellix Background Scanner.desktop");
        EXPECT_EQ(QFile::exists(entry), c.created);
        if (!c.created)
            continue;
        EXPECT_EQ(Validate(entry), QString());
        const QString text = ReadAll(entry);
        EXPECT_TRUE(text.contains(QStringLiteral("\nName=Vantor - Pellix Background Scanner\n")));
        // Neither path contains a space, so the Exec line carries the executable, --home and the
        // absolute program folder without quotes.
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/vantor/bin/vantor --home ")
                                  + QDir(f.t.programFolder).absolutePath() + u'\n'))
            << text.toStdString();
        // The result boxes carry their icons.
        ASSERT_EQ(f.t.boxes.shown().size(), 2);
        // Only the yes case reaches here, with exactly two boxes: the question in YesNo | Question
        // style, then the result in Information style.
        EXPECT_EQ(f.t.boxes.shown()[0].style, mb::YesNo | mb::Question);
        EXPECT_EQ(f.t.boxes.shown()[1].style, mb::Information);
        EXPECT_EQ(f.t.boxes.shown()[1].title, QStringLiteral("Vantor"));
    }
}

TEST(Menus, StartupEntryQuotesAnyProgramFolder)
{
    struct Case {
        QString program;
        QString folder;
        QString exec;  // as it must stand in the file
    };
    const QList<Case> cases = {
        {"/opt/vantor/vantor", "/opt/vantor", "/opt/vantor/vantor --home /opt/vantor"},
        {"/home/ann/Pellix 4/Vantor/vantor", "/home/ann/Pellix 4/Vantor",
         R"("/home/ann/Pellix 4/Vantor/vantor" --home "/home/ann/Pellix 4/Vantor")"},
        {"/srv/vantor", R"(/data/50% "best" $HOME\x)",
         R"(/srv/vantor --home "/data/50%% \\"best\\" \\$HOME\\\\x")"},
        {"/srv/it's/vantor", "/srv/a;b&c", R"("/srv/it's/vantor" --home "/srv/a;b&c")"},
    };
    // Every case writes the same name into one folder, so the read-back check passes only if each
    // write replaces the previous case's file.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // The line is checked straight from DesktopExecLine, then again as it stands in a written
        // and validated file.
        EXPECT_EQ(DesktopExecLine(c.program, {QStringLiteral("--home"), c.folder}), c.exec);
        QString error;
        ASSERT_TRUE(WriteAutostartEntry(dir.path(), QStringLiteral("entry"), c.program, c.folder, &error))
            << error.toStdString();
        const QString file = dir.path() + QStringLiteral("/entry.desktop");
        EXPECT_EQ(Validate(file), QString());
        EXPECT_TRUE(ReadAll(file).contains(QStringLiteral("\nExec=") + c.exec + u'\n'));
    }
}

TEST(Menus, AutostartFolderHonoursAnAbsoluteConfigHome)
{
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/cfg");
        EXPECT_EQ(AutostartFolder(), QStringLiteral("/srv/cfg/autostart"));
    }
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");
        // A relative XDG_CONFIG_HOME is ignored and the folder falls back to ~/.config, as the XDG
        // base-directory rules require.
        EXPECT_EQ(AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    }
}

TEST(Menus, WebPagesGoToTheBrowserOrSayItCannotBeReached)
{
    struct Case {
        const char *name;
        bool browser;
        bool feedback;
        QStringList calls;
    };
    const QString home = QStringLiteral("url https://www.quillon.example/pellix/");
    const QString feedback = QStringLiteral("url https://www.quillon.example/pellix/index_feedback.htm");
    const QString noBrowser = QStringLiteral("box Unable to invoke browser.");
    // The URL call is recorded first; without a browser the error box follows it; minimize comes
    // last in every case, even after a failure.
    const QList<Case> cases = {
        {"home page", true, false, {home, "minimize"}},
        {"feedback", true, true, {feedback, "minimize"}},
        {"home page without browser", false, false, {home, noBrowser, "minimize"}},
        {"feedback without browser", false, true, {feedback, noBrowser, "minimize"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenusFixture f;
        // shell.browser decides whether opening a URL succeeds, as the LaunchURL checks at the end
        // of this test show.
        f.shell.browser = c.browser;
        (c.feedback ? f.menus.mnuHELP_BUGREPORT : f.menus.mnuHELP_HOMEPAGE).trigger();
        EXPECT_EQ(f.shell.calls, c.calls);
        if (!c.browser) {
            ASSERT_EQ(f.t.boxes.shown().size(), 1);
            // The failure box is Critical and carries a title of its own.
            EXPECT_EQ(f.t.boxes.shown()[0].title, QStringLiteral("Tovik"));
            EXPECT_EQ(f.t.boxes.shown()[0].style, mb::Critical);
        }
    }
    MenusFixture f;
    f.shell.browser = false;
    EXPECT_FALSE(f.menus.LaunchURL(QStringLiteral("https://www.quillon.example/")));
    f.shell.browser = true;
    EXPECT_TRUE(f.menus.LaunchURL(QStringLiteral("https://www.quillon.example/")));
}

TEST(Menus, HelpOpensAtItsContextThenWithdraws)
{
    MenusFixture f;
    // No copy in the program folder and none beside this test program: the program folder's
    // path, so that the help window's message names it.
    const QString own = f.t.programFolder + QStringLiteral("/vantor.html");
    // No help file exists anywhere, yet helpFile still returns the path in the program folder, so
    // the help window's message names where it looked.
    EXPECT_EQ(f.menus.helpFile(), own);

    f.menus.mnuHELP_CONTENTS.trigger();
    f.menus.ShowHelpTopic(60);
    // Contents opens context 0, ShowHelpTopic passes its number through unchanged, and each
    // opening is followed by a minimize.
    EXPECT_EQ(f.shell.calls, (QStringList{"help 0", "minimize", "help 60", "minimize"}));
    EXPECT_EQ(f.shell.helpFile, own);

    // Tabs 0 to 3 map to 40, 50, 60 and 70; a tab outside that range, such as 7, maps to 0, the
    // context Contents opens.
    EXPECT_EQ((QList<int>{Menus::TabHelpContext(0), Menus::TabHelpContext(1), Menus::TabHelpContext(2),
                          Menus::TabHelpContext(3), Menus::TabHelpContext(7)}),
              (QList<int>{40, 50, 60, 70, 0}));
}

TEST(Menus, AboutShowsTheVersionWithTwoMinorDigits)
{
    struct Case {
        int major, minor;
        const char *text;
    };
    // The minor number is padded to two digits, so 9 gives "09" and 0 gives "00"; a three-digit
    // minor such as 123 is printed in full, not cut down.
    for (const Case &c : {Case{1, 9, "Version 1.09"}, Case{1, 10, "Version 1.10"}, Case{2, 0, "Version 2.00"},
                          Case{1, 123, "Version 1.123"}})
        EXPECT_EQ(AboutVersionText(c.major, c.minor), QString::fromLatin1(c.text));

    MenusFixture f;
    f.menus.mnuABOUT.trigger();
    // About is wrapped in the same clear topmost / set topmost pair as the startup question.
    EXPECT_EQ(f.shell.calls, (QStringList{"clear topmost", "about", "set topmost"}));
}

TEST(Menus, CloseMenuDoesNothing)
{
    MenusFixture f;
    // The close entry records no call and shows no box.
    f.menus.mnuSETTINGS_CLOSE.trigger();
    EXPECT_TRUE(f.shell.calls.isEmpty());
    EXPECT_TRUE(f.t.boxes.shown().isEmpty());
}
