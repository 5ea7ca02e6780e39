/*
 * Checks the exact wording of the prompt and the search that shrinks it below a token limit. The
 * fit method shows a counter one candidate after another, shortening the passages first, then
 * dropping sources, then the previous exchange, and takes the first whose count is low enough. The
 * tests pass counters that return fixed numbers or record what they are shown, and compare the
 * result with buildPrompt, whose text is spelled out in tests of its own. Without sources or
 * without a counter, fit builds a single prompt and searches nothing.
 */
#include "llm/GemmaPromptBuilder.h"

#include "base/Graphemes.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace pellora {
namespace {

// Three emoji held together by two zero-width joiners: five code points and eight UTF-16 units, so
// a cut that counted either of those would come too early or split it.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character

QString repeated(const QString& unit, qsizetype count)
{
    return unit.repeated(count);
}

// Every source repeats a letter of its own (a, b, c and so on), so a missing or swapped source
// changes the prompt. The default of 900 is above 800, the first budget tried, so even that one
// cuts.
QList<PromptSource> sourcesOf(int count, qsizetype length = 900)
{
    QList<PromptSource> sources;
    for (int i = 0; i < count; ++i)
        sources.append({QStringLiteral("Note: Title %1").arg(i + 1), repeated(QString(QChar(u'a' + i)), length)});
    return sources;
}

const QString instructions = QStringLiteral(
    "\n\nINSTRUCTIONS:\n- Answer the question using information from the notes above\n- Cite sources with [1], [2] "
    "etc.\n- If the notes don't contain the answer, say so\n- Be conversational and friendly\n- Use plain text "
    "only, no special formatting\n\n");

TEST(GemmaPromptBuilder, sourceEntryCutsPassagesLongerThanTheBudgetInCharacters)
{
    const struct {
        const char* name;
        QString passage;
        qsizetype budget;
        QString expectedPassage;
    } cases[] = {
        {"exactly the budget stays whole", repeated("x", 800), 800, repeated("x", 800)},
        {"one more is cut", repeated("x", 801), 800, repeated("x", 800) + "..."},
        {"a family emoji counts as one character", repeated(family, 101), 100, repeated(family, 100) + "..."},
        {"emoji passage at the budget", repeated(family, 100), 100, repeated(family, 100)},
        {"empty passage", QString(), 100, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index counts from zero, so 2 is printed as [3]. The dots come on top of the budget:
        // 801 characters at a budget of 800 become 803.
        EXPECT_EQ(GemmaPromptBuilder::sourceEntry({"Note: Plans", c.passage}, 2, c.budget),
                  "[3] Note: Plans\n" + c.expectedPassage);
    }
}

TEST(GemmaPromptBuilder, buildsTheNotesPromptWithHistory)
{
    const QList<PromptSource> sources{{"Note: Trip", "Flights on Monday."}, {"Note: Budget", "Hotel 300."}};
    // Each part is ten characters over what is kept of it, 200 for the question and 500 for the
    // answer. Unlike a source's passage, neither gets dots where it is cut.
    const PreviousExchange previous{repeated("q", 210), repeated("r", 510)};
    const QString prompt = GemmaPromptBuilder::buildPrompt("When do we fly?", sources, 2, 800, previous);
    EXPECT_EQ(prompt, "Answer the question based on these notes. Be concise and helpful.\n\nNOTES:\n"
                      "[1] Note: Trip\nFlights on Monday.\n\n[2] Note: Budget\nHotel 300."
                          + instructions + "EARLIER IN THIS CONVERSATION:\nThey asked: " + repeated("q", 200)
                          + "\nYou answered: " + repeated("r", 500) + "\nQUESTION: When do we fly?");
    // Fewer sources than asked for: all of them, nothing more.
    EXPECT_EQ(GemmaPromptBuilder::buildPrompt("Q", sources.mid(0, 1), 5, 800, std::nullopt),
              "Answer the question based on these notes. Be concise and helpful.\n\nNOTES:\n"
              "[1] Note: Trip\nFlights on Monday."
                  + instructions + "QUESTION: Q");
}

TEST(GemmaPromptBuilder, buildsTheNoNotesPrompt)
{
    const QString tail = QStringLiteral(
        "\n\nI searched through the notes but couldn't find any relevant information.\nPlease respond naturally "
        "saying you couldn't find information about this topic in their notes.\nKeep it brief and friendly. Use "
        "plain text only.");
    EXPECT_EQ(GemmaPromptBuilder::buildPrompt("Where is the key?", {}, 5, 800, std::nullopt),
              "The user asked: Where is the key?" + tail);
    EXPECT_EQ(GemmaPromptBuilder::buildPrompt("Where is it?", {}, 5, 800, PreviousExchange{"Any keys?", "No."}),
              "EARLIER IN THIS CONVERSATION:\nThey asked: Any keys?\nYou answered: No.\nThe user asked: Where is it?"
                  + tail);
}

TEST(GemmaPromptBuilder, cutsTheQuestionAt600Characters)
{
    const QString question = repeated(family, 700);
    // A count of 10 accepts the first candidate, so only the question's own limit is at work here.
    const FittedPrompt fitted = GemmaPromptBuilder::fit(question, sourcesOf(1), std::nullopt,
                                                        [](const QString&) { return int64_t(10); });
    EXPECT_TRUE(fitted.text.endsWith("QUESTION: " + repeated(family, 600)));
    EXPECT_FALSE(fitted.text.endsWith("QUESTION: " + repeated(family, 601)));

    const FittedPrompt noSources = GemmaPromptBuilder::fit(question, {}, std::nullopt, {});
    // The line breaks right after the 600th character show that no dots mark the cut. Those 600
    // characters are 4800 UTF-16 units.
    EXPECT_TRUE(noSources.text.startsWith("The user asked: " + repeated(family, 600) + "\n\n"));
}

// The candidates a counter that accepts nothing is shown, in order, as (sources, budget, with exchange).
using Candidate = std::tuple<qsizetype, qsizetype, bool>;

// Spells out the search as plain loops: the exchange outermost, then the source count downwards,
// then the budgets as declared. Three sources with an exchange give 3 * 4 = 12 candidates that
// keep it and 3 * 5 = 15 that don't.
std::vector<Candidate> expectedOrder(qsizetype topCount, bool withExchange)
{
    std::vector<Candidate> order;
    for (const bool exchange : withExchange ? std::vector<bool>{true, false} : std::vector<bool>{false}) {
        for (qsizetype count = topCount; count >= 1; --count) {
            for (const qsizetype budget : GemmaPromptBuilder::sourceBudgets) {
                // Budgets under 180 wait until the exchange has been dropped, which leaves four of
                // the five while it is kept.
                if (!(exchange && budget < 180))
                    order.emplace_back(count, budget, exchange);
            }
        }
    }
    return order;
}

TEST(GemmaPromptBuilder, searchesCandidatesInOrderAndFallsBackToOneShortSource)
{
    const PreviousExchange previous{"Earlier?", "Yes."};
    // Three stays below the cap of five sources, five meets it and seven exceeds it, so the last
    // two go through equally many candidates.
    for (const int sourceCount : {3, 5, 7}) {
        for (const bool withExchange : {true, false}) {
            SCOPED_TRACE(testing::Message() << sourceCount << " sources, exchange " << withExchange);
            const QList<PromptSource> sources = sourcesOf(sourceCount);
            const std::optional<PreviousExchange> exchange =
                withExchange ? std::optional<PreviousExchange>(previous) : std::nullopt;
            QStringList seen;
            const FittedPrompt fitted =
                GemmaPromptBuilder::fit("What?", sources, exchange, [&seen](const QString& prompt) {
                    seen.append(prompt);
                    // The smallest count that is refused, so the search runs through every
                    // candidate.
                    return int64_t(1729);
                });

            QStringList expected;
            for (const auto& [count, budget, withIt] : expectedOrder(std::min(sourceCount, 5), withExchange)) {
                expected.append(GemmaPromptBuilder::buildPrompt(
                    "What?", sources, count, budget, withIt ? exchange : std::nullopt));
            }
            EXPECT_EQ(seen, expected);
            // Per source count there are 4 + 5 = 9 candidates with an exchange and 5 without: 45
            // or 25 once there are five sources.
            EXPECT_EQ(seen.size(), withExchange ? std::min(sourceCount, 5) * 9 : std::min(sourceCount, 5) * 5);
            // Nothing fits: one source, 100 characters, no exchange, never counted.
            EXPECT_EQ(fitted.sourceCount, 1);
            EXPECT_EQ(fitted.text, GemmaPromptBuilder::buildPrompt("What?", sources, 1, 100, std::nullopt));
        }
    }
}

TEST(GemmaPromptBuilder, acceptsTheFirstCandidateBelowTheTokenLimit)
{
    const QList<PromptSource> sources = sourcesOf(3);
    const PreviousExchange previous{"Earlier?", "Yes."};

    int calls = 0;
    const FittedPrompt first = GemmaPromptBuilder::fit("Q", sources, previous, [&calls](const QString&) {
        ++calls;
        // The highest count still accepted, so the first and largest candidate wins.
        return int64_t(1728);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first.sourceCount, 3);
    EXPECT_EQ(first.text, GemmaPromptBuilder::buildPrompt("Q", sources, 3, 800, previous));

    // 1729 is refused; a count that cannot be taken is refused too.
    calls = 0;
    const FittedPrompt third =
        GemmaPromptBuilder::fit("Q", sources, previous, [&calls](const QString&) -> std::optional<int64_t> {
            ++calls;
            if (calls == 1)
                return int64_t(1729);
            if (calls == 2)
                return std::nullopt;
            return int64_t(5);
        });
    EXPECT_EQ(calls, 3);
    // Two refusals only move on to the third budget, 300; the sources and the exchange are all
    // still there.
    EXPECT_EQ(third, (FittedPrompt{GemmaPromptBuilder::buildPrompt("Q", sources, 3, 300, previous), 3}));

    // Once every candidate with the exchange fails, the search restarts at the top count and 800.
    calls = 0;
    const FittedPrompt without = GemmaPromptBuilder::fit("Q", sources, previous, [&calls](const QString&) {
        // Refuses the 12 candidates that keep the exchange (three source counts, four budgets
        // each) and accepts the 13th, the first without it.
        return int64_t(++calls <= 12 ? 5000 : 3);
    });
    EXPECT_EQ(without, (FittedPrompt{GemmaPromptBuilder::buildPrompt("Q", sources, 3, 800, std::nullopt), 3}));
}

TEST(GemmaPromptBuilder, buildsOneUncheckedPromptWithoutModelOrSources)
{
    const PreviousExchange previous{"Earlier?", "Yes."};
    // No model: five sources at 800, the exchange kept, the top count reported.
    const QList<PromptSource> seven = sourcesOf(7);
    // The empty counter stands for the missing model: with nothing to measure by, the first
    // candidate is taken as it is.
    const FittedPrompt noModel = GemmaPromptBuilder::fit("Q", seven, previous, {});
    EXPECT_EQ(noModel, (FittedPrompt{GemmaPromptBuilder::buildPrompt("Q", seven, 5, 800, previous), 5}));

    const QList<PromptSource> two = sourcesOf(2);
    // Below the cap, the reported count is the number of sources given.
    EXPECT_EQ(GemmaPromptBuilder::fit("Q", two, std::nullopt, {}).sourceCount, 2);

    // No sources: the no-notes prompt, 0 sources, the counter never asked.
    int calls = 0;
    const FittedPrompt none = GemmaPromptBuilder::fit("Q", {}, previous, [&calls](const QString&) {
        ++calls;
        // This count would be accepted, so only the number of calls can show whether the counter
        // was asked.
        return int64_t(1);
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(none.sourceCount, 0);
    // The exchange stays in the prompt for a question without sources.
    EXPECT_TRUE(none.text.startsWith("EARLIER IN THIS CONVERSATION:\nThey asked: Earlier?"));
}

} // namespace
} // namespace pellora
