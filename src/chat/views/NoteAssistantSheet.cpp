/*
 * Runs one assistant action on a note and shows its answer as it grows. The first showing starts
 * the run; each piece, and then the outcome, goes into m_state, and render() sets the widgets from
 * that state. The toolbar button and Escape stop a working run and otherwise close the sheet.
 * Closing goes through done(), which stops the run and clears the flag shared with the run's
 * callback, so that pieces still on their way are dropped.
 */
#include "chat/views/NoteAssistantSheet.h"

#include "base/Announcer.h"
#include "base/views/SymbolIcon.h"
#include "speech/readaloud/ReadAloudPlayer.h"
#include "speech/views/ListenButton.h"
#include "chat/ChatViewModel.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pellora {

// The chat is held by reference and used again in done(), so it must outlive the open sheet.
// Whether the note was cut is worked out once here, from the prompt the action builds, since
// neither the note nor the action changes later.
NoteAssistantSheet::NoteAssistantSheet(NoteAssistantAction action, const QString& noteText, AddCallback onAdd,
                                       ChatViewModel& chat, Announcer* announcer, QWidget* parent)
    : QDialog(parent)
    , m_action(action)
    , m_noteText(noteText)
    , m_onAdd(std::move(onAdd))
    , m_chat(chat)
    , m_announcer(announcer)
    , m_truncated(action.prompt(noteText).truncated)
{
    setWindowTitle(action.title());
    setWindowModality(Qt::WindowModal);
    setMinimumSize(460, 380);
    setAccessibleName(action.title());

    auto* outer = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    auto* title = new QLabel(action.title(), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    toolbar->addWidget(title);
    toolbar->addStretch(1);
    m_toolbarButton = new QPushButton(this);
    // Buttons in a dialog are auto-default, so Return could otherwise press this one; the default
    // is kept for Add to Note.
    m_toolbarButton->setAutoDefault(false);
    connect(m_toolbarButton, &QPushButton::clicked, this, &NoteAssistantSheet::pressToolbarButton);
    toolbar->addWidget(m_toolbarButton);
    outer->addLayout(toolbar);

    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport, which the word-wrapped labels need to
    // wrap there.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    m_problem = new QLabel(content);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_problem);

    m_answer = new QLabel(content);
    // Markup in the answer is shown as characters, not interpreted as rich text.
    m_answer->setTextFormat(Qt::PlainText);
    m_answer->setWordWrap(true);
    m_answer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_answer->setAccessibleName(tr("Answer"));
    column->addWidget(m_answer);

    m_progress = new QWidget(content);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(10);
    auto* busy = new QProgressBar(m_progress);
    // An empty range makes the bar a moving busy indicator, as the run reports no share of work
    // done.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    progressRow->addWidget(busy);
    m_progressText = new QLabel(m_progress);
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressText->setForegroundRole(QPalette::PlaceholderText);
    progressRow->addWidget(m_progressText);
    progressRow->addStretch(1);
    column->addWidget(m_progress);

    m_truncation = new QLabel(NoteAssistantSheetState::truncationText(), content);
    m_truncation->setTextFormat(Qt::PlainText);
    m_truncation->setWordWrap(true);
    m_truncation->setForegroundRole(QPalette::PlaceholderText);
    QFont footnote = m_truncation->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    m_truncation->setFont(footnote);
    column->addWidget(m_truncation);

    m_buttons = new QWidget(content);
    auto* buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    auto* add = new QPushButton(symbolIcon(QStringLiteral("text.append"), this), tr("Add to Note"), m_buttons);
    add->setDefault(true);
    add->setAccessibleName(tr("Add to Note"));
    add->setAccessibleDescription(tr("Adds this answer to the end of the note"));
    connect(add, &QPushButton::clicked, this, &NoteAssistantSheet::addToNote);
    buttons->addWidget(add);
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(12);
    m_copy = new QPushButton(m_buttons);
    connect(m_copy, &QPushButton::clicked, this, &NoteAssistantSheet::copyAnswer);
    secondRow->addWidget(m_copy);
    // The button starts without an answer; render() hands it the current one each time.
    m_listen = new ListenButton(ReadAloudPlayer::shared(), QStringLiteral("assistant-") + m_action.rawValue(), QString(),
                                m_buttons);
    secondRow->addWidget(m_listen);
    secondRow->addStretch(1);
    buttons->addLayout(secondRow);
    column->addWidget(m_buttons);
    column->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    // Must come last, as render() touches the widgets created above without checking them.
    render();
}

NoteAssistantSheet::~NoteAssistantSheet()
{
    *m_alive = false;
}

void NoteAssistantSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A sheet hidden and shown again gets another show event, which must not begin a second run.
    if (!m_started)
        start();
}

void NoteAssistantSheet::start()
{
    m_started = true;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<NoteAssistantSheet> self(this);
    QPointer<ChatViewModel> chat(&m_chat);
    // The callback may outlive the sheet, so it owns nothing of it. The flag tells a closed sheet
    // from an open one, which self alone cannot, because a closed dialog may still exist; the
    // guarded chat pointer still allows the run to be stopped when the sheet is gone.
    auto update = [alive, self, chat](const QString& textSoFar) {
        const auto flag = alive.lock();
        if (!flag || !*flag || !self) {
            // Closed while the model was still loading: the run began after the sheet's Stop
            // could reach it, so end it at its first piece.
            if (chat)
                chat->stopGenerating();
            return;
        }
        self->m_state.receive(textSoFar);
        self->render();
    };
    auto* watcher = new QFutureWatcher<NoteAssistantOutcome>(this);
    // Connected before setFuture, so that a future which has already finished is not missed. The
    // watcher is a child of the sheet and goes with it if the sheet is destroyed first.
    connect(watcher, &QFutureWatcher<NoteAssistantOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A cancelled future may hold no result, so result() is reached only past this check. A
        // closed sheet neither announces nor redraws.
        if (!*m_alive || !watcher->future().isValid() || watcher->future().isCanceled())
            return;
        const std::optional<QString> announcement = m_state.finish(watcher->result(), m_action);
        if (announcement && m_announcer)
            m_announcer->announce(*announcement);
        render();
    });
    watcher->setFuture(m_chat.runAssistantAction(m_action, m_noteText, update));
}

// Can be called at any time and any number of times: it runs after construction, after each piece,
// at the end of the run and after a copy.
void NoteAssistantSheet::render()
{
    m_toolbarButton->setText(m_state.toolbarButtonText());
    m_toolbarButton->setAccessibleName(m_state.toolbarButtonText());
    m_problem->setVisible(m_state.problem.has_value());
    if (m_state.problem)
        m_problem->setText(*m_state.problem);
    m_answer->setVisible(!m_state.answer.isEmpty());
    m_answer->setText(m_state.answer);
    const auto progress = m_state.progressText();
    m_progress->setVisible(progress.has_value());
    if (progress)
        m_progressText->setText(*progress);
    // Does not depend on the run, so the notice about a shortened note is visible from the start.
    m_truncation->setVisible(m_truncated);
    m_buttons->setVisible(m_state.showsButtons());
    m_copy->setText(m_state.copyButtonText());
    m_copy->setIcon(symbolIcon(m_state.didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), this));
    m_copy->setAccessibleName(m_state.copyButtonText());
    m_listen->setAnswer(m_state.answer);
}

void NoteAssistantSheet::pressToolbarButton()
{
    // Stopping leaves the sheet open with what has arrived so far; the end of the run then comes
    // through the watcher.
    if (m_state.isWorking)
        m_chat.stopGenerating();
    else
        reject();
}

void NoteAssistantSheet::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on Escape at once. Here the first press during a run only stops it, as
    // the button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        pressToolbarButton();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NoteAssistantSheet::addToNote()
{
    // The note receives the answer before the sheet closes; without a callback the sheet just
    // closes.
    if (m_onAdd)
        m_onAdd(m_state.answer, m_action);
    accept();
}

void NoteAssistantSheet::copyAnswer()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(m_state.answer);
    // The redraw then gives the button its copied label and the checkmark.
    m_state.didCopy = true;
    render();
}

void NoteAssistantSheet::done(int result)
{
    // However the sheet closes, a run still working is stopped and its late pieces are dropped.
    if (m_state.isWorking && m_started)
        m_chat.stopGenerating();
    *m_alive = false;
    // Whatever is being read aloud ends with the sheet.
    ReadAloudPlayer::shared().stop();
    // Comes last because the base class hides the dialog and emits its result signals, whose
    // receivers should find the run and the reading already stopped.
    QDialog::done(result);
}

} // namespace pellora
