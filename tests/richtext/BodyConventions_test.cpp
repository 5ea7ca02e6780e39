/*
 * Checks the conventions that note bodies follow: list markers, text sizes and styles, line
 * spacing and checkbox identities. Most tests are tables of input and expected result for
 * functions that take all they need as arguments. Some size and spacing functions read the shared
 * settings when no size is given, so their test first puts a temporary settings object in place.
 * Styles are not stored in the text but recognised from the ratio of font size to note size, which
 * is why rounding and limits are checked closely.
 */
#include "richtext/BodyFontSize.h"
#include "richtext/CheckboxAttributes.h"
#include "richtext/ListPrefix.h"
#include "richtext/NoteTextSize.h"
#include "richtext/NoteTextStyle.h"
#include "richtext/ReadingLineSpacing.h"

#include "BodyTestSupport.h"
#include "base/Settings.h"
#include "support/TestEnvironment.h"

#include <QSettings>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pellora;
using pellora::test::bodyAttributes;

TEST(ListPrefix, RecognisesOnlyMarkersAtTheVeryStart)
{
    struct Case {
        const char* line;
        std::optional<ListPrefix> expected;
    };
    // The number beside each kind is the prefix length, with the marker and its space: "007. "
    // gives 5. A leading line break is accepted but not counted, so "\n3. " gives 3. Without the
    // space there is no prefix, and only the digits 0 to 9 count. The largest qint64 has 19
    // digits, which makes 21 with the dot and space; one more no longer fits and is no list
    // number.
    const Case cases[] = {
        {"\u2022 ", ListPrefix{ListLineKind::bullet(), 2}},
        {"\u2022 milk\n", ListPrefix{ListLineKind::bullet(), 2}},
        {"\u2022milk", std::nullopt},
        {" \u2022 milk", std::nullopt},
        {"\u2610 call", ListPrefix{ListLineKind::checkbox(), 2}},
        {"\u2611 called", ListPrefix{ListLineKind::checkbox(), 2}},
        {"10. ten", ListPrefix{ListLineKind::numbered(10), 4}},
        {"\n3. three\n", ListPrefix{ListLineKind::numbered(3), 3}},
        {"007. bond", ListPrefix{ListLineKind::numbered(7), 5}},
        {"3.14 is pi", std::nullopt},
        {"3.", std::nullopt},
        {"\u2022 1. mixed", ListPrefix{ListLineKind::bullet(), 2}},
        {"9223372036854775807. max", ListPrefix{ListLineKind::numbered(std::numeric_limits<qint64>::max()), 21}},
        {"9223372036854775808. too big", std::nullopt},
        {"\u0663. arabic-indic digit", std::nullopt},
        {"1\u0663. mixed scripts", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(parseListPrefix(line), c.expected) << c.line;
    }
}

TEST(ListPrefix, NextNumberFollowsOnlyThePreviousParagraph)
{
    struct Case {
        const char* text;
        int location;
        qint64 expected;
    };
    // The location selects a paragraph and the one before it decides. Position 9 after "7.
    // seven\n" is the new empty line, so the answer is 8. With no paragraph before, or an
    // unnumbered one, counting starts at 1; "plain" hides the "1." above it. The largest qint64
    // has no successor, so it leads back to 1 as well.
    const Case cases[] = {
        {"first line", 3, 1},
        {"7. seven\n", 9, 8},
        {"7. seven\nnext", 11, 8},
        {"\u2022 bullet\n", 9, 1},
        {"12\n", 3, 1},
        {"1. one\nplain\n", 13, 1},
        {"9223372036854775807. max\n", 25, 1},
        {"4. four\n", 1000, 5}, // clamped to the end
        {"\u0664. four\n", 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextListNumber(QString::fromUtf8(c.text), c.location), c.expected) << c.text;
}

namespace {

// Points Settings::shared() at a settings file of its own for one test.
class ScopedSettings {
public:
    ScopedSettings()
        : m_file(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , m_settings(&m_file)
    {
        Settings::setSharedForTesting(&m_settings);
    }
    // Runs before the members are destroyed, so the shared pointer is cleared while the settings
    // it points to still exist.
    ~ScopedSettings() { Settings::setSharedForTesting(nullptr); }
    Settings& settings() { return m_settings; }

private:
    // The order of the members matters: the file's path comes from the folder, and the settings
    // use the file. They are built in this order and destroyed in reverse.
    pellora::test::TemporaryFolder m_folder;
    QSettings m_file;
    Settings m_settings;
};

} // namespace

TEST(NoteTextSize, ReadAtTheMomentOfUseAndClamped)
{
    ScopedSettings scoped;
    EXPECT_EQ(currentNoteTextSize(), 15.0); // missing
    struct Case {
        QVariant stored;
        double expected;
    };
    // Zero, negative and non-numeric values count as missing and give 15, while positive sizes
    // outside 11 to 36 move to the nearer limit. A fraction within the range is kept.
    for (const Case& c : {Case{0.0, 15}, Case{-4.0, 15}, Case{QStringLiteral("large"), 15}, Case{9.0, 11},
                          Case{11.0, 11}, Case{40.0, 36}, Case{14.5, 14.5}}) {
        // Stores the raw value under the key, which lets the table include text that the typed
        // setter used further down would not take.
        scoped.settings().setValue(SettingsKey::macNoteTextSize, c.stored);
        EXPECT_EQ(currentNoteTextSize(), c.expected) << c.stored.toString().toStdString();
    }
    scoped.settings().setMacNoteTextSize(14.5);
    EXPECT_EQ(fontForTextStyle(NoteTextStyle::body).pointSize, 15.0);
    // The heading size is worked out from the stored 14.5 and rounded once: 14.5 × 1.45 = 21.025.
    // Starting from the rounded body size of 15 would give 21.75 and so 22.
    EXPECT_EQ(fontForTextStyle(NoteTextStyle::heading).pointSize, 21.0); // 21.025
    AttributedText seventeen(QStringLiteral("x"), bodyAttributes(17));
    // No size is passed, so the stored 14.5 is the base: 17 / 14.5 is about 1.17, enough for a
    // subheading.
    EXPECT_EQ(textStyleAt(seventeen, 1), NoteTextStyle::subheading);

    scoped.settings().setMacNoteTextSize(36);
    adjustNoteTextSize(+1);
    EXPECT_EQ(scoped.settings().macNoteTextSize(), 36.0);
    scoped.settings().setMacNoteTextSize(11);
    adjustNoteTextSize(-1);
    EXPECT_EQ(scoped.settings().macNoteTextSize(), 11.0);
    // The stored value starts out above the range, and a step up must bring it to the limit of 36,
    // not to 41.
    scoped.settings().setMacNoteTextSize(40);
    adjustNoteTextSize(+1);
    EXPECT_EQ(scoped.settings().macNoteTextSize(), 36.0);
    scoped.settings().setMacNoteTextSize(15);
    adjustNoteTextSize(+1);
    EXPECT_EQ(currentNoteTextSize(), 16.0);

    scoped.settings().setReadingLineSpacing(QStringLiteral("roomy"));
    EXPECT_EQ(currentReadingLineSpacing(), ReadingLineSpacing::roomy);
}

TEST(NoteTextSize, StyleFontsAreRounded)
{
    EXPECT_EQ(fontForTextStyle(NoteTextStyle::body, 14.5).pointSize, 15.0);

    struct Sizes {
        double size, heading, subheading, body;
    };
    // The sizes include both limits of the range. For headings the factor of 1.45 gives 21.75,
    // 15.95 and 52.2 before rounding to 22, 16 and 52.
    for (const Sizes s : {Sizes{15, 22, 18, 15}, Sizes{11, 16, 13, 11}, Sizes{36, 52, 43, 36}}) {
        const TextFont heading = fontForTextStyle(NoteTextStyle::heading, s.size);
        EXPECT_EQ(heading.pointSize, s.heading);
        EXPECT_TRUE(heading.bold);
        EXPECT_TRUE(heading.isSystemFont());
        EXPECT_EQ(fontForTextStyle(NoteTextStyle::subheading, s.size).pointSize, s.subheading);
        EXPECT_TRUE(fontForTextStyle(NoteTextStyle::subheading, s.size).bold);
        EXPECT_EQ(fontForTextStyle(NoteTextStyle::body, s.size).pointSize, s.body);
        EXPECT_FALSE(fontForTextStyle(NoteTextStyle::body, s.size).bold);
    }
    EXPECT_EQ(noteTextStyleFromRawValue(QStringLiteral("subheading")), NoteTextStyle::subheading);
    EXPECT_EQ(noteTextStyleFromRawValue(QStringLiteral("title")), std::nullopt);
    EXPECT_EQ(rawValue(allNoteTextStyles[0]), QStringLiteral("heading"));
}

TEST(NoteTextStyle, RecognisedBySizeRatioOfTheCharacterBefore)
{
    // Positions 0 and 1 have size 17, 2 and 3 have 16, and 4 and 5 have 20. Position 2 below
    // therefore looks at the "b" and position 3 at the "c". The weights run against the sizes to
    // show that bold plays no part.
    AttributedText text(QStringLiteral("ab"), bodyAttributes(17, false));
    text.append(QStringLiteral("cd"), bodyAttributes(16, true));
    text.append(QStringLiteral("ef"), bodyAttributes(20, false));
    EXPECT_EQ(textStyleAt(text, 0, 15), NoteTextStyle::subheading); // first character at 0
    EXPECT_EQ(textStyleAt(text, 2, 15), NoteTextStyle::subheading); // 17 / 15 = 1.13
    EXPECT_EQ(textStyleAt(text, 3, 15), NoteTextStyle::body);       // 16 / 15 = 1.07, bold or not
    EXPECT_EQ(textStyleAt(text, 99, 15), NoteTextStyle::heading);   // past the end: last character
    EXPECT_EQ(textStyleAt(AttributedText(), 0, 15), NoteTextStyle::body);
    EXPECT_EQ(textStyleAt(AttributedText(QStringLiteral("x")), 1, 15), NoteTextStyle::body); // no font
}

TEST(BodyFontSize, DominantSizeCountsRegularTextFirst)
{
    AttributedText mixed(QString(50, u'a'), bodyAttributes(14));
    mixed.append(QString(50, u'b'), bodyAttributes(16));
    // Both sizes cover 50 characters, so only the rule for ties decides, and the result does not
    // hang on the order of the runs.
    EXPECT_EQ(dominantBodyFontSize(mixed), 14.0); // a tie goes to the smaller size

    EXPECT_EQ(dominantBodyFontSize(AttributedText(QString(100, u'a'), bodyAttributes(14.8))), 15.0);

    AttributedText headings(QString(10, u'h'), bodyAttributes(22, true));
    headings.append(QString(30, u'b'), bodyAttributes(18, true));
    EXPECT_EQ(dominantBodyFontSize(headings), 18.0); // all bold: measured over all runs

    AttributedText withHeading(QString(200, u'h'), bodyAttributes(22, true));
    withHeading.append(QString(20, u'b'), bodyAttributes(13));
    // The bold text is ten times as long, yet the 20 regular characters decide. Otherwise a note
    // with long headings would have its body size taken from them.
    EXPECT_EQ(dominantBodyFontSize(withHeading), 13.0);

    EXPECT_EQ(dominantBodyFontSize(AttributedText(QStringLiteral("no font"))), std::nullopt);
    EXPECT_EQ(dominantBodyFontSize(AttributedText()), std::nullopt);
}

TEST(BodyFontSize, RescalesToTheTargetWithAFloor)
{
    // The 100 characters of size 13 make that the body size, so the factor is 15 / 13, about
    // 1.154. Size 19 becomes 21.92 and then 22, 16 becomes 18.46 and then 18.5, and 7 becomes 8.08
    // and then 8. The last character has no font and must not be given one.
    AttributedText text(QString(100, u'b'), bodyAttributes(13));
    text.append(QStringLiteral("H"), bodyAttributes(19, true));
    text.append(QStringLiteral("S"), bodyAttributes(16, true, true));
    text.append(QStringLiteral("t"), bodyAttributes(7));
    text.append(QStringLiteral("n"), TextAttributes{});
    ASSERT_TRUE(rescaleFontsToBodySize(text, 15));
    EXPECT_EQ(text.attributesAt(0).font->pointSize, 15.0);
    EXPECT_EQ(text.attributesAt(100).font->pointSize, 22.0);
    const TextFont sub = *text.attributesAt(101).font;
    EXPECT_EQ(sub.pointSize, 18.5);
    EXPECT_TRUE(sub.bold);
    EXPECT_TRUE(sub.italic);
    EXPECT_EQ(text.attributesAt(102).font->pointSize, 8.0);
    EXPECT_FALSE(text.attributesAt(103).font.has_value());

    AttributedText close(QStringLiteral("body"), bodyAttributes(15));
    // A difference of 0.4 is too small to act on, so the call returns false and leaves the fonts
    // alone. A target of 0 is refused in the same way.
    EXPECT_FALSE(rescaleFontsToBodySize(close, 15.4));
    EXPECT_EQ(close.attributesAt(0).font->pointSize, 15.0);
    EXPECT_FALSE(rescaleFontsToBodySize(close, 0));
}

TEST(ReadingLineSpacing, CasesAndSpaceAfterALine)
{
    EXPECT_EQ(readingLineSpacingFromRawValue(QStringLiteral("extraRoomy")), ReadingLineSpacing::extraRoomy);
    // An unknown name falls back to normal, unlike the text style lookup, which returns no value.
    EXPECT_EQ(readingLineSpacingFromRawValue(QStringLiteral("tight")), ReadingLineSpacing::normal);
    EXPECT_EQ(label(ReadingLineSpacing::extraRoomy), QStringLiteral("Extra Roomy"));
    EXPECT_EQ(lineSpacingFactor(ReadingLineSpacing::roomy), 0.3);

    AttributedText text(QStringLiteral("Heading\n"), bodyAttributes(22, true));
    text.append(QStringLiteral("body\n"), bodyAttributes(15));
    text.append(QStringLiteral("x"), TextAttributes{});
    const double roomy = lineSpacingFactor(ReadingLineSpacing::roomy);
    // Position 12 is the line break after "body", with size 15, and position 7 is the one after
    // "Heading", with size 22. The space is 0.3 times the size of that line's font, so the size of
    // 15 passed in does not affect the heading's 6.6.
    EXPECT_DOUBLE_EQ(extraSpaceAfterLine(text, 12, roomy, 15), 4.5);
    EXPECT_DOUBLE_EQ(extraSpaceAfterLine(text, 7, roomy, 15), 6.6);
    EXPECT_DOUBLE_EQ(extraSpaceAfterLine(text, 500, roomy, 17), 0.3 * 17); // no font: note text size
    EXPECT_EQ(extraSpaceAfterLine(text, 12, lineSpacingFactor(ReadingLineSpacing::normal), 15), 0.0);
    EXPECT_EQ(extraSpaceAfterLine(AttributedText(), 0, roomy, 15), 0.0);
}

TEST(Checkboxes, BoxesWithoutIdentityGetOneWithTheStateOfTheirCharacter)
{
    // Three boxes without an identity, one of them in the middle of a line: a box counts wherever
    // it stands, not just as a list marker.
    AttributedText text(QStringLiteral("\u2611 done\n\u2610 open and \u2611 inline"), bodyAttributes(15));
    TextAttributes known = bodyAttributes(15);
    known.checkboxID = QStringLiteral("KEEP-ME");
    known.checkboxState = false; // deliberately unlike its character: it is not derived again
    text.append(QStringLiteral("\u2611"), known);

    normalizeCheckboxes(text);
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList ids;
    for (int i = 0; i < text.length(); ++i) {
        const QChar c = text.string()[i];
        const TextAttributes& attributes = text.attributesAt(i);
        // Any other character must have neither attribute, which shows that an identity covers the
        // box alone and not the text of its line.
        if (c != QChar(0x2610) && c != QChar(0x2611)) {
            EXPECT_TRUE(attributes.checkboxID.isEmpty()) << i;
            EXPECT_FALSE(attributes.checkboxState.has_value()) << i;
            continue;
        }
        // The last character is the box that came with an identity. It keeps its state of false
        // although its character is the ticked one.
        if (i == text.length() - 1) {
            EXPECT_EQ(attributes.checkboxID, QStringLiteral("KEEP-ME"));
            EXPECT_EQ(attributes.checkboxState, false);
            continue;
        }
        EXPECT_TRUE(uuid.match(attributes.checkboxID).hasMatch()) << attributes.checkboxID.toStdString();
        EXPECT_EQ(attributes.checkboxState, c == QChar(0x2611));
        ids << attributes.checkboxID;
    }
    EXPECT_EQ(ids.size(), 3);
    // The count stays at 3 after duplicates are removed, so each box received an identity of its
    // own.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);

    AttributedText empty;
    normalizeCheckboxes(empty);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(checkboxIDAttributeName(), QStringLiteral("wrenfold.checkboxID"));
    EXPECT_EQ(checkboxStateAttributeName(), QStringLiteral("wrenfold.checkboxState"));
}
