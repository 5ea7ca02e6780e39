// The real dictionary (US English through Enchant and Hunspell, installed with the app's packages).
#include "richtext/spelling/EnchantSpellChecker.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(EnchantSpellChecker, ChecksWordsAndGuessesTheRightOne)
{
    const std::unique_ptr<SpellChecker> checker = makeEnchantSpellChecker({QStringLiteral("en_US")});
    // Every check below calls through this pointer, so without an en_US dictionary the test has to
    // stop here.
    ASSERT_NE(checker, nullptr);
    for (const char* word : {"receive", "don't", "Garden", "seeds"})
        EXPECT_TRUE(checker->isCorrect(QString::fromUtf8(word))) << word;
    for (const char* word : {"recieve", "gardn", "teh"})
        EXPECT_FALSE(checker->isCorrect(QString::fromUtf8(word))) << word;
    // The 3 is an upper limit: fewer guesses pass too, but the right word has to be among those
    // returned.
    const QStringList guesses = checker->suggestions(QStringLiteral("recieve"), 3);
    EXPECT_LE(guesses.size(), 3);
    EXPECT_TRUE(guesses.contains(QStringLiteral("receive"))) << guesses.join(u',').toStdString();
    // Far too long to be a word: not handed to the dictionary.
    EXPECT_TRUE(checker->isCorrect(QString(500, QLatin1Char('x'))));
    EXPECT_TRUE(checker->suggestions(QString(500, QLatin1Char('x')), 3).isEmpty());

    // Ignoring a word acts on this same checker, and the very next question must already accept
    // it.
    checker->ignoreForSession(QStringLiteral("Pellorian"));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("Pellorian")));
}

TEST(EnchantSpellChecker, NoDictionaryForTheLanguagesGivesNone)
{
    // Failure is reported as a null pointer, both for a language without a dictionary and for an
    // empty list.
    EXPECT_EQ(makeEnchantSpellChecker({QStringLiteral("xx_NOPE")}), nullptr);
    EXPECT_EQ(makeEnchantSpellChecker({}), nullptr);
    // The first language with a dictionary is taken.
    EXPECT_NE(makeEnchantSpellChecker({QStringLiteral("xx_NOPE"), QStringLiteral("en_US")}), nullptr);
}

TEST(EnchantSpellChecker, TriesTheLocaleThenItsLanguageThenUsEnglish)
{
    struct Case {
        QString locale;
        QStringList languages;
    };
    // The lists are in the order of trying. de_CH gives itself, then de, then en_US; en_US already
    // heads its own list, so it is not added again and only en follows. C and an empty locale
    // leave en_US alone.
    const Case cases[] = {
        {QStringLiteral("de_CH"), {QStringLiteral("de_CH"), QStringLiteral("de"), QStringLiteral("en_US")}},
        {QStringLiteral("en_US"), {QStringLiteral("en_US"), QStringLiteral("en")}},
        {QStringLiteral("fr"), {QStringLiteral("fr"), QStringLiteral("en_US")}},
        {QStringLiteral("C"), {QStringLiteral("en_US")}},
        {QString(), {QStringLiteral("en_US")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preferredSpellingLanguages(c.locale), c.languages) << c.locale.toStdString();
}

} // namespace
} // namespace pellora
