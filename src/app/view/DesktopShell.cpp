/*
 * Implements IShell with Qt widgets and processes. Help opens in a HelpWindow made on first use,
 * and its failures are reported through the message boxes. Web addresses go to xdg-open when it is
 * found on the path, else to QDesktopServices. About is a modal frmABOUT. closeOtherWindows spares
 * only the window given to setMainWindow.
 */
#include "app/view/DesktopShell.h"

#include "app/view/HelpWindow.h"
#include "app/view/QtMessageBoxes.h"
#include "app/view/frmABOUT.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

namespace vantor {

namespace {

// How long the URL opener may take to say whether it reached a browser. An opener that runs
// the browser itself does not return until the browser ends, so a still-running opener counts
// as success.
constexpr int kOpenerVerdictMs = 4000;

}  // namespace

DesktopShell::DesktopShell(IMessageBoxes &boxes) : m_boxes(boxes) {}

// m_ownBoxes is declared before m_boxes, so it is built first and the reference binds to a live
// object.
DesktopShell::DesktopShell() : m_ownBoxes(std::make_unique<QtMessageBoxes>()), m_boxes(*m_ownBoxes) {}

DesktopShell::~DesktopShell() = default;

void DesktopShell::showHelp(const QString &helpFile, int context)
{
    // Created once and reused, so later help requests reuse the same window.
    if (!m_help)
        m_help = std::make_unique<HelpWindow>();
    QString error;
    if (!m_help->open(helpFile, context, &error))
        m_boxes.show(error, mb::Critical, QStringLiteral("Vantor - Help"));
}

bool DesktopShell::openUrl(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    // A malformed address, or one without a scheme such as "example.org", is refused without
    // starting anything.
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(address);

    // The process deletes itself when it ends, also when that is after our wait.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            process->deleteLater();
    });

    QEventLoop wait;
    bool decided = false;
    // Starts true, so a timeout with the opener still running counts as accepted.
    bool accepted = true;
    QObject::connect(process, &QProcess::finished, &wait, [&](int code, QProcess::ExitStatus status) {
        decided = true;
        accepted = status == QProcess::NormalExit && code == 0;
        wait.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        decided = true;
        accepted = false;
        wait.quit();
    });
    // The timer and both verdict handlers use `wait` as their context. When the function returns
    // they are disconnected, so a late finished signal only deletes the process and never touches
    // the dead locals.
    QTimer::singleShot(kOpenerVerdictMs, &wait, &QEventLoop::quit);
    process->start();
    // If a handler already ran during start(), the loop is skipped, because its quit came before
    // exec could see it.
    if (!decided)
        wait.exec();
    return accepted;
}

void DesktopShell::showAbout()
{
#if defined(VANTOR_VERSION_MAJOR) && defined(VANTOR_VERSION_MINOR)
    // Without both version macros the About window shows version 0.0.
    frmABOUT about(VANTOR_VERSION_MAJOR, VANTOR_VERSION_MINOR);
#else
    frmABOUT about(0, 0);
#endif
    about.exec();
}

void DesktopShell::closeOtherWindows()
{
    // Destroying the help window first keeps it out of the loop's top-level widgets.
    m_help.reset();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // m_mainWindow is a QPointer, so once the main window is destroyed it reads null and every
        // visible window closes.
        if (widget != m_mainWindow && widget->isWindow() && widget->isVisible())
            widget->close();
    }
}

bool DesktopShell::hasTray() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace vantor
