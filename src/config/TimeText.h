#pragma once
// Times of day as the settings hold them: the 12-hour "Medium Time" text of the time boxes
// ("10:00 PM").
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace vantor {

// Reads a time of day: "10:00 PM", "9:5 am", "10 PM", "10:00:30 PM" (12-hour, with AM or PM in
// any case, a blank before it optional) or "22:00", "22:00:30" (24-hour). Anything else,
// including an hour or minute out of range, gives nullopt.
std::optional<QTime> ParseTimeOfDay(QStringView text);

// "hh:mm AM" / "hh:mm PM" on the 12-hour clock: 00:00 is "12:00 AM", 12:30 is "12:30 PM".
QString MediumTime(const QTime &time);

}  // namespace vantor
