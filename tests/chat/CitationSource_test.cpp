/*
 * Pins down value equality for citation sources and the text form of the parent type. One fixed
 * source serves as the baseline: a table of small edits each has to make it unequal, and further
 * cases cover the floating-point score, where NaN and signed zero behave unlike ordinary values.
 * The raw-value checks run in both directions, from type to text and back, with near misses that
 * must give no type.
 */
#include "chat/CitationSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace pellora {
namespace {

// The fields are filled by position, so this list has to follow the member order of
// CitationSource. Each call builds a new object, which lets a test alter its copy freely.
CitationSource sample()
{
    return CitationSource{QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                          2,
                          ParentType::note,
                          QStringLiteral("note-1"),
                          QStringLiteral("Note: Groceries"),
                          10,
                          42,
                          QStringLiteral("Milk and eggs."),
                          QStringLiteral("Milk and eggs.\nBread."),
                          {QStringLiteral("home"), QStringLiteral("weekly")},
                          0.75};
}

TEST(CitationSourceTest, EqualOnlyWhenEveryFieldIsEqual)
{
    EXPECT_EQ(sample(), sample());

    const std::pair<const char*, std::function<void(CitationSource&)>> changes[] = {
        {"id", [](CitationSource& s) { s.id = s.id.toLower(); }},
        {"sourceNumber", [](CitationSource& s) { s.sourceNumber = 3; }},
        {"parentType", [](CitationSource& s) { s.parentType = ParentType::transcript; }},
        {"parentId", [](CitationSource& s) { s.parentId = QStringLiteral("note-2"); }},
        {"parentInfo", [](CitationSource& s) { s.parentInfo = QStringLiteral("Note: Untitled"); }},
        {"startChar", [](CitationSource& s) { s.startChar = 11; }},
        {"endChar", [](CitationSource& s) { s.endChar = 41; }},
        {"snippet", [](CitationSource& s) { s.snippet += u' '; }},
        {"fullText", [](CitationSource& s) { s.fullText = QStringLiteral("Milk and eggs.\r\nBread."); }},
        {"tags order", [](CitationSource& s) { s.tags = {QStringLiteral("weekly"), QStringLiteral("home")}; }},
        {"tags length", [](CitationSource& s) { s.tags.removeLast(); }},
        {"relevanceScore", [](CitationSource& s) { s.relevanceScore = 0.7500001; }},
        // Characters, not canonical equivalence: "é" precomposed and decomposed differ.
        {"composed text", [](CitationSource& s) { s.snippet = QString::fromUtf8("caf\u00e9"); }},
    };
    // Every round starts from a new sample, so a failure points to the one field named in the
    // trace and not to edits piled up from earlier rounds.
    for (const auto& [field, change] : changes) {
        SCOPED_TRACE(field);
        CitationSource changed = sample();
        change(changed);
        EXPECT_NE(changed, sample());
    }

    // Both strings display the same but differ in length: "cafe" plus U+0301 is five UTF-16 units,
    // "caf" plus U+00E9 is four.
    CitationSource decomposed = sample();
    decomposed.snippet = QString::fromUtf8("cafe\u0301");
    CitationSource composed = sample();
    composed.snippet = QString::fromUtf8("caf\u00e9");
    EXPECT_NE(decomposed, composed);
}

TEST(CitationSourceTest, ANotANumberScoreEqualsNothing)
{
    CitationSource source = sample();
    source.relevanceScore = std::numeric_limits<double>::quiet_NaN();
    const CitationSource copy = source;
    EXPECT_NE(source, copy);
    // Comparing an object with itself rules out a shortcut that treats the same address as equal.
    EXPECT_NE(source, source);

    CitationSource zero = sample();
    zero.relevanceScore = 0.0;
    CitationSource negativeZero = sample();
    // The two zeros differ in their sign bit, so a bytewise comparison would fail here.
    negativeZero.relevanceScore = -0.0;
    EXPECT_EQ(zero, negativeZero) << "numeric equality";
}

TEST(ParentTypeTest, RawValuesMatchExactly)
{
    EXPECT_EQ(rawValue(ParentType::note), QStringLiteral("NOTE"));
    EXPECT_EQ(rawValue(ParentType::transcript), QStringLiteral("TRANSCRIPT"));
    EXPECT_EQ(parentTypeFromRawValue(u"NOTE"), ParentType::note);
    EXPECT_EQ(parentTypeFromRawValue(u"TRANSCRIPT"), ParentType::transcript);
    // Parsing neither folds case nor trims spaces, and a longer string that begins with a valid
    // value is refused too.
    for (const char16_t* other : {u"note", u"Note", u" NOTE", u"NOTE ", u"", u"TRANSCRIPTS"})
        EXPECT_EQ(parentTypeFromRawValue(other), std::nullopt) << QString::fromUtf16(other).toStdString();
}

} // namespace
} // namespace pellora
