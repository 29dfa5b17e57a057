#pragma once
// The desktop as the main window sees it: the help window, the default browser, the About
// window, closing the other windows, and whether a notification area exists.
#include "app/Shell.h"

#include <QPointer>
#include <memory>

class QWidget;

namespace vantor {

class HelpWindow;
class IMessageBoxes;

class DesktopShell final : public IShell {
public:
    // `boxes` says why a help file cannot be shown; it must outlive the shell. Without it the
    // shell shows real message boxes of its own.
    explicit DesktopShell(IMessageBoxes &boxes);
    DesktopShell();
    ~DesktopShell() override;

    // A missing help file, or one that is not HTML, is reported in a message box titled
    // "Vantor - Help"; nothing else happens.
    void showHelp(const QString &helpFile, int context) override;
    // Hands the address to the desktop's URL opener and waits a few seconds (letting events
    // run) for its verdict: true when it accepted the address or is still busy starting the
    // browser, false when it failed or does not exist.
    bool openUrl(const QString &url) override;
    void showAbout() override;
    // Closes the help window, the About window and every other top-level window but the
    // main window.
    void closeOtherWindows() override;
    bool hasTray() const override;

    // The main window, which closeOtherWindows leaves open.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // The help window once help has been shown, else null.
    HelpWindow *helpWindow() const { return m_help.get(); }

private:
    std::unique_ptr<IMessageBoxes> m_ownBoxes;
    IMessageBoxes &m_boxes;
    std::unique_ptr<HelpWindow> m_help;
    QPointer<QWidget> m_mainWindow;
};

}  // namespace vantor
