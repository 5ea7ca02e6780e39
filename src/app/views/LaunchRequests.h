#pragma once

#include "integrations/LaunchRequest.h"

#include <QString>

#include <functional>
#include <vector>

namespace pellora {

class MainWindow;
class WindowManager;

// Carries out what a start of the app asks for, its own and those later starts hand over:
// a main window (the one there is, brought forward, else a new one), one more main window, the
// quick-note panel, notes to open, or nothing at all for a start by the session bus. Work that
// needs a main window on screen waits here for the first one. GUI thread.
class LaunchRequests {
public:
    LaunchRequests(WindowManager& windows, std::function<void()> showQuickNote);

    void carryOut(const LaunchRequest& request);
    void showMainWindow();
    // Brings a main window forward (making one when needed) and asks it to select the note.
    void openNote(const QString& noteId);
    MainWindow* newMainWindow();

    // Runs `work` with a main window that is showing: at once when there is one, else when the
    // first one is made here.
    void whenAMainWindowShows(std::function<void(MainWindow&)> work);

private:
    WindowManager& m_windows;
    std::function<void()> m_showQuickNote;
    std::vector<std::function<void(MainWindow&)>> m_waiting; // until a main window shows
};

} // namespace pellora
