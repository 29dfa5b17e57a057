/*
 * Places the main window in a corner of the work area beside the taskbar.
 */
#include "app/WindowModel.h"

namespace vantor {

QPoint PositionWindow(const QRect &workArea, const QSize &window)
{
    // For a work area of (0,0,1920,1040) and a 400×300 window, top = 1040−300 = 740 and left =
    // 1920−400 = 1520.
    const int top = workArea.top() > 0 ? workArea.top() : workArea.top() + workArea.height() - window.height();
    const int left = workArea.left() > 0 ? workArea.left() : workArea.left() + workArea.width() - window.width();
    return {left, top};
}

}  // namespace vantor
