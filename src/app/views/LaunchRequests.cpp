/*
 * Turns a launch request into window operations and notifications to open notes. Work given to
 * whenAMainWindowShows() is queued while there is no main window and runs in newMainWindow(),
 * which the other methods here also use to make one.
 */
#include "app/views/LaunchRequests.h"

#include "app/views/MainWindow.h"
#include "app/views/WindowManager.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "notes/NoteLinks.h"

namespace pellora {

LaunchRequests::LaunchRequests(WindowManager& windows, std::function<void()> showQuickNote)
    : m_windows(windows), m_showQuickNote(std::move(showQuickNote))
{
}

void LaunchRequests::carryOut(const LaunchRequest& request)
{
    switch (request.action) {
    case LaunchRequest::Action::showMainWindow:
        // Opening a note brings a main window forward by itself.
        if (request.noteLinks.isEmpty())
            showMainWindow();
        break;
    case LaunchRequest::Action::newWindow:
        newMainWindow();
        break;
    case LaunchRequest::Action::quickNote:
        if (m_showQuickNote)
            m_showQuickNote();
        break;
    case LaunchRequest::Action::background:
        break;
    }
    // Links are opened after the action whatever it was, background included; a link that yields
    // no id is skipped.
    for (const QString& link : request.noteLinks)
        if (const auto noteId = noteIDFromLink(link))
            openNote(*noteId);
}

MainWindow* LaunchRequests::newMainWindow()
{
    MainWindow* window = m_windows.newMainWindow();
    // The queue is emptied before its work runs, so work that queues more or makes another window
    // neither disturbs this loop nor runs twice.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& work : waiting)
        work(*window);
    return window;
}

void LaunchRequests::showMainWindow()
{
    if (m_windows.mainWindows().isEmpty())
        newMainWindow();
    else
        m_windows.showMainWindow();
}

void LaunchRequests::openNote(const QString& noteId)
{
    showMainWindow();
    NotificationCenter::shared().post(NotificationName::openNote, noteId);
}

void LaunchRequests::whenAMainWindowShows(std::function<void(MainWindow&)> work)
{
    const QList<MainWindow*> showing = m_windows.mainWindows();
    if (showing.isEmpty())
        m_waiting.push_back(std::move(work));
    else
        work(*showing.front());
}

} // namespace pellora
