/*
 * Keeps the latest actions of each window under its address and answers current() from the active
 * window's entry. The changed signal tells readers to ask again.
 */
#include "app/FocusedMainWindow.h"

namespace pellora {

void FocusedMainWindow::publish(QObject* window, std::optional<MainWindowActions> actions)
{
    if (window == nullptr)
        return;
    // Connects once per window, however often it publishes. Dropping the entry on destruction
    // keeps a later object at the same address from inheriting old actions.
    if (!m_published.contains(window)) {
        connect(window, &QObject::destroyed, this, [this, window] {
            m_published.remove(window);
            emit changed();
        });
    }
    m_published.insert(window, std::move(actions));
    if (window == m_active)
        emit changed();
}

void FocusedMainWindow::setActiveWindow(QObject* window)
{
    if (m_active == window)
        return;
    m_active = window;
    emit changed();
}

std::optional<MainWindowActions> FocusedMainWindow::current() const
{
    if (m_active == nullptr)
        return std::nullopt;
    const auto found = m_published.constFind(m_active.data());
    if (found == m_published.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace pellora
