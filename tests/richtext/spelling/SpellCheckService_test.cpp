/*
 * Drives SpellCheckService with checkers whose answers each test fixes. A first verdict() returns
 * unknown and queues the word; the test then runs the event loop until verdictsChanged arrives and
 * asks again for the settled answer. Guesses come back through a callback tied to a receiver
 * object, and the installed service is a pointer shared by the whole process.
 */
#include "richtext/spelling/SpellCheckService.h"
#include "support/EventLoop.h"

#include "../FakeSpellChecker.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using Verdict = SpellCheckService::Verdict;

// Returns as soon as the count is reached, or false when the limit runs out. Make the spy before
// asking for words, as it counts only signals sent after it was made.
bool waitFor(const QSignalSpy& spy, int count = 1)
{
    return test::processEventsUntil([&] { return spy.count() >= count; }, 10'000);
}

TEST(SpellCheckService, AnswersAtOnceWithWhatItKnowsAndChecksTheRestInOneBatch)
{
    SpellCheckService service(test::fakeCheckerFactory({QStringLiteral("seeds"), QStringLiteral("plant")}));
    QSignalSpy changed(&service, &SpellCheckService::verdictsChanged);
    for (const QString& word : {QStringLiteral("plant"), QStringLiteral("seedz"), QStringLiteral("seeds")})
        EXPECT_EQ(service.verdict(word), Verdict::unknown);
    EXPECT_EQ(service.verdict(QStringLiteral("plant")), Verdict::unknown); // asked twice, checked once
    // No event loop turn ran between the four calls above, so their words go in one batch: one
    // signal, and three words checked for four questions.
    ASSERT_TRUE(waitFor(changed));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(service.wordsChecked(), 3);
    EXPECT_EQ(service.verdict(QStringLiteral("plant")), Verdict::correct);
    EXPECT_EQ(service.verdict(QStringLiteral("seedz")), Verdict::misspelt);
    EXPECT_EQ(service.verdict(QStringLiteral("Seeds")), Verdict::unknown); // each spelling is its own word
}

TEST(SpellCheckService, IgnoredAndLearntWordsAreCorrectAtOnce)
{
    SpellCheckService service(test::fakeCheckerFactory({}));
    QSignalSpy changed(&service, &SpellCheckService::verdictsChanged);
    service.verdict(QStringLiteral("Pellora"));
    service.verdict(QStringLiteral("kale"));
    ASSERT_TRUE(waitFor(changed));
    ASSERT_EQ(service.verdict(QStringLiteral("Pellora")), Verdict::misspelt);
    // No events are processed from here on, so both new verdicts must hold without waiting for
    // another verdictsChanged.
    service.ignore(QStringLiteral("Pellora"));
    service.addToDictionary(QStringLiteral("kale"));
    EXPECT_EQ(service.verdict(QStringLiteral("Pellora")), Verdict::correct);
    EXPECT_EQ(service.verdict(QStringLiteral("kale")), Verdict::correct);
}

TEST(SpellCheckService, GuessesReachOnlyAReceiverThatIsStillThere)
{
    SpellCheckService service(test::fakeCheckerFactory({}, {{QStringLiteral("sede"), {QStringLiteral("seed"), QStringLiteral("side")}}}));
    QObject receiver;
    QStringList heard;
    bool answered = false;
    service.suggest(QStringLiteral("sede"), &receiver, [&](const QStringList& guesses) {
        heard = guesses;
        answered = true;
    });
    ASSERT_TRUE(test::processEventsUntil([&] { return answered; }, 10'000));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("seed"), QStringLiteral("side")}));

    bool lateAnswer = false;
    auto gone = std::make_unique<QObject>();
    service.suggest(QStringLiteral("sede"), gone.get(), [&](const QStringList&) { lateAnswer = true; });
    gone.reset();
    // A check queued behind the guesses shows that the worker has answered both.
    QSignalSpy changed(&service, &SpellCheckService::verdictsChanged);
    service.verdict(QStringLiteral("later"));
    ASSERT_TRUE(waitFor(changed));
    // One more turn, so that an answer still posted when the signal came would run its callback
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(lateAnswer);
}

TEST(SpellCheckService, WithoutADictionaryEveryWordIsCorrect)
{
    // Even a null checker has to lead to a signal and an answer, or the word would stay unknown.
    SpellCheckService service([] { return std::unique_ptr<SpellChecker>(); });
    QSignalSpy changed(&service, &SpellCheckService::verdictsChanged);
    service.verdict(QStringLiteral("anythng"));
    ASSERT_TRUE(waitFor(changed));
    EXPECT_EQ(service.verdict(QStringLiteral("anythng")), Verdict::correct);
}

TEST(SpellCheckService, TheInstalledServiceGoesWithIt)
{
    EXPECT_EQ(SpellCheckService::installed(), nullptr);
    {
        // The inner scope ends the service's life with no call to uninstall it, so the null below
        // shows that its destruction clears the pointer.
        SpellCheckService service(test::fakeCheckerFactory({}));
        SpellCheckService::install(&service);
        EXPECT_EQ(SpellCheckService::installed(), &service);
    }
    EXPECT_EQ(SpellCheckService::installed(), nullptr);
}

} // namespace
} // namespace pellora
