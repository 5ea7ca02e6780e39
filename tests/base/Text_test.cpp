/*
 * Holds the text helpers to working on whole user-visible characters, not single code units.
 * Trimming, searching, splitting and removal are checked from tables that pair an input with its
 * expected result, and each loop adds the row's name or input to a failure, so a new case is a new
 * row. Case mapping, comparison and reading one code point are checked line by line. Accented and
 * other non-ASCII test strings are written as escapes, because composed and decomposed spellings
 * look alike on screen but must stay distinct here.
 */
#include "base/Text.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace text = pellora::text;

namespace {

// One input with the results of both trims, so that a row shows where they part: a line break at
// an edge stops the narrow trim but not the wide one. For " \n hi \r\n\t" the wide trim leaves
// "hi", while the narrow one drops just the outer space and tab and leaves "\n hi \r\n".
struct TrimCase {
    const char* name;
    QString input;
    QString allWhitespace;    // trimmedWhitespaceAndNewlines
    QString spacesAndTabsOnly; // trimmedWhitespace
};

TEST(Text, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    // Each end is trimmed by itself. In the first row the narrow trim drops U+3000 and halts at
    // the line separator U+2028; at the other end the line feed halts it at once, so the NBSP
    // before it stays.
    const std::vector<TrimCase> cases = {
        {"ideographic space, line separator, NBSP", QStringLiteral(u"\u3000\u2028 hi \u00A0\n"),
         QStringLiteral("hi"), QStringLiteral(u"\u2028 hi \u00A0\n")},
        {"next line and paragraph separator", QStringLiteral(u"\u0085x y\u2029"), QStringLiteral("x y"),
         QStringLiteral(u"\u0085x y\u2029")},
        {"tabs and spaces", QStringLiteral("\t a \t"), QStringLiteral("a"), QStringLiteral("a")},
        {"line breaks stay for the narrow trim", QStringLiteral(" \n hi \r\n\t"), QStringLiteral("hi"),
         QStringLiteral("\n hi \r\n")},
        {"space separators", QStringLiteral(u"\u00A0\u2007\u3000a\u202F"), QStringLiteral("a"), QStringLiteral("a")},
        {"vertical tab and form feed are line breaks", QStringLiteral(u"\u000B\u000Ca\u000C"), QStringLiteral("a"),
         QStringLiteral(u"\u000B\u000Ca\u000C")},
        {"only white space", QStringLiteral(u" \n\u3000 "), QString(), QStringLiteral("\n")},
        {"zero-width space is not white space", QStringLiteral(u"\u200Bx "), QStringLiteral(u"\u200Bx"),
         QStringLiteral(u"\u200Bx")},
        {"astral characters kept", QStringLiteral(u" \U0001F600 "), QStringLiteral(u"\U0001F600"),
         QStringLiteral(u"\U0001F600")},
        {"empty", QString(), QString(), QString()},
        // Whole characters: a space carrying a combining mark goes with its mark.
        {"space with a combining mark", QStringLiteral(u" \u0323a \u0323"), QStringLiteral("a"),
         QStringLiteral("a")},
        {"mark on a letter stays", QStringLiteral(u"a\u0323 "), QStringLiteral(u"a\u0323"), QStringLiteral(u"a\u0323")},
        {"CR LF stays whole for the narrow trim", QStringLiteral("a\r\n"), QStringLiteral("a"),
         QStringLiteral("a\r\n")},
    };
    for (const TrimCase& c : cases) {
        // QString's == treats null and empty as equal, so QString() in the table asks for an empty
        // result, not for a null one.
        EXPECT_EQ(text::trimmedWhitespaceAndNewlines(c.input), c.allWhitespace) << c.name;
        EXPECT_EQ(text::trimmedWhitespace(c.input), c.spacesAndTabsOnly) << c.name;
    }
}

TEST(Text, CaseMappingIgnoresTheUsersLocale)
{
    // A Turkish user must get the same lower-casing as everyone else, or searches and word
    // tables would stop matching "I".
    const pellora::test::ScopedLocaleAndZone turkish(QStringLiteral("tr_TR"), "UTC");
    // Turkish rules would lower "I" to the dotless U+0131 and raise "i" to U+0130, so the ASCII
    // checks here fail as soon as the locale leaks into the mapping.
    EXPECT_EQ(text::lowercased(QStringLiteral("TITLE")), QStringLiteral("title"));
    // Outside Turkish rules U+0130 lowers to two code points, "i" and the combining dot U+0307, so
    // the result is one unit longer than the input.
    EXPECT_EQ(text::lowercased(QStringLiteral(u"\u0130STANBUL")), QStringLiteral(u"i\u0307stanbul"));
    EXPECT_EQ(text::uppercased(QStringLiteral("title")), QStringLiteral("TITLE"));

    EXPECT_EQ(text::lowercased(QStringLiteral(u"STRA\u00DFE")), QStringLiteral(u"stra\u00DFe"));
    // Upper-casing can lengthen text too: sharp s becomes "SS" and the ligature U+FB01 becomes
    // "FI". A position in the input therefore can't be used in the result.
    EXPECT_EQ(text::uppercased(QStringLiteral(u"stra\u00DFe")), QStringLiteral("STRASSE"));
    EXPECT_EQ(text::uppercased(QStringLiteral(u"\uFB01x")), QStringLiteral("FIX"));
    // Sigma at the end of a word lowers to U+03C2 and not the usual U+03C3, so the mapping has to
    // look at the neighbouring letters. U+10400 takes two UTF-16 units, and a mapping done unit by
    // unit would leave it unchanged.
    EXPECT_EQ(text::lowercased(QStringLiteral(u"\u039F\u0394\u039F\u03A3 \U00010400")),
              QStringLiteral(u"\u03BF\u03B4\u03BF\u03C2 \U00010428"));
    EXPECT_EQ(text::lowercased(QString()), QString());
}

TEST(Text, EqualityIgnoringCase)
{
    EXPECT_TRUE(text::equalsIgnoringCase(QStringLiteral("Thank you."), QStringLiteral("thank YOU.")));
    // Case and spelling differ at once here: composed U+00E9 against "E" plus U+0301. Folding case
    // without normalising would call them different.
    EXPECT_TRUE(text::equalsIgnoringCase(QStringLiteral(u"caf\u00E9"), QStringLiteral(u"CAFE\u0301")));
    // Lower-casing both sides is not enough for this pair, as it gives sharp s on one side and
    // "ss" on the other.
    EXPECT_TRUE(text::equalsIgnoringCase(QStringLiteral(u"stra\u00DFe"), QStringLiteral("STRASSE")));
    EXPECT_FALSE(text::equalsIgnoringCase(QStringLiteral("cafe"), QStringLiteral(u"caf\u00E9")));
    EXPECT_FALSE(text::equalsIgnoringCase(QStringLiteral("you"), QStringLiteral("you ")));
}

TEST(Text, CanonicalOrderAndEquality)
{
    const QString composed = QStringLiteral(u"\u00E9");
    const QString decomposed = QStringLiteral(u"e\u0301");
    EXPECT_EQ(text::compareCanonical(composed, decomposed), 0);
    EXPECT_EQ(text::canonicalForm(decomposed), composed);
    // The plain code point order does not normalise, so it sees U+00E9 against U+0065 and tells
    // the two spellings apart.
    EXPECT_NE(text::compareCodePoints(composed, decomposed), 0);

    // Ordered by the composed form's code points: "é" (U+00E9) sorts after "f", although its
    // decomposed spelling starts with "e".
    EXPECT_GT(text::compareCanonical(QStringLiteral(u"e\u0301a"), QStringLiteral("fa")), 0);
    // No language's sorting rules apply: digits come before letters and capitals before small
    // letters, as "Z" (0x5A) is below "a" (0x61).
    EXPECT_LT(text::compareCanonical(QStringLiteral("2024"), QStringLiteral("plans")), 0);
    EXPECT_LT(text::compareCanonical(QStringLiteral("plans"), QStringLiteral("q3")), 0);
    EXPECT_LT(text::compareCanonical(QStringLiteral("Zebra"), QStringLiteral("apple")), 0);

    // Code point order, not UTF-16 order: U+FFFD comes before an astral emoji.
    const QString replacement = QStringLiteral(u"\uFFFD");
    const QString emoji = QStringLiteral(u"\U0001F600");
    // Shows that this pair does separate the two orders: the emoji starts with the surrogate
    // 0xD83D, which is below 0xFFFD when UTF-16 units are compared.
    EXPECT_GT(QString::compare(replacement, emoji), 0);
    EXPECT_LT(text::compareCodePoints(replacement, emoji), 0);
    EXPECT_LT(text::compareCanonical(replacement, emoji), 0);
    EXPECT_EQ(text::compareCodePoints(QStringLiteral("abc"), QStringLiteral("abc")), 0);
}

TEST(Text, ContainsMatchesWholeCharactersOnly)
{
    struct Case {
        const char* name;
        QString text;
        QString needle;
        bool found;
    };
    // Three people joined by U+200D make five code points but a single character, so one person
    // alone must not be found in it.
    const QString family = QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const std::vector<Case> cases = {
        {"plain", QStringLiteral("the budget for q3"), QStringLiteral("budget"), true},
        {"absent", QStringLiteral("the budget"), QStringLiteral("Budget"), false},
        {"decomposed text, composed needle", QStringLiteral(u"Cafe\u0301 noir"), QStringLiteral(u"Caf\u00E9"), true},
        {"composed text, decomposed needle", QStringLiteral(u"Caf\u00E9"), QStringLiteral(u"Cafe\u0301"), true},
        {"needle ends before a combining mark", QStringLiteral(u"Cafe\u0301"), QStringLiteral("Cafe"), false},
        {"later whole-character match", QStringLiteral(u"e\u0301 e"), QStringLiteral("e"), true},
        {"part of an emoji sequence", family, QStringLiteral(u"\U0001F468"), false},
        {"straddling two flags", QStringLiteral(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"),
         QStringLiteral(u"\U0001F1EA\U0001F1EB"), false},
        {"whole flag", QStringLiteral(u"go \U0001F1E9\U0001F1EA!"), QStringLiteral(u"\U0001F1E9\U0001F1EA"), true},
        {"leading space kept", QStringLiteral("budget only"), QStringLiteral(" budget"), false},
        {"line break needle", QStringLiteral("a\nb"), QStringLiteral("\n"), true},
        {"empty needle", QStringLiteral("abc"), QString(), true},
        {"empty text", QString(), QStringLiteral("a"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::contains(c.text, c.needle), c.found) << c.name;
}

TEST(Text, SplitsOnCharactersThatAreNotAlphanumeric)
{
    struct Case {
        QString input;
        QStringList words;
    };
    // Letters and numbers are judged by Unicode, so Arabic-Indic digits, superscript two and
    // U+20000 belong to words, while the underscore, the dash and the emoji separate. Words keep
    // the spelling they had, composed or decomposed. Input without words gives an empty list, not
    // a list holding an empty string.
    const std::vector<Case> cases = {
        {QStringLiteral("don't forget"), {"don", "t", "forget"}},
        {QStringLiteral("Q3 2024 plans"), {"Q3", "2024", "plans"}},
        {QStringLiteral(u"Caf\u00E9, Cafe\u0301!"), {QStringLiteral(u"Caf\u00E9"), QStringLiteral(u"Cafe\u0301")}},
        {QStringLiteral("?!"), {}},
        {QStringLiteral(u"a\u2014b_c-d"), {"a", "b", "c", "d"}},
        {QStringLiteral(u"x\U0001F600y"), {"x", "y"}},
        {QStringLiteral(u"\u0663\u0664 apples \u00B2"), {QStringLiteral(u"\u0663\u0664"), "apples",
                                                         QStringLiteral(u"\u00B2")}},
        {QStringLiteral(u"\u65E5\u672C\u8A9E\u3000\U00020000"), {QStringLiteral(u"\u65E5\u672C\u8A9E"),
                                                                 QStringLiteral(u"\U00020000")}},
        {QStringLiteral("  spaced   out  "), {"spaced", "out"}},
        // A mark carried by a separating character belongs to it, not to the next word.
        {QStringLiteral(u"a \u0301b \u0323\u0323"), {"a", "b"}},
        {QStringLiteral(u"\u3000\u0323plan"), {"plan"}},
        // A joiner attached to a letter is part of its character, so Persian and Indic words
        // written with ZWNJ or ZWJ stay whole; a joiner standing alone or after a space separates.
        {QStringLiteral(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 x"),
         {QStringLiteral(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), "x"}},
        {QStringLiteral(u"\u0915\u094D\u200D\u0937"), {QStringLiteral(u"\u0915\u094D\u200D\u0937")}},
        {QStringLiteral(u"\u200Dab \u200Ccd"), {"ab", "cd"}},
        {QStringLiteral(u"a\U0001F3FBb"), {QStringLiteral(u"a\U0001F3FBb")}}, // a modifier extends the letter
        {QStringLiteral("a\r\nb"), {"a", "b"}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::splitOnNonAlphanumerics(c.input), c.words) << c.input.toStdString();
        QStringList fromRanges;
        // The ranges must cut out the same words as the split. Start and length count UTF-16
        // units, as mid() does: in "x", U+1F600, "y" the second word starts at 3, because the
        // emoji fills 1 and 2.
        for (const pellora::TextRange& range : text::wordRanges(c.input))
            fromRanges.append(c.input.mid(range.start, range.length));
        EXPECT_EQ(fromRanges, c.words) << c.input.toStdString();
    }
}

TEST(Text, RemovesWholeOccurrencesOnly)
{
    struct Case {
        QString text;
        QString removed;
    };
    // The trailing space belongs to the label, and it is this space that a following combining
    // mark attaches to in the rows below.
    const QString label = QStringLiteral("Note: ");
    // In "NoteNote: : x" the label is cut out at index 4, and joining "Note" to ": x" forms a new
    // "Note: " that has to stay. With two labels before a mark, the first goes and the second
    // stays, as only the second one's space carries the mark.
    const std::vector<Case> cases = {
        {QStringLiteral("Note: Ideas"), QStringLiteral("Ideas")},
        {QStringLiteral("Note: Note: Ideas"), QStringLiteral("Ideas")},
        {QStringLiteral("My Note: x and Note: y"), QStringLiteral("My x and y")},
        {QStringLiteral("NoteNote: : x"), QStringLiteral("Note: x")}, // no second pass
        // The space carries the mark: "Note: " ends inside that character and stays.
        {QStringLiteral(u"Note: \u0323x"), QStringLiteral(u"Note: \u0323x")},
        {QStringLiteral(u"Note: Note: \u0323x"), QStringLiteral(u"Note: \u0323x")},
        // A prepended mark before it makes "N" part of another character.
        {QStringLiteral(u"\u0600Note: x"), QStringLiteral(u"\u0600Note: x")},
        {QStringLiteral("Ideas"), QStringLiteral("Ideas")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::removingWholeOccurrences(c.text, label), c.removed) << c.text.toStdString();
    // An empty string matches at each position without moving forward, so it needs its own answer:
    // the text unchanged.
    EXPECT_EQ(text::removingWholeOccurrences(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
}

TEST(Text, CodePointAt)
{
    // Three UTF-16 units: "a" at 0, then the halves 0xD83D and 0xDE00 at 1 and 2. Indexes count
    // units, not code points.
    const QString s = QStringLiteral(u"a\U0001F600");
    EXPECT_EQ(text::codePointAt(s, 0), U'a');
    EXPECT_EQ(text::codePointAt(s, 1), U'\U0001F600');
    EXPECT_EQ(text::codePointAt(s, 2), char32_t(0xDE00)); // the low half alone
    // One past the end and below zero both give 0, so a caller can look at a neighbour without
    // checking bounds first, but can't tell that answer from a real U+0000.
    EXPECT_EQ(text::codePointAt(s, 3), char32_t(0));
    EXPECT_EQ(text::codePointAt(s, -1), char32_t(0));
}

} // namespace
