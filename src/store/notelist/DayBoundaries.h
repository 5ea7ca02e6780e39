#pragma once

#include "store/notelist/DayCalendar.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace pellora {

// The starts of the recent days and of the months before a moment, each worked out once in the
// calendar's time zone, so that placing thousands of dates compares instants instead of turning
// every date into local time (a system call per date when the zone is the system's).
class DayBoundaries {
public:
    // Days told apart one by one; earlier dates are only "more than this many days back".
    static constexpr int recentDays = 31;

    DayBoundaries(const QDateTime& now, const DayCalendar& calendar);

    const DayCalendar& calendar() const { return m_calendar; }
    const QDateTime& now() const { return m_now; }

    // As calendar.daysBetween(date, now) from recentDays back to now's day; an earlier date gives
    // recentDays + 1 and a later day -1. None when either is invalid.
    std::optional<qint64> daysBeforeNow(const QDateTime& date) const;

    struct YearAndMonth {
        int year = 0;
        int month = 0;
        friend bool operator==(const YearAndMonth&, const YearAndMonth&) = default;
    };
    // The calendar year and month of the date's day; of now's day for an invalid date.
    YearAndMonth yearAndMonth(const QDateTime& date) const;
    int yearOfNow() const { return m_thisMonth.year; }

private:
    struct MonthStart {
        qint64 start = 0; // ms since the epoch
        YearAndMonth month;
    };
    // Ms since the epoch; none for a day the zone skipped.
    std::optional<qint64> startOf(QDate day) const;
    YearAndMonth monthOfDay(QDate day) const;

    DayCalendar m_calendar;
    QDateTime m_now;
    QDate m_today;
    YearAndMonth m_thisMonth;
    qint64 m_tomorrowStart = 0;
    struct DayStart {
        qint64 start = 0;
        int daysBack = 0;
    };
    std::vector<DayStart> m_dayStarts; // newest first
    // Newest first, from now's month back as far as asked; a cache, hence mutable.
    mutable std::vector<MonthStart> m_monthStarts;
};

} // namespace pellora
