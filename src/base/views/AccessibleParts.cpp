/*
 * Keeps a list of Qt accessibility ids as long as the row of parts it stands for, and translates
 * between a part's position and its registered interface.
 */
#include "base/views/AccessibleParts.h"

namespace pellora {

AccessibleParts::~AccessibleParts() { fit(0, {}); }

void AccessibleParts::fit(int count, const std::function<QAccessibleInterface*(int)>& make)
{
    while (m_ids.size() > count)
        QAccessible::deleteAccessibleInterface(m_ids.takeLast());
    // The list's size is the next part's position, so parts already registered keep their ids.
    while (m_ids.size() < count)
        m_ids.append(QAccessible::registerAccessibleInterface(make(static_cast<int>(m_ids.size()))));
}

QAccessibleInterface* AccessibleParts::at(int index) const
{
    return index >= 0 && index < m_ids.size() ? QAccessible::accessibleInterface(m_ids[index]) : nullptr;
}

int AccessibleParts::indexOf(const QAccessibleInterface* part) const
{
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        if (QAccessible::accessibleInterface(m_ids[i]) == part)
            return static_cast<int>(i);
    return -1;
}

} // namespace pellora
