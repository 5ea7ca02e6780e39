#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

class Announcer;
struct ModelContainerResult;

// The text being written in the quick-note panel; it outlives hiding and showing the panel and
// is cleared only by a successful save. Lives on the GUI thread.
class QuickCaptureDraft : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(const std::optional<QString>& problem);
    qint64 focusRequest() const { return m_focusRequest; }
    void requestFocus();

    // Save Note is offered only for text that is more than white space.
    bool canSave() const;

    static QString saveFailedText() { return QStringLiteral("The note couldn't be saved. Your text is still here."); }

signals:
    void textChanged();
    void problemChanged();
    void focusRequested();

private:
    QString m_text;
    std::optional<QString> m_problem;
    qint64 m_focusRequest = 0;
};

// What saving the draft asks of the panel.
enum class QuickCaptureSaveOutcome { hidePanel, keepPanel };

// Turns the draft into a sticky note (body the trimmed text, no title) with its search passages
// and saves. Blank text saves nothing and hides the panel. A failed save keeps the text, shows
// the problem and takes the new note back out of the store, so trying again makes one note.
// A success empties the draft and announces "Note saved".
QuickCaptureSaveOutcome saveQuickCapture(QuickCaptureDraft& draft, const ModelContainerResult& store,
                                         Announcer* announcer);

} // namespace pellora
