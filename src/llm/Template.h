#pragma once

#include "llm/Role.h"
#include "llm/ThinkingMode.h"
#include "llm/TokenSequence.h"

#include <QString>

#include <functional>
#include <optional>

namespace pellora {

// How one model family lays out a conversation as a single prompt text.
class Template {
public:
    // The texts written before and after one block (the system prompt or one turn).
    struct Affixes {
        QString prefix;
        QString suffix;
        friend bool operator==(const Affixes&, const Affixes&) = default;
    };

    // Builds a prompt from the new input, the history before it and the thinking mode.
    using Preprocess = std::function<QString(const QString& input, const History& history, ThinkingMode mode)>;

    Template(QString prefix, std::optional<Affixes> system, std::optional<Affixes> user,
             std::optional<Affixes> bot, std::optional<QString> stopSequence,
             std::optional<TokenSequence> thinkingStart, std::optional<TokenSequence> thinkingEnd,
             std::optional<QString> systemPrompt, bool shouldDropLast);

    const Affixes& system() const { return m_system; }
    const Affixes& user() const { return m_user; }
    const Affixes& bot() const { return m_bot; }
    const std::optional<QString>& systemPrompt() const { return m_systemPrompt; }
    const std::optional<QString>& stopSequence() const { return m_stopSequence; }
    const std::optional<TokenSequence>& thinkingStart() const { return m_thinkingStart; }
    const std::optional<TokenSequence>& thinkingEnd() const { return m_thinkingEnd; }
    const QString& prefix() const { return m_prefix; }
    bool shouldDropLast() const { return m_shouldDropLast; }

    // The prompt builder; it keeps its own copy of this template.
    Preprocess preprocess() const;

    QString prompt(const QString& input, const History& history, ThinkingMode mode) const;

    static Template chatML(const std::optional<QString>& systemPrompt = std::nullopt);
    static Template alpaca(const std::optional<QString>& systemPrompt = std::nullopt);
    static Template llama(const std::optional<QString>& systemPrompt = std::nullopt);
    static Template mistral();
    static Template gemma();

    friend bool operator==(const Template&, const Template&) = default;

private:
    Affixes m_system;
    Affixes m_user;
    Affixes m_bot;
    std::optional<QString> m_systemPrompt;
    std::optional<QString> m_stopSequence;
    std::optional<TokenSequence> m_thinkingStart;
    std::optional<TokenSequence> m_thinkingEnd;
    QString m_prefix;
    bool m_shouldDropLast = false;
};

} // namespace pellora
