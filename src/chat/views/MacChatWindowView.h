#pragma once

#include <QWidget>

namespace pellora {

class ChatViewModel;
class MacChatView;
class ModelContext;
class ModelDownloadService;

// Content of the "AI Chat" window: the chat surface, at least 500 × 400 and wider while a source
// is open beside the conversation (MacChatView::minimumWidthFor); the window adds its menu bar.
class MacChatWindowView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultWindowSize{600, 700};
    static constexpr QSize minimumWindowSize{500, 400};

    MacChatWindowView(ChatViewModel& viewModel, ModelDownloadService* downloads, ModelContext* context,
                      QWidget* parent = nullptr);

    MacChatView* chatView() const { return m_chat; }

private:
    MacChatView* m_chat;
};

} // namespace pellora
