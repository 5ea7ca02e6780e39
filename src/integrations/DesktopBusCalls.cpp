/*
 * Takes calls off the bus within a fixed budget and lets their answers be sent later from another
 * thread. Taking a call asks the budget for a ticket covering its text plus a flat charge, then
 * marks the reply as delayed; without a ticket the caller gets a busy error at once. The ticket
 * travels inside the call and its copies, so the budget is refilled when the last copy goes,
 * answered or not.
 */
#include "integrations/DesktopBusCalls.h"

#include "integrations/DesktopBusTypes.h"

#include <algorithm>
#include <limits>

namespace pellora {

BusCall::BusCall(QDBusMessage request, QDBusConnection connection, std::shared_ptr<const void> ticket)
    : m_request(std::move(request))
    , m_connection(std::move(connection))
    , m_ticket(std::move(ticket))
{
}

void BusCall::reply(const QVariantList& values) const
{
    // The connection is empty for a direct call, so there is nobody to send to.
    if (m_connection)
        m_connection->send(m_request.createReply(values));
}

void BusCall::fail(const QString& errorName, const QString& sentence) const
{
    if (m_connection)
        m_connection->send(m_request.createErrorReply(errorName, sentence));
}

// The semaphores count in int, so the byte limit is clamped to that range, and both limits are at
// least 1 so that some call can always be admitted.
BusCallBudget::BusCallBudget(qsizetype bytes, int calls)
    : m_state(std::make_shared<State>(int(std::clamp<qsizetype>(bytes, 1, std::numeric_limits<int>::max())),
                                      std::max(1, calls)))
{
}

std::shared_ptr<const void> BusCallBudget::admit(qsizetype bytes)
{
    // One call alone is always taken: each is within the bounds of DesktopBusLimits, and one
    // larger than the whole budget takes all of it.
    const int counted = int(std::clamp<qsizetype>(bytes, 0, m_state->byteLimit));
    // Neither acquire waits: a full budget means an immediate null, so the call thread never
    // blocks. With the default 8,388,608 bytes, four calls of 1,000,000 characters count 2,001,024
    // bytes each, 8,004,096 together, and a fifth is refused.
    if (!m_state->calls.tryAcquire(1))
        return nullptr;
    QSemaphoreReleaser call(m_state->calls, 1);
    if (!m_state->bytes.tryAcquire(counted))
        return nullptr; // the call given back as `call` goes
    return std::make_shared<const Ticket>(Ticket { m_state, QSemaphoreReleaser(m_state->bytes, counted), std::move(call) });
}

BusCalls::BusCalls(QObject& guiSide, qsizetype bytes, int calls)
    : m_guiSide(&guiSide)
    , m_budget(bytes, calls)
{
}

std::optional<BusCall> BusCalls::take(const QDBusContext& call, qsizetype bytes)
{
    if (!call.calledFromDBus())
        return BusCall();
    std::shared_ptr<const void> ticket = m_budget.admit(bytes + bytesPerCall);
    if (!ticket) {
        call.sendErrorReply(DesktopBusNames::errorBusy, busySentence());
        return std::nullopt;
    }
    // Without this Qt would send the slot's own return value as soon as it returns, before the
    // real answer is made.
    call.setDelayedReply(true);
    return BusCall(call.message(), call.connection(), std::move(ticket));
}

QString BusCalls::busySentence()
{
    return QStringLiteral("Pellora AI is still busy with other requests from the desktop. Try again in a moment.");
}

qsizetype textBytes(std::initializer_list<const QString*> texts)
{
    qsizetype bytes = 0;
    for (const QString* text : texts)
        bytes += text->size() * qsizetype(sizeof(QChar));
    return bytes;
}

qsizetype textBytes(const QStringList& texts)
{
    qsizetype bytes = 0;
    for (const QString& text : texts)
        bytes += text.size() * qsizetype(sizeof(QChar));
    return bytes;
}

bool refuseBeyondLimit(const QDBusContext& call, const std::optional<QString>& refusal)
{
    if (!refusal)
        return false;
    if (call.calledFromDBus())
        call.sendErrorReply(DesktopBusNames::errorLimitExceeded, *refusal);
    return true;
}

} // namespace pellora
