#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pellora {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no instance is installed. Written on the GUI
// thread before the handlers go in and after they come out, read by the handler on any thread.
std::atomic<int> s_writeEnd{-1};

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = s_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a pending quit; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

struct TerminationSignals::Previous {
    std::array<struct sigaction, kSignals.size()> actions{};
    std::array<bool, kSignals.size()> replaced{}; // false where the signal was ignored and stays so
};

TerminationSignals::TerminationSignals(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_previous(std::make_unique<Previous>())
{
    int ends[2] = {-1, -1};
    if (s_writeEnd.load() >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    s_writeEnd.store(m_writeEnd);

    struct sigaction action{};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        // A signal ignored on purpose (SIGHUP under nohup) stays ignored.
        struct sigaction current{};
        if (::sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(kSignals[i], &action, &m_previous->actions[i]) != 0) {
            restorePreviousActions();
            return;
        }
        m_previous->replaced[i] = true;
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    m_installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (m_installed)
        restorePreviousActions();
    if (m_writeEnd >= 0) {
        s_writeEnd.store(-1);
        ::close(m_writeEnd);
    }
    if (m_readEnd >= 0)
        ::close(m_readEnd);
}

void TerminationSignals::restorePreviousActions()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (m_previous->replaced[i])
            ::sigaction(kSignals[i], &m_previous->actions[i], nullptr);
}

void TerminationSignals::onReadable()
{
    unsigned char byte = 0;
    int received = 0;
    while (::read(m_readEnd, &byte, 1) == 1)
        received = byte;
    if (received == 0 || !m_installed)
        return;
    // Once: a second signal takes its old effect, so a quit that hangs can still be ended.
    restorePreviousActions();
    m_installed = false;
    m_notifier->setEnabled(false);
    if (m_handler)
        m_handler(received);
    else
        QCoreApplication::quit();
}

} // namespace pellora
