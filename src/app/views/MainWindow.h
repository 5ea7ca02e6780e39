#pragma once

#include <QMainWindow>

class QSplitter;

namespace pellora {

// The main window: sidebar, note list and detail pane side by side.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `emptyContent` shows an empty view instead of the notes (used under the test harness).
    explicit MainWindow(bool emptyContent, QWidget* parent = nullptr);

    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 800;

private:
    QSplitter* m_columns = nullptr;
};

} // namespace pellora
