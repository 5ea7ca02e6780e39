/*
 * Gives a top-level window its object name and status line, raises it on request and reports when
 * it has closed.
 */
#include "app/views/AppWindow.h"

#include "base/views/LiveAnnouncementLabel.h"

#include <QCloseEvent>
#include <QStatusBar>

namespace pellora {

AppWindow::AppWindow(const QString& windowId, Announcer& announcer, QWidget* parent)
    : QMainWindow(parent)
    , m_windowId(windowId)
{
    setObjectName(windowId.isEmpty() ? QStringLiteral("mainWindow") : windowId);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setAccessibleName(tr("Status"));
    statusBar()->addWidget(new LiveAnnouncementLabel(announcer, statusBar()), 1);
}

void AppWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void AppWindow::closeEvent(QCloseEvent* event)
{
    // The base handler runs first, because the accepted flag is read afterwards: a close that was
    // refused emits nothing.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed(this);
}

} // namespace pellora
