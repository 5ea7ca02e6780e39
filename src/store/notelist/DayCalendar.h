#pragma once

#include <QCalendar>
#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace pellora {

// The user's calendar as the note list reads dates: the calendar system and the time zone in
// which days start. Passed in rather than read inside, so tests pin it.
struct DayCalendar {
    QCalendar calendar;
    QTimeZone timeZone;

    // The user's current calendar: the default calendar system in the system time zone.
    static DayCalendar current();

    // Whole days from the start of `from`'s day to the start of `to`'s day; days of 23 or 25
    // hours count as one. None when either date is invalid.
    std::optional<qint64> daysBetween(const QDateTime& from, const QDateTime& to) const;

    // The day of `date` in this calendar's time zone.
    QDate dayOf(const QDateTime& date) const;
    int year(const QDateTime& date) const;
    int month(const QDateTime& date) const;
};

} // namespace pellora
