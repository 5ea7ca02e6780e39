/*
 * Tests the text shown in a row of the note list: the search snippet, the one-line preview, the
 * checklist counts and the date. Most functions take plain strings or dates and are checked
 * against tables of input and expected output, under each pinned locale. Dates are judged by
 * calendar day in a given zone, not by hours passed. The last test reads the counts through a
 * Note, where they have to follow changes to the body.
 */
#include "store/notelist/NoteRowText.h"

#include "store/Note.h"
#include "store/notelist/PinnedLocales.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::PinnedLocaleTest;

class NoteListRowText : public PinnedLocaleTest {};

TEST_P(NoteListRowText, SnippetAround)
{
    // The body has 107 characters. With a radius of 48 the snippet keeps the space and 47 of the
    // letters after the match, then an ellipsis.
    const QString longBody = QStringLiteral("Budget ") + QStringLiteral("x").repeated(100);
    const struct {
        const char* name;
        QString text;
        QString query;
        // Counts characters as a reader sees them, kept on each side of the match. A thumbs-up
        // with a skin tone is two code points but takes up just one step of the radius, and an
        // accent written as a combining mark stays with its letter even at radius 0.
        qsizetype radius;
        // No value means there is nothing to show, which also covers an empty query.
        std::optional<QString> expected;
    } cases[] = {
        {"no match", QStringLiteral("hello"), QStringLiteral("bye"), 48, std::nullopt},
        {"empty query", QStringLiteral("hello"), QString(), 48, std::nullopt},
        {"whole short body, trimmed, no ellipsis", QStringLiteral("  Our budget plan\t"), QStringLiteral("budget"), 48,
         QStringLiteral("Our budget plan")},
        {"match at the start of a long body", longBody, QStringLiteral("budget"), 48,
         QStringLiteral("Budget ") + QStringLiteral("x").repeated(47) + QStringLiteral("\u2026")},
        {"cut on both sides", QStringLiteral("abcdef MATCH ghijkl"), QStringLiteral("match"), 3,
         QStringLiteral("\u2026ef MATCH gh\u2026")},
        {"case and diacritics ignored", QStringLiteral("Le Caf\u00E9 du coin"), QStringLiteral("cafe"), 3,
         QStringLiteral("Le Caf\u00E9 du\u2026")},
        {"decomposed accent stays whole", QStringLiteral("Cafe\u0301!"), QStringLiteral("CAFE"), 0,
         QStringLiteral("Cafe\u0301\u2026")},
        {"line breaks become spaces", QStringLiteral("one\ntwo\nthree"), QStringLiteral("two"), 48,
         QStringLiteral("one two three")},
        {"radius counts characters", QStringLiteral("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FDab"), QStringLiteral("ab"), 1,
         QStringLiteral("\u2026\U0001F44D\U0001F3FDab")},
        {"first match only", QStringLiteral("aa X bb X cc"), QStringLiteral("x"), 2, QStringLiteral("\u2026a X b\u2026")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Trimming happens after the cut: for MATCH with radius 3 the pieces are "ef " and " gh",
        // and an ellipsis marks each side where text was left out.
        EXPECT_EQ(NoteRowText::snippetAround(c.text, c.query, c.radius), c.expected);
    }
}

TEST_P(NoteListRowText, CompactPreview)
{
    // Lines are trimmed, blank ones dropped and the rest joined with two spaces. A box at the
    // start of a line changes to a lighter sign when a space follows it. A CR LF pair is a single
    // character and therefore not taken as a line break.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral("\u2610 milk\n\u2611 eggs\n\n"), QStringLiteral("\u25CB milk  \u2713 eggs")},
        {QStringLiteral("  first \n\t\n second\t"), QStringLiteral("first  second")},
        {QStringLiteral("\u2610milk"), QStringLiteral("\u2610milk")}, // no space: unchanged
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\r\ntwo")}, // CR LF is one character
        {QStringLiteral("\n \n\t"), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(NoteRowText::compactPreviewText(c.text), c.expected);
    }
}

TEST_P(NoteListRowText, ChecklistCounts)
{
    using Counts = std::optional<std::pair<qsizetype, qsizetype>>;
    // The pair is the ticked boxes followed by the total, here two of three.
    EXPECT_EQ(NoteRowText::checklistCounts(QStringLiteral("\u2611 a\n\u2610 b\n\u2611 c")), Counts({2, 3}));
    // Boxes count wherever they stand, with no need for a following space or a line of their own.
    EXPECT_EQ(NoteRowText::checklistCounts(QStringLiteral("\u2610\u2610")), Counts({0, 2}));
    // A text without boxes gives no value rather than zero of zero, so a caller can tell it from a
    // list with nothing ticked.
    EXPECT_EQ(NoteRowText::checklistCounts(QStringLiteral("no boxes")), std::nullopt);
    EXPECT_EQ(NoteRowText::checklistCounts(QString()), std::nullopt);
    // A box carrying a combining mark is another character.
    EXPECT_EQ(NoteRowText::checklistCounts(QStringLiteral("\u2611\u0301 \u2610")), Counts({0, 1}));
}

TEST_P(NoteListRowText, RowDate)
{
    const QTimeZone zone(GetParam().zone);
    const DayCalendar calendar{QCalendar(), zone};
    const auto at = [&](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), zone); };
    // Just after midnight, a note from 23:30 is forty minutes old and yet belongs to yesterday.
    const QDateTime now = at(2024, 5, 20, 0, 10);
    const bool de = isGerman();
    // The form depends on the calendar days back: a time for today or later, then Yesterday, a
    // weekday name for two to six days, and a day and month from seven on. At seven days the
    // weekday would be the same as today's. A date in another year also shows the year. U+202F is
    // the narrow no-break space before AM and PM.
    const struct {
        const char* name;
        QDateTime date;
        QString expected;
    } cases[] = {
        {"earlier today", at(2024, 5, 20, 0, 5), de ? QStringLiteral("00:05") : QStringLiteral("12:05\u202FAM")},
        {"a later day", at(2024, 5, 22, 15, 45), de ? QStringLiteral("15:45") : QStringLiteral("3:45\u202FPM")},
        {"previous day, under 24 hours ago", at(2024, 5, 19, 23, 30), QStringLiteral("Yesterday")},
        {"two days back", at(2024, 5, 18, 9, 0), de ? QStringLiteral("Samstag") : QStringLiteral("Saturday")},
        {"six days back", at(2024, 5, 14, 9, 0), de ? QStringLiteral("Dienstag") : QStringLiteral("Tuesday")},
        {"seven days back", at(2024, 5, 13, 23, 59), de ? QStringLiteral("13. Mai") : QStringLiteral("May 13")},
        {"earlier this year", at(2024, 1, 1, 0, 0), de ? QStringLiteral("1. Jan.") : QStringLiteral("Jan 1")},
        {"another year", at(2023, 3, 5, 12, 0), de ? QStringLiteral("5. M\u00E4rz 2023") : QStringLiteral("Mar 5, 2023")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteRowText::rowDateText(c.date, now, calendar), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NoteListRowText, testing::ValuesIn(test::kPinnedLocales), test::pinnedLocaleName);

TEST(NoteListRowDate, DaysFollowTheCalendarZone)
{
    // 20:00 UTC on 19 May is already 10:00 on 20 May fourteen hours ahead.
    const QDateTime date(QDate(2024, 5, 19), QTime(20, 0), QTimeZone::utc());
    const QDateTime now(QDate(2024, 5, 20), QTime(8, 0), QTimeZone::utc());
    EXPECT_EQ(NoteRowText::rowDateText(date, now, {QCalendar(), QTimeZone::utc()}), QStringLiteral("Yesterday"));
    // In this zone now is 22:00 on 20 May, so both moments fall on the same day and the row shows
    // a time.
    EXPECT_EQ(NoteRowText::rowDateText(date, now, {QCalendar(), QTimeZone("Pacific/Kiritimati")}),
              QStringLiteral("10:00\u202FAM"));
}

TEST(NoteListRowDate, ShortDaysCountAsOneDay)
{
    // Clocks went forward on 31 March 2024 in Berlin: that day had 23 hours.
    const QTimeZone berlin("Europe/Berlin");
    const DayCalendar calendar{QCalendar(), berlin};
    // From midnight to this moment is 23 and a half hours because of the lost hour, so dividing
    // hours by 24 would give zero days.
    const QDateTime now(QDate(2024, 4, 1), QTime(0, 30), berlin);
    EXPECT_EQ(calendar.daysBetween(QDateTime(QDate(2024, 3, 31), QTime(0, 0), berlin), now), 1);
    // Barely 23 and a half hours have passed here too, but two midnights lie between, so the
    // answer is two.
    EXPECT_EQ(calendar.daysBetween(QDateTime(QDate(2024, 3, 30), QTime(23, 59), berlin), now), 2);
    EXPECT_EQ(calendar.daysBetween(QDateTime(), now), std::nullopt);
    EXPECT_EQ(NoteRowText::rowDateText(QDateTime(QDate(2024, 3, 31), QTime(1, 0), berlin), now, calendar),
              QStringLiteral("Yesterday"));
}

// A row asks for its note's counts at every paint; they are counted once per body and follow
// every change of it.
TEST(NoteChecklistCounts, FollowTheBodyAsItChanges)
{
    using Counts = std::optional<std::pair<qsizetype, qsizetype>>;
    // The note is made without a store, since its counts depend on the body alone.
    Note note(QStringLiteral("\u2611 a\n\u2610 b"));
    EXPECT_EQ(note.checklistCounts(), Counts({1, 2}));
    // Asking again without a change must give the same answer as the first count.
    EXPECT_EQ(note.checklistCounts(), Counts({1, 2}));
    note.setBodyText(QStringLiteral("\u2611 a\n\u2611 b\n\u2610 c"));
    EXPECT_EQ(note.checklistCounts(), Counts({2, 3}));
    // The same length, another text.
    note.setBodyText(QStringLiteral("\u2610 a\n\u2610 b\n\u2610 c"));
    EXPECT_EQ(note.checklistCounts(), Counts({0, 3}));
    note.setBodyText(QStringLiteral("no boxes"));
    // Counts kept from the previous body must also give way when the new one has no boxes at all.
    EXPECT_EQ(note.checklistCounts(), std::nullopt);
    note.setBodyText(QString());
    EXPECT_EQ(note.checklistCounts(), std::nullopt);
}

} // namespace
} // namespace pellora
