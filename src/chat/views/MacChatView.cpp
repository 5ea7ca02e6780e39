/*
 * Shows the conversation held by a ChatViewModel and passes what the user does back to it. Signals
 * from the view model, the download service and the store lead to the sync and hand-over methods,
 * which read the current state afresh. Messages become rows in batches, the last 20 first and
 * earlier ones when the list nears its top, so m_rows is one unbroken run of the conversation
 * starting at m_firstBuilt. The scroll position is held either on an anchor row or on the end of
 * the list, and is set again whenever layout changes the scroll range. Visibility must be settled
 * before placeBusyBars runs, because that is what it goes by.
 */
#include "chat/views/MacChatView.h"

#include "base/LiteralText.h"
#include "base/views/Divider.h"
#include "base/views/MenuToolButton.h"
#include "base/views/SymbolIcon.h"
#include "base/views/WidthCap.h"
#include "chat/ChatHistoryMenuModel.h"
#include "chat/ChatViewModel.h"
#include "chat/ChatViewState.h"
#include "chat/views/ChatInputField.h"
#include "chat/views/CitationSourcePanel.h"
#include "chat/views/MacMessageBubbleView.h"
#include "llm/ModelDownloadService.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {
namespace {

QProgressBar* smallSpinner(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    // A range of 0 to 0 puts the bar in its indeterminate state: it moves without showing a share
    // done.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    busy->setAccessibleName(QObject::tr("Working"));
    return busy;
}

QLabel* secondaryLabel(const QString& text, double scale, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Status texts are shown as they are; a label left to detect the format could read one with
    // tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // The scale is relative to the label's inherited font, so 0.85 of a 13 point font gives 11.05
    // points.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Writes the keys as the platform does; on macOS Qt::CTRL stands for the Command key and shows as
// its symbol.
QString keyText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

} // namespace

// Builds all widgets first, then connects the signals, then runs each sync once. The view model
// may already hold messages and a status when the view is made, and no signal would announce
// those.
MacChatView::MacChatView(ChatViewModel& viewModel, ModelDownloadService* downloads, ModelContext* context,
                         QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_downloads(downloads), m_context(context)
{
    setAccessibleName(tr("AI Chat"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle can then not fold either side away, and the conversation keeps its
    // minimum width.
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter);

    auto* conversation = new QWidget(m_splitter);
    conversation->setMinimumWidth(conversationMinimumWidth);
    auto* column = new QVBoxLayout(conversation);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Status banner.
    m_banner = new QWidget(conversation);
    // The style sheet in syncStatus selects the banner by this name; with another name here the
    // error tint would not appear.
    m_banner->setObjectName(QStringLiteral("chatStatusBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    m_bannerBusy = smallSpinner(m_banner);
    m_bannerBusy->setObjectName(QStringLiteral("chatStatusBannerBusy"));
    bannerRow->addWidget(m_bannerBusy);
    m_bannerIcon = new QLabel(m_banner);
    bannerRow->addWidget(m_bannerIcon);
    m_bannerText = secondaryLabel(QString(), 0.85, m_banner);
    m_bannerText->setObjectName(QStringLiteral("chatStatusBannerText"));
    bannerRow->addWidget(m_bannerText, 1);
    column->addWidget(m_banner);

    // Message list.
    m_scroll = new QScrollArea(conversation);
    // The content takes the viewport's width, so the rows wrap to it, and only its height makes
    // the list scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAccessibleName(tr("Conversation"));
    m_listContent = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setSpacing(16);
    // [empty state][one row per message][waiting row][stretch]: the empty state stays first,
    // hidden while the conversation has messages.
    buildEmptyState();
    // Index 0 of the layout. buildRow counts on it by adding 1 to each row's position.
    m_listLayout->addWidget(m_emptyState);
    m_waitingRow = new QWidget(m_listContent);
    auto* waiting = new QHBoxLayout(m_waitingRow);
    waiting->setSpacing(8);
    m_waitingBusy = smallSpinner(m_waitingRow);
    waiting->addWidget(m_waitingBusy);
    waiting->addWidget(secondaryLabel(tr("Generating response..."), 0.95, m_waitingRow));
    waiting->addStretch(1);
    m_waitingRow->hide();
    m_listLayout->addWidget(m_waitingRow);
    // Takes up the height left over, so a short conversation sits at the top instead of spreading
    // out.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listContent);
    column->addWidget(m_scroll, 1);
    // The bubbles follow the width the list is shown at, which their own width cannot tell
    // once they hold the list wider than that.
    m_scroll->viewport()->installEventFilter(this);
    // Earlier rows are built as the user scrolls up to them.
    QScrollBar* listBar = m_scroll->verticalScrollBar();
    connect(listBar, &QScrollBar::valueChanged, this, &MacChatView::queueEarlierRows);
    // Row heights settle after the rows are added, which shows up here as a new range. The anchor
    // comes before the end: otherwise rows built above the reader would send the list back to the
    // last message. A new range need not move the value, so the check for earlier rows is made
    // here too.
    connect(listBar, &QScrollBar::rangeChanged, this, [this] {
        if (m_scrollAnchor)
            keepAnchorInPlace();
        else if (m_holdingEnd)
            showLastMessage();
        queueEarlierRows();
    });
    // The user moving the list ends both holds: on the rows built above, and on the end.
    connect(listBar, &QScrollBar::actionTriggered, this, [this] {
        m_scrollAnchor.reset();
        m_holdingEnd = false;
    });

    column->addWidget(horizontalDivider(conversation));

    // Input bar.
    auto* bar = new QWidget(conversation);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Window);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setSpacing(12);
    m_input = new ChatInputField(bar);
    barRow->addWidget(m_input, 1);

    const QKeySequence sendKeys(Qt::CTRL | Qt::Key_Return);
    const QKeySequence stopKeys(Qt::CTRL | Qt::Key_Period);
    m_send = new QToolButton(bar);
    m_send->setIcon(symbolIcon(QStringLiteral("arrow.up.circle.fill"), this));
    m_send->setIconSize(QSize(24, 24));
    m_send->setAutoRaise(true);
    m_send->setText(tr("Send"));
    m_send->setToolTip(tr("Send (%1)").arg(keyText(sendKeys)));
    m_send->setAccessibleName(tr("Send"));
    connect(m_send, &QToolButton::clicked, this, &MacChatView::sendMessage);
    barRow->addWidget(m_send);
    m_stop = new QToolButton(bar);
    m_stop->setIcon(symbolIcon(QStringLiteral("stop.circle.fill"), this));
    m_stop->setIconSize(QSize(24, 24));
    m_stop->setAutoRaise(true);
    m_stop->setText(tr("Stop"));
    m_stop->setToolTip(tr("Stop generating (%1)").arg(keyText(stopKeys)));
    m_stop->setAccessibleName(tr("Stop generating"));
    connect(m_stop, &QToolButton::clicked, &m_viewModel, &ChatViewModel::stopGenerating);
    barRow->addWidget(m_stop);

    m_chats = new MenuToolButton(bar);
    m_chats->setIcon(symbolIcon(QStringLiteral("clock.arrow.circlepath"), this));
    m_chats->setText(tr("Chats"));
    m_chats->setAutoRaise(true);
    m_chats->setPopupMode(QToolButton::InstantPopup);
    m_chats->setToolTip(tr("New chat, earlier chats, delete this chat"));
    m_chats->setAccessibleName(tr("Chats"));
    auto* chatsMenu = new QMenu(m_chats);
    // The menu is filled each time it is about to open, so no signal has to keep it up to date in
    // between.
    connect(chatsMenu, &QMenu::aboutToShow, this, &MacChatView::populateChatsMenu);
    m_chats->setMenu(chatsMenu);
    barRow->addWidget(m_chats);
    column->addWidget(bar);

    m_panel = new CitationSourcePanel(m_splitter);
    m_panel->hide();
    connect(m_panel, &CitationSourcePanel::closeRequested, this, &MacChatView::closeSource);
    // Extra width goes to the conversation; the source panel keeps its own when the window grows.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);

    // Whether Return sends depends on the text and on whether an answer is being generated. When
    // returnSends says no, nothing happens here.
    connect(m_input, &ChatInputField::submitRequested, this, [this] {
        if (ChatViewState::returnSends(m_input->toPlainText(), m_viewModel.isGenerating()))
            sendMessage();
    });
    // Both send shortcuts go through the button, so its state decides for them too: while an
    // answer is generated the button is hidden and the keys do nothing.
    auto pressSend = [this] {
        if (m_send->isVisible() && m_send->isEnabled())
            m_send->click();
    };
    connect(m_input, &ChatInputField::sendShortcutPressed, this, pressSend);
    // Active only while the focus is in this view. With a wider scope, two chat views in reach of
    // the same keys would make the shortcut ambiguous, and Qt would then activate neither.
    auto* sendShortcut = new QShortcut(sendKeys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(sendShortcut, &QShortcut::activated, this, pressSend);
    auto* stopShortcut = new QShortcut(stopKeys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(stopShortcut, &QShortcut::activated, this, [this] {
        if (m_stop->isVisible())
            m_stop->click();
    });
    connect(m_input, &QPlainTextEdit::textChanged, this, &MacChatView::syncSendButton);

    connect(&m_viewModel, &ChatViewModel::messagesChanged, this, &MacChatView::syncMessages);
    // The waiting row is set in syncMessages, so it has to run when only the waiting state
    // changes.
    connect(&m_viewModel, &ChatViewModel::isAwaitingResponseChanged, this, &MacChatView::syncMessages);
    connect(&m_viewModel, &ChatViewModel::isGeneratingChanged, this, &MacChatView::syncSendButton);
    connect(&m_viewModel, &ChatViewModel::modelStatusChanged, this, &MacChatView::syncStatus);
    // The banner depends on whether there are messages as well as on the model's status.
    connect(&m_viewModel, &ChatViewModel::messagesChanged, this, &MacChatView::syncStatus);
    if (m_downloads)
        connect(m_downloads, &ModelDownloadService::isModelReadyChanged, this, &MacChatView::syncStatus);
    if (m_context) {
        connect(m_context, &ModelContext::recordInserted, this, &MacChatView::scheduleNotesHandOver);
        connect(m_context, &ModelContext::recordDeleted, this, &MacChatView::scheduleNotesHandOver);
        connect(m_context, &ModelContext::changesDiscarded, this, &MacChatView::scheduleNotesHandOver);
        // handOverNotes filters on isSoftDeleted alone, so a change to other properties leaves the
        // same notes in the set and needs no new fetch.
        connect(m_context, &ModelContext::recordChanged, this, [this](Record*, const QStringList& properties) {
            if (properties.contains(QStringLiteral("isSoftDeleted")))
                scheduleNotesHandOver();
        });
    }

    setFocusProxy(m_input);
    // Needs the panel and the splitter, which exist by now; the panel starts hidden, so this sets
    // the size for the conversation alone.
    fitMinimumSize();
    syncMessages();
    syncStatus();
    syncSendButton();
}

// placeBusyBars takes bars that do not show out of the widget tree, where no parent would delete
// them. Those still in a row are left to QWidget's destructor, which deletes its children after
// this body has run.
MacChatView::~MacChatView()
{
    // The busy bars out of the view are the view's own.
    for (QProgressBar* bar : {m_bannerBusy, m_statusRowBusy, m_waitingBusy})
        if (bar->parentWidget() == nullptr)
            delete bar;
}

// The viewport's width less the list's side margins: 600 with margins of 11 on each side leaves
// 578.
int MacChatView::rowWidth() const
{
    const QMargins margins = m_listLayout->contentsMargins();
    return m_scroll->viewport()->width() - margins.left() - margins.right();
}

// The viewport's resize is watched, not consumed: the base class result is returned, so the scroll
// area still lays itself out.
bool MacChatView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        for (MacMessageBubbleView* row : std::as_const(m_rows))
            row->setAvailableWidth(rowWidth());
    return QWidget::eventFilter(watched, event);
}

// Called once, by the constructor, after m_listContent exists. The status row is only created
// here; syncStatus fills it and decides whether it shows.
void MacChatView::buildEmptyState()
{
    m_emptyState = new QWidget(m_listContent);
    auto* column = new QVBoxLayout(m_emptyState);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->setAlignment(Qt::AlignHCenter);

    auto* symbol = new QLabel(m_emptyState);
    symbol->setPixmap(symbolIcon(QStringLiteral("bubble.left.and.bubble.right"), this).pixmap(48, 48));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);

    auto* title = new QLabel(tr("Ask About Your Notes"), m_emptyState);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* intro = secondaryLabel(
        tr("Use AI to search and query your notes. Ask questions and get answers with citations."), 1.0, m_emptyState);
    intro->setAlignment(Qt::AlignCenter);
    auto* introCap = new WidthCap(400);
    introCap->addWidget(intro);
    auto* introRow = new QHBoxLayout;
    introRow->addStretch(1);
    // The stretches of 1, 100 and 1 give the text nearly all the width: of 306 pixels shared out
    // by stretch alone, 300 go to the text and 3 to each side.
    introRow->addLayout(introCap, 100);
    introRow->addStretch(1);
    column->addLayout(introRow);

    m_statusRow = new QWidget(m_emptyState);
    auto* statusRow = new QHBoxLayout(m_statusRow);
    statusRow->setContentsMargins(0, 8, 0, 0);
    m_statusRowBusy = smallSpinner(m_statusRow);
    m_statusRowBusy->setObjectName(QStringLiteral("chatModelStatusBusy"));
    statusRow->addWidget(m_statusRowBusy);
    m_statusRowIcon = new QLabel(m_statusRow);
    statusRow->addWidget(m_statusRowIcon);
    m_statusRowText = secondaryLabel(QString(), 0.85, m_statusRow);
    m_statusRowText->setObjectName(QStringLiteral("chatModelStatusText"));
    // The row is centred at its preferred width, for which a wrapping label may ask less than its
    // text needs on one line.
    m_statusRowText->setWordWrap(false);
    statusRow->addWidget(m_statusRowText);
    column->addWidget(m_statusRow, 0, Qt::AlignHCenter);

    auto* suggestions = new QVBoxLayout;
    suggestions->setSpacing(8);
    auto* tryAsking = secondaryLabel(tr("Try asking:"), 0.85, m_emptyState);
    tryAsking->setAlignment(Qt::AlignCenter);
    suggestions->addWidget(tryAsking);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (const QString& suggestion : ChatViewState::suggestions()) {
        auto* button = new QPushButton(suggestion, m_emptyState);
        button->setAccessibleName(suggestion);
        button->setAccessibleDescription(tr("Asks this question"));
        // The suggestion is put in the field and sent from there, so it takes the same way as
        // typed text and replaces anything typed before. It is captured by value because the
        // loop's reference ends with the loop.
        connect(button, &QPushButton::clicked, this, [this, suggestion] {
            m_input->setPlainText(suggestion);
            sendMessage();
        });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    suggestions->addLayout(buttons);
    column->addLayout(suggestions);
}

// The list is a copy but the rows are not: the next syncMessages may delete them, so callers
// should not keep the pointers.
QList<MacMessageBubbleView*> MacChatView::messageRows() const { return m_rows; }

// When questionToSend finds nothing to send, the field keeps its text. Otherwise the question is
// already held apart from the field, so clearing it first loses nothing, and the clearing also
// updates the send button through textChanged.
void MacChatView::sendMessage()
{
    const std::optional<QString> question = ChatViewState::questionToSend(m_input->toPlainText());
    if (!question)
        return;
    m_input->clear();
    // Runs to its end even when this view goes away: the view model owns the answer.
    m_viewModel.send(*question);
}

// Reached when a row emits citationTapped. With the panel already open, the new source replaces
// the one in it. The panel is shown before fitMinimumSize, which reads the panel's state to choose
// the width.
void MacChatView::selectSource(const CitationSource& source)
{
    m_selectedSource = source;
    m_panel->setSource(source);
    m_panel->show();
    fitMinimumSize();
}

// Hides the panel before the size is worked out again. The smaller minimum lets the window be made
// narrower but does not shrink it.
void MacChatView::closeSource()
{
    m_selectedSource.reset();
    m_panel->hide();
    fitMinimumSize();
}

// With no source open this is max(500, 400) = 500. With one open, a handle of 5 and a panel of
// 320, for instance, would give 400 + 5 + 320 = 725.
int MacChatView::minimumWidthFor(bool sourceShown, int handleWidth)
{
    const int shown = conversationMinimumWidth + (sourceShown ? handleWidth + CitationSourcePanel::panelWidth : 0);
    return std::max(minimumViewSize.width(), shown);
}

void MacChatView::fitMinimumSize()
{
    // The conversation keeps its width beside the panel: the view, and the window it fills,
    // grow to hold both rather than squeezing the answers into a sliver.
    setMinimumSize(minimumWidthFor(!m_panel->isHidden(), m_splitter->handleWidth()), minimumViewSize.height());
}

// Runs each time the view is shown. Focus is taken only if no widget inside the view has it
// already, so a user coming back to another control is left there. The notes are handed over at
// once, not queued, so that the view model has them before it is asked to load the model.
void MacChatView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing goes straight into the question field when the chat comes up.
    if (!m_input->hasFocus() && (!focusWidget() || !isAncestorOf(focusWidget())))
        m_input->setFocus(Qt::OtherFocusReason);
    handOverNotes();
    m_viewModel.loadModelIfNeeded();
}

// rowPosition counts built rows, not messages. With three rows built, position 3 becomes layout
// index 4, which pushes the waiting row and the stretch down. The caller must put the row in
// m_rows at the same position. The width is set before the row joins the layout so that its first
// height is already for the right wrapping.
MacMessageBubbleView* MacChatView::buildRow(const ChatMessage& message, int rowPosition)
{
    auto* row = new MacMessageBubbleView(message, m_listContent);
    row->setAvailableWidth(rowWidth());
    connect(row, &MacMessageBubbleView::citationTapped, this, &MacChatView::selectSource);
    m_listLayout->insertWidget(rowPosition + 1, row); // after the empty state
    return row;
}

// Brings the rows in line with the view model's messages while touching as few as possible: an
// answer that streams in redraws only its own row, and a new message adds one.
void MacChatView::syncMessages()
{
    const QList<ChatMessage>& messages = m_viewModel.messages();
    const qsizetype previousCount = m_shownMessageCount;
    // Must be read before the loop below, since setMessage overwrites the row's old text that this
    // compares with.
    const bool lastContentChanged = !m_rows.isEmpty() && !messages.isEmpty()
        && m_rows.back()->message().id == messages.back().id && m_rows.back()->message().content != messages.back().content;

    // Keep the rows whose message keeps its place; redraw changed ones in place; rebuild the rest.
    qsizetype kept = 0;
    // Row k stands for message m_firstBuilt + k. With 50 messages and rows for 30 to 49, a 51st
    // keeps all 20 rows and one is appended. The first id that differs ends the run, and every row
    // from there on is rebuilt.
    while (kept < m_rows.size() && m_firstBuilt + kept < messages.size()
           && m_rows[kept]->message().id == messages[m_firstBuilt + kept].id) {
        m_rows[kept]->setMessage(messages[m_firstBuilt + kept]);
        ++kept;
    }
    // No row survives, the anchor's included, so there is no place left to hold.
    if (kept == 0)
        m_scrollAnchor.reset();
    while (m_rows.size() > kept)
        delete m_rows.takeLast();
    // Another conversation: only its last rows are built; earlier ones as the user scrolls up.
    if (m_rows.isEmpty())
        m_firstBuilt = std::max<qsizetype>(0, messages.size() - rowBatch);
    // Continues after the last row kept, whether that run began at the first message or further
    // down.
    for (qsizetype i = m_firstBuilt + m_rows.size(); i < messages.size(); ++i)
        m_rows.append(buildRow(messages[i], static_cast<int>(m_rows.size())));
    m_shownMessageCount = messages.size();

    const bool empty = messages.isEmpty();
    m_emptyState->setVisible(empty);
    // In an empty conversation the empty state has the list to itself, even while a response is
    // awaited.
    m_waitingRow->setVisible(m_viewModel.isAwaitingResponse() && !empty);
    placeBusyBars();

    // The list goes to the end when the number of messages changes, or when the last text changes
    // while an answer is generated. A redraw at any other time leaves the reader's place alone.
    if ((messages.size() != previousCount && !empty) || (lastContentChanged && m_viewModel.isGenerating()))
        scrollToLastMessage();
}

// Once m_firstBuilt is 0 there is nothing left to build and this stays false. Before that, a
// viewport 600 high gives true for scroll values up to 600, and also for a list too short to
// scroll, whose value is 0.
bool MacChatView::nearTheFirstBuiltRow() const
{
    // Within a screen of the top: the next rows up are about to come into view.
    return m_firstBuilt > 0 && m_scroll->verticalScrollBar()->value() <= m_scroll->viewport()->height();
}

// Scrolling sends many value changes; the flag lets one queued build stand for all of them.
void MacChatView::queueEarlierRows()
{
    if (m_earlierRowsQueued || !nearTheFirstBuiltRow())
        return;
    // After the layout settles: while it places rows the list passes through the top.
    m_earlierRowsQueued = true;
    // A queued call to this object is dropped if the view is destroyed before it runs.
    QMetaObject::invokeMethod(this, &MacChatView::buildEarlierRows, Qt::QueuedConnection);
}

void MacChatView::buildEarlierRows()
{
    // Cleared before the early return, or a build that found nothing to do would block all later
    // ones.
    m_earlierRowsQueued = false;
    const QList<ChatMessage>& messages = m_viewModel.messages();
    // The conversation may have changed while the call was queued. The checks keep the indexes
    // below within the messages and make sure there is a first row to anchor to.
    if (!nearTheFirstBuiltRow() || m_firstBuilt > messages.size() || m_rows.isEmpty())
        return;
    // The rows go in above what the user reads, which stays where it is on screen.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    m_scrollAnchor = ScrollAnchor {m_rows.front(), m_rows.front()->y() - bar->value()};
    // From m_firstBuilt = 30 the first build makes rows 10 to 29, the next min(20, 10) = 10 rows,
    // 0 to 9.
    const qsizetype count = std::min<qsizetype>(rowBatch, m_firstBuilt);
    const qsizetype first = m_firstBuilt - count;
    QList<MacMessageBubbleView*> earlier;
    // Positions start at 0 again, so each new row lands right after the one before it and ahead of
    // all the older rows.
    for (qsizetype i = first; i < m_firstBuilt; ++i)
        earlier.append(buildRow(messages[i], static_cast<int>(i - first)));
    m_rows = earlier + m_rows;
    m_firstBuilt = first;
}

// Called only while an anchor is set. If the row was 50 below the visible top at y = 200 and 2000
// pixels of rows were added above it, its y is 2200 and the value becomes 2150, leaving it 50
// below the top again. The anchor then stays, as later layout passes may shift the row once more.
void MacChatView::keepAnchorInPlace()
{
    if (!m_scrollAnchor->row) {
        m_scrollAnchor.reset();
        return;
    }
    m_scroll->verticalScrollBar()->setValue(m_scrollAnchor->row->y() - m_scrollAnchor->offset);
}

// The anchor is dropped because it would win over the end when the range changes. The timer is
// needed as well as the hold: new text that leaves the range unchanged sends no rangeChanged.
void MacChatView::scrollToLastMessage()
{
    m_scrollAnchor.reset();
    // The end stays in view while the layout places the new text, until the user scrolls.
    m_holdingEnd = true;
    QTimer::singleShot(0, this, &MacChatView::showLastMessage);
}

void MacChatView::showLastMessage()
{
    if (m_rows.isEmpty())
        return;
    QWidget* last = m_rows.back();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // QRect's bottom is its last pixel, hence the + 1: a last row from 900 to 999 in a viewport
    // 600 high gives 400. The aim is the end of the last message, not the bar's maximum, which
    // also takes in the waiting row and the margin. A short list gives a negative value, which the
    // clamp raises to the minimum.
    const int bottom = last->geometry().bottom() - m_scroll->viewport()->height() + 1;
    bar->setValue(std::clamp(bottom, bar->minimum(), bar->maximum()));
}

// The same model status feeds two places: the banner over the messages and the row inside the
// empty state.
void MacChatView::syncStatus()
{
    const auto& status = m_viewModel.modelStatus();
    const auto banner = ChatViewState::statusBanner(status, !m_viewModel.messages().isEmpty());
    m_banner->setVisible(banner.has_value());
    // Without a banner its old contents stay in place unseen; m_bannerBusyWanted may stay set too,
    // as placeBusyBars also asks whether the banner shows.
    if (banner) {
        m_bannerText->setText(banner->text);
        const bool isError = banner->kind == ChatViewState::StatusBanner::Kind::error;
        // Loading shows that it is working; an error shows its symbol.
        m_bannerBusyWanted = !isError;
        m_bannerIcon->setVisible(isError);
        m_bannerIcon->setPixmap(isError ? symbolIcon(QStringLiteral("exclamationmark.triangle.fill"), this).pixmap(14, 14)
                                        : QPixmap());
        // Selecting by name tints the banner itself and not the labels in it. Loading clears the
        // tint left by an earlier error.
        m_banner->setStyleSheet(isError ? QStringLiteral("QWidget#chatStatusBanner { background: rgba(255,204,0,0.12); }")
                                        : QString());
    }
    // Also false once the service is gone, as m_downloads is then null.
    const bool isModelReady = m_downloads && m_downloads->isModelReady();
    const auto row = ChatViewState::modelStatusRow(status, isModelReady);
    m_statusRow->setVisible(row.has_value());
    if (row) {
        using Icon = ChatViewState::ModelStatusRow::Icon;
        static const QHash<Icon, QString> symbols = {{Icon::download, QStringLiteral("arrow.down.circle")},
                                                     {Icon::ready, QStringLiteral("checkmark.circle.fill")},
                                                     {Icon::error, QStringLiteral("exclamationmark.triangle")}};
        // progress has no entry in the table above; it is shown by the busy bar in place of a
        // symbol.
        const bool busy = row->icon == Icon::progress;
        m_statusRowBusyWanted = busy;
        m_statusRowIcon->setVisible(!busy);
        m_statusRowIcon->setPixmap(busy ? QPixmap() : symbolIcon(symbols.value(row->icon), this).pixmap(14, 14));
        m_statusRowText->setText(row->text);
    }
    placeBusyBars();
}

void MacChatView::placeBusyBars()
{
    // A busy bar that does not show is taken out of the view rather than hidden in it: a
    // screen reader walks hidden widgets too, and would meet a "Working" bar with no place on
    // the screen. Shown, it goes back to the start of its row.
    struct Place {
        QProgressBar* bar;
        QWidget* row;
        bool shown;
    };
    // isVisibleTo(this) tells what would show if the view did, so it works before the view is
    // first shown. It also looks at the widgets in between: a status row in a hidden empty state
    // does not count as shown.
    const Place places[] = {
        {m_bannerBusy, m_banner, m_bannerBusyWanted && m_banner->isVisibleTo(this)},
        {m_statusRowBusy, m_statusRow, m_statusRowBusyWanted && m_statusRow->isVisibleTo(this)},
        {m_waitingBusy, m_waitingRow, m_waitingRow->isVisibleTo(this)},
    };
    for (const Place& place : places) {
        auto* layout = qobject_cast<QBoxLayout*>(place.row->layout());
        // A bar already in its place is left alone, so calling this often costs little and does
        // not restart anything.
        if (place.shown && place.bar->parentWidget() != place.row) {
            place.bar->setParent(place.row);
            layout->insertWidget(0, place.bar);
        } else if (!place.shown && place.bar->parentWidget() != nullptr) {
            layout->removeWidget(place.bar);
            place.bar->setParent(nullptr);
        }
        // Must follow setParent, which hides a widget. A shown bar has its row as parent by now;
        // one without a parent would open as a window of its own.
        place.bar->setVisible(place.shown);
    }
}

// Send and Stop take turns in the same spot, by whether an answer is being generated. Send is
// enabled by the field's text alone, so this also runs on each edit.
void MacChatView::syncSendButton()
{
    const bool generating = m_viewModel.isGenerating();
    m_stop->setVisible(generating);
    m_send->setVisible(!generating);
    m_send->setEnabled(ChatViewState::isSendEnabled(m_input->toPlainText()));
}

void MacChatView::scheduleNotesHandOver()
{
    if (m_notesHandOverQueued)
        return;
    m_notesHandOverQueued = true;
    // Many records change in one save: hand the notes over once, after it.
    QTimer::singleShot(0, this, &MacChatView::handOverNotes);
}

// Called by the timer and directly by showEvent. Without a store the view model keeps the notes it
// has; otherwise the whole set of notes not soft-deleted replaces them.
void MacChatView::handOverNotes()
{
    m_notesHandOverQueued = false;
    if (!m_context)
        return;
    m_viewModel.setNotes(m_context->fetch<Note>([](const Note& note) { return !note.isSoftDeleted(); }));
}

void MacChatView::populateChatsMenu()
{
    QMenu* menu = m_chats->menu();
    menu->clear();
    const ChatHistoryMenuModel model = ChatHistoryMenuModel::build(
        m_viewModel.messages(), m_viewModel.conversations(), m_viewModel.conversationID());
    QAction* newChat = menu->addAction(symbolIcon(QStringLiteral("plus.bubble"), this), tr("New Chat"));
    newChat->setEnabled(model.newChatEnabled);
    connect(newChat, &QAction::triggered, &m_viewModel, &ChatViewModel::startNewConversation);
    if (!model.earlierChats.isEmpty()) {
        QMenu* earlier = menu->addMenu(symbolIcon(QStringLiteral("clock.arrow.circlepath"), this), tr("Earlier Chats"));
        for (const ChatConversation& conversation : model.earlierChats) {
            // A menu shows what follows a tab in its shortcut column, which lines the dates up at
            // the right.
            const QString label = withoutMnemonic(conversation.title) + u'\t'
                + ChatHistoryMenuModel::dateText(conversation.updatedAt);
            QAction* item = earlier->addAction(label);
            // The conversation is captured by value: the menu model it comes from ends with this
            // method, while the item lives until the menu is next filled.
            connect(item, &QAction::triggered, this,
                    [this, conversation] { m_viewModel.openConversation(conversation); });
        }
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(symbolIcon(QStringLiteral("trash"), this), tr("Delete This Chat"));
    remove->setEnabled(model.deleteEnabled);
    connect(remove, &QAction::triggered, &m_viewModel, &ChatViewModel::deleteCurrentConversation);
}

} // namespace pellora
