// Where the scan-complete notice starts, stops and leaves, for a 1024 x 768 screen with the
// taskbar at the bottom, at the top and on the left (a notice of 300 x 100 pixels).
#include "disc/NoticeSlide.h"

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

struct PlacementCase {
    const char *taskbar;
    QRect available;     // pixels
    int startTop, startLeft;
    int restingTop;      // after the slide in
    int slideInTicks;
    int finalLeft;       // when it has left the work area
    int slideOutTicks;
};

TEST(NoticeSlide, PlacementForEachTaskbarPosition)
{
    const PlacementCase cases[] = {
        // Rises from the bottom edge at the right and stops just above the taskbar; leaves right.
        {"bottom", QRect(0, 0, 1024, 728), 10920, 10860, 9390, 51, 15365, 901},
        // Drops from under the taskbar and stops just below it; leaves right.
        {"top", QRect(0, 40, 1024, 728), 600 - 1500, 10860, 630, 51, 15365, 901},
        // Comes up at the left edge of the work area and leaves to the left.
        {"left", QRect(60, 0, 964, 768), 11520, 900, 9990, 51, -3605, 901},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.taskbar);
        const WorkArea area = WorkAreaFromPixels(c.available);
        NoticeSlide notice(100 * kTwipsPerPixel, 300 * kTwipsPerPixel);
        notice.Form_Load();
        EXPECT_EQ(notice.Top, -1500 - 240);
        EXPECT_EQ(notice.Left, -4500 - 240);

        notice.Form_Activate(area);
        EXPECT_EQ(notice.Top, c.startTop);
        EXPECT_EQ(notice.Left, c.startLeft);

        int ticks = 1;
        while (!notice.tmrSLIDEIN_Timer(area))
            ++ticks;
        EXPECT_EQ(ticks, c.slideInTicks);
        EXPECT_EQ(notice.Top, c.restingTop);
        EXPECT_EQ(notice.Left, c.startLeft) << "the slide in is vertical";
        // The notice rests wholly inside the work area.
        EXPECT_GE(notice.Top, area.top);
        EXPECT_LE(notice.Top + notice.Height, area.top + area.height);

        ticks = 1;
        while (!notice.tmrSLIDEOUT_Timer(area))
            ++ticks;
        EXPECT_EQ(ticks, c.slideOutTicks);
        EXPECT_EQ(notice.Left, c.finalLeft);
        EXPECT_EQ(notice.Top, c.restingTop) << "the slide out is horizontal";
        const bool outside = notice.Left > area.left + area.width || notice.Left + notice.Width < area.left;
        EXPECT_TRUE(outside);
    }
}

}  // namespace
}  // namespace vantor::test
