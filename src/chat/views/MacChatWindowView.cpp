#include "chat/views/MacChatWindowView.h"

#include "chat/views/MacChatView.h"

#include <QVBoxLayout>

namespace pellora {

MacChatWindowView::MacChatWindowView(ChatViewModel& viewModel, ModelDownloadService* downloads,
                                     ModelContext* context, QWidget* parent)
    : QWidget(parent), m_chat(new MacChatView(viewModel, downloads, context, this))
{
    // No minimum of its own: the chat's, which grows while a source is open, reaches the window.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chat);
    setFocusProxy(m_chat);
}

} // namespace pellora
