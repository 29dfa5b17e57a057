/*
 * Implements the shared text rules: leading-number parsing, half-even rounding, wildcard matching,
 * and replace, count and path helpers. LikeMatch walks pattern and text together and asks matchOne
 * about each single element; matchOne hands bracket lists to charInList. MatchesPatternList runs
 * LikeMatch, ignoring case, over each ";"-separated pattern. No function keeps state between
 * calls.
 */
#include "platform/VbText.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace vantor {

double NumericValue(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool seenDigit = false;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        // Only ASCII 0-9 count. There is no exponent, so "1e5" reads as 1.
        if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // A sign or point alone, such as "-" or ".", gives 0.
    if (!seenDigit)
        return 0.0;
    bool ok = false;
    const double value = text.mid(start, i - start).toString().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

qint64 RoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    // 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0.
    const double rounded = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
    // A number past the range (a settings line of a hundred digits) stops at its end.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // 2^63 is exactly a double but does not fit qint64, while -2^63 does fit, so the two bounds
    // differ in strictness.
    if (rounded >= kTwoTo63)
        return std::numeric_limits<qint64>::max();
    if (rounded < -kTwoTo63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

namespace {

bool charInList(QChar c, QStringView list, Qt::CaseSensitivity cs)
{
    const QChar lc = cs == Qt::CaseInsensitive ? c.toLower() : c;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QChar from = list[i];
        QChar to = from;
        // A "-" between two characters makes a range. A trailing "-", as in "ab-", is literal
        // because i+2 falls outside the list.
        if (i + 2 < list.size() && list[i + 1] == u'-') {
            to = list[i + 2];
            i += 2;
        }
        // Both bounds are lowered, so "[A-Z]" ignoring case tests a-z.
        if (cs == Qt::CaseInsensitive) {
            from = from.toLower();
            to = to.toLower();
        }
        if (lc >= from && lc <= to)
            return true;
    }
    return false;
}

// Matches one pattern element at text[t]; returns how many pattern characters it used, or 0
// when the element does not match this character.
qsizetype matchOne(QStringView text, qsizetype t, QStringView pattern, qsizetype p,
                   Qt::CaseSensitivity cs)
{
    const QChar pc = pattern[p];
    const QChar tc = text[t];
    if (pc == u'?')
        return 1;
    // QChar::isDigit accepts any Unicode digit here, unlike NumericValue.
    if (pc == u'#')
        return tc.isDigit() ? 1 : 0;
    if (pc == u'[') {
        // The first "]" after "[" closes the list; with none, "[" matches only itself. "[a-c]"
        // uses five pattern characters.
        const qsizetype close = pattern.indexOf(u']', p + 1);
        if (close < 0)
            return tc == pc ? 1 : 0;
        QStringView list = pattern.mid(p + 1, close - p - 1);
        bool negate = false;
        if (!list.isEmpty() && list[0] == u'!') {
            negate = true;
            list = list.mid(1);
        }
        const bool in = charInList(tc, list, cs);
        return (in != negate) ? close - p + 1 : 0;
    }
    const bool same = cs == Qt::CaseSensitive ? tc == pc : tc.toLower() == pc.toLower();
    return same ? 1 : 0;
}

}  // namespace

bool LikeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs)
{
    // Iterative matcher with one back-track point for the last "*": linear in practice and
    // never recursive, so hostile patterns from hand-edited files cannot exhaust the stack.
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        // The position after the star and the text position are saved; each mismatch retries with
        // the star taking one more text character.
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            const qsizetype used = matchOne(text, t, pattern, p, cs);
            if (used > 0) {
                p += used;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        // For "a*b" against "axb", "b" fails on "x", so the star takes "x" and "b" then matches
        // "b".
        p = starP;
        t = ++starT;
    }
    // Trailing stars match an empty run, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool MatchesPatternList(QStringView name, const QString &patternList)
{
    // Patterns are trimmed, so "*.jpg; *.gif" works. An empty list matches nothing.
    const auto patterns = patternList.split(u';', Qt::SkipEmptyParts);
    for (const QString &pattern : patterns) {
        if (LikeMatch(name, QStringView(pattern).trimmed(), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ValueAfterDash(const QString &line)
{
    const qsizetype dash = line.indexOf(u'-');
    if (dash < 0)
        return QString();
    // The dash and the one character after it are skipped: "Depth - 3" gives "3".
    return line.mid(dash + 2);
}

QString ReplaceAll(const QString &text, const QString &find, const QString &replacement,
                   bool caseSensitive)
{
    // indexOf finds an empty text at every position, so the loop below would never end.
    if (find.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(find, from, cs);
        if (at < 0)
            break;
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        // The search resumes in the original text after the match, so replacing "aa" with "a" in
        // "aaaa" gives "aa".
        from = at + find.size();
    }
    out += QStringView(text).mid(from);
    return out;
}

int CountOccurrences(const QString &find, const QString &text)
{
    if (find.isEmpty())
        return 0;
    int count = 0;
    // Starting again one past each hit lets matches overlap: "aa" occurs twice in "aaa".
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + 1))
        ++count;
    return count;
}

QString WithBackslash(const QString &folder)
{
    return folder.endsWith(u'\\') ? folder : folder + u'\\';
}

}  // namespace vantor
