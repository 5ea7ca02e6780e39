#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pellora {

// Turns SIGTERM (the desktop session ending at logout), SIGINT (Ctrl+C in a terminal) and SIGHUP
// (the terminal going away) into a normal quit: the event loop ends the way it does for the Quit
// command, so everything that runs at quit runs, the store's final save above all. Without it the
// process just ends and the changes of the last moments are lost.
//
// The signal handler only writes the signal's number into a pipe (a self-pipe; nothing else is
// safe inside a handler); a socket notifier on the GUI thread reads it there. After the first
// signal the default actions are back, so a second Ctrl+C ends a quit that hangs.
// One instance at a time, on the GUI thread.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Called on the GUI thread with the signal's number; empty: QCoreApplication::quit().
    using Handler = std::function<void(int signalNumber)>;

    explicit TerminationSignals(Handler handler = {}, QObject* parent = nullptr);
    // Puts back the actions that were there before.
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then act as before).
    bool isInstalled() const { return m_installed; }

private:
    void onReadable();
    void restorePreviousActions();

    struct Previous;
    Handler m_handler;
    std::unique_ptr<Previous> m_previous;
    QSocketNotifier* m_notifier = nullptr;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_installed = false;
};

} // namespace pellora
