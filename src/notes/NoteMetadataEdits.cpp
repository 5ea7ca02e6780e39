/*
 * Edits a note's tags and colour and words its metadata for display. An edit sets the new value
 * and then stamps updatedAt with the time its caller passes in. addTag() compares the normalized
 * form with the tags already there and returns before touching the note when there is nothing to
 * add. The date texts take the current day calendar at each call.
 */
#include "notes/NoteMetadataEdits.h"

#include "store/Note.h"

namespace pellora {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<QString> normalizedTag(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    while (start < end && isSpaceOrTab(typed.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(typed.at(end - 1)))
        --end;
    if (start == end)
        return std::nullopt;
    return typed.mid(start, end - start).toLower();
}

bool addTag(Note& note, const QString& typed, const QDateTime& now)
{
    const std::optional<QString> tag = normalizedTag(typed);
    if (!tag)
        return false;
    QStringList tags = note.tags();
    if (tags.contains(*tag))
        return false;
    tags.append(*tag);
    note.setTags(tags);
    note.setUpdatedAt(now);
    return true;
}

// The tag must be given as it is stored, since it is not normalized here. updatedAt is renewed
// even when no copy was found.
void removeTag(Note& note, const QString& tag, const QDateTime& now)
{
    QStringList tags = note.tags();
    tags.removeAll(tag);
    note.setTags(tags);
    note.setUpdatedAt(now);
}

void setNoteColor(Note& note, const QString& hex, const QDateTime& now)
{
    note.setColor(hex);
    note.setUpdatedAt(now);
}

QString noteTypeLabel(const Note& note)
{
    return note.noteTypeRaw() == QLatin1String("minutes") ? QStringLiteral("Meeting Minutes")
                                                          : QStringLiteral("Sticky Note");
}

QString readOnlyTitle(const Note& note)
{
    if (note.title() && !note.title()->isEmpty())
        return *note.title();
    const QString& body = note.bodyText();
    // Stays the whole body when no line has text: a body of two line feeds is returned as it is. A
    // line of only spaces counts as non-empty.
    QString line = body;
    for (const QString& candidate : body.split(u'\n')) {
        if (!candidate.isEmpty()) {
            line = candidate;
            break;
        }
    }
    return line.left(50);
}

QString exportTitle(const QString& editedTitle, const Note& note)
{
    const QString trimmed = editedTitle.trimmed();
    return trimmed.isEmpty() ? note.displayTitle() : trimmed;
}

} // namespace pellora

#include "store/notelist/DayCalendar.h"
#include "store/notelist/LocaleDateFormat.h"

namespace pellora {

QString relativeDateText(const QDateTime& then, const QDateTime& now)
{
    // Positive when `then` lies in the past. From 60 seconds ahead to 59 seconds ago counts as
    // "just now", so slightly differing clocks do not give "in the future".
    const qint64 seconds = then.secsTo(now);
    if (seconds < -60)
        return QStringLiteral("in the future");
    auto ago = [](qint64 count, const char* unit) {
        return QStringLiteral("%1 %2%3 ago").arg(count).arg(QLatin1String(unit)).arg(count == 1 ? "" : "s");
    };
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return ago(seconds / 60, "minute");
    const DayCalendar calendar = DayCalendar::current();
    // When the calendar gives no day count, whole spans of 86400 seconds stand in: 200000 seconds
    // make 2 days.
    const qint64 days = calendar.daysBetween(then, now).value_or(seconds / 86400);
    if (days < 1)
        return ago(seconds / 3600, "hour");
    if (days == 1)
        return QStringLiteral("yesterday");
    // From here on each limit is at least twice its unit, so the rounded-down count never falls to
    // 1: 14 days give "2 weeks ago", 59 give "8 weeks ago", 60 give "2 months ago" and 730 give "2
    // years ago".
    if (days < 14)
        return ago(days, "day");
    if (days < 60)
        return ago(days / 7, "week");
    if (days < 730)
        return ago(days / 30, "month");
    return ago(days / 365, "year");
}

QString abbreviatedDateTime(const QDateTime& date)
{
    const DayCalendar calendar = DayCalendar::current();
    return LocaleDateFormat::dayMonthAndYear(date, calendar) + QStringLiteral(", ")
        + LocaleDateFormat::shortTime(date, calendar);
}

} // namespace pellora
