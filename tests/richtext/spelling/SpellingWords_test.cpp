/*
 * Checks which parts of a paragraph are offered for spelling, by cutting out the ranges found and
 * comparing the resulting words, in order, with a table.
 */
#include "richtext/spelling/SpellingWords.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace pellora {
namespace {

QStringList wordsOf(const QString& paragraph)
{
    QStringList words;
    // Each range is a start and a length within the paragraph, so a range off by one shows up as a
    // wrong word.
    for (const TextRange& range : spellingWordsIn(paragraph))
        words << paragraph.mid(range.start, range.length);
    return words;
}

TEST(SpellingWords, TakesTheWordsAndLeavesAddressesNumbersAndAbbreviations)
{
    struct Case {
        QString paragraph;
        QStringList words;
    };
    // An apostrophe inside a word stays and quotes around it go, while a hyphen splits. Whatever
    // holds a digit is left out whole: "room 4B at 10am" gives room and at, with no stray "B" or
    // "am". Addresses and paths are dropped whole too, not cut at their dots or slashes.
    const Case cases[] = {
        {QStringLiteral("Plant the seeds."), {QStringLiteral("Plant"), QStringLiteral("the"), QStringLiteral("seeds")}},
        {QStringLiteral("don't stop, O\u2019Brien's"), {QStringLiteral("don't"), QStringLiteral("stop"), QStringLiteral("O\u2019Brien's")}},
        {QStringLiteral("'quoted' words"), {QStringLiteral("quoted"), QStringLiteral("words")}},
        {QStringLiteral("well-known"), {QStringLiteral("well"), QStringLiteral("known")}},
        {QStringLiteral("room 4B at 10am"), {QStringLiteral("room"), QStringLiteral("at")}},
        {QStringLiteral("ask NASA or the UN"), {QStringLiteral("ask"), QStringLiteral("or"), QStringLiteral("the")}},
        {QStringLiteral("see www.exampel.org now"), {QStringLiteral("see"), QStringLiteral("now")}},
        {QStringLiteral("mail ann@exampel.org or /usr/shre"), {QStringLiteral("mail"), QStringLiteral("or")}},
        {QStringLiteral("caf\u00E9 na\u00EFve \u00FCber"), {QStringLiteral("caf\u00E9"), QStringLiteral("na\u00EFve"), QStringLiteral("\u00FCber")}},
        {QStringLiteral("\u2610 task \uFFFC"), {QStringLiteral("task")}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordsOf(c.paragraph), c.words) << c.paragraph.toStdString();
}

} // namespace
} // namespace pellora
