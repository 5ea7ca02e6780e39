#pragma once

#include "llm/Role.h"
#include "llm/Template.h"
#include "llm/ThinkingMode.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace pellora {

// A prompt text that keeps apart what the template wrote (turn markers such as
// "<start_of_turn>user\n") and what people wrote (the question, notes, earlier answers). Only
// the template's markers may become control tokens: a note that contains "<end_of_turn>" must
// reach the model as those characters, never as the end of the user's turn.
//
// The engine takes its prompt as one text, so markers travel inside it between two
// noncharacters (U+FDD0 before, U+FDD1 after) that are stripped from every piece of content and
// never reach the model; MarkedPromptBackend tokenizes accordingly.
namespace MarkedPrompt {

inline constexpr char16_t markerStart = u'\uFDD0';
inline constexpr char16_t markerEnd = u'\uFDD1';

// The template's own text, to be tokenized with its control tokens recognised.
QString marker(const QString& text);
// Text from people, with the marker delimiters removed.
QString content(const QString& text);

// What the template would write for the input after the history, with every template part
// marked and every entry's text as content.
QString build(const Template& promptTemplate, const QString& input, const History& history, ThinkingMode mode);

struct Segment {
    QByteArray utf8;
    bool isMarker = false;
};
// Splits UTF-8 prompt text into its content and marker stretches, in order, delimiters removed;
// empty stretches are left out. Text without markers is one content stretch.
std::vector<Segment> segments(const QByteArray& utf8);
// Whether the UTF-8 text holds any marker delimiter.
bool hasMarkers(const QByteArray& utf8);

} // namespace MarkedPrompt

} // namespace pellora
