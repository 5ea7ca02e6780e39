#include "store/notelist/DayBoundaries.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// What the boundaries must say, from the calendar's own conversion of each date.
std::optional<qint64> expectedDays(const DayCalendar& calendar, const QDateTime& date, const QDateTime& now)
{
    const std::optional<qint64> days = calendar.daysBetween(date, now);
    if (!days)
        return std::nullopt;
    if (*days < 0)
        return -1;
    return std::min<qint64>(*days, DayBoundaries::recentDays + 1);
}

// Every seven hours over three years back (and two days ahead) from moments chosen next to
// midnights, clock changes and a skipped day, the boundaries place each date in the day and the
// month the calendar's own conversion gives.
TEST(DayBoundariesTest, AgreeWithConvertingEachDate)
{
    const struct {
        const char* zone;
        QCalendar::System system;
        QDateTime now;
    } cases[] = {
        {"UTC", QCalendar::System::Gregorian, QDateTime(QDate(2024, 5, 20), QTime(0, 10), QTimeZone::utc())},
        {"America/New_York", QCalendar::System::Gregorian,
         QDateTime(QDate(2024, 3, 10), QTime(3, 30), QTimeZone("America/New_York"))},
        {"Europe/Berlin", QCalendar::System::Gregorian,
         QDateTime(QDate(2024, 10, 27), QTime(23, 59), QTimeZone("Europe/Berlin"))},
        {"Asia/Kolkata", QCalendar::System::Gregorian,
         QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone("Asia/Kolkata"))},
        // Samoa skipped 30 December 2011.
        {"Pacific/Apia", QCalendar::System::Gregorian,
         QDateTime(QDate(2012, 1, 15), QTime(12, 0), QTimeZone("Pacific/Apia"))},
        {"Asia/Tehran", QCalendar::System::Jalali, QDateTime(QDate(2024, 3, 21), QTime(8, 0), QTimeZone("Asia/Tehran"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        const DayCalendar calendar {QCalendar(c.system), zone};
        const DayBoundaries days(c.now, calendar);
        EXPECT_EQ(days.yearOfNow(), calendar.year(c.now));
        for (qint64 hours = -48; hours < 3 * 366 * 24; hours += 7) {
            const QDateTime date = c.now.addSecs(-hours * 3600);
            SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(days.daysBeforeNow(date), expectedDays(calendar, date, c.now));
            const QDate day = calendar.dayOf(date);
            EXPECT_EQ(days.yearAndMonth(date),
                      (DayBoundaries::YearAndMonth {day.year(calendar.calendar), day.month(calendar.calendar)}));
        }
    }
}

TEST(DayBoundariesTest, InvalidAndDistantDates)
{
    const QTimeZone zone("Europe/Berlin");
    const DayCalendar calendar {QCalendar(), zone};
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0), zone);
    const DayBoundaries days(now, calendar);
    EXPECT_EQ(days.daysBeforeNow(QDateTime()), std::nullopt);
    EXPECT_EQ(days.yearAndMonth(QDateTime()), (DayBoundaries::YearAndMonth {2024, 5}));
    // Far back (past the months kept) and far ahead are converted one by one.
    EXPECT_EQ(days.yearAndMonth(QDateTime(QDate(1850, 2, 3), QTime(12, 0), zone)), (DayBoundaries::YearAndMonth {1850, 2}));
    EXPECT_EQ(days.yearAndMonth(QDateTime(QDate(2031, 7, 1), QTime(0, 30), zone)), (DayBoundaries::YearAndMonth {2031, 7}));
    EXPECT_EQ(days.daysBeforeNow(QDateTime(QDate(1850, 2, 3), QTime(12, 0), zone)), DayBoundaries::recentDays + 1);

    const DayBoundaries noNow(QDateTime(), calendar);
    EXPECT_EQ(noNow.daysBeforeNow(now), std::nullopt);
}

} // namespace
} // namespace pellora
