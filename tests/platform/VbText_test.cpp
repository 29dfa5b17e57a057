/*
 * Tests the text helpers: NumericValue reads a leading number, RoundHalfEven rounds ties to even
 * and clamps to qint64, LikeMatch matches a whole string against a wildcard pattern, and smaller
 * helpers take the value after a dash, replace, count and match pattern lists.
 */
#include "platform/VbText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantor;

TEST(NumericValue, ReadsTheLeadingNumber)
{
    // Leading spaces are skipped and reading stops at the first character that cannot continue the
    // number, so "1.2.3" gives 1.2; text with no leading number, blank or empty, gives 0.
    const struct { const char *text; double value; } cases[] = {
        {"50", 50}, {"  12.5abc", 12.5}, {"", 0}, {"x1", 0}, {"2hours", 2}, {"1.2.3", 1.2},
        {"-3", -3}, {".5", 0.5}, {"37", 37}, {"  ", 0}, {"51%", 51},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(NumericValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(RoundHalfEven, SendsHalvesToTheEvenNeighbour)
{
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    // 1000/1024 is about 0.977 and rounds to 1; 1536/1024 is exactly 1.5, a tie sent to the even
    // 2.
    EXPECT_EQ(RoundHalfEven(1000.0 / 1024), 1);
    EXPECT_EQ(RoundHalfEven(1536.0 / 1024), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    // Past the range of the result (a settings value of a hundred digits): its ends.
    EXPECT_EQ(RoundHalfEven(1.1e65), std::numeric_limits<qint64>::max());
    EXPECT_EQ(RoundHalfEven(-1.1e65), std::numeric_limits<qint64>::min());
    // 2^63 is one past qint64's maximum, so it clamps rather than overflows.
    EXPECT_EQ(RoundHalfEven(9223372036854775808.0), std::numeric_limits<qint64>::max());
}

TEST(LikeMatch, WildcardsOverTheWholeLine)
{
    // ? is one character, * any run, # one digit, [..] and [!..] a class or its complement; the
    // last pattern ends in c, which the text lacks.
    const struct { const char *text; const char *pattern; bool cs; bool match; } cases[] = {
        {"Database - Rotate", "Database - Rotate", true, true},
        {"Database - rotate", "Database - Rotate", true, false},
        {"On Day 3 - 0", "On Day ? -*", true, true},
        {"Run Per CPU - 1", "Run Per CPU -*", true, true},
        {"Run Per CPU", "Run Per CPU -*", true, false},
        {"Folder -3] Local D:\\Pictures\"x", "Folder -*] Local *", true, true},
        {"tn_photo.jpg", "tn_*.*", true, true},
        {"img_tn.jpg", "*_tn.*", true, true},
        {"abc", "a[a-c]c", true, true},
        {"adc", "a[!a-c]c", true, true},
        {"a1c", "a#c", true, true},
        {"IMG.JPG", "*.jpg", false, true},
        {"", "*", true, true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LikeMatch(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern),
                            c.cs ? Qt::CaseSensitive : Qt::CaseInsensitive), c.match)
            << c.text << " ~ " << c.pattern;
    }
}

TEST(TextHelpers, ValueReplaceAndCount)
{
    // Everything after the first dash separator is kept, later dashes included; with no dash the
    // result is empty.
    EXPECT_EQ(ValueAfterDash(QStringLiteral("Scanning Folders At - C:\\a - b\\")), QStringLiteral("C:\\a - b\\"));
    EXPECT_EQ(ValueAfterDash(QStringLiteral("no dash")), QString());
    EXPECT_EQ(ReplaceAll(QStringLiteral("O'Brien's"), QStringLiteral("'"), QStringLiteral("''")),
              QStringLiteral("O''Brien''s"));
    // The final false makes the search case-insensitive, so "A" is replaced too.
    EXPECT_EQ(ReplaceAll(QStringLiteral("aAa"), QStringLiteral("a"), QStringLiteral("b"), false), QStringLiteral("bbb"));
    EXPECT_EQ(CountOccurrences(QStringLiteral("."), QStringLiteral("4.0.0.15")), 3);
    // Matches may overlap: "aa" occurs at offsets 0, 1 and 2 of "aaaa".
    EXPECT_EQ(CountOccurrences(QStringLiteral("aa"), QStringLiteral("aaaa")), 3);
    // The list is split at semicolons and matched case-insensitively by default.
    EXPECT_TRUE(MatchesPatternList(QStringLiteral("A.JPG"), QStringLiteral("*.jpg;*.gif")));
    EXPECT_FALSE(MatchesPatternList(QStringLiteral("a.png"), QStringLiteral("*.jpg;*.gif")));
}
