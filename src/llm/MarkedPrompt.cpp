/*
 * Wraps template text in two noncharacters while a prompt is assembled, then cuts the UTF-8 form
 * of that prompt back into marker and content pieces. build writes each turn through marker and
 * content, so a delimiter can only come from the template's side. After conversion to UTF-8,
 * hasMarkers tells whether splitting is needed and segments does it with the byte forms of the
 * same two characters, which must stay in step with markerStart and markerEnd.
 */
#include "llm/MarkedPrompt.h"

#include "base/Graphemes.h"

namespace pellora::MarkedPrompt {

namespace {

// U+FDD0 and U+FDD1 in UTF-8.
const QByteArray startBytes("\xEF\xB7\x90");
const QByteArray endBytes("\xEF\xB7\x91");

} // namespace

QString marker(const QString& text)
{
    // An absent affix adds nothing, not even an empty pair of delimiters.
    if (text.isEmpty())
        return {};
    // Delimiters inside the template's text are stripped too, since a nested closing one would end
    // the marker early.
    return QChar(markerStart) + content(text) + QChar(markerEnd);
}

QString content(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(QChar(markerStart));
    cleaned.remove(QChar(markerEnd));
    return cleaned;
}

QString build(const Template& promptTemplate, const QString& input, const History& history, ThinkingMode mode)
{
    QString text = marker(promptTemplate.prefix());
    if (const auto& systemPrompt = promptTemplate.systemPrompt()) {
        text += marker(promptTemplate.system().prefix) + content(*systemPrompt)
            + marker(promptTemplate.system().suffix);
    }
    for (const HistoryEntry& entry : history) {
        const Template::Affixes& affixes = entry.role == Role::bot ? promptTemplate.bot() : promptTemplate.user();
        text += marker(affixes.prefix) + content(entry.content) + marker(affixes.suffix);
    }
    text += marker(promptTemplate.user().prefix) + content(input) + marker(promptTemplate.user().suffix);
    const QString& botPrefix = promptTemplate.bot().prefix;
    // Cuts by grapheme, so a combined character is never split: "model\n" becomes "model".
    text += marker(promptTemplate.shouldDropLast() ? Graphemes::prefix(botPrefix, Graphemes::count(botPrefix) - 1)
                                                   : botPrefix);

    const auto& start = promptTemplate.thinkingStart();
    const auto& end = promptTemplate.thinkingEnd();
    // Markers given as token ids are never written into a prompt.
    const std::optional<QString> startText = start ? start->stringValue() : std::nullopt;
    const std::optional<QString> endText = end ? end->stringValue() : std::nullopt;
    switch (mode) {
    case ThinkingMode::none:
        break;
    case ThinkingMode::suppressed:
        // An opened and at once closed thinking block, written as one marker; with either text
        // absent nothing is added.
        if (startText && endText)
            text += marker(*startText + *endText);
        break;
    case ThinkingMode::enabled:
        if (startText)
            text += marker(*startText);
        break;
    }
    return text;
}

bool hasMarkers(const QByteArray& utf8)
{
    return utf8.contains(startBytes) || utf8.contains(endBytes);
}

std::vector<Segment> segments(const QByteArray& utf8)
{
    std::vector<Segment> result;
    const auto add = [&result](QByteArray bytes, bool isMarker) {
        if (!bytes.isEmpty())
            result.push_back({std::move(bytes), isMarker});
    };
    // For U+FDD0 "A" U+FDD1 "hi" (9 bytes) the first pass finds start 0, markerBegin 3 and end 4,
    // adds "A" as a marker and moves to 7; the second finds no start and adds "hi" as content.
    qsizetype position = 0;
    while (position < utf8.size()) {
        const qsizetype start = utf8.indexOf(startBytes, position);
        if (start < 0) {
            add(utf8.mid(position), false);
            break;
        }
        add(utf8.mid(position, start - position), false);
        const qsizetype markerBegin = start + startBytes.size();
        qsizetype end = utf8.indexOf(endBytes, markerBegin);
        // An unclosed marker runs to the end of the text.
        if (end < 0)
            end = utf8.size();
        add(utf8.mid(markerBegin, end - markerBegin), true);
        position = end + endBytes.size();
    }
    // A stray closing delimiter in content is dropped, never passed to the tokenizer.
    for (Segment& segment : result) {
        if (!segment.isMarker)
            segment.utf8.replace(endBytes, QByteArray());
    }
    return result;
}

} // namespace pellora::MarkedPrompt
