#include "log/LogBox.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantor;

// A name with a line break and an escape sequence in it forges no line and colours no terminal:
// in the log and on standard output every control character but the line's own end is written
// as \xNN.
TEST(LogBox, ControlCharactersInALineAreWrittenAsEscapes)
{
    LogBox log;
    log.setEcho(true);
    testing::internal::CaptureStdout();
    log.AppendLog(QStringLiteral("Unable to read C:\\Photos\\evil\r\nOk\x1b[2J\n\tname.jpg - reason\r\n"));
    log.AppendLog(QStringLiteral("A plain line\r\n"));
    log.AppendLog(QString::fromUtf8("Caf\xc3\xa9 \xc2\x85 and \x7f"));
    const QString out = QString::fromLocal8Bit(testing::internal::GetCapturedStdout());
    EXPECT_EQ(log.text(), QString::fromUtf8("Unable to read C:\\Photos\\evil\\x0D\\x0AOk\\x1B[2J\\x0A\\x09name.jpg - reason\r\n"
                                            "A plain line\r\nCaf\xc3\xa9 \\x85 and \\x7F"));
    EXPECT_EQ(out, QString::fromUtf8("Unable to read C:\\Photos\\evil\\x0D\\x0AOk\\x1B[2J\\x0A\\x09name.jpg - reason\n"
                                     "A plain line\nCaf\xc3\xa9 \\x85 and \\x7F"));
}

// Past the limit the log keeps its newer half, from the first line that begins there: the cut
// never leaves half a line at the top, and a log of one long line loses its first character of
// the kept half.
TEST(LogBox, ALogPastItsLimitKeepsTheNewerHalfFromALineBeginning)
{
    const QString line = QString(99, u'x') + QStringLiteral("\r\n");   // 101 characters
    const struct {
        const char *name;
        QString text;
        QString kept;
    } cases[] = {
        {"at the limit", QString(LogBox::kLimit, u'a'), QString(LogBox::kLimit, u'a')},
        {"lines past the limit", line.repeated(LogBox::kLimit / 101 + 1),
         // 32,017 characters: the newer half begins inside line 159, so line 160 on is kept.
         line.repeated(LogBox::kLimit / 101 + 1 - 159)},
        {"one line past the limit", QString(LogBox::kLimit + 2, u'b'), QString((LogBox::kLimit + 2) / 2, u'b')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutLog(c.text), c.kept);
    }

    LogBox log;
    for (int i = 0; i < LogBox::kLimit / 101 + 1; ++i)
        log.AppendLog(line);
    EXPECT_EQ(log.text(), cases[1].kept) << "the log keeps the rule as lines are appended";
}
