/*
 * Turns a screen's available rectangle into twips and moves the notice's Top and Left one timer
 * step at a time: hidden, placed just outside the work area, slid in, then slid sideways out.
 */
#include "disc/NoticeSlide.h"

namespace vantor {

WorkArea WorkAreaFromPixels(const QRect &available)
{
    return {available.top() * kTwipsPerPixel, available.left() * kTwipsPerPixel,
            available.height() * kTwipsPerPixel, available.width() * kTwipsPerPixel};
}

void NoticeSlide::Form_Load()
{
    Top = -Height - 240;
    Left = -Width - 240;
}

void NoticeSlide::Form_Activate(const WorkArea &area)
{
    Top = area.top <= 0 ? area.height : area.top - Height;
    Left = area.left <= 0 ? area.width - Width : area.left;
}

bool NoticeSlide::tmrSLIDEIN_Timer(const WorkArea &area)
{
    if (area.top <= 0) {
        Top -= kSlideInStep;
        // Example: work area height 9000 and notice 1200, so this is true once Top falls below
        // 7800.
        return area.height - Height > Top;
    }
    Top += kSlideInStep;
    return area.top < Top;
}

bool NoticeSlide::tmrSLIDEOUT_Timer(const WorkArea &area)
{
    if (area.left <= 0) {
        Left += kSlideOutStep;
        return area.width < Left;
    }
    Left -= kSlideOutStep;
    return area.left - Width > Left;
}

}  // namespace vantor
