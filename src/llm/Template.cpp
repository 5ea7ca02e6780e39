/*
 * Joins a system prompt, the history and the new input into one prompt, using the texts a model
 * family puts around each block. The prompt ends with the opening of the bot's turn, optionally
 * followed by thinking markers, so that the model continues from there. The factory functions at
 * the end supply the values for the families; a template's contents change only by assignment, and
 * prompt() depends on nothing else but its arguments.
 */
#include "llm/Template.h"

#include "base/Graphemes.h"

#include <utility>

namespace pellora {

// Affixes left out become empty texts, so that block is written bare rather than skipped.
Template::Template(QString prefix, std::optional<Affixes> system, std::optional<Affixes> user,
                   std::optional<Affixes> bot, std::optional<QString> stopSequence,
                   std::optional<TokenSequence> thinkingStart, std::optional<TokenSequence> thinkingEnd,
                   std::optional<QString> systemPrompt, bool shouldDropLast)
    : m_system(system.value_or(Affixes{}))
    , m_user(user.value_or(Affixes{}))
    , m_bot(bot.value_or(Affixes{}))
    , m_systemPrompt(std::move(systemPrompt))
    , m_stopSequence(std::move(stopSequence))
    , m_thinkingStart(std::move(thinkingStart))
    , m_thinkingEnd(std::move(thinkingEnd))
    , m_prefix(std::move(prefix))
    , m_shouldDropLast(shouldDropLast)
{
}

Template::Preprocess Template::preprocess() const
{
    // Captured by value, so the returned function stays valid after this template is changed or
    // destroyed.
    return [copy = *this](const QString& input, const History& history, ThinkingMode mode) {
        return copy.prompt(input, history, mode);
    };
}

QString Template::prompt(const QString& input, const History& history, ThinkingMode mode) const
{
    // Nothing is escaped or trimmed: turns reach the model exactly as they were written.
    QString text = m_prefix;
    // Without a system prompt its affixes are left out too; an empty but present one still gets
    // them.
    if (m_systemPrompt)
        text += m_system.prefix + *m_systemPrompt + m_system.suffix;
    for (const HistoryEntry& entry : history) {
        const Affixes& affixes = entry.role == Role::bot ? m_bot : m_user;
        text += affixes.prefix + entry.content + affixes.suffix;
    }
    text += m_user.prefix + input + m_user.suffix;
    // Drops the final character of the bot prefix from the open turn only; bot turns in the
    // history keep it in full.
    if (m_shouldDropLast)
        text += Graphemes::prefix(m_bot.prefix, Graphemes::count(m_bot.prefix) - 1);
    else
        text += m_bot.prefix;

    // Markers given as token ids are never written into a prompt.
    const std::optional<QString> start = m_thinkingStart ? m_thinkingStart->stringValue() : std::nullopt;
    const std::optional<QString> end = m_thinkingEnd ? m_thinkingEnd->stringValue() : std::nullopt;
    // Suppressed writes an opened and at once closed thinking block, which takes both markers;
    // enabled leaves the block open for the model to fill.
    switch (mode) {
    case ThinkingMode::none:
        break;
    case ThinkingMode::suppressed:
        if (start && end)
            text += *start + *end;
        break;
    case ThinkingMode::enabled:
        if (start)
            text += *start;
        break;
    }
    return text;
}

Template Template::chatML(const std::optional<QString>& systemPrompt)
{
    return Template(QString(), Affixes{"<|im_start|>system\n", "<|im_end|>\n"},
                    Affixes{"<|im_start|>user\n", "<|im_end|>\n"},
                    Affixes{"<|im_start|>assistant\n", "<|im_end|>\n"}, QStringLiteral("<|im_end|>"),
                    TokenSequence("<think>"), TokenSequence("</think>"), systemPrompt, false);
}

// There are no thinking markers, so the prompt is the same in every thinking mode.
Template Template::alpaca(const std::optional<QString>& systemPrompt)
{
    return Template(QString(), Affixes{QString(), "\n\n"}, Affixes{"### Instruction:\n", "\n\n"},
                    Affixes{"### Response:\n", "\n\n"}, QStringLiteral("###"), std::nullopt, std::nullopt,
                    systemPrompt, false);
}

// The leading prefix opens the first instruction and each bot suffix opens the next, which is why
// the user prefix is empty. With no system prompt, history "A", "B" and input "Hi" give "[INST] A
// [/INST] B</s><s>[INST] Hi [/INST]"; the bot prefix " " is dropped at the end.
Template Template::llama(const std::optional<QString>& systemPrompt)
{
    return Template(QStringLiteral("[INST] "), Affixes{"<<SYS>>\n", "\n<</SYS>>\n\n"},
                    Affixes{QString(), " [/INST]"}, Affixes{" ", "</s><s>[INST] "}, QStringLiteral("</s>"),
                    TokenSequence("[THINK]"), TokenSequence("[/THINK]"), systemPrompt, true);
}

// Unlike in llama(), each user turn brings its own "[INST] ", so neither a leading prefix nor a
// dropped character is needed.
Template Template::mistral()
{
    return Template(QString(), Affixes{}, Affixes{"[INST] ", " [/INST]"}, Affixes{QString(), "</s> "},
                    QStringLiteral("</s>"), TokenSequence("[THINK]"), TokenSequence("[/THINK]"), std::nullopt,
                    false);
}

Template Template::gemma()
{
    return Template(QString(), Affixes{}, Affixes{"<start_of_turn>user\n", "<end_of_turn>\n"},
                    Affixes{"<start_of_turn>model\n", "<end_of_turn>\n"}, QStringLiteral("<end_of_turn>"),
                    TokenSequence("<think>"), TokenSequence("</think>"), std::nullopt, false);
}

} // namespace pellora
