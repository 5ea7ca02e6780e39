/*
 * Carries a start's request from a second copy to the running one over the desktop's application
 * interface. The sender, handOverLaunch, turns a LaunchRequest into bus calls and blocks on each
 * reply; the receiver's three slots turn each call back into a LaunchRequest and pass it to
 * handle(). With a BusCalls the reply goes out after the handler has run, so the sender's wait
 * includes that work. An action with note links travels as two calls and reaches the handler as
 * two requests.
 */
#include "integrations/AppActivation.h"

#include "integrations/DesktopBusTypes.h"

#include <QDBusMessage>

namespace pellora {
namespace {

// Must stay equal to the D-Bus Interface class info of AppActivationService, or the running copy
// would not recognise these calls.
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

QDBusMessage activationCall(const QString& service, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, DesktopBusNames::applicationPath,
                                                          applicationInterface, method);
    message.setArguments(arguments);
    // A copy that is not there must not be started by the bus: the caller is the one starting.
    message.setAutoStartService(false);
    return message;
}

} // namespace

AppActivationService::AppActivationService(LaunchHandler handler, BusCalls* calls, QObject* parent)
    : QObject(parent), m_handler(std::move(handler)), m_calls(calls)
{
}

void AppActivationService::handle(const LaunchRequest& request)
{
    if (m_calls == nullptr) {
        if (m_handler)
            m_handler(request);
        return;
    }
    // The lambda owns copies of the handler and the request because it runs after this slot has
    // returned.
    m_calls->onGuiThread(*this, textBytes(request.noteLinks), [handler = m_handler, request](const BusCall& call) {
        if (handler)
            handler(request);
        // Replies even when no handler is set, so the sender does not block until its timeout.
        call.reply();
    });
}

void AppActivationService::refuse(const QString& sentence)
{
    // An error reply needs a bus call to answer; when called directly, the refusal has no reply to
    // send.
    if (calledFromDBus())
        sendErrorReply(DesktopBusNames::errorLimitExceeded, sentence);
}

void AppActivationService::Activate(const QVariantMap&)
{
    handle(LaunchRequest{});
}

void AppActivationService::Open(const QStringList& uris, const QVariantMap&)
{
    // Counts the links as sent, before noteLinksAmong goes through them. Exactly linkLimit links
    // still pass; one more refuses the whole call and opens none.
    if (uris.size() > LaunchRequest::linkLimit) {
        refuse(QStringLiteral("At most %1 notes can be opened at once.").arg(LaunchRequest::linkLimit));
        return;
    }
    LaunchRequest request;
    request.noteLinks = LaunchRequest::noteLinksAmong(uris);
    handle(request);
}

void AppActivationService::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&)
{
    LaunchRequest request;
    if (actionName == QLatin1String(quickNoteAction))
        request.action = LaunchRequest::Action::quickNote;
    else if (actionName == QLatin1String(newWindowAction))
        request.action = LaunchRequest::Action::newWindow;
    else {
        // An unknown name ends here with an error and never reaches the handler.
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("Pellora AI has no action of that name."));
        return;
    }
    handle(request);
}

std::optional<QString> handOverLaunch(const QDBusConnection& bus, const QString& service, const LaunchRequest& request,
                                      int timeoutMs)
{
    QList<QDBusMessage> calls;
    switch (request.action) {
    // Adds no call of its own: without note links the list stays empty, nothing is sent and the
    // hand-over counts as taken.
    case LaunchRequest::Action::background:
        break;
    case LaunchRequest::Action::quickNote:
        calls.append(activationCall(service, QStringLiteral("ActivateAction"),
                                    {QString::fromLatin1(AppActivationService::quickNoteAction),
                                     QVariant::fromValue(QVariantList()), QVariantMap()}));
        break;
    case LaunchRequest::Action::newWindow:
        calls.append(activationCall(service, QStringLiteral("ActivateAction"),
                                    {QString::fromLatin1(AppActivationService::newWindowAction),
                                     QVariant::fromValue(QVariantList()), QVariantMap()}));
        break;
    case LaunchRequest::Action::showMainWindow:
        // Opening notes brings a main window forward by itself.
        if (request.noteLinks.isEmpty())
            calls.append(activationCall(service, QStringLiteral("Activate"), {QVariantMap()}));
        break;
    }
    // Appended last, so the action runs first: quickNote with two links sends ActivateAction, then
    // one Open carrying both.
    if (!request.noteLinks.isEmpty())
        calls.append(activationCall(service, QStringLiteral("Open"), {request.noteLinks, QVariantMap()}));
    for (const QDBusMessage& call : std::as_const(calls)) {
        // Each call has its own timeout, so two calls at 2000 ms can block for up to 4000 ms. The
        // first failure ends the loop; a call already answered stays carried out.
        const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return reply.errorMessage().isEmpty() ? QStringLiteral("The running copy of Pellora AI did not answer.")
                                                  : reply.errorMessage();
    }
    return std::nullopt;
}

} // namespace pellora
