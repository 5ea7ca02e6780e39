#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// What one start of the app asks for, read from its command line: the launcher's entry and its
// actions, note links the desktop hands to the app, the D-Bus activation file. A second start
// hands the same request to the copy that runs (see AppActivation).
struct LaunchRequest {
    enum class Action {
        showMainWindow, // plain start: a main window, the one there is brought forward
        newWindow,      // "--new-window": one more main window
        quickNote,      // "--quick-note": the quick-note panel, no main window of its own
        background,     // "--background": started by the session bus; no window until asked
    };
    // Links beyond these are dropped: a start names a note or two, never thousands.
    static constexpr qsizetype linkLimit = 16;
    static constexpr qsizetype linkLengthLimit = 256;

    Action action = Action::showMainWindow;
    QStringList noteLinks; // "pellora://note/<id>" links to open, in order

    // `arguments` as QCoreApplication::arguments() gives them (the program first). Unknown
    // options are ignored; the last of the action options wins.
    static LaunchRequest fromArguments(const QStringList& arguments);
    // Keeps the note links of `candidates` within the bounds above.
    static QStringList noteLinksAmong(const QStringList& candidates);

    // True when the start should show no main window of its own.
    bool showsNoMainWindow() const { return action == Action::quickNote || action == Action::background; }

    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

} // namespace pellora
