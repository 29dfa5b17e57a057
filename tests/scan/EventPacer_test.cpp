// The pacer lets pending events run once a slice of work time has passed on the clock, and
// only then.
#include "scan/EventPacer.h"
#include "support/ManualClock.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;

TEST(EventPacer, EventsRunOnlyOnceASliceHasPassedOnTheClock)
{
    ManualClock clock;
    EventPacer pacer(clock);
    int ran = 0;
    QTimer::singleShot(0, [&] { ++ran; });

    clock.advanceMs(EventPacer::kSliceMs - 1);
    EXPECT_FALSE(pacer.due());
    pacer.yieldIfDue();
    EXPECT_EQ(ran, 0);

    clock.advanceMs(1);
    EXPECT_TRUE(pacer.due());
    pacer.yieldIfDue();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(pacer.due()) << "a new slice starts after the events ran";

    // A change of the time of day is no work time.
    clock.set(clock.now().addSecs(3600));
    EXPECT_FALSE(pacer.due());
}
