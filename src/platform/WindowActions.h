#pragma once
// What the workers may ask of the main window, without knowing it: the window's own actions
// (withdraw, restore, exits, busy state, topmost), handed to each worker as callbacks. Headless
// runs and tests supply their own. Every member may be left empty; calling an empty one does
// nothing.
#include <functional>

namespace vantor {

struct WindowActions {
    std::function<void()> minimize;       // withdraw to the notification area (mnuFILE_MINIMIZE_Click)
    std::function<void()> maximize;       // restore from the notification area (mPopupSys_MAXIMIZE_Click)
    std::function<void()> orderlyExit;    // mnuFILE_EXIT_Click
    std::function<void()> exitOnRequest;  // the exit a signal or stop.req asks for: no question
    std::function<void()> shutdownNow;    // tmrSHUTDOWN_Timer: unload and end
    std::function<void()> unloadAndEnd;   // unload the main window and end the process
    std::function<void(bool)> amBusy;     // AmBusy
    std::function<void()> setTopmost;
    std::function<void()> clearTopmost;
    std::function<void(int)> selectTab;   // 0 What, 1 Where, 2 When, 3 Log
    std::function<void()> saveSettings;   // SaveSettings
    std::function<void()> loadSettings;   // LoadSettings

    template <typename... Args>
    static void call(const std::function<void(Args...)> &f, Args... args) { if (f) f(args...); }
};

}  // namespace vantor
