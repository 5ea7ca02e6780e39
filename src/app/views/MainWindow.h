#pragma once

#include "store/ModelContainer.h"

#include <QMainWindow>

namespace pellora {

class StoreBackedView;

// The main window: sidebar, note list and detail pane side by side, over the shared store. When
// the store could not be opened it shows the store's error instead; under the test harness, an
// empty view.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(ModelContainerResult store, bool underTestHarness, QWidget* parent = nullptr);

    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 800;

    StoreBackedView* storeBackedView() const { return m_content; }

private:
    QWidget* makeColumns(ModelContainer& store);

    StoreBackedView* m_content = nullptr;
};

} // namespace pellora
