#pragma once
// Where the scan-complete notice appears and how it moves: it rises (or, with the taskbar at the
// top, drops) into the desktop work area next to the notification area, waits, and slides
// sideways out of it. Plain arithmetic on a given work area, in twips (15 to the pixel), so that
// the placement for every taskbar position can be computed without a screen.
#include <QRect>

namespace vantor {

inline constexpr int kTwipsPerPixel = 15;

// The usable desktop rectangle in twips. A top greater than 0 means the taskbar is at the top, a
// left greater than 0 that it is at the left; height and width are the work area's extent.
struct WorkArea {
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
};

WorkArea WorkAreaFromPixels(const QRect &available);

class NoticeSlide {
public:
    static constexpr int kTickMs = 10;
    static constexpr int kSlideInStep = 30;   // twips per tick, vertical
    static constexpr int kSlideOutStep = 5;   // twips per tick, horizontal
    static constexpr int kWaitMs = 15000;

    // The notice window's size in twips.
    NoticeSlide(int heightTwips, int widthTwips) : Height(heightTwips), Width(widthTwips) {}

    // Out of sight, above and left of the desktop.
    void Form_Load();
    // The starting point next to the notification area.
    void Form_Activate(const WorkArea &area);
    // One step in; true when the whole notice is inside the work area (then beep and wait).
    bool tmrSLIDEIN_Timer(const WorkArea &area);
    // One step out; true when the notice has left the work area (then unload).
    bool tmrSLIDEOUT_Timer(const WorkArea &area);

    int Top = 0;
    int Left = 0;
    const int Height;
    const int Width;
};

}  // namespace vantor
