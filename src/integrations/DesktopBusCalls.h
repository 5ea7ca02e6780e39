#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace pellora {

// The app's objects on the session bus serve their calls on a thread of their own, the bus's call
// thread: there every call is checked against DesktopBusLimits and the calls in flight, and
// refused at once beyond them, so that no call the app would refuse ever reaches the GUI thread
// or waits behind it. A call that is taken is handed on (to the GUI thread for what touches the
// store or the windows, to the search worker for a text search) and answered from where its answer
// is made (a delayed D-Bus reply).

// A call taken from the bus, on its way to its answer: copied freely between threads; whoever
// answers it, answers once. While a copy lives it counts against the bytes in flight.
class BusCall {
public:
    // A call made directly (not from the bus): its answers go nowhere.
    BusCall() = default;
    BusCall(QDBusMessage request, QDBusConnection connection, std::shared_ptr<const void> ticket);

    void reply(const QVariantList& values = {}) const;
    void fail(const QString& errorName, const QString& sentence) const;

private:
    QDBusMessage m_request;
    std::optional<QDBusConnection> m_connection;
    std::shared_ptr<const void> m_ticket; // the call's bytes in flight, given back when the last copy goes
};

// How much the calls taken and not answered yet may hold at once, in bytes and in number. A call
// beyond either is refused (it can be made again a moment later) instead of queued: a hundred
// large calls at once keep what this allows, not a hundred times one call, and thousands of small
// ones keep what a few dozen do.
class BusCallBudget {
public:
    BusCallBudget(qsizetype bytes, int calls);

    // A ticket for a call of `bytes`, holding them and one call until it is released (the last
    // copy of the returned pointer goes); none while the calls in flight hold too much, or are too
    // many, to take this one too. Any thread.
    std::shared_ptr<const void> admit(qsizetype bytes);
    qsizetype bytesInFlight() const { return m_state->byteLimit - m_state->bytes.available(); }
    int callsInFlight() const { return m_state->callLimit - m_state->calls.available(); }
    qsizetype limit() const { return m_state->byteLimit; }
    int callLimit() const { return m_state->callLimit; }

private:
    struct State {
        State(int mostBytes, int mostCalls) : byteLimit(mostBytes), callLimit(mostCalls), bytes(mostBytes), calls(mostCalls) {}
        const int byteLimit;
        const int callLimit;
        QSemaphore bytes; // taken on the call thread, given back anywhere
        QSemaphore calls;
    };
    // Gives back what it holds when it goes; the state outlives its releasers.
    struct Ticket {
        std::shared_ptr<State> state;
        QSemaphoreReleaser bytes;
        QSemaphoreReleaser call;
    };
    std::shared_ptr<State> m_state; // shared with the tickets, which may outlive the budget
};

// What a bus object needs to hand its calls on: the budget and an object on the GUI thread whose
// event loop runs the work. Used from the bus's call thread; lives on the GUI thread.
class BusCalls {
public:
    // What the calls in flight may hold at once: four notes of the largest text a call may
    // write.
    static constexpr qsizetype bytesInFlight = 8 * 1024 * 1024;
    // How many calls may be in flight at once: each costs the GUI thread a little (a search its
    // answer, a note its save), so a flood of small calls holds the window no longer than a few
    // dozen do; the desktop's searches make a few at a time.
    static constexpr int callsInFlight = 32;
    // What a call counts for besides its text (its message, its reply).
    static constexpr qsizetype bytesPerCall = 1024;

    explicit BusCalls(QObject& guiSide, qsizetype bytes = bytesInFlight, int calls = callsInFlight);

    QObject* guiSide() const { return m_guiSide; }
    BusCallBudget& budget() { return m_budget; }

    // The call being served, delayed and counted against the budget; none, with the busy sentence
    // sent back, when the calls in flight hold too much or are too many. A direct call (not from the bus) is
    // always taken, with answers that go nowhere. `bytes` is what its arguments hold.
    std::optional<BusCall> take(const QDBusContext& call, qsizetype bytes);

    // Takes the call and runs `work(call)` on the GUI thread, unless the GUI side goes first (the
    // call then goes unanswered: the app is quitting). A direct call runs it at once.
    template <typename Work>
    void onGuiThread(const QDBusContext& call, qsizetype bytes, Work work)
    {
        std::optional<BusCall> taken = take(call, bytes);
        if (!taken)
            return;
        if (!call.calledFromDBus()) {
            work(*taken);
            return;
        }
        QMetaObject::invokeMethod(m_guiSide, [taken = std::move(*taken), work = std::move(work)]() mutable { work(taken); },
                                  Qt::QueuedConnection);
    }

    // The sentence a call gets when the calls in flight hold too much or are too many.
    static QString busySentence();

private:
    QObject* m_guiSide; // outlives the call thread (its owner stops the thread before it goes)
    BusCallBudget m_budget;
};

// What `texts` hold as Qt keeps them (UTF-16), for the budget.
qsizetype textBytes(std::initializer_list<const QString*> texts);
qsizetype textBytes(const QStringList& texts);

// Sends a bound's sentence back as the call's error; true when there was one. A direct call
// (not from the bus) just gets nothing.
bool refuseBeyondLimit(const QDBusContext& call, const std::optional<QString>& refusal);

} // namespace pellora
