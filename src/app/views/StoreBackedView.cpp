#include "app/views/StoreBackedView.h"

#include "store/SharedStore.h"
#include "app/views/StoreErrorView.h"

#include <QEvent>
#include <QVBoxLayout>

namespace pellora {

StoreBackedView::StoreBackedView(ModelContainerResult container, ContentBuilder content, QWidget* parent)
    : StoreBackedView(std::move(container), std::move(content), isRunningTests(), parent)
{
}

StoreBackedView::StoreBackedView(ModelContainerResult container, ContentBuilder content, bool underTestHarness, QWidget* parent)
    : QWidget(parent)
    , m_container(std::move(container))
    , m_content(std::move(content))
    , m_underTestHarness(underTestHarness)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

bool StoreBackedView::event(QEvent* event)
{
    // Polish comes just before the first show, so the first layout already holds the view.
    if (event->type() == QEvent::Polish)
        ensureBuilt();
    return QWidget::event(event);
}

void StoreBackedView::ensureBuilt()
{
    if (m_shown != nullptr)
        return;
    if (m_underTestHarness) {
        // A clear view that fills the space and draws nothing; no store reaches the content.
        m_shown = new QWidget(this);
        m_shown->setObjectName(QStringLiteral("storeBackedEmptyView"));
    } else if (!m_container.isOpen()) {
        m_shown = new StoreErrorView(m_container.error.value_or(StoreError {}), this);
    } else {
        m_shown = m_content ? m_content(*m_container.container) : nullptr;
        if (m_shown == nullptr)
            m_shown = new QWidget(this);
        m_shown->setParent(this);
    }
    layout()->addWidget(m_shown);
    m_shown->show();
}

} // namespace pellora
