// The progress line of the single runs: its text, and how it is rewritten in place on a terminal
// and left out elsewhere. Time comes from the test clock.
#include "log/ProgressLine.h"

#include "platform/Clock.h"
#include "support/QtPrinters.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace vantor;

// Worked numbers: 85 of 340 files in 10 s leaves 255 files at 8.5 a second, so 30.0 s, and 250 MB
// in 10 s is 25.0 MB/s. One file in 20 s leaves 999 × 20 s = 19,980 s, shown as 5:33:00, and 1 MB
// in 20 s rounds to 0.1 MB/s. At 900 ms no speed is shown yet, and a finished run shows no time
// left.
TEST(ProgressLine, TextShowsFilesSpeedAndTimeLeft)
{
    const qint64 mb = 1024 * 1024;
    struct Case {
        const char *name;
        qint64 done, total, bytes, elapsedMs;
        const char *text;
    } cases[] = {
        {"at the start", 0, 340, 0, 0, "Completing rows: 0 of 340"},
        {"too early for a speed", 3, 340, 9 * mb, 900, "Completing rows: 3 of 340"},
        {"a quarter after 10 s", 85, 340, 250 * mb, 10000, "Completing rows: 85 of 340, 25.0 MB/s, 30.0 s left"},
        {"hours left", 1, 1000, mb, 20000, "Completing rows: 1 of 1000, 0.1 MB/s, 5:33:00 left"},
        {"done", 340, 340, 340 * mb, 68000, "Completing rows: 340 of 340, 5.0 MB/s"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProgressLine::Text(QStringLiteral("Completing rows"), c.done, c.total, c.bytes, c.elapsedMs),
                  QString::fromUtf8(c.text))
            << c.name;
}

TEST(ProgressLine, ElapsedTextGrowsWithTheTime)
{
    EXPECT_EQ(ElapsedText(0), QStringLiteral("0.0 s"));
    EXPECT_EQ(ElapsedText(3249), QStringLiteral("3.2 s"));
    // 59,999 ms rounds to 60.0 s but is still under a minute, so it keeps the seconds form.
    EXPECT_EQ(ElapsedText(59999), QStringLiteral("60.0 s"));
    EXPECT_EQ(ElapsedText(60000), QStringLiteral("1:00"));
    EXPECT_EQ(ElapsedText(245000), QStringLiteral("4:05"));
    // 3,723,000 ms is 1 h 2 min 3 s.
    EXPECT_EQ(ElapsedText(3723000), QStringLiteral("1:02:03"));
}

TEST(ProgressLine, OnATerminalTheLineIsRewrittenInPlaceAtMostFourTimesASecond)
{
    ManualClock clock;
    QStringList written;
    // With true, each write begins with \r and ends with ESC[K, which erases whatever the old,
    // longer text left on the line.
    ProgressLine line(clock, [&](const QString &text) { written << text; }, true);
    line.show(QStringLiteral("Scanning disc"), 0, 10, 0);
    // 100 ms after the last write is under the 250 ms that four writes a second allow; 300 ms is
    // over it.
    clock.advanceMs(100);
    line.show(QStringLiteral("Scanning disc"), 1, 10, 0);   // too soon: not written
    clock.advanceMs(200);
    line.show(QStringLiteral("Scanning disc"), 2, 10, 0);
    line.show(QStringLiteral("Scanning disc"), 10, 10, 0);  // the last file is always shown
    line.clear();
    // The second clear writes nothing, so the expected list holds a single erase.
    line.clear();                                            // nothing left to erase
    EXPECT_EQ(written, (QStringList{"\rScanning disc: 0 of 10\x1b[K", "\rScanning disc: 2 of 10\x1b[K",
                                    "\rScanning disc: 10 of 10\x1b[K", "\r\x1b[K"}));
}

TEST(ProgressLine, ElsewhereNothingIsWritten)
{
    ManualClock clock;
    QStringList written;
    // With false, neither show nor clear writes anything.
    ProgressLine line(clock, [&](const QString &text) { written << text; }, false);
    line.show(QStringLiteral("Completing rows"), 1, 2, 100);
    line.clear();
    EXPECT_TRUE(written.isEmpty());
}
