/*
 * Tests how IniLineReader splits raw bytes into lines and how it skips lines that are too long.
 * Also checks that EncodeIniLine and DecodeIniLine give back every text they encode. readAll
 * writes the bytes to a temporary file and collects each line that next returns, optionally with
 * the reader's count of skipped lines.
 */
#include "config/IniText.h"

#include "ConfigFixture.h"

#include <QTemporaryDir>

using namespace vantor;

namespace {

QStringList readAll(const QByteArray &bytes, int *skipped = nullptr)
{
    // The reader is declared after the folder, so it is destroyed first and the file is closed
    // before the folder is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ini"));
    EXPECT_TRUE(test::WriteBytes(path, bytes));
    IniLineReader reader(path);
    EXPECT_TRUE(reader.open());
    QStringList lines;
    QString line;
    while (reader.next(line))
        lines << line;
    if (skipped)
        *skipped = reader.skippedLines();
    return lines;
}

}  // namespace

TEST(IniLineReader, AnyLineEndEndsALine)
{
    const QByteArray block(64 * 1024 - 1, 'a');   // puts a CR LF across the reader's block edge
    // CR, LF and CR LF each end one line, while LF then CR counts as two ends. A last line without
    // an end is still returned, and a final line end adds no empty line.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb\r\n\r\n", {"a", "", "b", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {block + "\r\nz", {QString::fromLatin1(block), "z"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readAll(c.bytes), c.lines) << c.bytes.left(40).toStdString();
}

TEST(IniLineReader, SkipsOverLongLinesWhole)
{
    int skipped = 0;
    // One byte over kMaxLineBytes is skipped and counted, but a line of exactly kMaxLineBytes is
    // returned, so the limit includes its own value.
    const QByteArray longLine(IniLineReader::kMaxLineBytes + 1, 'x');
    const QByteArray longest(IniLineReader::kMaxLineBytes, 'y');
    EXPECT_EQ(readAll("a\r\n" + longLine + "\r\n" + longest + "\nb", &skipped),
              (QStringList{"a", QString::fromLatin1(longest), "b"}));
    EXPECT_EQ(skipped, 1);
}

TEST(IniText, EveryTextSurvivesAWriteAndARead)
{
    const QString texts[] = {
        QStringLiteral("File Type - Photos,.jpg"),
        QStringLiteral("Look For - Fotos f\u00FCr \u00C9t\u00E9"),   // Latin-1: one byte each
        QStringLiteral("Scanning Folders At - C:\\\u65E5\u672C\\"),  // beyond Latin-1
        QStringLiteral("Look For - \u00C3\u00A9"),                  // Latin-1 whose bytes look like UTF-8
        QString(),
    };
    for (const QString &t : texts)
        EXPECT_EQ(DecodeIniLine(EncodeIniLine(t)), t) << t.toStdString();
    // Text within Latin-1 is written one byte per character, yet decoding also accepts UTF-8
    // bytes.
    EXPECT_EQ(EncodeIniLine(QStringLiteral("f\u00FCr")), QByteArray("f\xFCr"));
    EXPECT_EQ(DecodeIniLine("f\xC3\xBCr"), QStringLiteral("f\u00FCr")) << "a host file written as UTF-8";
}
