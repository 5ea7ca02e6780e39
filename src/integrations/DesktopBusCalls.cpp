#include "integrations/DesktopBusCalls.h"

#include "integrations/DesktopBusTypes.h"

namespace pellora {

BusCall::BusCall(QDBusMessage request, QDBusConnection connection, std::shared_ptr<const void> ticket)
    : m_request(std::move(request))
    , m_connection(std::move(connection))
    , m_ticket(std::move(ticket))
{
}

void BusCall::reply(const QVariantList& values) const
{
    if (m_connection)
        m_connection->send(m_request.createReply(values));
}

void BusCall::fail(const QString& errorName, const QString& sentence) const
{
    if (m_connection)
        m_connection->send(m_request.createErrorReply(errorName, sentence));
}

BusCallBudget::BusCallBudget(qsizetype bytes)
    : m_state(std::make_shared<State>())
{
    m_state->limit = bytes;
}

std::shared_ptr<const void> BusCallBudget::admit(qsizetype bytes)
{
    qsizetype held = m_state->inFlight.load();
    do {
        // One call alone is always taken: each is within the bounds of DesktopBusLimits.
        if (held > 0 && held + bytes > m_state->limit)
            return nullptr;
    } while (!m_state->inFlight.compare_exchange_weak(held, held + bytes));
    return std::make_shared<const Ticket>(m_state, bytes);
}

BusCalls::BusCalls(QObject& guiSide, qsizetype bytes)
    : m_guiSide(&guiSide)
    , m_budget(bytes)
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
