#pragma once
// Text rules shared by every part of the scanner: the numeric value of a text, rounding, the
// wildcard match of settings and task lines, and the small text helpers of the module.
#include <QString>
#include <QStringView>

namespace vantor {

// The leading number of a text: blanks skipped, "." as the decimal point, an optional sign;
// reading stops at the first character that cannot continue the number. No number gives 0.
double NumericValue(QStringView text);

// Nearest whole number; a value exactly halfway goes to the even neighbour (2.5 -> 2, 3.5 -> 4).
qint64 RoundHalfEven(double value);

// Wildcard match over the whole text: "*" any run (also none), "?" one character, "#" one digit,
// "[abc]" / "[a-z]" / "[!abc]" one character of (or not of) a list. Case-sensitive unless told.
bool LikeMatch(QStringView text, QStringView pattern, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// Same as LikeMatch against any of the ";"-separated patterns of a list, ignoring case, as the
// file lists do ("*.jpg;*.gif").
bool MatchesPatternList(QStringView name, const QString &patternList);

// The value of a "key - value" line: the text two characters after the line's first "-".
// A line without "-" gives "".
QString ValueAfterDash(const QString &line);

// Every occurrence of `find` replaced; the search continues behind each inserted replacement.
QString ReplaceAll(const QString &text, const QString &find, const QString &replacement,
                   bool caseSensitive = true);

// Number of positions at which `find` starts in `text`; overlapping matches count.
int CountOccurrences(const QString &find, const QString &text);

// The text with a backslash appended when it does not already end with one.
QString WithBackslash(const QString &folder);

}  // namespace vantor
