#pragma once

#include <QString>

namespace pellora {

// What one spoken utterance of the guided command phase asks for.
struct AgentCommand {
    enum class Kind { addTag, setColor, save, redoBody, unrecognized };

    Kind kind = Kind::unrecognized;
    QString tag;       // addTag
    QString colorName; // setColor: the palette's name ("Blue")
    QString colorHex;  // setColor: "#93c5fd"

    static AgentCommand addTag(const QString& tag) { return {Kind::addTag, tag, {}, {}}; }
    static AgentCommand setColor(const QString& name, const QString& hex) { return {Kind::setColor, {}, name, hex}; }
    static AgentCommand save() { return {Kind::save, {}, {}, {}}; }
    static AgentCommand redoBody() { return {Kind::redoBody, {}, {}, {}}; }
    static AgentCommand unrecognized() { return {}; }

    friend bool operator==(const AgentCommand&, const AgentCommand&) = default;
};

// The command an utterance of the command phase gives. Save words win over redo words, those
// over colour names, those over tag prefixes; whatever is left becomes a tag, so the user can
// simply say a tag's name. Plain substring tests: "abandoned" saves, "tired" is red.
AgentCommand parseCommand(const QString& utterance);

// A quick dictation tidied into one sentence-like line: white space collapsed, the first letter
// upper-cased, a full stop added after a final letter or digit.
QString formatDictatedText(const QString& text);

// Every word upper-cased at its start and lower-cased after it; words are separated by white
// space ("shopping list" gives "Shopping List", "that's" gives "That's").
QString capitalizedWords(const QString& text);

} // namespace pellora
