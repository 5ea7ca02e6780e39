#pragma once

#include "store/ModelContainer.h"

#include <QWidget>

#include <functional>

namespace pellora {

// Wraps a window's content: with the store open it shows the content, built with the shared
// container; when opening failed it shows the store error view instead; under the test harness
// it shows an empty view and builds no content at all. Nothing is built until first shown.
class StoreBackedView : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QWidget*(ModelContainer& container)>;

    StoreBackedView(ModelContainerResult container, ContentBuilder content, QWidget* parent = nullptr);
    // As above with the harness switch given (tests); the plain constructor reads isRunningTests().
    StoreBackedView(ModelContainerResult container, ContentBuilder content, bool underTestHarness, QWidget* parent = nullptr);

    // Builds what the view shows, once; called on first show.
    void ensureBuilt();
    // What the view shows: the content, a StoreErrorView or the empty view; none before it is built.
    QWidget* shownView() const { return m_shown; }

protected:
    bool event(QEvent* event) override;

private:
    ModelContainerResult m_container;
    ContentBuilder m_content;
    bool m_underTestHarness;
    QWidget* m_shown = nullptr;
};

} // namespace pellora
