#pragma once
// Pictures of the real window for the documentation: when the program is started with the
// environment variable VANTOR_SCREENSHOT_DIR set, the window waits until the scanner has started (the status line
// no longer says "Starting, Please Wait..." and the processor load is shown; 20 seconds at
// most), saves a PNG of each tab
// into that folder ("1-What.png" .. "4-Log.png") and then leaves through the orderly exit.
#include <QString>

namespace vantor {

class frmMAIN;
class MainView;

void ScheduleScreenshots(MainView &view, frmMAIN &form, const QString &folder);

// Saves the pictures now; false when a file could not be written.
bool SaveScreenshots(MainView &view, frmMAIN &form, const QString &folder);

}  // namespace vantor
