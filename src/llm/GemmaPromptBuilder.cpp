/*
 * Composes prompts and searches for the richest one that fits the token limit. fit() cuts the
 * question once, then has buildPrompt() make candidates from the most generous to the smallest and
 * asks the caller's counter about each; buildPrompt() formats the passages through sourceEntry().
 * No state is kept between calls.
 */
#include "llm/GemmaPromptBuilder.h"

#include "base/Graphemes.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace pellora {

QString GemmaPromptBuilder::sourceEntry(const PromptSource& source, qsizetype index, qsizetype budget)
{
    QString passage = source.text;
    // The dots are added after the cut, so a shortened passage is budget + 3 characters long.
    if (Graphemes::count(passage) > budget)
        passage = Graphemes::prefix(passage, budget) + QStringLiteral("...");
    // Index 0 becomes "[1]", the numbering the instructions ask the model to cite.
    return QStringLiteral("[") + QString::number(index + 1) + QStringLiteral("] ") + source.label
        + QStringLiteral("\n") + passage;
}

QString GemmaPromptBuilder::buildPrompt(const QString& cutQuestion, const QList<PromptSource>& sources, qsizetype count,
                                        qsizetype budget, const std::optional<PreviousExchange>& previousExchange)
{
    // Callers may ask for more sources than there are: a count of 5 with 2 sources takes 2, and a
    // negative count takes none.
    const qsizetype taken = std::clamp<qsizetype>(count, 0, sources.size());

    QString history;
    if (previousExchange) {
        // Nothing marks a cut: the model only needs the gist of the exchange.
        history = QStringLiteral("EARLIER IN THIS CONVERSATION:\nThey asked: ")
            + Graphemes::prefix(previousExchange->question, exchangeQuestionLimit)
            + QStringLiteral("\nYou answered: ") + Graphemes::prefix(previousExchange->answer, exchangeAnswerLimit)
            + QStringLiteral("\n");
    }

    if (taken == 0) {
        return history + QStringLiteral("The user asked: ") + cutQuestion
            + QStringLiteral("\n\nI searched through the notes but couldn't find any relevant information.\n"
                             "Please respond naturally saying you couldn't find information about this topic in "
                             "their notes.\nKeep it brief and friendly. Use plain text only.");
    }

    QStringList entries;
    entries.reserve(taken);
    for (qsizetype i = 0; i < taken; ++i)
        entries.append(sourceEntry(sources.at(i), i, budget));

    return QStringLiteral("Answer the question based on these notes. Be concise and helpful.\n\nNOTES:\n")
        + entries.join(QStringLiteral("\n\n"))
        + QStringLiteral("\n\nINSTRUCTIONS:\n"
                         "- Answer the question using information from the notes above\n"
                         "- Cite sources with [1], [2] etc.\n"
                         "- If the notes don't contain the answer, say so\n"
                         "- Be conversational and friendly\n"
                         "- Use plain text only, no special formatting\n\n")
        + history + QStringLiteral("QUESTION: ") + cutQuestion;
}

FittedPrompt GemmaPromptBuilder::fit(const QString& question, const QList<PromptSource>& sources,
                                     const std::optional<PreviousExchange>& previousExchange,
                                     const TokenCounter& countTokens)
{
    // The cut is made once, so every candidate carries the same question and only sources,
    // passages and the exchange vary.
    const QString cutQuestion = Graphemes::prefix(question, questionLimit);
    const qsizetype topCount = std::min(sources.size(), maxSources);

    // Passing maxSources is fine even for an empty list, since buildPrompt() clamps it; the result
    // then reports 0 sources and holds the "couldn't find" wording.
    if (sources.isEmpty() || !countTokens) {
        return {buildPrompt(cutQuestion, sources, maxSources, sourceBudgets.front(), previousExchange),
                int(topCount)};
    }

    // Giving up the previous exchange is the last resort: every allowed count and budget is tried
    // with it before any is tried without it.
    std::vector<std::optional<PreviousExchange>> variants;
    if (previousExchange)
        variants.push_back(previousExchange);
    variants.push_back(std::nullopt);

    for (const std::optional<PreviousExchange>& exchange : variants) {
        // Passages shrink before a source is dropped: five sources go through all budgets before
        // four are tried at 800. With an exchange and five sources that is at most 5 x 4 counts
        // with it and 5 x 5 without, 45 in all.
        for (qsizetype count = topCount; count >= 1; --count) {
            for (const qsizetype budget : sourceBudgets) {
                if (exchange && budget < smallestBudgetWithExchange)
                    continue;
                QString prompt = buildPrompt(cutQuestion, sources, count, budget, exchange);
                const std::optional<int64_t> tokens = countTokens(prompt);
                // The limit is exclusive: 1728 tokens pass, 1729 do not.
                if (tokens && *tokens < tokenLimit)
                    return {std::move(prompt), int(count)};
            }
        }
    }
    return {buildPrompt(cutQuestion, sources, 1, sourceBudgets.back(), std::nullopt), 1};
}

} // namespace pellora
