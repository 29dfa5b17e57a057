#pragma once
// What the main window asks of the desktop: help, web pages, the About window, other windows,
// the startup entry, the beep. The window program supplies the real desktop; headless runs and
// tests supply their own.
#include <QString>

namespace vantor {

class IShell {
public:
    virtual ~IShell() = default;
    // Opens the help file at a context number (0 contents, 40 What, 50 Where, 60 When, 70 Log).
    virtual void showHelp(const QString &helpFile, int context) = 0;
    // True when a browser accepted the address.
    virtual bool openUrl(const QString &url) = 0;
    // Shows the About window modally.
    virtual void showAbout() = 0;
    // Unloads every window but the main window (CloseAllForms).
    virtual void closeOtherWindows() = 0;
    // Whether a notification area exists (without one, withdrawing minimises instead of hiding).
    virtual bool hasTray() const = 0;
};

// No desktop: help and pages cannot be shown, there are no other windows and no tray.
class HeadlessShell final : public IShell {
public:
    void showHelp(const QString &, int) override {}
    bool openUrl(const QString &) override { return false; }
    void showAbout() override {}
    void closeOtherWindows() override {}
    bool hasTray() const override { return false; }
};

}  // namespace vantor
