#pragma once
// The menu entries that do not touch the scanning logic: adding the program to the user's
// startup applications, the help file at a topic, the maker's web pages and the About window.
// The entries of File and of the notification-area menu belong to frmMAIN, Background Scanning
// to SettingsHandlers and Database to Rotation; this class owns the models of the remaining
// entries and of the two submenus, and connects its entries' `triggered` to its handlers.
// frmMAIN owns it, so that the entries work in headless runs as well; the view only binds its
// widgets to them. The help contexts and ShowHelpTopic live here alone: F1, the first activation
// and the tab-help button of frmMAIN go through them too.
//
// Nothing here opens a window itself: questions and results go through IMessageBoxes, help,
// pages and About through IShell, withdrawing and topmost through the window's actions.
#include "platform/Controls.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace vantor {

struct Env;
struct WindowActions;
class IShell;

class Menus : public QObject {
    Q_OBJECT
public:
    static inline const QString kStartupEntryName = QStringLiteral("Vantor - Pellix Background Scanner");
    static inline const QString kHomePage = QStringLiteral("https://www.quillon.example/pellix/");
    static inline const QString kFeedbackPage =
        QStringLiteral("https://www.quillon.example/pellix/index_feedback.htm");
    static inline const QString kHelpFileName = QStringLiteral("vantor.html");
    // Help contexts: the contents, then one topic per tab.
    static constexpr int kHelpContents = 0;

    // `env`, `shell` and `window` must outlive this object; `window` is read at each call, so
    // its callbacks may be filled in after construction.
    Menus(const Env &env, IShell &shell, const WindowActions &window, QObject *parent = nullptr);

    // Submenus of Settings (their entries live in ScannerControls)
    MenuItem mnuSETTINGS_BACKROUND{QStringLiteral("&Background Scanning"), false, this};
    MenuItem mnuSETTINGS_DATABASE{QStringLiteral("&Database"), false, this};
    // Entries handled here
    MenuItem mnuSETTINGS_STARTUP{QStringLiteral("Add to &Startup..."), false, this};
    MenuItem mnuSETTINGS_CLOSE{QStringLiteral("&Close Menu"), false, this};  // choosing it only closes the menu
    MenuItem mnuHELP_CONTENTS{QStringLiteral("&Contents"), false, this};
    MenuItem mnuABOUT{QStringLiteral("&About"), false, this};
    MenuItem mnuHELP_HOMEPAGE{QStringLiteral("&Quillon homepage"), false, this};
    MenuItem mnuHELP_BUGREPORT{QStringLiteral("&Feedback && Bug Reporting"), false, this};

    // Asks, then writes the autostart entry of this program; says whether that worked.
    void mnuSETTINGS_STARTUP_Click();
    void mnuHELP_CONTENTS_Click();
    void mnuHELP_HOMEPAGE_Click();
    void mnuHELP_BUGREPORT_Click();
    void mnuABOUT_Click();

    // Opens the help file at a context number, then withdraws the window to the notification
    // area so that the help is not covered (also when the help cannot be shown).
    void ShowHelpTopic(int context);
    // True when a browser accepted the address; otherwise says "Unable to invoke browser.".
    bool LaunchURL(const QString &txtURL);

    // HelpFilePath of the program folder.
    QString helpFile() const;
    // The help context of a tab (0 What .. 3 Log): 40, 50, 60, 70; the contents for any other.
    static int TabHelpContext(int tab);

    // The program the autostart entry starts; by default this executable.
    void setExecutable(const QString &path) { m_executable = path; }
    QString executable() const;

private:
    const Env &m_env;
    IShell &m_shell;
    const WindowActions &m_window;
    QString m_executable;
};

// The help file of a program folder: its own copy of vantor.html, else the one installed beside
// the executable; when neither exists, the program folder's path (so that the message names it).
QString HelpFilePath(const QString &programFolder);

// "Version " + major + "." + the minor number as at least two digits: 1, 9 give "Version 1.09".
QString AboutVersionText(int major, int minor);

// The user's autostart folder: $XDG_CONFIG_HOME/autostart when that variable holds an absolute
// path, else ~/.config/autostart.
QString AutostartFolder();

// The Exec value of a desktop entry that runs `program` with `arguments`, each quoted and
// escaped so that any path (blanks, quotes, backslashes, "$", "%") reaches the program as is.
QString DesktopExecLine(const QString &program, const QStringList &arguments);

// Writes (or replaces) `<folder>/<name>.desktop`, an autostart entry that starts `program` with
// "--home <programFolder>". The folder is created as needed. False with `error` set when the
// entry cannot be written.
bool WriteAutostartEntry(const QString &folder, const QString &name, const QString &program,
                         const QString &programFolder, QString *error = nullptr);

}  // namespace vantor
