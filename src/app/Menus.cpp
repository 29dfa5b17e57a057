/*
 * Handles the startup and help menu items and writes the autostart desktop entry. Each dialog is
 * framed by clearing and then restoring the window's topmost state, and each page handed to the
 * browser or help viewer is followed by minimizing the window. The entry's Exec line is built in
 * two layers: QuoteExecArgument quotes each argument, then EscapeEntryValue applies the value
 * escapes over the joined line. WriteAutostartEntry writes the result into the folder that
 * AutostartFolder picks.
 */
#include "app/Menus.h"

#include "app/Shell.h"
#include "platform/Env.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vantor {

namespace {

const QString kTitle = QStringLiteral("Vantor");

// Characters that make a desktop entry's Exec argument need quotes; inside the quotes the four
// of kEscapedInQuotes take a backslash.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
const QString kEscapedInQuotes = QStringLiteral("\"`$\\");

// Every character that takes a backslash is also in kReserved, so escapes only ever appear inside
// quotes. Examples: my file gives "my file", a"b gives "a\"b", 50% gives 50%% unquoted, and an
// empty argument gives "".
QString QuoteExecArgument(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 8);
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (kReserved.contains(c))
            needsQuotes = true;
        if (kEscapedInQuotes.contains(c))
            quoted += u'\\';
        quoted += c;
        // A literal percent sign would otherwise start a field code.
        if (c == u'%')
            quoted += u'%';
    }
    return needsQuotes ? u'"' + quoted + u'"' : quoted;
}

// The general escapes of a desktop entry value, applied over the Exec quoting above.
QString EscapeEntryValue(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        switch (c.unicode()) {
        // Applied after quoting, so the backslash added before a quote is doubled: "a\"b" is
        // written as "a\\"b".
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

Menus::Menus(const Env &env, IShell &shell, const WindowActions &window, QObject *parent)
    : QObject(parent), m_env(env), m_shell(shell), m_window(window)
{
    connect(&mnuSETTINGS_STARTUP, &MenuItem::triggered, this, &Menus::mnuSETTINGS_STARTUP_Click);
    connect(&mnuHELP_CONTENTS, &MenuItem::triggered, this, &Menus::mnuHELP_CONTENTS_Click);
    connect(&mnuHELP_HOMEPAGE, &MenuItem::triggered, this, &Menus::mnuHELP_HOMEPAGE_Click);
    connect(&mnuHELP_BUGREPORT, &MenuItem::triggered, this, &Menus::mnuHELP_BUGREPORT_Click);
    connect(&mnuABOUT, &MenuItem::triggered, this, &Menus::mnuABOUT_Click);
}

QString Menus::executable() const
{
    // An explicit m_executable wins; otherwise the running program's own path is used.
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

void Menus::mnuSETTINGS_STARTUP_Click()
{
    WindowActions::call(m_window.clearTopmost);
    const int answer = m_env.boxes.show(QStringLiteral("Add Vantor to your Startup Applications?"),
                                        mb::YesNo | mb::Question, kTitle);
    if (answer == mb::Yes) {
        const QString program = executable();
        // An empty program path skips the write and reports failure. The program folder is made
        // absolute so the entry works from any working directory.
        const bool created = !program.isEmpty()
            && WriteAutostartEntry(AutostartFolder(), kStartupEntryName, program,
                                   QDir(m_env.programFolder).absolutePath());
        if (created)
            m_env.boxes.show(QStringLiteral("Created Shortcut in Startup folder"), mb::Information, kTitle);
        else
            m_env.boxes.show(QStringLiteral("Unable to create Shortcut in Startup folder"), mb::Critical, kTitle);
    }
    WindowActions::call(m_window.setTopmost);
}

void Menus::mnuHELP_CONTENTS_Click()
{
    ShowHelpTopic(kHelpContents);
}

void Menus::mnuHELP_HOMEPAGE_Click()
{
    LaunchURL(kHomePage);
    WindowActions::call(m_window.minimize);
}

void Menus::mnuHELP_BUGREPORT_Click()
{
    LaunchURL(kFeedbackPage);
    WindowActions::call(m_window.minimize);
}

void Menus::mnuABOUT_Click()
{
    WindowActions::call(m_window.clearTopmost);
    m_shell.showAbout();
    WindowActions::call(m_window.setTopmost);
}

void Menus::ShowHelpTopic(int context)
{
    m_shell.showHelp(helpFile(), context);
    WindowActions::call(m_window.minimize);
}

bool Menus::LaunchURL(const QString &txtURL)
{
    const bool launched = m_shell.openUrl(txtURL);
    if (!launched)
        m_env.boxes.show(QStringLiteral("Unable to invoke browser."), mb::Critical, QStringLiteral("Tovik"));
    return launched;
}

QString Menus::helpFile() const
{
    return HelpFilePath(m_env.programFolder);
}

int Menus::TabHelpContext(int tab)
{
    static constexpr int kContexts[] = {40, 50, 60, 70};
    // Tabs 0 to 3 map to contexts 40, 50, 60 and 70. Tab 2 gives 60, while -1 or 4 give the
    // contents topic.
    return tab >= 0 && tab < 4 ? kContexts[tab] : kHelpContents;
}

QString HelpFilePath(const QString &programFolder)
{
    const QString own = programFolder + u'/' + Menus::kHelpFileName;
    // Prefers the program folder, then the executable's folder; when neither holds the file, the
    // program-folder path is returned anyway.
    if (QFileInfo::exists(own))
        return own;
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString besideProgram = executableFolder + u'/' + Menus::kHelpFileName;
    if (!executableFolder.isEmpty() && QFileInfo::exists(besideProgram))
        return besideProgram;
    return own;
}

QString AboutVersionText(int major, int minor)
{
    // The minor number is padded to two digits: 1 and 5 give "Version 1.05".
    return QStringLiteral("Version %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

QString AutostartFolder()
{
    // An unset or empty variable, like a relative one, falls back to ~/.config.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString base = !configHome.isEmpty() && QDir::isAbsolutePath(configHome)
        ? configHome
        : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

QString DesktopExecLine(const QString &program, const QStringList &arguments)
{
    QStringList parts{QuoteExecArgument(program)};
    for (const QString &argument : arguments)
        parts << QuoteExecArgument(argument);
    return EscapeEntryValue(parts.join(u' '));
}

bool WriteAutostartEntry(const QString &folder, const QString &name, const QString &program,
                         const QString &programFolder, QString *error)
{
    // Stores the reason only when the caller passed somewhere to put it, and always yields false.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create the folder ") + folder);

    // The name gets only the value escapes. The Exec line carries the program with --home and its
    // folder as two separately quoted arguments.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=%1\n"
                                        "Comment=Keeps the Pellix catalogue up to date in the background\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(EscapeEntryValue(name),
                                  DesktopExecLine(program, {QStringLiteral("--home"), programFolder}));

    QSaveFile file(folder + u'/' + name + QStringLiteral(".desktop"));
    // QSaveFile writes to a temporary file and only commit replaces the entry, so a failed write
    // leaves any earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return fail(file.errorString());
    return true;
}

}  // namespace vantor
