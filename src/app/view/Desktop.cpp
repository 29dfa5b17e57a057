#include "app/view/Desktop.h"

#include "app/view/DesktopShell.h"
#include "app/view/MainView.h"
#include "app/view/QtMessageBoxes.h"
#include "app/view/TrayIcon.h"

namespace vantor {

std::unique_ptr<IMessageBoxes> CreateDesktopMessageBoxes()
{
    return std::make_unique<QtMessageBoxes>();
}

std::unique_ptr<IShell> CreateDesktopShell()
{
    return std::make_unique<DesktopShell>();
}

std::unique_ptr<QObject> CreateMainView(frmMAIN &main, IShell &shell)
{
    auto view = std::make_unique<MainView>(main, shell, CreateSystemTraySurface());
    if (auto *desktop = dynamic_cast<DesktopShell *>(&shell))
        desktop->setMainWindow(view.get());
    return view;
}

}  // namespace vantor
