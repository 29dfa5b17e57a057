#pragma once
// What the program needs of the desktop when it runs with a window: message boxes, the shell
// (help, web pages, About, tray presence) and the main window's view bound to frmMAIN.
#include <QObject>
#include <QString>
#include <memory>

namespace vantor {

class frmMAIN;
class IMessageBoxes;
class IShell;

std::unique_ptr<IMessageBoxes> CreateDesktopMessageBoxes();
std::unique_ptr<IShell> CreateDesktopShell();
// The main window's widgets, tray icon and dialogs, bound to `main`; lives until destroyed.
// With a `screenshotFolder` the window saves pictures of its tabs there once the scanner has
// started, then leaves through the orderly exit (see Screenshots.h).
std::unique_ptr<QObject> CreateMainView(frmMAIN &main, IShell &shell, const QString &screenshotFolder = {});

}  // namespace vantor
