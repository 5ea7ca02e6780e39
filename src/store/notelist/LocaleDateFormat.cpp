/*
 * Turns an instant into date or time text through ICU, in Qt's current locale and the calendar and
 * zone passed in. Each public method picks a form, either the locale's short time or a skeleton of
 * wanted fields, and hands it to one shared routine. That routine takes a formatter from a
 * per-thread cache, sets the zone on it and formats the milliseconds since the epoch. An invalid
 * date or a formatter that could not be made gives an empty string.
 */
#include "store/notelist/LocaleDateFormat.h"

#include <QHash>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace pellora {

namespace {

// The ICU calendar keyword for the calendar systems Qt offers; ICU has no Julian calendar, so
// those read as Gregorian.
const char* icuCalendarName(const QCalendar& calendar)
{
    const QString name = calendar.name();
    if (name == QLatin1String("Jalali"))
        return "persian";
    if (name == QLatin1String("Islamic Civil"))
        return "islamic-civil";
    return "gregorian";
}

icu::Locale icuLocale(const DayCalendar& calendar)
{
    // A German locale with the Jalali calendar gives "de_DE@calendar=persian".
    const QByteArray id = QLocale().name().toUtf8() + "@calendar=" + icuCalendarName(calendar.calendar);
    return icu::Locale::createCanonical(id.constData());
}

QString toQString(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16, so the units are copied as they are; the length is passed because
    // ICU's buffer need not end in a zero.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

enum class Style { ShortTime, Skeleton };

// Formatters are costly to make and not safe to share, so each thread keeps its own per locale,
// calendar and form.
icu::DateFormat* formatter(const DayCalendar& calendar, Style style, const char16_t* skeleton)
{
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> cache;
    const icu::Locale locale = icuLocale(calendar);
    // The locale name carries the calendar keyword, so a change of language or calendar gets its
    // own entry; the zone is not in the key and has to be set before each use.
    const QString key = QString::fromUtf8(locale.getName()) + u'|'
                        + (style == Style::ShortTime ? QStringLiteral("time") : QString::fromUtf16(skeleton));
    auto found = cache.find(key);
    if (found == cache.end()) {
        std::shared_ptr<icu::DateFormat> made;
        UErrorCode status = U_ZERO_ERROR;
        if (style == Style::ShortTime) {
            made.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        } else {
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(locale, status));
            if (U_SUCCESS(status)) {
                // A skeleton names fields, not their order: "MMMd" becomes "MMM d" in US English
                // and "d. MMM" in German.
                const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
                if (U_SUCCESS(status)) {
                    auto simple = std::make_shared<icu::SimpleDateFormat>(pattern, locale, status);
                    if (U_SUCCESS(status))
                        made = std::move(simple);
                }
            }
        }
        // A failure is stored too, as null, so this thread does not try it again.
        found = cache.insert(key, made);
    }
    return found->get();
}

QString format(const QDateTime& date, const DayCalendar& calendar, Style style, const char16_t* skeleton = u"")
{
    if (!date.isValid())
        return {};
    icu::DateFormat* dateFormat = formatter(calendar, style, skeleton);
    if (!dateFormat)
        return {};
    const QByteArray zoneId = calendar.timeZone.isValid() ? calendar.timeZone.id() : QTimeZone::systemTimeZoneId();
    // The formatter owns the zone from here and frees the one it had.
    dateFormat->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    dateFormat->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return toQString(text);
}

} // namespace

QString LocaleDateFormat::shortTime(const QDateTime& date, const DayCalendar& calendar)
{
    return format(date, calendar, Style::ShortTime);
}

QString LocaleDateFormat::weekdayName(const QDateTime& date, const DayCalendar& calendar)
{
    return format(date, calendar, Style::Skeleton, u"EEEE");
}

QString LocaleDateFormat::dayAndMonth(const QDateTime& date, const DayCalendar& calendar)
{
    return format(date, calendar, Style::Skeleton, u"MMMd");
}

QString LocaleDateFormat::dayMonthAndYear(const QDateTime& date, const DayCalendar& calendar)
{
    return format(date, calendar, Style::Skeleton, u"yMMMd");
}

} // namespace pellora
