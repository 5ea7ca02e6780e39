#include "store/notelist/NoteListOrder.h"

#include "base/LocalizedCompare.h"
#include "base/Text.h"
#include "store/Note.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace pellora {

namespace {

const QString kPinnedId = QStringLiteral("pinned");

// Splits off the pinned notes; they always form the first section.
std::vector<Note*> takePinned(const std::vector<Note*>& notes, std::vector<NoteSection>& sections)
{
    std::vector<Note*> pinned;
    std::vector<Note*> others;
    for (Note* note : notes)
        (note->pinned() ? pinned : others).push_back(note);
    if (!pinned.empty())
        sections.push_back({kPinnedId, QStringLiteral("Pinned"), std::move(pinned)});
    return others;
}

// Newest first by an instant read once per note (an invalid one last, as QDateTime orders it):
// comparing QDateTimes checks both sides' validity and time spec on each of the ~14 comparisons
// a note takes part in, which made sorting 10,000 notes a large part of a list's update.
template <typename Instant>
void sortNewestFirst(std::vector<Note*>& notes, Instant instant)
{
    std::vector<std::pair<qint64, Note*>> keyed;
    keyed.reserve(notes.size());
    for (Note* note : notes) {
        const QDateTime& at = instant(*note);
        keyed.emplace_back(at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), note);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        notes[i] = keyed[i].second;
}

// The section of a date, told by numbers: texts are made once per section, not per note.
struct DateBucket {
    enum Kind { today, yesterday, lastWeek, lastMonth, monthOfThisYear, earlierYear } kind = today;
    int year = 0;
    int month = 0;

    qint64 key() const { return (qint64(kind) << 40) | (qint64(year + (1 << 23)) << 8) | qint64(month); }
};

DateBucket dateBucketOf(const QDateTime& date, const DayBoundaries& boundaries)
{
    const std::optional<qint64> days = boundaries.daysBeforeNow(date);
    if (!days || *days < 1)
        return {DateBucket::today};
    if (*days == 1)
        return {DateBucket::yesterday};
    if (*days <= 7)
        return {DateBucket::lastWeek};
    if (*days <= 30)
        return {DateBucket::lastMonth};
    const auto [year, month] = boundaries.yearAndMonth(date);
    if (year == boundaries.yearOfNow())
        return {DateBucket::monthOfThisYear, year, month};
    return {DateBucket::earlierYear, year, 0};
}

// The section's (id, title); the ids' plain order is the display order.
std::pair<QString, QString> dateBucketTexts(const DateBucket& bucket, const DayBoundaries& boundaries)
{
    switch (bucket.kind) {
    case DateBucket::today: return {QStringLiteral("0-today"), QStringLiteral("Today")};
    case DateBucket::yesterday: return {QStringLiteral("1-yesterday"), QStringLiteral("Yesterday")};
    case DateBucket::lastWeek: return {QStringLiteral("2-week"), QStringLiteral("Previous 7 Days")};
    case DateBucket::lastMonth: return {QStringLiteral("3-month"), QStringLiteral("Previous 30 Days")};
    case DateBucket::monthOfThisYear:
        return {QString::asprintf("4-%02d", 12 - bucket.month),
                boundaries.calendar().calendar.standaloneMonthName(QLocale(), bucket.month, bucket.year,
                                                                   QLocale::LongFormat)};
    case DateBucket::earlierYear: break;
    }
    return {QString::asprintf("5-%05d", 99999 - bucket.year), QString::number(bucket.year)};
}

} // namespace

std::vector<Note*> sortNotes(const std::vector<Note*>& notes, NoteSortOrder order)
{
    std::vector<Note*> sorted = notes;
    switch (order) {
    case NoteSortOrder::edited:
        sortNewestFirst(sorted, [](const Note& note) -> const QDateTime& { return note.updatedAt(); });
        break;
    case NoteSortOrder::created:
        sortNewestFirst(sorted, [](const Note& note) -> const QDateTime& { return note.createdAt(); });
        break;
    case NoteSortOrder::title: {
        // Titles are derived, so each is made once.
        std::vector<std::pair<QString, Note*>> keyed;
        keyed.reserve(sorted.size());
        for (Note* note : sorted)
            keyed.emplace_back(note->displayTitle(), note);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return text::localizedCaseInsensitiveCompare(a.first, b.first) < 0;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            sorted[i] = keyed[i].second;
        break;
    }
    }
    return sorted;
}

std::vector<NoteSection> noteSections(const std::vector<Note*>& notes, NoteGrouping grouping, NoteSortOrder order,
                                      const QDateTime& now, const DayCalendar& calendar)
{
    if (grouping == NoteGrouping::tag)
        return tagSections(notes);
    if (order == NoteSortOrder::title) {
        std::vector<NoteSection> sections;
        std::vector<Note*> others = takePinned(notes, sections);
        if (!others.empty())
            sections.push_back({QStringLiteral("all"), QStringLiteral("A to Z"), std::move(others)});
        return sections;
    }
    return dateSections(notes, order == NoteSortOrder::created, now, calendar);
}

std::vector<NoteSection> tagSections(const std::vector<Note*>& notes)
{
    std::vector<NoteSection> sections;
    const std::vector<Note*> others = takePinned(notes, sections);

    // Groups by first tag as stored (canonically equivalent spellings are one tag), in order of
    // first appearance until sorted.
    std::vector<NoteSection> tagged;
    QHash<QString, size_t> groupOfTag;
    std::vector<Note*> untagged;
    for (Note* note : others) {
        const QStringList tags = note->tags();
        if (tags.isEmpty()) {
            untagged.push_back(note);
            continue;
        }
        const QString& tag = tags.first();
        const QString key = text::canonicalForm(tag);
        auto found = groupOfTag.find(key);
        if (found == groupOfTag.end()) {
            found = groupOfTag.insert(key, tagged.size());
            tagged.push_back({QStringLiteral("tag-") + tag, tag, {}});
        }
        tagged[*found].notes.push_back(note);
    }
    // Tags that differ only in case compare equal by locale; their code points then decide, so
    // the order never varies between runs.
    std::stable_sort(tagged.begin(), tagged.end(), [](const NoteSection& a, const NoteSection& b) {
        return text::localizedCaseInsensitiveLess(a.title, b.title);
    });
    for (auto& section : tagged)
        sections.push_back(std::move(section));
    if (!untagged.empty())
        sections.push_back({QStringLiteral("untagged"), QStringLiteral("No Tag"), std::move(untagged)});
    return sections;
}

std::vector<NoteSection> dateSections(const std::vector<Note*>& notes, bool byCreationDate, const QDateTime& now,
                                      const DayCalendar& calendar)
{
    std::vector<NoteSection> sections;
    const std::vector<Note*> others = takePinned(notes, sections);

    std::vector<NoteSection> buckets;
    QHash<qint64, size_t> bucketOfKey;
    const DayBoundaries days(now, calendar);
    for (Note* note : others) {
        const DateBucket bucket = dateBucketOf(byCreationDate ? note->createdAt() : note->updatedAt(), days);
        auto found = bucketOfKey.constFind(bucket.key());
        if (found == bucketOfKey.constEnd()) {
            found = bucketOfKey.insert(bucket.key(), buckets.size());
            auto [id, title] = dateBucketTexts(bucket, days);
            buckets.push_back({std::move(id), std::move(title), {}});
        }
        buckets[*found].notes.push_back(note);
    }
    // The ids are made so that their plain order is the display order.
    std::sort(buckets.begin(), buckets.end(),
              [](const NoteSection& a, const NoteSection& b) { return text::compareCodePoints(a.id, b.id) < 0; });
    for (auto& bucket : buckets)
        sections.push_back(std::move(bucket));
    return sections;
}

std::pair<QString, QString> dateBucket(const QDateTime& date, const DayBoundaries& boundaries)
{
    return dateBucketTexts(dateBucketOf(date, boundaries), boundaries);
}

} // namespace pellora
