#include "store/notelist/DayBoundaries.h"

#include <algorithm>

namespace pellora {

namespace {
// Further back a date's month is worked out on its own: a corrupt year must not build a table
// of thousands of months.
constexpr std::size_t maxMonthsKept = 240;
} // namespace

DayBoundaries::DayBoundaries(const QDateTime& now, const DayCalendar& calendar)
    : m_calendar(calendar)
    , m_now(now)
    , m_today(calendar.dayOf(now))
{
    if (!m_today.isValid())
        return;
    m_thisMonth = monthOfDay(m_today);
    // The first day after today that the zone has (a day may be skipped, as Samoa skipped one).
    for (int ahead = 1; ahead <= 3; ++ahead) {
        if (const auto start = startOf(m_today.addDays(ahead))) {
            m_tomorrowStart = *start;
            break;
        }
    }
    m_dayStarts.reserve(recentDays + 1);
    for (int back = 0; back <= recentDays; ++back)
        if (const auto start = startOf(m_today.addDays(-back)))
            m_dayStarts.push_back({*start, back});
    // The first of a month is never skipped in practice; were it, its second day stands in.
    QDate firstOfMonth = m_calendar.calendar.dateFromParts(m_thisMonth.year, m_thisMonth.month, 1);
    m_monthStarts.push_back({startOf(firstOfMonth).value_or(m_dayStarts.back().start), m_thisMonth});
}

std::optional<qint64> DayBoundaries::startOf(QDate day) const
{
    const QDateTime start = m_calendar.timeZone.isValid() ? day.startOfDay(m_calendar.timeZone) : day.startOfDay();
    if (!start.isValid())
        return std::nullopt;
    return start.toMSecsSinceEpoch();
}

DayBoundaries::YearAndMonth DayBoundaries::monthOfDay(QDate day) const
{
    const QCalendar::YearMonthDay parts = m_calendar.calendar.partsFromDate(day);
    return {parts.year, parts.month};
}

std::optional<qint64> DayBoundaries::daysBeforeNow(const QDateTime& date) const
{
    if (!date.isValid() || !m_today.isValid())
        return std::nullopt;
    const qint64 at = date.toMSecsSinceEpoch();
    if (at >= m_tomorrowStart)
        return -1;
    // Newest first: the first start at or before the date is its day.
    for (const DayStart& day : m_dayStarts)
        if (at >= day.start)
            return qint64(day.daysBack);
    return recentDays + 1;
}

DayBoundaries::YearAndMonth DayBoundaries::yearAndMonth(const QDateTime& date) const
{
    if (!m_today.isValid())
        return {};
    if (!date.isValid())
        return m_thisMonth;
    const qint64 at = date.toMSecsSinceEpoch();
    if (at >= m_tomorrowStart)
        return monthOfDay(m_calendar.dayOf(date));
    while (m_monthStarts.back().start > at && m_monthStarts.size() < maxMonthsKept) {
        YearAndMonth previous = m_monthStarts.back().month;
        if (--previous.month < 1) {
            --previous.year;
            if (previous.year == 0 && !m_calendar.calendar.hasYearZero())
                previous.year = -1;
            previous.month = m_calendar.calendar.monthsInYear(previous.year);
        }
        const QDate first = m_calendar.calendar.dateFromParts(previous.year, previous.month, 1);
        const std::optional<qint64> start = first.isValid() ? startOf(first) : std::nullopt;
        if (!start)
            break;
        m_monthStarts.push_back({*start, previous});
    }
    if (m_monthStarts.back().start > at)
        return monthOfDay(m_calendar.dayOf(date));
    // Newest first: the months that start after the date come before its own.
    const auto month = std::partition_point(m_monthStarts.begin(), m_monthStarts.end(),
                                            [at](const MonthStart& start) { return start.start > at; });
    return month->month;
}

} // namespace pellora
