/*
 * Factories for the desktop's message boxes and shell, and a session object that owns the main
 * window's view and the disc scan's database chooser. The session hands its view to the shell when
 * the shell is a DesktopShell, and lends the chooser and the scan-done notice to frmMAIN. It takes
 * them back when it is destroyed.
 */
#include "app/view/Desktop.h"

#include "app/view/DesktopShell.h"
#include "app/view/MainView.h"
#include "app/view/QtMessageBoxes.h"
#include "app/view/Screenshots.h"
#include "app/view/TrayIcon.h"
#include "app/frmMAIN.h"
#include "disc/view/frmCDSCANDONE.h"
#include "disc/view/frmWHICHDATABASE.h"

namespace vantor {

std::unique_ptr<IMessageBoxes> CreateDesktopMessageBoxes()
{
    return std::make_unique<QtMessageBoxes>();
}

std::unique_ptr<IShell> CreateDesktopShell()
{
    return std::make_unique<DesktopShell>();
}

namespace {

// The window session: the main window's view and the disc scan's dialogs, which it hands to
// the main window for as long as it lives.
class DesktopSession final : public QObject {
public:
    // Members are built in declaration order, so m_view exists before m_chooser receives
    // m_view.get() as its parent widget.
    DesktopSession(frmMAIN &main, IShell &shell, const QString &screenshotFolder)
        : m_main(main), m_view(std::make_unique<MainView>(main, CreateSystemTraySurface())),
          m_chooser(main.env, main.host, main.controls, main.discProbe(), m_view.get())
    {
        // Only a DesktopShell learns of the main window. Any other IShell is left untouched, and
        // its closeOtherWindows has no window to spare.
        if (auto *desktop = dynamic_cast<DesktopShell *>(&shell))
            desktop->setMainWindow(m_view.get());
        main.setDiscDialogs(&m_chooser, [](const QString &volume) { ShowScanDoneNotice(volume); });
        if (!screenshotFolder.isEmpty())
            ScheduleScreenshots(*m_view, main, screenshotFolder);
    }
    // Withdraws the dialogs first, so frmMAIN never keeps a pointer to m_chooser once the members
    // are destroyed.
    ~DesktopSession() override { m_main.setDiscDialogs(nullptr, {}); }

private:
    frmMAIN &m_main;
    std::unique_ptr<MainView> m_view;
    WidgetDatabaseChooser m_chooser;
};

}  // namespace

std::unique_ptr<QObject> CreateMainView(frmMAIN &main, IShell &shell, const QString &screenshotFolder)
{
    return std::make_unique<DesktopSession>(main, shell, screenshotFolder);
}

}  // namespace vantor
