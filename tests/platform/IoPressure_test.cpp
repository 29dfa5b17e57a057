// Stepping aside for other programs' disk reads, on a scripted clock and scripted pressure
// figures: a free disk costs nothing, this program's own waiting costs one short step, others'
// waiting pauses reading until it ends (or for the longest pause), and a stop ends a pause.
#include "platform/IoPressure.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The machine as the yield sees it: the time, and the waiting of this program's reads and of
// other programs' (in tenths of a percent of the time).
struct Machine {
    qint64 nowMs = 1000;
    qint64 stallUs = 0;
    int othersPermille = 0;        // while this program pauses or reads
    int ownPermille = 0;           // added while it reads
    qint64 othersUntilMs = -1;     // others stop waiting then (-1: never)
    bool known = true;

    void pass(qint64 ms, bool reading)
    {
        for (qint64 i = 0; i < ms; ++i, ++nowMs) {
            const bool others = othersUntilMs < 0 || nowMs < othersUntilMs;
            stallUs += std::max(others ? othersPermille : 0, reading ? ownPermille : 0);
        }
    }
    IoYield yield()
    {
        return IoYield([this] { return known ? std::optional<qint64>(stallUs) : std::nullopt; },
                       [this] { return nowMs; }, [this](int ms) { pass(ms, false); });
    }
    // Reads for `ms`, then asks before the next read; the milliseconds it paused.
    qint64 readThenAsk(IoYield &yield, qint64 ms, const std::function<bool()> &stopped = {})
    {
        pass(ms, true);
        const qint64 before = nowMs;
        yield.beforeRead(stopped);
        return nowMs - before;
    }
};

}  // namespace

TEST(IoYield, PausesOnlyWhileOtherProgramsWaitForTheDisk)
{
    struct Case {
        const char *name;
        int ownPermille, othersPermille;
        qint64 othersForMs;   // from the first pause on; -1: for ever
        qint64 pausedAtLeast, pausedAtMost;
    };
    const Case cases[] = {
        {"a free disk", 5, 0, 0, 0, 0},
        {"only this program waits", 900, 0, 0, IoYield::kStepMs, IoYield::kStepMs},
        {"others wait for 300 ms", 900, 800, 300, 300, 300 + IoYield::kStepMs},
        {"others never stop", 900, 800, -1, IoYield::kLongestPauseMs, IoYield::kLongestPauseMs + IoYield::kStepMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        m.ownPermille = c.ownPermille;
        IoYield yield = m.yield();
        EXPECT_EQ(m.readThenAsk(yield, IoYield::kEveryMs, {}), 0) << "the first look only takes the figures";
        m.othersPermille = c.othersPermille;
        m.othersUntilMs = c.othersForMs < 0 ? -1 : m.nowMs + IoYield::kEveryMs + c.othersForMs;
        const qint64 paused = m.readThenAsk(yield, IoYield::kEveryMs);
        EXPECT_GE(paused, c.pausedAtLeast);
        EXPECT_LE(paused, c.pausedAtMost);
        EXPECT_EQ(yield.pausedMs(), paused);
        EXPECT_EQ(m.readThenAsk(yield, IoYield::kEveryMs / 2), 0) << "between two looks, reads go on";
    }
}

TEST(IoYield, AStopEndsAPauseAndUnknownFiguresChangeNothing)
{
    Machine m;
    m.ownPermille = 900;
    m.othersPermille = 900;
    IoYield yield = m.yield();
    m.readThenAsk(yield, IoYield::kEveryMs);
    int asked = 0;
    const qint64 paused = m.readThenAsk(yield, IoYield::kEveryMs, [&] { return ++asked > 3; });
    EXPECT_EQ(paused, 3 * IoYield::kStepMs);

    Machine unknown;
    unknown.known = false;
    unknown.ownPermille = unknown.othersPermille = 900;
    IoYield blind = unknown.yield();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unknown.readThenAsk(blind, IoYield::kEveryMs), 0);
}
