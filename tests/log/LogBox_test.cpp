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
