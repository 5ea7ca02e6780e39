#pragma once

#include "notes/NoteBodyDispatch.h"
#include "notes/NoteEditSession.h"
#include "notes/NoteLinks.h"
#include "notes/views/NotePaneHooks.h"
#include "photos/PendingPhotoList.h"
#include "richtext/views/MacRichTextEditor.h" // the controller's inline members need it
#include "richtext/views/MacRichTextEditorController.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QStackedWidget;

namespace pellora {

class MacFormattingToolbar;
class MacRichTextDisplayView;
class MacRichTextEditor;
class NoteHeaderBar;
class NoteInspector;
class NoteTitleField;
class ReadAloudBar;
class ReadAloudPlayer;
class TintedPanel;

// The pane that edits the selected note: the editor column (header bar, title, formatting
// toolbar and editor, or the read-only body of a note in Deleted Notes) beside the inspector.
// One pane per note: when another note is chosen the window has it leave its note (leaveNote: the
// last edit is written, with re-indexing), hides it and deletes it a turn of the event loop later;
// a pane deleted without that leaves its note as it goes. Every decision about saving is the edit
// session's.
// Its sheets and dialogs are its own children, opened without waiting for them (see
// base/views/WindowModal.h): they go with the pane, and nothing they report reaches a pane gone
// meanwhile. A click on a note link opens that note through `onSelectNote`.
class NotePane : public QWidget {
    Q_OBJECT
public:
    static constexpr int inspectorWidth = 260;
    static constexpr int editorMinimumWidth = 400;
    // Notes looked through for links to this one per turn of the event loop.
    static constexpr std::size_t backlinkSlice = 50;
    // A body stored in more bytes than this is looked through on a worker instead.
    static constexpr qint64 backlinkReadHereBytes = 32 * 1024;
    // How long after the pane shows the look for links to it begins.
    static constexpr std::chrono::milliseconds backlinkStartDelay{50};

    // None when the note is not in the context.
    static NotePane* create(const NotePaneInputs& inputs, NotePaneHooks hooks, QWidget* parent = nullptr);
    ~NotePane() override;

    NoteEditSession& session() { return *m_session; }
    Note* note() const { return m_session->note(); }
    NoteHeaderBar* headerBar() const { return m_header; }
    NoteInspector* inspector() const { return m_inspector; }
    MacRichTextEditor* editor() const { return m_editor; }
    MacFormattingToolbar* toolbar() const { return m_toolbar; }
    NoteTitleField* titleField() const { return m_titleField; }
    MacRichTextDisplayView* readOnlyBody() const { return m_display; }
    // Says that the body is on its way while it is read; hidden once it is shown.
    QLabel* loadingNotice() const { return m_loadingNotice; }
    // Shown under the editor column while this note is read.
    ReadAloudBar* readAloudBar() const { return m_readAloudBar; }

    // The items of the More Actions menu, as they are when it opens.
    void fillMoreActionsMenu(QMenu& menu);
    // The notes whose stored bodies link to this note, found a slice at a time once the pane
    // was shown.
    const std::vector<Note*>& linkedFrom() const { return m_linkedFrom; }
    // Images picked in the inspector and not attached yet.
    PendingPhotoList& pendingPhotos() { return m_pendingPhotos; }

    // The window has moved on to another note: the last edit is written (with re-indexing) and a
    // reading of this note stops, now. The pane is hidden until it is deleted and shows nothing
    // of what its note does meanwhile.
    void leaveNote();

    // The pane's actions, as its controls call them.
    void applyFormattingAction(FormattingAction action);
    void applyTextStyle(NoteTextStyle style);
    void insertNoteLink(Note& target);
    void applyAssistantResult(const QString& answer, NoteAssistantAction action);
    void deleteNote();
    // Reads the edited title and body aloud, or stops reading this note.
    void toggleReadAloud();
    bool isReadingThisNote() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NotePane(Note& note, const NotePaneInputs& inputs, NotePaneHooks hooks, QWidget* parent);

    QWidget* buildEditorColumn();
    QWidget* buildInspector();
    void showBody();
    void showReadOnlyBody();
    void showEditability();
    void setBody(const AttributedText& body, std::optional<TextRange> selection);
    void toggleCheckboxInNote(const QString& checkboxID, bool done);
    void attachPendingPhotos();
    void loadBacklinks();
    void lookForBacklinks();
    void searchLargeBodiesForBacklinks();
    std::vector<Note*> activeNotes() const;
    QWidget* sheetParent();
    void openLinkedNote(const QString& noteId);
    void followReadAloud();
    void showSpokenRange();
    void stopReadingThisNote();
    void releaseSpokenSelection();

    NotePaneInputs m_inputs;
    NotePaneHooks m_hooks;
    std::unique_ptr<NoteEditSession> m_session;
    MacRichTextEditorController m_controller;
    PendingPhotoList m_pendingPhotos;
    std::vector<Note*> m_linkedFrom;
    // The notes still to look through for links to this one, and the next of them.
    std::vector<QPointer<Note>> m_backlinkCandidates;
    std::size_t m_nextBacklinkCandidate = 0;
    // Links found so far, by position among the candidates, and the large bodies left to a worker.
    std::vector<std::pair<std::size_t, QPointer<Note>>> m_backlinksFound;
    std::vector<std::pair<std::size_t, QPointer<Note>>> m_backlinkLaterNotes;
    std::vector<BodyToSearch> m_backlinkLaterBodies;
    bool m_backlinksLoaded = false;
    bool m_inspectorShowsLinksOut = false; // as the inspector was last built
    bool m_readOnlyBodyShown = false; // the read-only view holds the current body
    bool m_focusOnShow = false;
    QPointer<ReadAloudPlayer> m_player;
    bool m_wasReading = false;
    std::optional<TextRange> m_spokenSelection; // the selection that marks the spoken word

    NoteHeaderBar* m_header = nullptr;
    NoteTitleField* m_titleField = nullptr;
    QLabel* m_readOnlyTitle = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    TintedPanel* m_editingBlock = nullptr;
    MacFormattingToolbar* m_toolbar = nullptr;
    MacRichTextEditor* m_editor = nullptr;
    QLabel* m_loadingNotice = nullptr;
    QScrollArea* m_readOnlyScroll = nullptr;
    TintedPanel* m_readOnlyPanel = nullptr;
    MacRichTextDisplayView* m_display = nullptr;
    QLabel* m_plainBody = nullptr;
    NoteInspector* m_inspector = nullptr;
    ReadAloudBar* m_readAloudBar = nullptr;
};

} // namespace pellora
