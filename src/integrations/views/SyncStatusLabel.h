#pragma once

#include <QLabel>
#include <QPointer>

namespace pellora {

class SyncMonitor;

// One line of the sync status with its symbol, following the monitor. Symbol and text form one
// accessibility element: the label, named by the status text.
class SyncStatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit SyncStatusLabel(SyncMonitor& monitor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<SyncMonitor> m_monitor;
    QIcon m_symbol;
    bool m_problem = false;
};

} // namespace pellora
