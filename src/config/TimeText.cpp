/*
 * ParseTimeOfDay reads 12-hour or 24-hour text with one regular expression and then checks the
 * ranges. MediumTime writes the 12-hour form that the time boxes hold.
 */
#include "config/TimeText.h"

#include <QRegularExpression>

namespace vantor {

std::optional<QTime> ParseTimeOfDay(QStringView text)
{
    // The expression is static, so it is compiled once. Only the hour is required; the minutes,
    // seconds and AM/PM are optional.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?\\s*([AaPp][Mm])?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int hour = m.capturedView(1).toInt();
    const bool hasMinutes = m.capturedLength(2) > 0;
    const int minute = hasMinutes ? m.capturedView(2).toInt() : 0;
    const int second = m.capturedLength(3) > 0 ? m.capturedView(3).toInt() : 0;
    const QStringView half = m.capturedView(4);
    if (half.isEmpty()) {
        // A bare number is a count, not a time: 24-hour times need their minutes.
        if (!hasMinutes || hour > 23)
            return std::nullopt;
    } else {
        if (hour > 12)
            return std::nullopt;
        const bool pm = half[0] == u'P' || half[0] == u'p';
        // "12:15 AM" gives hour 0, "12 PM" gives 12, and "7 pm" gives 19.
        hour = (hour % 12) + (pm ? 12 : 0);
    }
    if (minute > 59 || second > 59)
        return std::nullopt;
    return QTime(hour, minute, second);
}

QString MediumTime(const QTime &time)
{
    // Hours 0 and 12 both print as 12.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::asprintf("%02d:%02d %s", hour12, time.minute(), time.hour() < 12 ? "AM" : "PM");
}

}  // namespace vantor
