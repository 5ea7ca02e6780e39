#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace pellora {

class Announcer;
class ModelContext;
class Note;
struct ModelContainerResult;

// The text being written in the quick-note panel; it outlives hiding and showing the panel and
// is cleared only by a successful save, or when the store writes the note a refused save left
// with it. Lives on the GUI thread.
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

    // The note a refused save left with the store, while the store has not written it yet (and
    // nobody deleted it or changed its body, in a note pane or by adding to it): saving again
    // puts the text into it rather than make a second note. A body changed since is its own.
    Note* waitingNote() const;
    // Follows `note` until the store writes it; then the problem goes, and so does the text when
    // it is still what the note holds ("Note saved" is announced).
    void waitForStore(ModelContext& context, Note& note, Announcer* announcer);
    void stopWaiting();

signals:
    void textChanged();
    void problemChanged();
    void focusRequested();

private:
    void storeDidSave();

    QString m_text;
    std::optional<QString> m_problem;
    qint64 m_focusRequest = 0;
    QPointer<Note> m_waitingNote;
    // The body this draft gave the waiting note.
    QString m_waitingBody;
    QPointer<Announcer> m_announcer;
    QMetaObject::Connection m_storeWrites;
};

// What saving the draft asks of the panel.
enum class QuickCaptureSaveOutcome { hidePanel, keepPanel };

// Turns the draft into a sticky note (body the trimmed text, no title) with its search passages
// and saves. Blank text saves nothing and hides the panel. When the store cannot write the note
// yet, the note stays with it (listed, written by the store's retry), the text stays and the
// problem shows; trying again updates that same note. Other records' refused changes do not
// count. A success empties the draft and announces "Note saved".
QuickCaptureSaveOutcome saveQuickCapture(QuickCaptureDraft& draft, const ModelContainerResult& store,
                                         Announcer* announcer);

} // namespace pellora
