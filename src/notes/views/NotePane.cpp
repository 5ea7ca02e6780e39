#include "notes/views/NotePane.h"

#include "base/Color.h"
#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "base/Settings.h"
#include "base/views/Divider.h"
#include "base/views/SymbolIcon.h"
#include "chat/views/NoteAssistantMenus.h"
#include "chat/views/NoteAssistantSheet.h"
#include "notes/NoteBodyDispatch.h"
#include "notes/NoteLinks.h"
#include "notes/NoteLookup.h"
#include "notes/NoteMetadataEdits.h"
#include "notes/views/NoteHeaderBar.h"
#include "notes/views/NoteInspector.h"
#include "notes/views/NoteShareMenu.h"
#include "notes/views/NoteTitleField.h"
#include "notes/views/TintedPanel.h"
#include "photos/PhotoOCRRunner.h"
#include "photos/views/MacPhotoDetailView.h"
#include "richtext/NoteTextSize.h"
#include "richtext/ReadingLineSpacing.h"
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/ImageFilePicker.h"
#include "richtext/views/MacFormattingToolbar.h"
#include "richtext/views/MacRichTextDisplayView.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "speech/views/ReadAloudBar.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/body/NoteRichText.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace pellora {

namespace {

QColor paneColour(const Note* note)
{
    return Color::fromHex(note != nullptr ? std::optional<QString>(note->color()) : std::nullopt)
        .value_or(QColor(0xff, 0xcc, 0x00));
}

QAction* addItem(QMenu& menu, const QString& text, const QString& symbol, bool enabled, std::function<void()> act)
{
    QAction* action = menu.addAction(symbolIcon(symbol, &menu), text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, [act = std::move(act)] { act(); });
    return action;
}

} // namespace

NotePane* NotePane::create(const NotePaneInputs& inputs, NotePaneHooks hooks, QWidget* parent)
{
    const QString id = inputs.noteId;
    const std::vector<Note*> found = inputs.context.fetch<Note>([&id](const Note& note) { return note.id() == id; });
    if (found.empty())
        return nullptr;
    return new NotePane(*found.front(), inputs, std::move(hooks), parent);
}

NotePane::NotePane(Note& note, const NotePaneInputs& inputs, NotePaneHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_hooks(std::move(hooks))
    , m_session(std::make_unique<NoteEditSession>(note, inputs.context))
    , m_focusOnShow(inputs.startsFocused)
    , m_player(m_hooks.readAloud != nullptr ? m_hooks.readAloud : &ReadAloudPlayer::shared())
{
    setAccessibleName(QStringLiteral("Note"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildEditorColumn(), 1);
    columns->addWidget(verticalDivider(this));
    columns->addWidget(buildInspector());

    NoteEditSession& session = *m_session;
    session.setBodySource([editor = QPointer<MacRichTextEditor>(m_editor)] {
        return editor ? editor->attributedText() : AttributedText();
    });
    // The autosave reads only the paragraphs typed in; a worker puts the body together.
    session.setBodySnapshotSource([editor = QPointer<MacRichTextEditor>(m_editor)] {
        return editor ? editor->bodySnapshot() : BodySnapshot();
    });
    // A large body is written into the editor's document on the worker that reads it.
    session.setDocumentRecipe([editor = QPointer<MacRichTextEditor>(m_editor)] {
        return editor ? std::optional<DocumentRecipe>(editor->documentRecipe()) : std::nullopt;
    });
    connect(&session, &NoteEditSession::bodyReloaded, this, &NotePane::showBody);
    connect(&session, &NoteEditSession::titleReloaded, this, [this] { m_titleField->showTitle(m_session->editedTitle()); });
    connect(&session, &NoteEditSession::focusBodyRequested, this, [this] { m_controller.focusEditor(); });
    connect(&session, &NoteEditSession::editabilityChanged, this, &NotePane::showEditability);
    connect(&session, &NoteEditSession::noticeChanged, this,
            [this] { m_header->setSaveNotice(m_session->notice().value_or(QString())); });
    connect(&note, &Record::changed, this, [this](const QStringList& properties) {
        if (properties.contains(QLatin1String("color")))
            showEditability();
        m_inspector->refreshSoon();
    });
    connect(&m_pendingPhotos, &PendingPhotoList::changed, this, [this] {
        // Each picked file is attached as it arrives from the workers, ready to store.
        QTimer::singleShot(0, this, &NotePane::attachPendingPhotos);
    });
    // The inspector says how many photos are on their way, and why a file was skipped.
    connect(&m_pendingPhotos, &PendingPhotoList::loadingChanged, this, [this] { m_inspector->refreshSoon(); });
    connect(&m_pendingPhotos, &PendingPhotoList::noticeChanged, this, [this] { m_inspector->refreshSoon(); });
    // Leaving the app counts as leaving the note: its passages and date are renewed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_session->leave();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_session->leaveAtQuit(); });
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKey::macNoteTextSize) {
            m_session->noteTextSizeChanged();
            m_readAloudBar->setScaledSide(ReadAloudBar::baseSide * currentNoteTextSize() / kDefaultNoteTextSize);
        } else if (key == SettingsKey::readingLineSpacing)
            m_editor->setLineSpacingFactor(lineSpacingFactor(currentReadingLineSpacing()));
    });

    // Editing a note that is being read ends the reading: the spoken ranges would no longer fit.
    connect(&session, &NoteEditSession::edited, this, &NotePane::stopReadingThisNote);
    connect(m_header, &NoteHeaderBar::readAloudToggled, this, &NotePane::toggleReadAloud);
    connect(m_player, &ReadAloudPlayer::stateChanged, this, &NotePane::followReadAloud);
    connect(m_player, &ReadAloudPlayer::spokenRangeChanged, this, &NotePane::showSpokenRange);

    session.load();
    showEditability();
    followReadAloud();
}

NotePane::~NotePane()
{
    // The app's signals reach a pane no more once it goes (the leaving below is the last one).
    qApp->disconnect(this);
    leaveNote();
}

void NotePane::leaveNote()
{
    // Hidden from here until it is deleted, the pane follows its note no more (the leaving's own
    // change of the date would have the inspector built again, a later change the body shown
    // again) and what a sheet of it still gives is written nowhere. Its sheets and dialogs are
    // hidden with it and go with it.
    if (const Note* shown = note())
        disconnect(shown, nullptr, this, nullptr);
    stopReadingThisNote();
    m_session->leaveForGood();
    m_session->disconnect(this);
    m_pendingPhotos.disconnect(this); // photos still on their way are not attached
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            child->hide();
}

bool NotePane::isReadingThisNote() const
{
    const Note* shown = note();
    return m_player && shown != nullptr && m_player->isReading(shown->id());
}

void NotePane::toggleReadAloud()
{
    Note* shown = note();
    if (!m_player || shown == nullptr)
        return;
    if (isReadingThisNote()) {
        m_player->stop();
        return;
    }
    const QList<ReadAloudPassage> passages =
        ReadAloudPlayer::passages(m_session->editedTitle(), m_session->editedBody().string());
    if (passages.isEmpty())
        return;
    const QString title = m_session->editedTitle().trimmed();
    m_player->start(shown->id(), title.isEmpty() ? shown->displayTitle() : title, passages);
}

void NotePane::stopReadingThisNote()
{
    if (isReadingThisNote())
        m_player->stop();
}

void NotePane::followReadAloud()
{
    const bool reading = isReadingThisNote();
    m_header->setReading(reading);
    m_readAloudBar->setVisible(reading);
    if (reading == m_wasReading)
        return;
    m_wasReading = reading;
    if (!reading) {
        // The reading ended, was stopped or moved elsewhere: the last word loses its mark.
        m_editor->highlightRange(std::nullopt);
        releaseSpokenSelection();
    }
}

void NotePane::releaseSpokenSelection()
{
    // Collapsed where the word began, unless the user has chosen a selection of their own.
    if (m_spokenSelection && m_editor->selectedRange() == *m_spokenSelection)
        m_editor->setSelectedRange(TextRange{m_spokenSelection->start, 0});
    m_spokenSelection.reset();
}

bool NotePane::eventFilter(QObject* watched, QEvent* event)
{
    // A key never acts on the spoken word's selection: typing, deleting or cutting would
    // otherwise take the word away.
    if (watched == m_editor->textView() && m_spokenSelection
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod))
        releaseSpokenSelection();
    return QWidget::eventFilter(watched, event);
}

void NotePane::showSpokenRange()
{
    if (!isReadingThisNote())
        return;
    const std::optional<TextRange>& range = m_player->spokenRange();
    m_editor->highlightRange(range);
    // The selection follows the word too, without touching the text, so assistive technology
    // can tell which word is being spoken.
    if (range && range->length > 0) {
        m_editor->setSelectedRange(*range);
        if (m_editor->selectedRange() == *range)
            m_spokenSelection = *range;
    }
}

QWidget* NotePane::buildEditorColumn()
{
    auto* column = new QWidget(this);
    column->setMinimumWidth(editorMinimumWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_header = new NoteHeaderBar([this](QMenu& menu) { fillMoreActionsMenu(menu); }, column);
    m_header->setAutoFillBackground(true);
    stack->addWidget(m_header);
    stack->addWidget(horizontalDivider(column));

    // One of the two shows; the row takes the height of the one shown, so a title that grows
    // to more lines pushes the body down instead of being cut.
    m_titleField = new NoteTitleField(column);
    m_readOnlyTitle = new QLabel(column);
    m_readOnlyTitle->setObjectName(QStringLiteral("readOnlyTitle"));
    m_readOnlyTitle->setFont(m_titleField->font());
    m_readOnlyTitle->setTextFormat(Qt::PlainText);
    m_readOnlyTitle->setWordWrap(true);
    m_readOnlyTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(24, 18, 24, 10);
    titleBox->setSpacing(0);
    titleBox->addWidget(m_titleField);
    titleBox->addWidget(m_readOnlyTitle);
    stack->addLayout(titleBox);
    connect(m_titleField, &NoteTitleField::titleEdited, this,
            [this](const QString& title) { m_session->setEditedTitle(title); });

    m_bodyStack = new QStackedWidget(column);
    m_editingBlock = new TintedPanel(m_bodyStack);
    m_editingBlock->setObjectName(QStringLiteral("editingBlock"));
    auto* editing = new QVBoxLayout(m_editingBlock);
    editing->setContentsMargins(1, 1, 1, 1);
    editing->setSpacing(0);
    m_toolbar = new MacFormattingToolbar(true, m_editingBlock);
    m_editor = new MacRichTextEditor(m_editingBlock);
    m_editor->setMinimumHeight(200);
    m_editor->setController(&m_controller);
    m_editor->setLineSpacingFactor(lineSpacingFactor(currentReadingLineSpacing()));
    m_editor->textView()->installEventFilter(this);
    // While a large body is read the editor takes no key; this says why.
    m_loadingNotice = new QLabel(tr("Loading this note’s text… You can type in it as soon as it is shown."),
                                 m_editingBlock);
    m_loadingNotice->setObjectName(QStringLiteral("loadingNotice"));
    m_loadingNotice->setAccessibleName(tr("Loading"));
    m_loadingNotice->setTextFormat(Qt::PlainText);
    m_loadingNotice->setWordWrap(true);
    m_loadingNotice->setContentsMargins(12, 8, 12, 8);
    m_loadingNotice->hide();
    editing->addWidget(m_toolbar);
    editing->addWidget(m_loadingNotice);
    editing->addWidget(m_editor, 1);
    connect(m_toolbar, &MacFormattingToolbar::actionTriggered, this, &NotePane::applyFormattingAction);
    connect(m_toolbar, &MacFormattingToolbar::textStyleChosen, this, &NotePane::applyTextStyle);
    connect(m_editor, &MacRichTextEditor::attributedTextChanged, this, [this] { m_session->bodyEditedInEditor(); });
    connect(m_editor, &MacRichTextEditor::formattingStateChanged, m_toolbar, &MacFormattingToolbar::setFormattingState);
    connect(m_editor, &MacRichTextEditor::noteLinkClicked, this, &NotePane::openLinkedNote);
    connect(m_editor, &MacRichTextEditor::checkboxTapped, this, [this](const QString& id, bool done) {
        AttributedText body = m_session->editedBody();
        setCheckboxState(body, id, done);
        setBody(body, std::nullopt);
    });

    m_readOnlyScroll = new QScrollArea(m_bodyStack);
    m_readOnlyScroll->setWidgetResizable(true);
    m_readOnlyScroll->setFrameShape(QFrame::NoFrame);
    auto* readOnly = new QWidget(m_readOnlyScroll);
    auto* readOnlyColumn = new QVBoxLayout(readOnly);
    readOnlyColumn->setContentsMargins(0, 0, 0, 0);
    // The body on the note's colour in a rounded panel; no panel at all without a body.
    m_readOnlyPanel = new TintedPanel(readOnly);
    m_readOnlyPanel->setObjectName(QStringLiteral("readOnlyPanel"));
    auto* panelColumn = new QVBoxLayout(m_readOnlyPanel);
    panelColumn->setContentsMargins(16, 16, 16, 16);
    panelColumn->setSpacing(0);
    m_display = new MacRichTextDisplayView(m_readOnlyPanel);
    m_display->setAccessibleName(QStringLiteral("Note text"));
    m_plainBody = new QLabel(m_readOnlyPanel);
    m_plainBody->setWordWrap(true);
    m_plainBody->setTextFormat(Qt::PlainText);
    m_plainBody->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_plainBody->setAccessibleName(QStringLiteral("Note text"));
    panelColumn->addWidget(m_display);
    panelColumn->addWidget(m_plainBody);
    readOnlyColumn->addWidget(m_readOnlyPanel);
    readOnlyColumn->addStretch(1);
    m_readOnlyScroll->setWidget(readOnly);
    connect(m_display, &MacRichTextDisplayView::checkboxToggled, this, &NotePane::toggleCheckboxInNote);
    connect(m_display, &MacRichTextDisplayView::noteLinkClicked, this, &NotePane::openLinkedNote);

    m_bodyStack->addWidget(m_editingBlock);
    m_bodyStack->addWidget(m_readOnlyScroll);
    auto* bodyBox = new QVBoxLayout;
    bodyBox->setContentsMargins(16, 0, 16, 16);
    bodyBox->addWidget(m_bodyStack);
    stack->addLayout(bodyBox, 1);

    m_readAloudBar = new ReadAloudBar(*m_player, column);
    m_readAloudBar->setScaledSide(ReadAloudBar::baseSide * currentNoteTextSize() / kDefaultNoteTextSize);
    m_readAloudBar->hide();
    stack->addWidget(m_readAloudBar);
    return column;
}

QWidget* NotePane::buildInspector()
{
    NoteInspector::Actions actions;
    auto later = [this](std::function<void()> act) {
        // Choosing another note ends this pane: do it once the click has finished.
        QTimer::singleShot(0, &m_inputs.context, std::move(act));
    };
    actions.selectNote = [this, later](Note& target) {
        if (m_inputs.onSelectNote)
            later([select = m_inputs.onSelectNote, id = target.id()] { select(id); });
    };
    if (m_inputs.onCreateSubNote)
        actions.createSubNote = [later, create = m_inputs.onCreateSubNote] { later(create); };
    actions.setColor = [this](const QString& hex) {
        if (Note* shown = note())
            setNoteColor(*shown, hex, m_session->now());
    };
    actions.addTag = [this](const QString& typed) {
        Note* shown = note();
        return shown != nullptr && addTag(*shown, typed, m_session->now());
    };
    actions.removeTag = [this](const QString& tag) {
        if (Note* shown = note())
            removeTag(*shown, tag, m_session->now());
    };
    actions.deletePhoto = [this](PhotoAttachment& photo) {
        Note* shown = note();
        m_inputs.context.deleteRecord(&photo);
        if (shown != nullptr)
            shown->setUpdatedAt(m_session->now());
        m_inspector->refreshSoon();
    };
    actions.showPhoto = [this](PhotoAttachment& photo) {
        auto* sheet = new MacPhotoDetailView(photo, sheetParent());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    };
    actions.outgoingLinks = [this] {
        // The store's notes are gone through only for a body that links somewhere. After an
        // autosave the worker that wrote the body has found its links: a large body is not read
        // again here each time the note changes.
        const std::optional<QStringList> known = m_session->knownLinkedNoteIDs();
        const QStringList ids = known ? *known : linkedNoteIDs(m_session->editedBody());
        std::vector<Note*> linked = ids.isEmpty() ? std::vector<Note*>() : outgoingLinkedNotes(ids, activeNotes());
        m_inspectorShowsLinksOut = !linked.empty();
        return linked;
    };
    actions.linkedFrom = [this] {
        // Only those still among the active notes.
        std::vector<Note*> still;
        for (const auto& [position, linking] : m_backlinksFound)
            if (linking && !linking->isDeleted() && !linking->isSoftDeleted())
                still.push_back(linking);
        return still;
    };
    if (m_hooks.photoRunner != nullptr) {
        actions.pendingPhotos = &m_pendingPhotos;
        m_pendingPhotos.setWorkers(&m_hooks.photoRunner->service());
    }

    auto* scroll = new QScrollArea(this);
    scroll->setAccessibleName(QStringLiteral("Inspector"));
    scroll->setFixedWidth(inspectorWidth);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setBackgroundRole(QPalette::AlternateBase);
    m_inspector = new NoteInspector(*m_session->note(), std::move(actions), scroll);
    m_inspector->setBackgroundRole(QPalette::AlternateBase);
    m_inspector->setAutoFillBackground(true);
    scroll->setWidget(m_inspector);
    return scroll;
}

void NotePane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_backlinksLoaded) {
        m_backlinksLoaded = true;
        // Once the pane has painted: the look goes in turns of its own after that.
        QTimer::singleShot(backlinkStartDelay, this, &NotePane::loadBacklinks);
    }
    if (m_focusOnShow) {
        m_focusOnShow = false;
        QTimer::singleShot(300, this, [this] {
            if (m_editor->isVisible())
                m_controller.focusEditor();
        });
    }
}

void NotePane::loadBacklinks()
{
    m_backlinksFound.clear();
    m_backlinkLaterNotes.clear();
    m_backlinkLaterBodies.clear();
    m_backlinkCandidates.clear();
    const std::vector<Note*> candidates = activeNotes();
    m_backlinkCandidates.reserve(candidates.size());
    for (Note* candidate : candidates)
        m_backlinkCandidates.emplace_back(candidate);
    m_nextBacklinkCandidate = 0;
    QTimer::singleShot(0, this, &NotePane::lookForBacklinks);
}

void NotePane::lookForBacklinks()
{
    // A slice of the stored bodies at a time (the first look reads each small one from the
    // store), so thousands of notes never hold the window up; a large body is left to a worker,
    // and a note gone meanwhile is passed over.
    const Note* shown = note();
    if (shown == nullptr)
        return;
    const std::size_t first = m_nextBacklinkCandidate;
    std::vector<Note*> slice;
    while (m_nextBacklinkCandidate < m_backlinkCandidates.size() && slice.size() < backlinkSlice)
        slice.push_back(m_backlinkCandidates[m_nextBacklinkCandidate++]);
    BacklinkSlice looked = backlinksAtHand(shown->id(), slice, backlinkReadHereBytes);
    for (std::size_t i = 0; i < looked.found.size(); ++i)
        m_backlinksFound.emplace_back(first + looked.foundPositions[i], looked.found[i]);
    for (std::size_t i = 0; i < looked.later.size(); ++i) {
        m_backlinkLaterNotes.emplace_back(first + looked.laterPositions[i], looked.laterNotes[i]);
        m_backlinkLaterBodies.push_back(std::move(looked.later[i]));
    }
    if (m_nextBacklinkCandidate < m_backlinkCandidates.size()) {
        QTimer::singleShot(0, this, &NotePane::lookForBacklinks);
        return;
    }
    m_backlinkCandidates.clear();
    searchLargeBodiesForBacklinks();
}

void NotePane::searchLargeBodiesForBacklinks()
{
    auto showFound = [this] {
        // The most recently changed first, whichever look found them; only these are sorted.
        std::erase_if(m_backlinksFound, [](const auto& found) { return found.second.isNull(); });
        std::stable_sort(m_backlinksFound.begin(), m_backlinksFound.end(), [](const auto& a, const auto& b) {
            if (a.second->updatedAt() != b.second->updatedAt())
                return a.second->updatedAt() > b.second->updatedAt();
            return a.first < b.first;
        });
        std::vector<Note*> linkedFrom;
        for (const auto& [position, linking] : m_backlinksFound)
            linkedFrom.push_back(linking);
        if (linkedFrom == m_linkedFrom)
            return; // the inspector shows them already (most often: none)
        m_linkedFrom = std::move(linkedFrom);
        m_inspector->refreshSoon();
    };
    if (m_backlinkLaterBodies.empty()) {
        showFound();
        return;
    }
    QFuture<std::vector<bool>> search =
        runOnPool(*QThreadPool::globalInstance(), [id = note()->id(), bodies = std::move(m_backlinkLaterBodies)] {
            std::vector<bool> links;
            links.reserve(bodies.size());
            for (const BodyToSearch& body : bodies)
                links.push_back(bodyLinksTo(id, body));
            return links;
        });
    m_backlinkLaterBodies.clear();
    whenFinished(this, search, [this, showFound](const QFuture<std::vector<bool>>& done) {
        const std::vector<bool> links = done.isValid() && done.resultCount() > 0 ? done.result() : std::vector<bool>();
        for (std::size_t i = 0; i < links.size() && i < m_backlinkLaterNotes.size(); ++i)
            if (links[i])
                m_backlinksFound.push_back(m_backlinkLaterNotes[i]);
        m_backlinkLaterNotes.clear();
        showFound();
    });
}

std::vector<Note*> NotePane::activeNotes() const
{
    return m_inputs.context.fetch<Note>([](const Note& n) { return !n.isSoftDeleted(); });
}

QWidget* NotePane::sheetParent()
{
    // Shown over the window, but the pane's own: a sheet goes with the pane (another note chosen
    // from outside while it is open), so its result never reaches another note.
    return this;
}

void NotePane::openLinkedNote(const QString& noteId)
{
    // Only in this pane's window; a link to a note in Deleted Notes (or gone) opens nothing.
    const Note* linked = findNote(m_inputs.context, noteId);
    if (m_inputs.onSelectNote && linked != nullptr && !linked->isSoftDeleted())
        m_inputs.onSelectNote(noteId);
}

void NotePane::showBody()
{
    const Note* shown = note();
    m_readOnlyTitle->setText(shown != nullptr ? readOnlyTitle(*shown) : QString());
    m_readOnlyBodyShown = false;
    if (m_session->isBodyPending()) {
        // The title is there already; the body follows when its read ends.
        m_editor->showBodyPending();
        m_toolbar->setEnabled(false);
        // A body that could not be read says so in the header's notice instead.
        m_loadingNotice->setVisible(!m_session->isBodyUnreadable());
        m_readOnlyPanel->setVisible(false);
        return;
    }
    m_editor->setAttributedText(m_session->editedBody(), m_session->takePreparedDocument());
    m_loadingNotice->hide();
    m_toolbar->setEnabled(true);
    showReadOnlyBody();
    // The inspector is built again only for the links this body makes or ends.
    if (m_inspectorShowsLinksOut || !linkedNoteIDs(m_session->editedBody()).isEmpty())
        m_inspector->refreshSoon();
}

void NotePane::showReadOnlyBody()
{
    // Written only when shown: a note that can be edited never pays for a second document.
    if (m_readOnlyBodyShown || m_session->canEdit() || m_session->isBodyPending())
        return;
    m_readOnlyBodyShown = true;
    const AttributedText body = m_session->editedBody();
    const Note* shown = note();
    m_display->setAttributedString(body);
    m_display->setVisible(!body.isEmpty());
    m_plainBody->setText(shown != nullptr ? shown->bodyText() : QString());
    m_plainBody->setVisible(body.isEmpty() && shown != nullptr && !shown->bodyText().isEmpty());
    m_readOnlyPanel->setVisible(m_display->isVisibleTo(m_readOnlyPanel) || m_plainBody->isVisibleTo(m_readOnlyPanel));
}

void NotePane::showEditability()
{
    const Note* shown = note();
    const bool editable = m_session->canEdit();
    m_titleField->setVisible(editable);
    m_readOnlyTitle->setVisible(!editable);
    m_bodyStack->setCurrentWidget(editable ? m_editingBlock : static_cast<QWidget*>(m_readOnlyScroll));
    showReadOnlyBody();
    if (shown != nullptr) {
        m_header->setNoteType(noteTypeLabel(*shown), shown->noteTypeRaw() == QLatin1String("minutes"));
        m_readOnlyTitle->setText(readOnlyTitle(*shown));
    }
    m_header->setInDeletedNotes(shown != nullptr && shown->isSoftDeleted());
    const QColor colour = paneColour(shown);
    QColor tint = colour;
    tint.setAlphaF(0.15);
    m_editor->setBackgroundColor(tint);
    QColor outline = colour;
    outline.setAlphaF(0.3);
    m_editingBlock->setColors(outline, Qt::transparent);
    m_readOnlyPanel->setColors(Qt::transparent, tint);
}

void NotePane::setBody(const AttributedText& body, std::optional<TextRange> selection)
{
    if (m_session->isBodyPending())
        return; // made from a body that is not the note's yet
    m_session->replaceBody(body);
    m_editor->setAttributedText(body);
    if (selection)
        m_editor->setSelectedRange(*selection);
    m_inspector->refreshSoon();
}

void NotePane::applyFormattingAction(FormattingAction action)
{
    const std::optional<EditField> focus = m_titleField->hasFocus() ? std::optional(EditField::title)
                                                                     : std::optional(EditField::body);
    const FormattingOutcome outcome =
        dispatchFormattingAction(m_session->editedBody(), m_controller.selectedRange(), action, focus,
                                 QDate::currentDate(), QLocale(), currentNoteTextSize());
    switch (outcome.kind) {
    case FormattingOutcome::Kind::replaceBody: setBody(outcome.body, outcome.selection); break;
    case FormattingOutcome::Kind::appendToTitle:
        m_titleField->showTitle(m_session->editedTitle() + outcome.titleSuffix);
        m_session->setEditedTitle(m_titleField->toPlainText());
        break;
    case FormattingOutcome::Kind::typingStyle: m_controller.toggleTypingStyle(action); break;
    case FormattingOutcome::Kind::undo: m_controller.undo(); break;
    case FormattingOutcome::Kind::redo: m_controller.redo(); break;
    case FormattingOutcome::Kind::choosePhoto:
        chooseImageForInsertion(sheetParent(), [this](const QImage& image) { m_controller.insertImage(image); });
        break;
    }
}

void NotePane::applyTextStyle(NoteTextStyle style)
{
    const TextRange selection = m_controller.selectedRange();
    if (std::optional<AttributedText> styled =
            dispatchTextStyle(m_session->editedBody(), selection, style, currentNoteTextSize()))
        setBody(*styled, selection);
    m_controller.focusEditor();
    m_controller.setTypingFont(fontForTextStyle(style));
    FormattingState state = m_toolbar->formattingState();
    state.textStyle = style;
    m_toolbar->setFormattingState(state);
}

void NotePane::toggleCheckboxInNote(const QString& checkboxID, bool done)
{
    Note* shown = note();
    if (shown == nullptr || m_session->isBodyPending())
        return;
    AttributedText body = m_session->editedBody();
    setCheckboxState(body, checkboxID, done);
    // Written at once: a note in Deleted Notes has no autosave. The session reloads it.
    if (storeAttributedText(*shown, body))
        return;
    shown->setUpdatedAt(m_session->now());
    m_inputs.context.save();
}

void NotePane::insertNoteLink(Note& target)
{
    const std::optional<AttributedText> link = noteLink(target, fontForTextStyle(NoteTextStyle::body));
    if (!link)
        return;
    const BodyWithSelection result =
        insertNoteLinkAt(m_session->editedBody(), m_controller.selectedRange(), *link, currentNoteTextSize());
    setBody(result.body, result.selection);
}

void NotePane::applyAssistantResult(const QString& answer, NoteAssistantAction action)
{
    setBody(appendAssistantResult(m_session->editedBody(), answer, action, currentNoteTextSize()), std::nullopt);
}

void NotePane::deleteNote()
{
    // The last second of typing goes with the note (and comes back with Undo).
    m_session->commitEdits(true);
    if (m_inputs.onDelete)
        QTimer::singleShot(0, &m_inputs.context, m_inputs.onDelete);
}

void NotePane::attachPendingPhotos()
{
    Note* shown = note();
    if (m_pendingPhotos.isEmpty() || shown == nullptr || m_hooks.photoRunner == nullptr)
        return;
    const QList<PreparedPhoto> photos = m_pendingPhotos.photos();
    m_pendingPhotos.clear();
    m_hooks.photoRunner->attachPhotos(*shown, photos);
    shown->setUpdatedAt(m_session->now());
    m_inspector->refreshSoon();
}

void NotePane::fillMoreActionsMenu(QMenu& menu)
{
    Note* shown = note();
    if (shown == nullptr)
        return;
    const bool editable = m_session->canEdit();
    // What works on the body waits for it while it is being read.
    const bool bodyShown = !m_session->isBodyPending();
    QPointer<Note> target(shown);
    addItem(menu, shown->pinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
            shown->pinned() ? QStringLiteral("pin.slash") : QStringLiteral("pin"), true, [target] {
                if (target)
                    target->setPinned(!target->pinned());
            });
    addItem(menu, shown->starred() ? QStringLiteral("Unstar") : QStringLiteral("Star"),
            shown->starred() ? QStringLiteral("star.slash") : QStringLiteral("star"), true, [target] {
                if (target)
                    target->setStarred(!target->starred());
            });
    menu.addSeparator();
    if (m_hooks.chat != nullptr) {
        QMenu* assistant = menu.addMenu(symbolIcon(QStringLiteral("sparkles"), &menu), QStringLiteral("Assistant"));
        assistant->setEnabled(bodyShown && !shown->isSoftDeleted() && !m_session->editedBody().string().trimmed().isEmpty());
        addNoteAssistantMenuItems(*assistant, [this](NoteAssistantAction action) {
            const QString noteText = m_session->editedTitle() + QStringLiteral("\n\n") + m_session->editedBody().string();
            QPointer<NotePane> pane(this);
            auto* sheet = new NoteAssistantSheet(
                action, noteText,
                [pane](const QString& answer, NoteAssistantAction chosen) {
                    if (pane)
                        pane->applyAssistantResult(answer, chosen);
                },
                *m_hooks.chat, m_hooks.announcer, sheetParent());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->open();
        });
    }
    if (m_hooks.pickNoteLink)
        addItem(menu, QStringLiteral("Link to Another Note…"), QStringLiteral("link"), editable && bodyShown, [this] {
            QPointer<NotePane> pane(this);
            m_hooks.pickNoteLink(sheetParent(), m_inputs.noteId, [pane](Note& chosen) {
                if (pane)
                    pane->insertNoteLink(chosen);
            });
        });
    if (m_hooks.moveNote)
        addItem(menu, QStringLiteral("Move to..."), QStringLiteral("folder"), editable, [this, target] {
            if (target)
                m_hooks.moveNote(sheetParent(), *target);
        });
    addNoteShareMenu(menu, *shown);
    if (m_hooks.exportMarkdown)
        addItem(menu, QStringLiteral("Export as Markdown…"), QStringLiteral("doc.plaintext"), bodyShown, [this] {
            if (const Note* exported = note())
                m_hooks.exportMarkdown(sheetParent(), exportTitle(m_session->editedTitle(), *exported),
                                       m_session->editedBody());
        });
    if (m_hooks.exportPDF)
        addItem(menu, QStringLiteral("Export as PDF…"), QStringLiteral("doc.richtext"), bodyShown, [this] {
            if (const Note* exported = note())
                m_hooks.exportPDF(sheetParent(), exportTitle(m_session->editedTitle(), *exported),
                                  m_session->editedBody());
        });
    menu.addSeparator();
    addItem(menu, QStringLiteral("Delete"), QStringLiteral("trash"), true, [this] { deleteNote(); });
}

} // namespace pellora
