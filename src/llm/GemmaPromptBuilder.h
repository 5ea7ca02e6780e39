#pragma once

#include "llm/PromptSource.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace pellora {

// Builds the chat model's prompt from a question, its numbered sources and the previous
// exchange, and shrinks it (fewer sources, shorter passages, no previous exchange) until the
// model's tokenizer counts fewer than tokenLimit tokens. Lengths count characters (grapheme
// clusters). Pure: the token count comes from the caller.
class GemmaPromptBuilder {
public:
    static constexpr qsizetype questionLimit = 600;
    static constexpr qsizetype maxSources = 5;
    // Per-source character budgets, tried in this order.
    static constexpr std::array<qsizetype, 5> sourceBudgets{800, 500, 300, 180, 100};
    // While the previous exchange is in the prompt, smaller budgets are not tried.
    static constexpr qsizetype smallestBudgetWithExchange = 180;
    static constexpr qsizetype exchangeQuestionLimit = 200;
    static constexpr qsizetype exchangeAnswerLimit = 500;
    // A prompt is accepted with fewer tokens than this.
    static constexpr int64_t tokenLimit = 1729;

    // The prompt's token count as the model will read it; none when it cannot be counted (that
    // candidate is then not accepted).
    using TokenCounter = std::function<std::optional<int64_t>(const QString& prompt)>;

    // "[n] label\npassage", the passage cut to `budget` characters with "..." when longer.
    static QString sourceEntry(const PromptSource& source, qsizetype index, qsizetype budget);

    // One candidate prompt from the already cut question, the first `count` sources with the
    // given budget, and the previous exchange when given.
    static QString buildPrompt(const QString& cutQuestion, const QList<PromptSource>& sources, qsizetype count,
                               qsizetype budget, const std::optional<PreviousExchange>& previousExchange);

    // The first candidate, in search order, whose token count is below the limit. Without a
    // counter (no model loaded) or without sources, one prompt is built unchecked. When nothing
    // fits, the one-source prompt with the smallest budget comes back unchecked.
    static FittedPrompt fit(const QString& question, const QList<PromptSource>& sources,
                            const std::optional<PreviousExchange>& previousExchange, const TokenCounter& countTokens);
};

} // namespace pellora
