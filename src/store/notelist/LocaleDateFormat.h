#pragma once

#include "store/notelist/DayCalendar.h"

#include <QDateTime>
#include <QString>

namespace pellora {

// Date and time texts in the user's current locale (QLocale()), in the calendar's system and
// time zone, with the locale's own order of day, month and year.
class LocaleDateFormat {
public:
    LocaleDateFormat() = delete;

    // The time of day alone, short ("3:45 PM" in US English, "15:45" in German).
    static QString shortTime(const QDateTime& date, const DayCalendar& calendar);
    // The full weekday name ("Monday").
    static QString weekdayName(const QDateTime& date, const DayCalendar& calendar);
    // Day of the month and abbreviated month name ("Mar 5", "5. März").
    static QString dayAndMonth(const QDateTime& date, const DayCalendar& calendar);
    // Day, abbreviated month and year ("Mar 5, 2023", "5. März 2023").
    static QString dayMonthAndYear(const QDateTime& date, const DayCalendar& calendar);
};

} // namespace pellora
