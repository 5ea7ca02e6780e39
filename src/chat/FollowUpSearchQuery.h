#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace pellora {

// The 22 lower-case words that make a question read as referring back to the previous one
// ("what about her?").
const QSet<QString>& referringWords();

// The text searched for a question (already trimmed by the caller): the question itself, or,
// when it reads as a follow-up (a referring word, or at most four words), the previous question
// trimmed, one space and the question unchanged.
QString followUpSearchQuery(const QString& question, const std::optional<QString>& previousQuestion);

} // namespace pellora
