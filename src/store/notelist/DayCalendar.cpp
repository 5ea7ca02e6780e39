#include "store/notelist/DayCalendar.h"

namespace pellora {

DayCalendar DayCalendar::current()
{
    return DayCalendar{QCalendar(), QTimeZone::systemTimeZone()};
}

QDate DayCalendar::dayOf(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    return timeZone.isValid() ? date.toTimeZone(timeZone).date() : date.toLocalTime().date();
}

std::optional<qint64> DayCalendar::daysBetween(const QDateTime& from, const QDateTime& to) const
{
    const QDate first = dayOf(from);
    const QDate second = dayOf(to);
    if (!first.isValid() || !second.isValid())
        return std::nullopt;
    // Counting by day numbers, not by elapsed hours, is what makes a short or long day one day.
    return first.daysTo(second);
}

int DayCalendar::year(const QDateTime& date) const
{
    return dayOf(date).year(calendar);
}

int DayCalendar::month(const QDateTime& date) const
{
    return dayOf(date).month(calendar);
}

} // namespace pellora
