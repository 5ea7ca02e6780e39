/*
 * Builds and runs the contents of a main window: a toolbar, a save notice, and a splitter with the
 * search and sidebar column, the note list and a detail stack. Commands go to the window model,
 * whose signals come back to refresh the detail, the title and the published actions. The stack
 * shows the chat, a pane for the selected note or a placeholder, as showDetail() decides. A pane
 * that loses its note is detached at once but destroyed later, so the order of teardown matters
 * both when switching notes and in the destructor.
 */
#include "app/views/MainContentView.h"

#include "app/AppServices.h"
#include "app/MainWindowModel.h"
#include "app/MeetingRecordingStatus.h"
#include "app/views/AppIcon.h"
#include "app/views/NoteListColumn.h"
#include "app/views/SidebarView.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "base/Settings.h"
#include "base/views/DrawnSymbol.h"
#include "base/views/LiveAnnouncementLabel.h"
#include "base/views/MenuToolButton.h"
#include "base/views/RetiredWidget.h"
#include "base/views/SymbolIcon.h"
#include "chat/views/MacChatView.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/SyncMonitor.h"
#include "integrations/views/SyncStatusLabel.h"
#include "notes/views/NewNoteSheet.h"
#include "notes/views/NotePane.h"
#include "platform/DesktopPreferences.h"
#include "photos/PhotoOCRRunner.h"
#include "speech/WhisperModelService.h"
#include "speech/views/VoiceAgentOverlay.h"
#include "speech/views/VoiceToolbarButton.h"
#include "speech/voice/VoiceAgentService.h"
#include "speech/voice/VoiceNoteStoring.h"
#include "speech/voice/VoiceNoteToggle.h"
#include "store/ModelContainer.h"
#include "store/Note.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace pellora {

namespace {

// The recording red of the toolbar (the voice-note button's too).
const QColor recordingRed(0xdc, 0x26, 0x26);

// Until the note pane plugs in: the note's title and text, read-only.
QWidget* readOnlyNoteView(const Note& note)
{
    // Made without a parent; the detail stack takes ownership when showDetail() adds the view.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(note.displayTitle().isEmpty() ? QStringLiteral("New Note") : note.displayTitle(), view);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    // QLabel otherwise guesses the format, and a title such as "<b>x</b>" would lose its tags and
    // turn bold.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    auto* body = new QPlainTextEdit(note.bodyText(), view);
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setAccessibleName(QStringLiteral("Note text"));
    layout->addWidget(title);
    layout->addWidget(body, 1);
    return view;
}

} // namespace

// The order matters: the model comes first, because the toolbar, sidebar and list are built around
// it. Its signals are connected once the widgets they update exist. The calls at the end bring
// each part in line with the state the model already has, which no signal has announced to this
// view.
MainContentView::MainContentView(const MainContentContext& context, NoteSearchIndex* searchIndex,
                                 NotePaneFactory notePane, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_notePane(std::move(notePane))
{
    setObjectName(QStringLiteral("mainContent"));
    Settings& settings = context.services.settings();
    m_model = new MainWindowModel(context.store.mainContext(), settings, NotificationCenter::shared(), {}, this);
    // Spoken through the window's own announcement line (its status bar).
    m_model->setAnnouncer([this](const QString& text) {
        // The line is looked up at each announcement, since the view may not be inside its final
        // window yet when this is set. Without a line the text is dropped.
        if (auto* live = window()->findChild<LiveAnnouncementLabel*>())
            live->showAnnouncement(text);
    });
    if (searchIndex != nullptr) {
        // The guarded pointer turns a reindex request into nothing once the index is gone.
        QPointer<NoteSearchIndex> index(searchIndex);
        m_model->setReindexer([index](const std::vector<Note*>& notes, bool enabled) {
            if (index)
                index->reindexInBackground(notes, enabled);
        });
    }
    m_model->setDeleteInTextHook([] {
        // "Delete Note" typed while editing a text deletes to the start of the line instead.
        QWidget* focus = QApplication::focusWidget();
        QTextCursor cursor;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain != nullptr && !plain->isReadOnly()) {
            cursor = plain->textCursor();
        } else if (auto* rich = qobject_cast<QTextEdit*>(focus); rich != nullptr && !rich->isReadOnly()) {
            cursor = rich->textCursor();
        } else {
            // Read-only editors and other widgets, a QLineEdit among them, end here: false says
            // that no text was deleted.
            return false;
        }
        // With a selection only that goes. Without one, a cursor after "one " in "one two" leaves
        // "two"; at the start of a line nothing is removed, yet the hook still returns true.
        if (!cursor.hasSelection())
            cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return true;
    });

    VoiceAgentService& agent = context.services.voiceAgentService();
    // The first hook keeps a reference to the service, which therefore has to outlive the model.
    m_model->setVoiceNoteHooks([&agent] { return !agent.state().isIdle(); }, [this] { toggleVoiceNote(); });
    connect(&agent, &VoiceAgentService::stateChanged, this, [this] {
        showVoiceOverlay();
        publish();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());

    // The save notice: the store's sentence, and the one thing the user can do about it when
    // there is one (the notes file replaced under the app: save into the file now in its place).
    m_saveNoticeBar = new QWidget(this);
    m_saveNoticeBar->setObjectName(QStringLiteral("saveNoticeBar"));
    m_saveNoticeBar->setAttribute(Qt::WA_StyledBackground);
    // The selectors go by object name, so the colours stay on the bar and its sentence and do not
    // spread to the button.
    m_saveNoticeBar->setStyleSheet(QStringLiteral("#saveNoticeBar { background: #fef3c7; } #saveNotice { color: #78350f; }"));
    auto* noticeRow = new QHBoxLayout(m_saveNoticeBar);
    noticeRow->setContentsMargins(12, 6, 12, 6);
    m_saveNotice = new QLabel(m_saveNoticeBar);
    m_saveNotice->setObjectName(QStringLiteral("saveNotice"));
    m_saveNotice->setTextFormat(Qt::PlainText);
    m_saveNotice->setWordWrap(true);
    noticeRow->addWidget(m_saveNotice, 1);
    m_saveIntoFileNow = new QPushButton(tr("Save Into the File Now"), m_saveNoticeBar);
    m_saveIntoFileNow->setAccessibleDescription(
        tr("Saves your kept changes into the notes file that is now in the place of the one that was opened"));
    connect(m_saveIntoFileNow, &QPushButton::clicked, this, [this] { m_model->saveIntoFileNow(); });
    noticeRow->addWidget(m_saveIntoFileNow, 0, Qt::AlignVCenter);
    m_saveNoticeBar->setVisible(false);
    layout->addWidget(m_saveNoticeBar);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("mainColumns"));
    // No column can be dragged down to nothing. The list is hidden through the model instead,
    // which keeps the toolbar's toggle in step.
    m_split->setChildrenCollapsible(false);
    layout->addWidget(m_split, 1);

    auto* sidebarColumn = new QWidget(m_split);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(6, 6, 0, 0);
    m_search = new QLineEdit(sidebarColumn);
    m_search->setPlaceholderText(QStringLiteral("Search notes and photos"));
    m_search->setAccessibleName(QStringLiteral("Search notes and photos"));
    m_search->setClearButtonEnabled(true);
    sidebarLayout->addWidget(m_search);
    m_sidebar = new SidebarView(*m_model, settings, sidebarColumn);
    sidebarLayout->addWidget(m_sidebar, 1);
    sidebarLayout->addWidget(buildSyncFooter(sidebarColumn));
    // The minimums add up to 180 + 280 + 660 = 1120 pixels plus the splitter handles, or 840 with
    // the list hidden. A change to one of them has to fit the minimum sizes set in
    // showNotesListVisibility().
    sidebarColumn->setMinimumWidth(180);
    sidebarColumn->setMaximumWidth(300);

    m_list = new NoteListColumn(*m_model, m_split);
    m_list->setMinimumWidth(280);
    m_list->setMaximumWidth(500);

    m_detail = new QStackedWidget(m_split);
    m_detail->setMinimumWidth(660);
    m_placeholder = buildPlaceholder();
    m_detail->addWidget(m_placeholder);

    // The columns already have the splitter as their parent; adding them in turn fixes the order
    // from left to right, on which the stretch indexes 0 to 2 rely.
    m_split->addWidget(sidebarColumn);
    m_split->addWidget(m_list);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 0);
    m_split->setStretchFactor(2, 1);
    // These are proportions of a 1400-pixel width; the splitter adapts them to the width it really
    // has.
    m_split->setSizes({220, 350, 830});

    connect(m_search, &QLineEdit::textChanged, m_model, &MainWindowModel::setSearchText);
    // Ctrl+F: the window's search. The note's editor has a find bar of its own on the same keys,
    // so the window's shortcut steps aside while the focus is in the note's text.
    m_findAction = new QAction(QStringLiteral("Search Notes"), this);
    m_findAction->setShortcut(QKeySequence::Find);
    // Works only while the focus is in this view or a widget inside it, so several main windows
    // can each have the shortcut.
    m_findAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_findAction);
    connect(m_findAction, &QAction::triggered, this, &MainContentView::focusSearchField);
    // Disabling the action frees its keys for the editor. The sender is the application, which
    // outlives this view; the destructor cuts this connection before anything else.
    connect(qApp, &QApplication::focusChanged, this, [this] { m_findAction->setEnabled(!focusIsInNoteText()); });
    connect(m_model, &MainWindowModel::contentChanged, this, [this] {
        // The field and the model update each other. The comparison ends that circle and spares
        // the field a setText() while the user types, which would move the cursor to the end.
        if (m_search->text() != m_model->searchText())
            m_search->setText(m_model->searchText());
        showTitle(); // the selected note's title may have changed
        publish();
    });
    connect(m_model, &MainWindowModel::selectionChanged, this, [this] {
        showDetail();
        showTitle();
        publish();
    });
    connect(m_model, &MainWindowModel::sidebarItemChanged, this, [this] {
        showDetail();
        showTitle();
        publish();
    });
    connect(m_model, &MainWindowModel::notesListVisibilityChanged, this, &MainContentView::showNotesListVisibility);
    connect(m_model, &MainWindowModel::saveFailureChanged, this, &MainContentView::showSaveNotice);
    connect(m_model, &MainWindowModel::activationRequested, this, [this] {
        window()->raise();
        window()->activateWindow();
    });
    connect(&settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::macNoteTextSize)
            applyTextSize();
    });
    applyTextSize();
    showSaveNotice(); // a store that opened for reading only says so from the start
    showNotesListVisibility();
    showDetail();
    showTitle();
    publish();
}

void MainContentView::showSaveNotice()
{
    // The store's sentences are whole: each says what was not saved and what happens to it.
    const QString& reason = m_model->saveFailureMessage();
    m_saveNotice->setText(reason);
    m_saveIntoFileNow->setVisible(m_model->offersSaveIntoFileNow());
    // An empty message hides the whole bar with the button in it, so the button's own visibility
    // counts only while there is a sentence.
    m_saveNoticeBar->setVisible(!reason.isEmpty());
}

MainContentView::~MainContentView()
{
    // Taking the panes apart moves the focus; the focus watch must not run on a half-destroyed view.
    qApp->disconnect(this);
    // The panes write their last edits, and the columns let go of the model, before the model goes.
    for (const QPointer<QWidget>& leaving : std::as_const(m_leavingPanes)) {
        if (leaving)
            leaving->disconnect(this); // no removal while the window goes
        // The pointer may already be null, and deleting null does nothing.
        delete leaving.data();
    }
    // The current pane has not been through retirePane(), so it has no handler for its destruction
    // to disconnect.
    delete m_pane.data();
    // Takes the sidebar, the list and the stack along while the model still exists. Left to Qt's
    // own cleanup, children go in the order they were added, and the model was added before them.
    delete m_split;
    // The sheet's capture uses the app's recognition service; it goes with the window.
    delete m_sheet.data();
}

// Needs the model to exist. The list toggle gets its text later, from showNotesListVisibility(),
// and the meeting button its icon and help from showRecordingState(), so neither is worded here.
QWidget* MainContentView::buildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("mainToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(18, 18));

    m_listToggle = bar->addAction(symbolIcon(QStringLiteral("list.bullet.rectangle"), this), QString());
    // Only the model is changed here; the list and this action's text follow when the model
    // reports the new visibility.
    connect(m_listToggle, &QAction::triggered, this,
            [this] { m_model->setNotesListVisible(!m_model->isNotesListVisible()); });

    auto* spacer = new QWidget(bar);
    // The spacer takes all free width and so pushes the buttons added after it to the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);

    m_voiceButton = new VoiceToolbarButton(m_context.services.voiceAgentService(), m_context.services.whisperModelService(),
                                           [this] { toggleVoiceNote(); }, bar);
    m_voiceButton->setIconSize(bar->iconSize());
    DesktopPreferences::shared().followMotion(m_voiceButton, [button = m_voiceButton](bool reduce) { button->setReduceMotion(reduce); });
    bar->addWidget(m_voiceButton);

    m_recordMeeting = new QToolButton(bar);
    m_recordMeeting->setText(QStringLiteral("Record Meeting"));
    m_recordMeeting->setAccessibleName(QStringLiteral("Record Meeting"));
    m_recordMeeting->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_recordMeeting->setAutoRaise(true);
    // Only opens the recorder: starting and stopping are the recorder window's.
    connect(m_recordMeeting, &QToolButton::clicked, this,
            [] { NotificationCenter::shared().post(QString(NotificationName::openMeetingRecorder)); });
    connect(&m_context.services.meetingRecording(), &MeetingRecordingStatus::changed, this,
            &MainContentView::showRecordingState);
    bar->addWidget(m_recordMeeting);
    // The signal reports changes only, so the first look is set by hand.
    showRecordingState();

    m_newNote = new MenuToolButton(bar);
    m_newNote->setText(QStringLiteral("New Note"));
    m_newNote->setIcon(symbolIcon(QStringLiteral("square.and.pencil"), this));
    m_newNote->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newNote->setToolTip(QStringLiteral("New note (Ctrl+N)"));
    m_newNote->setAccessibleName(QStringLiteral("New Note"));
    // Splits the button in two: its face makes a sticky note at once, like the first menu entry,
    // and its arrow opens the menu.
    m_newNote->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(m_newNote);
    QAction* sticky = menu->addAction(symbolIcon(QStringLiteral("note"), this), QStringLiteral("Sticky Note"));
    connect(sticky, &QAction::triggered, this, [this] { m_model->createNote(NoteType::sticky); });
    QAction* minutes = menu->addAction(symbolIcon(QStringLiteral("doc.text"), this), QStringLiteral("Meeting Minutes"));
    connect(minutes, &QAction::triggered, this, [this] { m_model->createNote(NoteType::minutes); });
    menu->addSeparator();
    QAction* fromPhoto = menu->addAction(symbolIcon(QStringLiteral("text.viewfinder"), this),
                                         QStringLiteral("Note from a Photo's Text…"));
    connect(fromPhoto, &QAction::triggered, this, [this] { openNewNoteSheet(NoteType::sticky); });
    m_newNote->setMenu(menu);
    connect(m_newNote, &QToolButton::clicked, this, [this] { m_model->createNote(NoteType::sticky); });
    bar->addWidget(m_newNote);
    return bar;
}

// Opens the sheet for a new note, at most one per window. While one is open it is returned as it
// is, and the type asked for is ignored.
NewNoteSheet* MainContentView::openNewNoteSheet(NoteType type)
{
    if (m_sheet)
        return m_sheet;
    // The callbacks test their target when they run, since the model or the runner may be gone by
    // then. In that case they do nothing, and a note handed to onSave is freed with its
    // unique_ptr.
    QPointer<MainWindowModel> model(m_model);
    QPointer<PhotoOCRRunner> runner(m_context.services.photoRunner());
    m_model->setPhotoAttacher([runner](Note& note, const QList<PreparedPhoto>& images) {
        if (runner)
            runner->attachPhotos(note, images);
    });
    auto onSave = [model](std::unique_ptr<Note> note, const QList<PreparedPhoto>& images) {
        if (model)
            model->saveNewNote(std::move(note), images);
    };
    // The parent is the window, not this view, which is why the destructor deletes the sheet
    // explicitly.
    m_sheet = new NewNoteSheet(type, m_model->existingTagNames(), onSave, m_context.services.ocrService(), window());
    // Closing destroys the sheet, which empties the guarded pointer, so the next call makes a new
    // one.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
    return m_sheet;
}

QWidget* MainContentView::buildSyncFooter(QWidget* parent)
{
    // The sync status at the foot of the sidebar, as the sync monitor words it.
    return new SyncStatusLabel(SyncMonitor::shared(), parent);
}

QWidget* MainContentView::buildPlaceholder()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("detailPlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addStretch();
    auto* icon = new QLabel(page);
    // The drawn icon has no bitmap of 120 pixels; Qt scales down a larger one.
    icon->setPixmap(appIcon().pixmap(120, 120));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Pellora AI"));
    auto* title = new QLabel(QStringLiteral("Select a Note"), page);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.5);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Choose a note from the list, or press Ctrl+N to start a new one."), page);
    hint->setAlignment(Qt::AlignCenter);
    // A palette role instead of a fixed colour lets the hint follow a change of appearance.
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addStretch();
    return page;
}

// Brings the detail stack in line with the model's sidebar item and selected note. First a pane
// whose note is no longer wanted is retired, then a chat that was left is dropped, and last the
// right page is shown and made if missing. A repeated call with nothing changed keeps the same
// page, so several signals can lead here.
void MainContentView::showDetail()
{
    const auto& item = m_model->selectedSidebarItem();
    const bool chat = item && item->kind() == SidebarItem::Kind::chat;
    const auto& selected = m_model->selectedNoteId();
    // The chat overrides the selection: the wanted id is then empty, and a pane on screen is
    // retired even if the model still has a note selected.
    const QString wanted = !chat && selected ? *selected : QString();

    // Going from note A to note B, the pane holds A and B is wanted, so A's pane goes. With equal
    // ids the pane stays, and with it the editor's cursor and undo steps.
    if (m_pane && m_paneNoteId != wanted)
        retirePane();
    if (!chat && m_chat != nullptr) {
        // Leaving AI Chat discards the typed question and the open source along with the view;
        // the conversation is the view model's and stays.
        m_detail->removeWidget(m_chat);
        retireWidget(m_chat);
        m_chat = nullptr;
    }
    if (chat) {
        if (m_chat == nullptr) {
            m_chat = new MacChatView(m_context.services.chatViewModel(), &m_context.services.modelDownloadService(),
                                     &m_context.store.mainContext());
            m_detail->addWidget(m_chat);
        }
        m_detail->setCurrentWidget(m_chat);
        return;
    }
    const Note* note = wanted.isEmpty() ? nullptr : m_model->note(wanted);
    // An id for which the model finds no note is treated like no selection.
    if (note == nullptr) {
        m_detail->setCurrentWidget(m_placeholder);
        return;
    }
    if (!m_pane) {
        QWidget* pane = nullptr;
        if (m_notePane) {
            // The pane's callbacks hold guarded pointers and a copy of the id, not the note: a
            // pane lives on for a while after it is left, so the note is looked up anew at each
            // use.
            QPointer<MainWindowModel> model(m_model);
            QPointer<NoteListColumn> list(m_list);
            const QString id = note->id();
            NotePaneContext paneContext {
                m_context.store.mainContext(),
                id,
                m_model->freshNoteId() == id,
                [model, list, id] {
                    if (!model)
                        return;
                    // A note in Deleted Notes goes only for good, after its confirmation.
                    const Note* shown = model->note(id);
                    if (shown != nullptr && shown->isSoftDeleted()) {
                        if (list)
                            list->askToDeletePermanently(id);
                        return;
                    }
                    // Reached for a note outside Deleted Notes, and also when the model finds none
                    // for the id.
                    model->deleteNote(id);
                },
                [model](const QString& other) {
                    if (model)
                        model->setSelectedNoteId(other);
                },
                [model, id] {
                    if (!model)
                        return;
                    const Note* parent = model->note(id);
                    // The new note takes the type of the one it is made from: minutes give
                    // minutes, and anything else, a note no longer found included, gives a sticky
                    // note.
                    const NoteType type = parent != nullptr && parent->noteTypeRaw() == QLatin1String("minutes")
                        ? NoteType::minutes
                        : NoteType::sticky;
                    model->createNote(type, id);
                },
            };
            pane = m_notePane(paneContext);
        }
        // Without a factory, or when it returns null, the note can still be read.
        if (pane == nullptr)
            pane = readOnlyNoteView(*note);
        // The pane and its id have to change together: the comparison at the top of this method
        // and the check for a blank note in retirePane() both rely on the id.
        m_pane = pane;
        m_paneNoteId = note->id();
        m_detail->addWidget(pane);
    }
    m_detail->setCurrentWidget(m_pane);
}

void MainContentView::focusSearchField()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing starts a new search at once.
    m_search->selectAll();
}

// True only for a QTextEdit inside the current pane. The text of the read-only view is a
// QPlainTextEdit, which does not count, so Ctrl+F still goes to the window's search there.
bool MainContentView::focusIsInNoteText() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && m_pane && m_pane->isAncestorOf(focus) && qobject_cast<QTextEdit*>(focus) != nullptr;
}

void MainContentView::showRecordingState()
{
    const RecordMeetingLook look = recordMeetingLook(m_context.services.meetingRecording());
    m_recordMeeting->setIcon(look.red ? drawnSymbolIcon(look.symbol, recordingRed) : symbolIcon(look.symbol, this));
    m_recordMeeting->setToolTip(look.help);
    m_recordMeeting->setAccessibleDescription(look.help);
    // The empty style sheet takes the red off again when the look is no longer red.
    m_recordMeeting->setStyleSheet(look.red ? QStringLiteral("QToolButton { color: %1; }").arg(recordingRed.name())
                                            : QString());
}

void MainContentView::showTitle()
{
    // The window that shows this content takes it as its title.
    setWindowTitle(m_model->noteTitle());
}

void MainContentView::retirePane()
{
    // The selection may have moved from inside the pane (a click in it, one of its dialogs): it is
    // hidden and leaves its note now (its last edit written), and is taken apart later. A note left
    // blank is then removed, unless it has come back into view meanwhile.
    QWidget* leaving = m_pane;
    // A copy, because the member is cleared below while the handler for the pane's destruction
    // runs later.
    const QString left = m_paneNoteId;
    // Cleared before the pane is hidden: hiding can move the focus, and the focus watch must not
    // take the leaving pane for the current one.
    m_pane = nullptr;
    m_paneNoteId.clear();
    m_detail->removeWidget(leaving);
    leaving->hide();
    // The read-only view fails this cast; it has no edits to write and is just hidden.
    if (auto* notePane = qobject_cast<NotePane*>(leaving))
        notePane->leaveNote();
    // After going from A to B and back to A, the new pane carries A's id, so the end of the first
    // pane leaves A alone. After going only from A to B the ids differ, and A is discarded if
    // blank.
    connect(leaving, &QObject::destroyed, this, [this, left] {
        if (m_paneNoteId != left)
            m_model->discardIfBlank(left);
    });
    // Panes destroyed since the last switch have left null pointers; dropping them keeps the list
    // from growing.
    m_leavingPanes.removeAll(nullptr);
    m_leavingPanes.append(leaving);
    // Its teardown (the editor's document with its layouts and undo steps, the inspector, the
    // toolbar) then has a turn of its own instead of adding to the click's or to the window's
    // follow-up; never from inside an event it may be handling (retireWidget).
    QTimer::singleShot(leftPaneTeardownDelay, this, [leaving = QPointer<QWidget>(leaving)] { retireWidget(leaving); });
}

void MainContentView::showNotesListVisibility()
{
    const bool visible = m_model->isNotesListVisible();
    m_list->setVisible(visible);
    m_listToggle->setText(visible ? QStringLiteral("Hide Notes List") : QStringLiteral("Show Notes List"));
    m_listToggle->setToolTip(visible ? QStringLiteral("Hide the notes list") : QStringLiteral("Show the notes list"));
    // The list's column needs at least 280 pixels while shown, so the smallest size of the content
    // depends on it.
    setMinimumSize(visible ? minimumWidthWithList : minimumWidthWithoutList, minimumHeightPoints);
}

void MainContentView::applyTextSize()
{
    // Text size 15 is scale 1: 18 gives 1.2, while 12 would give 0.8 and is held at 1.0, so the
    // list grows with the text but does not shrink below its normal size.
    m_list->setScale(std::max(1.0, m_context.services.settings().noteTextSize() / 15.0));
}

// The actions are made afresh each time from the model's present state, so this has to run after a
// change that affects them. Without a receiver none are made.
void MainContentView::publish()
{
    if (m_context.publishActions)
        m_context.publishActions(m_model->makeActions());
}

void MainContentView::toggleVoiceNote()
{
    WhisperModelService& models = m_context.services.whisperModelService();
    // The qualified name is needed: inside this method the plain one finds the member itself and
    // not the free function.
    const VoiceNoteToggleOutcome outcome =
        pellora::toggleVoiceNote(m_context.services.voiceAgentService(), [&models] { return models.checkModelAvailability(); });
    if (outcome != VoiceNoteToggleOutcome::modelMissing)
        return;
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Whisper Model Required"),
                                  QStringLiteral("Please download the Whisper voice model in Settings before using voice dictation."),
                                  QMessageBox::Ok, this);
    // open() returns at once, so the box cannot be a local object; it deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

VoiceAgentOverlay* MainContentView::voiceOverlay() const
{
    return m_voiceOverlay;
}

// Makes the overlay when the service leaves idle and removes it when idle returns. Changes from
// one busy state to another do nothing, because the overlay's presence is tested too.
void MainContentView::showVoiceOverlay()
{
    const bool running = !m_context.services.voiceAgentService().state().isIdle();
    if (running && !m_voiceOverlay) {
        m_voiceOverlay = new VoiceAgentOverlay(m_context.services.voiceAgentService(), this);
        DesktopPreferences::shared().followMotion(m_voiceOverlay, [overlay = m_voiceOverlay](bool reduce) { overlay->setReduceMotion(reduce); });
        m_voiceOverlay->show();
    } else if (!running && m_voiceOverlay) {
        // Deferred, because the change of state may come from a click in the overlay itself, whose
        // handler has to finish first.
        m_voiceOverlay->deleteLater();
        m_voiceOverlay = nullptr;
    }
}

void MainContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at the first show only, so showing an older window again does not take the voice notes
    // back from a newer one.
    if (!m_voiceNotesWired) {
        // The latest main window shown stores the voice notes.
        m_voiceNotesWired = true;
        ModelContext& store = m_context.store.mainContext();
        // The store outlives the window: a note finished after this window closed is kept too. A
        // note the store cannot write yet stays pending; the dialogue says the store's sentence.
        m_context.services.voiceAgentService().setOnNoteSaved(
            [&store](std::unique_ptr<Note> note) { return storeVoiceNote(store, std::move(note)); });
    }
    // Covers a view shown in a window that is already active; later activations arrive through
    // changeEvent().
    if (isActiveWindow())
        m_model->markActive();
    m_model->onAppear();
}

// The activation event comes both when the window gains and when it loses activation; the test
// lets only the gain reach the model.
void MainContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_model->markActive();
}

} // namespace pellora
