/*
 * Holds the wording and limits of the three note actions and does the text work around the model
 * call. On the way in, prompt cleans the note, cuts it to the action's limit and places it between
 * the instruction and a closing cue. On the way out, parseActionItems splits an answer into items.
 * The per-action texts are switches over the stored case, so a new action needs an entry in each
 * of them.
 */
#include "chat/NoteAssistantAction.h"

#include "base/Graphemes.h"
#include "base/Text.h"

namespace pellora {

namespace {

constexpr QChar objectReplacementCharacter(0xFFFC);
constexpr QChar openCheckbox(0x2610);
constexpr QChar tickedCheckbox(0x2611);

// Tidying rewrites the whole text, so it takes less of a note than the shorter answers do.
constexpr qsizetype longNoteLimit = 5500;
constexpr qsizetype tidyNoteLimit = 1000;

} // namespace

// fromRawValue searches this list, so an action left out here could not be read back from its raw
// string.
QList<NoteAssistantAction> NoteAssistantAction::allCases()
{
    return {summarise, actionItems, tidy};
}

std::optional<NoteAssistantAction> NoteAssistantAction::fromRawValue(QStringView raw)
{
    for (NoteAssistantAction action : allCases()) {
        if (raw == action.rawValue())
            return action;
    }
    return std::nullopt;
}

// These strings are also the id and the input of qHash, so they must stay distinct and stable,
// unlike the titles, which are display text.
QString NoteAssistantAction::rawValue() const
{
    switch (m_case) {
    case summarise:
        return QStringLiteral("summarise");
    case actionItems:
        return QStringLiteral("actionItems");
    case tidy:
        return QStringLiteral("tidy");
    }
    return {};
}

QString NoteAssistantAction::title() const
{
    switch (m_case) {
    case summarise:
        return QStringLiteral("Summarise");
    case actionItems:
        return QStringLiteral("Find Action Items");
    case tidy:
        return QStringLiteral("Tidy Up Wording");
    }
    return {};
}

QString NoteAssistantAction::symbol() const
{
    switch (m_case) {
    case summarise:
        return QStringLiteral("text.redaction");
    case actionItems:
        return QStringLiteral("checklist");
    case tidy:
        return QStringLiteral("wand.and.stars");
    }
    return {};
}

QString NoteAssistantAction::heading() const
{
    switch (m_case) {
    case summarise:
        return QStringLiteral("Summary");
    case actionItems:
        return QStringLiteral("Action items");
    case tidy:
        return QStringLiteral("Tidied version");
    }
    return {};
}

QString NoteAssistantAction::instruction() const
{
    switch (m_case) {
    case summarise:
        return QStringLiteral("Summarise these notes in two to four short sentences. Use plain text only, no special "
                              "formatting.");
    // The "- " asked for here is the first marker that parseActionItems strips, so the two belong
    // together.
    case actionItems:
        return QStringLiteral("List the action items in these notes, one per line, each line starting with \"- \". "
                              "Say who is responsible when the notes say so. If there are none, reply exactly: No "
                              "action items found. Use plain text only.");
    case tidy:
        return QStringLiteral("Rewrite these rough notes as clear, correctly punctuated text. Keep every fact, name "
                              "and number. Do not add anything that is not in the notes. Use plain text only, no "
                              "special formatting.");
    }
    return {};
}

qsizetype NoteAssistantAction::noteTextLimit() const
{
    return m_case == tidy ? tidyNoteLimit : longNoteLimit;
}

NoteAssistantAction::Prompt NoteAssistantAction::prompt(const QString& noteText) const
{
    QString prepared = noteText;
    // The replacements come before trimming, so that whitespace left at the edges by a removed
    // attachment goes too. They also come before counting, because a checkbox grows from one
    // character to three and the limit applies to the text the model gets.
    prepared.remove(objectReplacementCharacter);
    prepared.replace(openCheckbox, QStringLiteral("[ ]"));
    prepared.replace(tickedCheckbox, QStringLiteral("[x]"));
    prepared = text::trimmedWhitespaceAndNewlines(prepared);

    bool truncated = false;
    // The limit counts whole visible characters and covers the note alone, not the instruction or
    // the labels. For tidy, 1000 characters pass uncut, while 1001 are cut to 1000 and reported as
    // truncated.
    if (Graphemes::count(prepared) > noteTextLimit()) {
        prepared = Graphemes::prefix(prepared, noteTextLimit());
        truncated = true;
    }
    const QString text = instruction() + QStringLiteral("\n\nNOTES:\n") + prepared + QStringLiteral("\n\nRESULT:");
    return {text, truncated};
}

// The "No action items found" reply that the instruction asks for gets no special treatment: it
// comes back as an ordinary item, so a caller that wants to tell it apart has to check for it.
QStringList NoteAssistantAction::parseActionItems(const QString& answer)
{
    static const QStringList markers{QStringLiteral("- "), QStringLiteral("\u2022 "), QStringLiteral("* ")};
    QStringList items;
    for (const QString& piece : text::splitLines(answer, false)) {
        // Trimmed first because a marker is recognised only at the very start: "  - Send minutes"
        // becomes "- Send minutes" and then "Send minutes".
        QString item = text::trimmedWhitespace(piece);
        for (const QString& marker : markers) {
            if (item.startsWith(marker))
                item.remove(0, marker.size());
        }
        // Removes extra spaces that followed the marker, as in "-   Send minutes"; lines left
        // empty are then dropped.
        item = text::trimmedWhitespace(item);
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

} // namespace pellora
