// The passages a note is read in and how a spoken word maps back to the note's text.
#include "speech/readaloud/ReadAloudPassage.h"

#include <gtest/gtest.h>

namespace pellora {

// Readable failures: gtest finds it next to the type.
void PrintTo(const ReadAloudPassage& p, std::ostream* out)
{
    *out << "«" << p.spoken.toStdString() << "» " << (p.sourceLocation ? std::to_string(*p.sourceLocation) : "none")
         << ", " << p.sourceSkip << ", " << p.spokenPrefixLength;
}

namespace {

// Builds an expected passage from UTF-16 text, the unit in which the locations count. No location
// means a title, which has no place in the note's text. The skip counts the marker's characters in
// the source, the prefix those spoken in its place.
ReadAloudPassage passage(const char16_t* spoken, std::optional<qsizetype> location, qsizetype skip = 0, qsizetype prefix = 0)
{
    return {QString::fromUtf16(spoken), location, skip, prefix};
}

TEST(ReadAloudPassages, titleThenEachParagraphWithMarkersReplaced)
{
    struct Case {
        const char* name;
        QString title;
        QString text;
        QList<ReadAloudPassage> expected;
    };
    const QString image(QChar(0xFFFC));
    // In the list row "☐ Buy milk" and its line break take 11 units, so "☑ Eggs" starts at 11, "•
    // Bread" at 18 and "1. First" at 30. The checkbox with nothing after it gives no passage but
    // still counts in the offsets, as do empty lines. A carriage return with line feed is one
    // break of two units, so "b" starts at 3. An image inside words becomes one space, which keeps
    // the length.
    const Case cases[] = {
        {"blank title, no text", QStringLiteral("   "), QString(), {}},
        {"title only", QStringLiteral("  Groceries\n"), QString(), {passage(u"Groceries", std::nullopt)}},
        {"list markers",
         QString(),
         QString::fromUtf16(u"☐ Buy milk\n☑ Eggs\n• Bread\n☐ \n\n1. First"),
         {passage(u"To do: Buy milk", 0, 2, 7), passage(u"Done: Eggs", 11, 2, 6), passage(u"Bread", 18, 2, 0),
          passage(u"1. First", 30, 0, 0)}},
        {"each marker at 40",
         QString(),
         QString(40, QLatin1Char('x')).replace(39, 1, QLatin1Char('\n')) + QString::fromUtf16(u"☑ Call the bank"),
         {ReadAloudPassage{QString(39, QLatin1Char('x')), 0, 0, 0}, passage(u"Done: Call the bank", 40, 2, 6)}},
        {"image alone and inside words",
         QString(),
         image + QStringLiteral("\nsee") + image + QStringLiteral("this"),
         {passage(u"see this", 2)}},
        {"spaces before a marker", QString(), QString::fromUtf16(u"  ☐ Indented"), {passage(u"  ☐ Indented", 0)}},
        {"every paragraph separator",
         QStringLiteral("T"),
         QString::fromUtf16(u"a\r\nb\rc\u2029d\n"),
         {passage(u"T", std::nullopt), passage(u"a", 0), passage(u"b", 3), passage(u"c", 5), passage(u"d", 7)}},
        {"emoji keep UTF-16 offsets", QString(), QString::fromUtf16(u"😀\n• go"), {passage(u"😀", 0), passage(u"go", 3, 2, 0)}},
        {"tab-only paragraph", QString(), QStringLiteral("\t \nok"), {passage(u"ok", 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAloudPassages(c.title, c.text), c.expected) << c.name;
}

// A word past the spoken prefix maps to location plus skip plus its distance from the prefix:
// "milk" starts at 11, so 40 + 2 + (11 - 7) = 46. A word inside the prefix maps to the marker
// itself, 2 units from 40. A passage without a location maps to nothing.
TEST(ReadAloudPassages, spokenRangesMapBackToTheSource)
{
    const ReadAloudPassage todo = passage(u"To do: Buy milk", 40, 2, 7);
    const ReadAloudPassage bullet = passage(u"Eggs", 40, 2, 0);
    const ReadAloudPassage plain = passage(u"Plain text", 40, 0, 0);
    const ReadAloudPassage title = passage(u"Groceries", std::nullopt);
    // The rows point to the four passages above instead of copying them.
    const std::tuple<const ReadAloudPassage*, TextRange, std::optional<TextRange>> rows[] = {
        {&todo, {0, 2}, TextRange{40, 2}},  // "To": the checkbox and its space
        {&todo, {3, 3}, TextRange{40, 2}},  // "do:"
        {&todo, {7, 3}, TextRange{42, 3}},  // "Buy"
        {&todo, {11, 4}, TextRange{46, 4}}, // "milk"
        {&bullet, {0, 4}, TextRange{42, 4}}, // the bullet itself is never highlighted
        {&plain, {6, 4}, TextRange{46, 4}},
        {&title, {0, 9}, std::nullopt},
    };
    for (const auto& [p, spoken, expected] : rows)
        EXPECT_EQ(sourceRangeOfSpokenRange(*p, spoken), expected) << p->spoken.toStdString() << " " << spoken.start;
}

} // namespace
} // namespace pellora
