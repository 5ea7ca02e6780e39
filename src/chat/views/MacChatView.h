#pragma once

#include "chat/ChatMessage.h"
#include "chat/CitationSource.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace pellora {

class ChatInputField;
class ChatViewModel;
class CitationSourcePanel;
class MacMessageBubbleView;
class ModelContext;
class ModelDownloadService;

// The chat surface: status banner, messages, input bar, and the open source beside them. It is
// shown in the "AI Chat" window and in the main window's detail column; each instance keeps its
// own typed text and open source, everything else is the one ChatViewModel's state. The store's
// active notes are handed to the view model while the view is shown.
class MacChatView : public QWidget {
    Q_OBJECT

public:
    // `downloads` and `context` may be null (no model file is then assumed, and no notes are
    // handed over).
    MacChatView(ChatViewModel& viewModel, ModelDownloadService* downloads, ModelContext* context,
                QWidget* parent = nullptr);
    ~MacChatView() override;

    // The view's smallest size; the conversation's smallest width, which it keeps beside an open
    // source, so the view is wider while one is open (minimumWidthFor).
    static constexpr QSize minimumViewSize {500, 400};
    static constexpr int conversationMinimumWidth = 400;
    static int minimumWidthFor(bool sourceShown, int handleWidth);

    ChatInputField* inputField() const { return m_input; }
    CitationSourcePanel* sourcePanel() const { return m_panel; }
    std::optional<CitationSource> selectedSource() const { return m_selectedSource; }
    // Rows are built for the last messages, and for earlier ones as the user scrolls up to them.
    static constexpr int rowBatch = 20;
    // The rows built so far, in conversation order (the waiting row is not one of them).
    QList<MacMessageBubbleView*> messageRows() const;
    // The position in the conversation of the first row built.
    qsizetype firstBuiltMessage() const { return m_firstBuilt; }

    // Send (button, Ctrl+Return, suggestions): the typed text goes to the view model unless it
    // is only spaces and tabs, and the field empties.
    void sendMessage();
    void selectSource(const CitationSource& source);
    void closeSource();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEmptyState();
    void fitMinimumSize();
    int rowWidth() const; // what the list leaves a row
    void placeBusyBars();
    MacMessageBubbleView* buildRow(const ChatMessage& message, int rowPosition);
    void syncMessages();
    bool nearTheFirstBuiltRow() const;
    void queueEarlierRows();
    void buildEarlierRows();
    void keepAnchorInPlace();
    void showLastMessage();
    void syncStatus();
    void syncSendButton();
    void scheduleNotesHandOver();
    void handOverNotes();
    void scrollToLastMessage();
    void populateChatsMenu();

    ChatViewModel& m_viewModel;
    QPointer<ModelDownloadService> m_downloads;
    QPointer<ModelContext> m_context;

    QSplitter* m_splitter = nullptr;
    QWidget* m_banner = nullptr;
    QProgressBar* m_bannerBusy = nullptr;
    QLabel* m_bannerIcon = nullptr;
    QLabel* m_bannerText = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_emptyState = nullptr;
    QProgressBar* m_statusRowBusy = nullptr;
    QProgressBar* m_waitingBusy = nullptr;
    // Whether the banner's and the status row's bars are wanted; placeBusyBars shows them.
    bool m_bannerBusyWanted = false;
    bool m_statusRowBusyWanted = false;
    QLabel* m_statusRowIcon = nullptr;
    QLabel* m_statusRowText = nullptr;
    QWidget* m_statusRow = nullptr;
    QWidget* m_waitingRow = nullptr;
    QList<MacMessageBubbleView*> m_rows;
    qsizetype m_firstBuilt = 0;
    qsizetype m_shownMessageCount = 0;
    // The row that stays put on screen while rows are built above it.
    struct ScrollAnchor {
        QPointer<MacMessageBubbleView> row;
        int offset = 0; // its top, from the top of the visible area
    };
    std::optional<ScrollAnchor> m_scrollAnchor;
    // A conversation just shown, or a new message, keeps the end in view until the user scrolls.
    bool m_holdingEnd = false;
    bool m_earlierRowsQueued = false;
    ChatInputField* m_input = nullptr;
    QToolButton* m_send = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_chats = nullptr;
    CitationSourcePanel* m_panel = nullptr;
    std::optional<CitationSource> m_selectedSource;
    bool m_notesHandOverQueued = false;
};

} // namespace pellora
