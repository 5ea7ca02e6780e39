/*
 * Tests how a list of notes is sorted and then split into titled sections, once per pinned locale
 * and time zone. sortNotes orders by edit date, creation date or title; noteSections takes notes
 * in the order given and groups them by tag or by date, with pinned notes in a section ahead of
 * the rest. dateBucket supplies the id and title of a date section. The current time and the
 * calendar are passed in, so results do not depend on when or where the tests run.
 */
#include "store/notelist/NoteListOrder.h"

#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/notelist/PinnedLocales.h"
#include "store/notelist/TextPrinting.h"

#include <gtest/gtest.h>

namespace pellora {

// Lets GoogleTest print a section readably when a comparison fails. It sits outside the unnamed
// namespace because the library finds it by argument-dependent lookup, in the namespace of
// NoteSection.
void PrintTo(const NoteSection& section, std::ostream* os)
{
    *os << section.id.toStdString() << " \"" << section.title.toStdString() << "\": ";
    for (const Note* note : section.notes)
        *os << note->bodyText().toStdString() << ' ';
}

namespace {

using Sections = std::vector<NoteSection>;

// Gives each test a fresh memory store and a calendar in the zone of the current locale parameter.
class NoteListOrderTest : public test::PinnedLocaleTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, so that its locale is in place before anything here is
        // created.
        PinnedLocaleTest::SetUp();
        container = test::makeMemoryContainer();
        ASSERT_TRUE(container);
        zone = QTimeZone(GetParam().zone);
        calendar = DayCalendar{QCalendar(), zone};
    }

    // Builds a time in the test's zone. The default of noon keeps dates well away from midnight,
    // where the day would be easy to get wrong.
    QDateTime at(int y, int m, int d, int h = 12, int min = 0) const
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), zone);
    }

    // A note named by its body; dates default to one fixed instant.
    Note* note(const QString& body, const std::optional<QString>& title = std::nullopt,
               const QStringList& tags = {}, bool pinned = false)
    {
        Note* n = container->mainContext().insert(std::make_unique<Note>(body, title, Note::defaultColor, tags, pinned));
        n->setCreatedAt(at(2024, 5, 1));
        n->setUpdatedAt(at(2024, 5, 1));
        return n;
    }

    // Keeps the store alive for the whole test; the raw Note pointers in the tests refer to
    // objects it holds.
    std::shared_ptr<ModelContainer> container;
    QTimeZone zone;
    DayCalendar calendar;
};

TEST_P(NoteListOrderTest, RawValues)
{
    // The round trip shows that the two conversions agree with each other, though it would still
    // pass if both changed together. The literal values below pin the spelling itself.
    for (NoteSortOrder order : note_sort_order::allCases)
        EXPECT_EQ(note_sort_order::fromRawValue(note_sort_order::rawValue(order)), order);
    for (NoteGrouping grouping : note_grouping::allCases)
        EXPECT_EQ(note_grouping::fromRawValue(note_grouping::rawValue(grouping)), grouping);
    EXPECT_EQ(note_sort_order::rawValue(NoteSortOrder::edited), QStringLiteral("edited"));
    EXPECT_EQ(note_grouping::rawValue(NoteGrouping::tag), QStringLiteral("tag"));
    // Matching is exact: neither another letter case nor a near spelling is accepted.
    EXPECT_EQ(note_sort_order::fromRawValue(QStringLiteral("Edited")), std::nullopt);
    EXPECT_EQ(note_grouping::fromRawValue(QStringLiteral("tags")), std::nullopt);
}

TEST_P(NoteListOrderTest, SortKeepsEqualKeysInTheirOrder)
{
    Note* older = note(QStringLiteral("older"));
    Note* sameA = note(QStringLiteral("same a"));
    Note* newest = note(QStringLiteral("newest"));
    Note* sameB = note(QStringLiteral("same b"));
    older->setUpdatedAt(at(2024, 5, 1, 9));
    sameA->setUpdatedAt(at(2024, 5, 2, 9));
    sameB->setUpdatedAt(at(2024, 5, 2, 9));
    newest->setUpdatedAt(at(2024, 5, 3, 9));
    // The most recently edited note is made the oldest by creation, so the two date orders give
    // different results. The other three share one creation date and must therefore stay in the
    // order given.
    newest->setCreatedAt(at(2020, 1, 1));
    const std::vector<Note*> notes = {older, sameA, newest, sameB};

    EXPECT_EQ(sortNotes(notes, NoteSortOrder::edited), (std::vector<Note*>{newest, sameA, sameB, older}));
    EXPECT_EQ(sortNotes(notes, NoteSortOrder::created), (std::vector<Note*>{older, sameA, sameB, newest}));
    EXPECT_EQ(notes, (std::vector<Note*>{older, sameA, newest, sameB})); // argument unchanged
    Note* undated = note(QStringLiteral("undated"));
    // A note with an invalid date goes after those with a valid one.
    undated->setUpdatedAt(QDateTime());
    EXPECT_EQ(sortNotes({undated, older, newest}, NoteSortOrder::edited), (std::vector<Note*>{newest, older, undated}));

    // Titles by the user's locale, letter case ignored; apple and Apple keep their order.
    Note* banana = note(QStringLiteral("banana"));
    Note* apple = note(QStringLiteral("x"), QStringLiteral("apple"));
    Note* zebra = note(QStringLiteral("x"), QStringLiteral("Zebra"));
    Note* appleUpper = note(QStringLiteral("x"), QStringLiteral("Apple"));
    Note* umlaut = note(QStringLiteral("\u00C4pfel\nsecond line")); // title from the first body line
    // Äpfel comes before Apple because the umlaut sorts with the plain letter and the third
    // letters, f and p, then decide. Banana is untitled as well and is placed by its body.
    EXPECT_EQ(sortNotes({zebra, appleUpper, banana, umlaut, apple}, NoteSortOrder::title),
              (std::vector<Note*>{umlaut, appleUpper, apple, banana, zebra}));
    // The same two titles in the opposite input order come out in that order, so the result above
    // was not a rule that puts capitals first.
    EXPECT_EQ(sortNotes({apple, appleUpper}, NoteSortOrder::title), (std::vector<Note*>{apple, appleUpper}));
}

TEST_P(NoteListOrderTest, SectionsOfEmptyAndPinnedOnlyLists)
{
    const QDateTime now = at(2024, 5, 20);
    // Its tag would give it a section under tag grouping, but being pinned takes precedence.
    Note* pinnedA = note(QStringLiteral("a"), std::nullopt, {QStringLiteral("work")}, true);
    Note* pinnedB = note(QStringLiteral("b"), std::nullopt, {}, true);
    for (NoteGrouping grouping : note_grouping::allCases) {
        for (NoteSortOrder order : note_sort_order::allCases) {
            EXPECT_TRUE(noteSections({}, grouping, order, now, calendar).empty());
            // With nothing left after the pinned notes, no empty section may follow.
            EXPECT_EQ(noteSections({pinnedA, pinnedB}, grouping, order, now, calendar),
                      (Sections{{QStringLiteral("pinned"), QStringLiteral("Pinned"), {pinnedA, pinnedB}}}));
        }
    }
}

TEST_P(NoteListOrderTest, TitleOrderHasNoDateSections)
{
    Note* pinned = note(QStringLiteral("p"), std::nullopt, {}, true);
    Note* old = note(QStringLiteral("old"));
    // Edited decades apart, the two unpinned notes would fall into different date sections. Under
    // title order they share one section and keep the input order, "old" before "fresh", which
    // shows that noteSections does not sort by title itself.
    old->setUpdatedAt(at(2001, 1, 1));
    Note* fresh = note(QStringLiteral("fresh"));
    EXPECT_EQ(noteSections({old, pinned, fresh}, NoteGrouping::date, NoteSortOrder::title, at(2024, 5, 20), calendar),
              (Sections{{QStringLiteral("pinned"), QStringLiteral("Pinned"), {pinned}},
                        {QStringLiteral("all"), QStringLiteral("A to Z"), {old, fresh}}}));
}

TEST_P(NoteListOrderTest, TagSections)
{
    // Its first tag is b, so it belongs under b and must not appear again under a.
    Note* ba = note(QStringLiteral("ba"), std::nullopt, {QStringLiteral("b"), QStringLiteral("a")});
    Note* none = note(QStringLiteral("none"));
    Note* pinned = note(QStringLiteral("pinned"), std::nullopt, {QStringLiteral("a")}, true);
    Note* a = note(QStringLiteral("a"), std::nullopt, {QStringLiteral("a")});
    Note* upperA = note(QStringLiteral("A"), std::nullopt, {QStringLiteral("A")});
    // A tag with no characters is still a tag, so this note gets a section of its own instead of
    // joining the untagged ones.
    Note* empty = note(QStringLiteral("empty"), std::nullopt, {QString()});
    Note* b2 = note(QStringLiteral("b2"), std::nullopt, {QStringLiteral("b")});
    Note* umlaut = note(QStringLiteral("umlaut"), std::nullopt, {QStringLiteral("\u00E4rger")});
    const Sections expected = {
        {QStringLiteral("pinned"), QStringLiteral("Pinned"), {pinned}},
        {QStringLiteral("tag-"), QString(), {empty}},
        // Tags differing only in case are separate sections, next to each other.
        {QStringLiteral("tag-A"), QStringLiteral("A"), {upperA}},
        {QStringLiteral("tag-a"), QStringLiteral("a"), {a}},
        {QStringLiteral("tag-\u00E4rger"), QStringLiteral("\u00E4rger"), {umlaut}},
        {QStringLiteral("tag-b"), QStringLiteral("b"), {ba, b2}}, // the first tag only
        {QStringLiteral("untagged"), QStringLiteral("No Tag"), {none}},
    };
    // The order of the list plays no part in the order of the sections.
    for (NoteSortOrder order : note_sort_order::allCases) {
        // The input mixes the tags up, so the expected order has to come from the tags themselves:
        // locale order places ärger between a and b. Within b the two notes keep their input
        // order.
        EXPECT_EQ(noteSections({ba, none, pinned, a, upperA, empty, b2, umlaut}, NoteGrouping::tag, order,
                               at(2024, 5, 20), calendar),
                  expected);
    }
}

TEST_P(NoteListOrderTest, DateBuckets)
{
    // Ten minutes past midnight separates calendar days from elapsed hours: 23:59 on the day
    // before is eleven minutes ago and still counts as yesterday.
    const QDateTime now = at(2024, 5, 20, 0, 10);
    const QString march = isGerman() ? QStringLiteral("M\u00E4rz") : QStringLiteral("March");
    const QString april = isGerman() ? QStringLiteral("April") : QStringLiteral("April");
    // Ids increase as text in display order, newest section first. A month's digits are 12 minus
    // its number, so April gives 08 and March 09, padded so that 09 stays before 10. A year's
    // digits are 99999 minus the year, so 2023 gives 97976 and 1999 gives 98000. The cases also
    // pin the edges: 7 days back is still the week, 8 starts the 30-day section, and 31 gives a
    // named month of this year.
    const struct {
        const char* name;
        QDateTime date;
        QString id;
        QString title;
    } cases[] = {
        {"earlier today", at(2024, 5, 20, 0, 0), QStringLiteral("0-today"), QStringLiteral("Today")},
        {"a later day", at(2024, 6, 1), QStringLiteral("0-today"), QStringLiteral("Today")},
        {"previous day, minutes ago", at(2024, 5, 19, 23, 59), QStringLiteral("1-yesterday"), QStringLiteral("Yesterday")},
        {"2 days", at(2024, 5, 18), QStringLiteral("2-week"), QStringLiteral("Previous 7 Days")},
        {"7 days", at(2024, 5, 13), QStringLiteral("2-week"), QStringLiteral("Previous 7 Days")},
        {"8 days", at(2024, 5, 12), QStringLiteral("3-month"), QStringLiteral("Previous 30 Days")},
        {"30 days", at(2024, 4, 20), QStringLiteral("3-month"), QStringLiteral("Previous 30 Days")},
        {"31 days", at(2024, 4, 19), QStringLiteral("4-08"), april},
        {"66 days", at(2024, 3, 15), QStringLiteral("4-09"), march},
        {"January", at(2024, 1, 1, 0, 0), QStringLiteral("4-11"), isGerman() ? QStringLiteral("Januar") : QStringLiteral("January")},
        {"last year", at(2023, 12, 1), QStringLiteral("5-97976"), QStringLiteral("2023")},
        {"long ago", at(1999, 7, 4), QStringLiteral("5-98000"), QStringLiteral("1999")},
        {"invalid date", QDateTime(), QStringLiteral("0-today"), QStringLiteral("Today")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dateBucket(c.date, DayBoundaries(now, calendar)), std::make_pair(c.id, c.title));
    }
    // Across the year boundary 40 days back is a year section, not a month.
    EXPECT_EQ(dateBucket(at(2023, 12, 1), DayBoundaries(at(2024, 1, 10), calendar)),
              std::make_pair(QStringLiteral("5-97976"), QStringLiteral("2023")));
}

TEST_P(NoteListOrderTest, DateSectionsInDisplayOrder)
{
    const QDateTime now = at(2024, 5, 20);
    // Takes both dates separately, so one set of notes can show that the sort order decides which
    // date is used for grouping.
    const auto dated = [&](const char* name, const QDateTime& updated, const QDateTime& created) {
        Note* n = note(QString::fromLatin1(name));
        n->setUpdatedAt(updated);
        n->setCreatedAt(created);
        return n;
    };
    Note* y2022 = dated("2022", at(2022, 3, 1), at(2024, 5, 20));
    Note* feb = dated("feb", at(2024, 2, 1), at(2024, 5, 19));
    Note* today = dated("today", at(2024, 5, 20, 8), at(2022, 1, 1));
    Note* y2023 = dated("2023", at(2023, 3, 1), at(2024, 5, 20));
    Note* march = dated("march", at(2024, 3, 1), at(2024, 5, 20));
    Note* today2 = dated("today2", at(2024, 5, 20, 9), at(2024, 5, 20));
    Note* pinned = dated("pinned", at(2001, 1, 1), at(2001, 1, 1));
    pinned->setPinned(true);
    const std::vector<Note*> notes = {y2022, feb, today, pinned, y2023, march, today2};

    const Sections edited = noteSections(notes, NoteGrouping::date, NoteSortOrder::edited, now, calendar);
    std::vector<QString> ids;
    for (const auto& s : edited)
        ids.push_back(s.id);
    // The undivided ids show the whole sequence: pinned, today, March as 12 - 3 = 09, February as
    // 10, then 2023 and 2022. The input was in none of these orders.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("pinned"), QStringLiteral("0-today"), QStringLiteral("4-09"),
                                         QStringLiteral("4-10"), QStringLiteral("5-97976"), QStringLiteral("5-97977")}));
    EXPECT_EQ(edited[1].notes, (std::vector<Note*>{today, today2})); // given order kept
    EXPECT_EQ(edited[5].title, QStringLiteral("2022"));

    // In creation order the creation dates decide.
    const Sections created = noteSections(notes, NoteGrouping::date, NoteSortOrder::created, now, calendar);
    // An assertion rather than an expectation, because the lines below index into the sections.
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(created[1], (NoteSection{QStringLiteral("0-today"), QStringLiteral("Today"), {y2022, y2023, march, today2}}));
    EXPECT_EQ(created[2], (NoteSection{QStringLiteral("1-yesterday"), QStringLiteral("Yesterday"), {feb}}));
    // The note edited today was created in 2022, so it is now the one in that year's section:
    // 99999 - 2022 = 97977.
    EXPECT_EQ(created[3].id, QStringLiteral("5-97977"));
}

// Runs each test of the fixture for each pinned locale, which also supplies the zone.
INSTANTIATE_TEST_SUITE_P(Locales, NoteListOrderTest, testing::ValuesIn(test::kPinnedLocales), test::pinnedLocaleName);

} // namespace
} // namespace pellora
