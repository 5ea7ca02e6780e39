#pragma once

#include <QAccessible>
#include <QList>

#include <functional>

namespace pellora {

// Screen-reader objects for the parts of a widget that are no widgets of their own (a link in a
// text, a choice of a list box). A reader holds such an object by the id Qt gives it; the list
// keeps one per part for as long as the widget's own object lives, and lets them go with it.
class AccessibleParts {
public:
    AccessibleParts() = default;
    AccessibleParts(const AccessibleParts&) = delete;
    AccessibleParts& operator=(const AccessibleParts&) = delete;
    ~AccessibleParts();

    // `count` parts: those missing are made by `make` with their position, those past it go.
    void fit(int count, const std::function<QAccessibleInterface*(int)>& make);
    int count() const { return static_cast<int>(m_ids.size()); }
    QAccessibleInterface* at(int index) const;
    int indexOf(const QAccessibleInterface* part) const;

private:
    QList<QAccessible::Id> m_ids;
};

} // namespace pellora
