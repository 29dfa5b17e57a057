// The desktop side of the menus: the help window at each context, help files that cannot be
// shown, the About window, and closing the other windows.
#include "app/view/DesktopShell.h"
#include "app/view/HelpWindow.h"
#include "app/view/frmABOUT.h"
#include "platform/MessageBoxes.h"
#include "AppFixture.h"
#include "support/ScriptedMessageBoxes.h"

#include <QDir>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

const QString kHelpSource = QStringLiteral(VANTOR_SOURCE_DIR "/docs/help/vantor.html");

// The first line in view at the top of the help window.
QString TopLine(const HelpWindow &help)
{
    QTextBrowser *browser = help.browser();
    return browser->cursorForPosition(QPoint(8, 4)).block().text();
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The desktop shell with a copy of the help file in a folder of its own.
struct HelpShell {
    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("vantor.html"));
    bool copied = QFile::copy(kHelpSource, file);
    ScriptedMessageBoxes boxes;
    DesktopShell shell{boxes};
};

}  // namespace

TEST(HelpWindow, OpensTheHelpFileAtTheTopicOfEachContext)
{
    HelpShell h;
    ASSERT_TRUE(h.copied);
    const QString &file = h.file;
    ScriptedMessageBoxes &boxes = h.boxes;
    DesktopShell &shell = h.shell;

    struct Case {
        int context;
        const char *title;
    };
    // Backwards too, so that each topic is reached by scrolling up as well as down.
    const QList<Case> cases = {{0, "Vantor - Pellix Background Scanner"},
                               {40, "The What tab"},
                               {50, "The Where tab"},
                               {60, "The When tab"},
                               {70, "The Log tab"},
                               {40, "The What tab"},
                               {0, "Vantor - Pellix Background Scanner"},
                               // A context the file has no topic for opens the contents.
                               {99, "Vantor - Pellix Background Scanner"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.context);
        shell.showHelp(file, c.context);
        HelpWindow *help = shell.helpWindow();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->path(), QFileInfo(file).absoluteFilePath());
        EXPECT_EQ(TopLine(*help), QString::fromLatin1(c.title));
    }
    EXPECT_TRUE(boxes.shown().isEmpty());

    // Every tab's topic says what the user can do there.
    const QString text = shell.helpWindow()->browser()->toPlainText();
    for (const char *words : {"Look for", "Discover New Folders", "Scan CD Now", "Between", "Clear Log",
                              "Add to Startup...", "Pause", "F1", "Esc"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(words))) << words;
}

TEST(HelpWindow, AFileThatCannotBeShownIsReportedAndNothingElseHappens)
{
    QTemporaryDir folder;
    struct Case {
        const char *name;
        std::function<bool(const QString &)> make;
        const char *message;
    };
    const QList<Case> cases = {
        {"missing", [](const QString &) { return true; }, "Cannot find the help file "},
        {"a folder", [](const QString &p) { return QDir().mkpath(p); }, "is not a file"},
        {"empty", [](const QString &p) { return Write(p, {}); }, "is not an HTML document"},
        {"plain text", [](const QString &p) { return Write(p, "Vantor help\nPress F1.\n"); },
         "is not an HTML document"},
        {"old binary help", [](const QString &p) { return Write(p, QByteArray("?_\x03\0\0\0<html>", 12)); },
         "is not an HTML document"},
        {"far too large",
         [](const QString &p) { return Write(p, "<html><body>" + QByteArray(5 * 1024 * 1024, 'x')); },
         "is not an HTML document"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".html"));
        ASSERT_TRUE(c.make(file));
        ScriptedMessageBoxes boxes;
        DesktopShell shell(boxes);
        shell.showHelp(file, 40);
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Vantor - Help"));
        EXPECT_EQ(boxes.shown()[0].style, mb::Critical);
        EXPECT_TRUE(boxes.shown()[0].text.contains(QString::fromLatin1(c.message))) << boxes.shown()[0].text.toStdString();
        EXPECT_TRUE(boxes.shown()[0].text.contains(QFileInfo(file).absoluteFilePath()));
        EXPECT_FALSE(shell.helpWindow() && shell.helpWindow()->isVisible());
    }

    // A page in an 8-bit encoding still opens.
    const QString latin1 = folder.filePath(QStringLiteral("latin1.html"));
    ASSERT_TRUE(Write(latin1, "<!DOCTYPE html>\n<html><body><h1 id=\"context-0\">Caf\xe9</h1></body></html>"));
    ScriptedMessageBoxes boxes;
    DesktopShell shell(boxes);
    shell.showHelp(latin1, 0);
    EXPECT_TRUE(boxes.shown().isEmpty());
    ASSERT_NE(shell.helpWindow(), nullptr);
    EXPECT_EQ(TopLine(*shell.helpWindow()), QStringLiteral("Caf\u00e9"));
}

TEST(DesktopShell, ClosingTheOtherWindowsLeavesTheMainWindow)
{
    HelpShell h;
    ASSERT_TRUE(h.copied);
    const QString &file = h.file;
    DesktopShell &shell = h.shell;
    QWidget main;
    QWidget other;
    main.show();
    other.show();
    shell.setMainWindow(&main);
    shell.showHelp(file, 0);
    ASSERT_NE(shell.helpWindow(), nullptr);

    // With the main window withdrawn, closing the help window does not end the program.
    main.hide();
    other.hide();
    bool lastClosed = false;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &main, [&] { lastClosed = true; });
    // The application only reports its last window closed while its event loop runs.
    QTimer::singleShot(0, &main, [&] {
        shell.helpWindow()->windowHandle()->close();
        QTimer::singleShot(0, &main, [] { QCoreApplication::exit(0); });
    });
    QApplication::exec();
    EXPECT_FALSE(lastClosed);
    EXPECT_FALSE(shell.helpWindow()->isVisible());
    main.show();
    other.show();
    shell.showHelp(file, 0);

    shell.closeOtherWindows();
    EXPECT_EQ(shell.helpWindow(), nullptr);
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(main.isVisible());
    // An address that is none is refused without asking the desktop.
    EXPECT_FALSE(shell.openUrl(QString()));
}

TEST(frmABOUT, ShowsTheVersionCentredAndOkCloses)
{
    frmABOUT about(1, 9);
    EXPECT_EQ(about.lblVersion()->text(), QStringLiteral("Version 1.09"));
    EXPECT_EQ(about.cmdOK()->text(), QStringLiteral("&Ok"));
    about.show();
    const QRect screen = about.screen()->geometry();
    const QRect frame = about.frameGeometry();
    EXPECT_EQ(frame.left(), screen.left() + (screen.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), screen.top() + (screen.height() - frame.height()) / 2);
    about.cmdOK()->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}
