#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace pellora {

// What the local model can do with one note: summarise it, list its action items, or tidy its
// wording. A value over the three cases; its identity is its raw string.
class NoteAssistantAction {
public:
    enum Case { summarise, actionItems, tidy };

    // The prompt for a note and whether the note's text had to be cut to fit the action's limit.
    struct Prompt {
        QString text;
        bool truncated = false;
    };

    constexpr NoteAssistantAction(Case value) : m_case(value) {}

    // In menu order: summarise, action items, tidy.
    static QList<NoteAssistantAction> allCases();
    // Exact, case-sensitive match of the whole string; anything else gives no action.
    static std::optional<NoteAssistantAction> fromRawValue(QStringView raw);

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    // The system symbol name the menus show beside the title.
    QString symbol() const;
    // The line under which the answer is added to the note.
    QString heading() const;
    // The sentence that opens the prompt.
    QString instruction() const;
    // How many characters of the note's text reach the model.
    qsizetype noteTextLimit() const;

    // The note's plain text made ready for the model (attachments dropped, checkboxes spelled
    // out, trimmed, cut to the limit) inside the action's prompt frame.
    Prompt prompt(const QString& noteText) const;

    // The model's answer as separate items, one per non-empty line, with a leading "- ", "• "
    // or "* " marker removed. Numbers such as "1." stay.
    static QStringList parseActionItems(const QString& answer);

    friend constexpr bool operator==(NoteAssistantAction a, NoteAssistantAction b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

inline size_t qHash(NoteAssistantAction action, size_t seed = 0)
{
    return qHash(action.rawValue(), seed);
}

} // namespace pellora
