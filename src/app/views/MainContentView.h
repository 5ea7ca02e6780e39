#pragma once

#include "app/views/NotePaneSeam.h"
#include "app/views/WindowContents.h"
#include "notes/views/NewNoteSheet.h"
#include "store/NoteType.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QSplitter;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace pellora {

class MainWindowModel;
class VoiceAgentOverlay;
class VoiceToolbarButton;
class NoteListColumn;
class NoteSearchIndex;
class SidebarView;

// The main window's content once onboarding is done: the toolbar, the sidebar with the search
// field, the note list and the detail column (the chat, the selected note's pane or the
// placeholder), over one MainWindowModel that holds the rules. The widgets only show the model
// and hand it the user's actions. Its window title names the note or the section (the window
// showing it takes it over).
class MainContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidthWithList = 1120;
    static constexpr int minimumWidthWithoutList = 840;
    static constexpr int minimumHeightPoints = 600;
    // How long a pane left for another note waits, hidden, before it is taken apart: past the
    // next pane's first paint and the window's own follow-up to the leaving (the list and the
    // sidebar refreshed after its save, its passages taken in), about 150 ms on an idle machine.
    static constexpr std::chrono::milliseconds leftPaneTeardownDelay{300};

    // `searchIndex` may be null (nothing is indexed); `notePane` may be empty.
    MainContentView(const MainContentContext& context, NoteSearchIndex* searchIndex, NotePaneFactory notePane,
                    QWidget* parent = nullptr);
    ~MainContentView() override;

    MainWindowModel& model() const { return *m_model; }
    SidebarView* sidebar() const { return m_sidebar; }
    NoteListColumn* notesList() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QStackedWidget* detail() const { return m_detail; }
    QWidget* placeholder() const { return m_placeholder; }
    QLabel* saveNotice() const { return m_saveNotice; }
    QPushButton* saveIntoFileNowButton() const { return m_saveIntoFileNow; }
    QAction* notesListToggle() const { return m_listToggle; }
    QToolButton* newNoteButton() const { return m_newNote; }
    // Opens the recorder window; shows when a meeting is being recorded.
    QToolButton* recordMeetingButton() const { return m_recordMeeting; }
    VoiceToolbarButton* voiceButton() const { return m_voiceButton; }
    // Shown over the content exactly while a voice note runs.
    VoiceAgentOverlay* voiceOverlay() const;
    // Ctrl+F (not while the focus is in the note's text, whose editor finds in it instead).
    QAction* findAction() const { return m_findAction; }
    void focusSearchField();
    // The voice-note button and command: stop, or start when the speech model is on disk.
    void toggleVoiceNote();

    // The new-note sheet over this window ("Note from a Photo's Text…"); its Create stores the
    // note here and selects it. Returns the open sheet.
    NewNoteSheet* openNewNoteSheet(NoteType type);
    NewNoteSheet* newNoteSheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildPlaceholder();
    QWidget* buildSyncFooter(QWidget* parent);
    void showDetail();
    void retirePane();
    void showNotesListVisibility();
    void showSaveNotice();
    void showTitle();
    void showRecordingState();
    bool focusIsInNoteText() const;
    void applyTextSize();
    void publish();
    void showVoiceOverlay();

    MainContentContext m_context;
    NotePaneFactory m_notePane;
    MainWindowModel* m_model = nullptr;
    QWidget* m_saveNoticeBar = nullptr;
    QLabel* m_saveNotice = nullptr;
    QPushButton* m_saveIntoFileNow = nullptr;
    QSplitter* m_split = nullptr;
    SidebarView* m_sidebar = nullptr;
    QLineEdit* m_search = nullptr;
    NoteListColumn* m_list = nullptr;
    QStackedWidget* m_detail = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_chat = nullptr;
    QPointer<QWidget> m_pane;
    QString m_paneNoteId;
    QList<QPointer<QWidget>> m_leavingPanes; // hidden, deleted once the next pane has painted
    QAction* m_listToggle = nullptr;
    QAction* m_findAction = nullptr;
    QToolButton* m_newNote = nullptr;
    QToolButton* m_recordMeeting = nullptr;
    QPointer<NewNoteSheet> m_sheet;
    VoiceToolbarButton* m_voiceButton = nullptr;
    QPointer<VoiceAgentOverlay> m_voiceOverlay;
    bool m_voiceNotesWired = false;
};

} // namespace pellora
