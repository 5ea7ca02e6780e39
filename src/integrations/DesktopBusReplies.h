#pragma once

#include "base/SerialExecutor.h"
#include "integrations/DesktopBusTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>

#include <optional>

namespace pellora {

// Sends a bound's sentence back as the call's error; true when there was one. A direct call
// (not from the bus) just gets nothing.
inline bool refuseBeyondLimit(const QDBusContext& call, const std::optional<QString>& refusal)
{
    if (!refusal)
        return false;
    if (call.calledFromDBus())
        call.sendErrorReply(DesktopBusNames::errorLimitExceeded, *refusal);
    return true;
}

// Answers the call being served with what `work` returns, computed on `worker` and sent from
// there (a delayed reply), so that the GUI thread is free at once; `work` must read nothing the
// GUI thread changes. A direct call (not from the bus) is answered at once, here.
template <typename Result, typename Work>
Result answerOnWorker(const QDBusContext& call, SerialExecutor& worker, Work work)
{
    if (!call.calledFromDBus())
        return work();
    call.setDelayedReply(true);
    worker.post([request = call.message(), connection = call.connection(), work = std::move(work)]() mutable {
        connection.send(request.createReply(QVariant::fromValue(work())));
    });
    return {};
}

} // namespace pellora
