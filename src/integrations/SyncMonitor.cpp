/*
 * Reduces a stream of mirroring events to one status and words it for the user. A posted event
 * passes through handleEvent(), which turns its error into a sentence, then applyEvent(), which
 * picks the status, and setStatus(), which signals real changes. statusText() and symbolName()
 * read that status when asked, so a time in the text ages without a signal. An off status from the
 * constructor is final, as applyEvent() ignores what comes after it.
 */
#include "integrations/SyncMonitor.h"

#include "base/Settings.h"
#include "base/TestHarness.h"

namespace pellora {
namespace {

// Not owned: whoever sets it keeps it alive while it is set, and passes null to bring back the
// app's own monitor.
SyncMonitor* g_sharedReplacement = nullptr;

} // namespace

SyncMonitor::SyncMonitor(SyncEventSource* source, bool underTestHarness, bool inMemoryTestSwitch, QObject* parent)
    : QObject(parent)
{
    m_testCopy = underTestHarness || inMemoryTestSwitch;
    if (m_testCopy || !source) {
        // Written straight to the field, as nobody can be connected to the signal during
        // construction.
        m_status = Status::off();
        return;
    }
    connect(source, &SyncEventSource::eventPosted, this, &SyncMonitor::handleEvent);
}

SyncMonitor& SyncMonitor::shared()
{
    if (g_sharedReplacement)
        return *g_sharedReplacement;
    // Built once and never deleted, so it isn't destroyed during static teardown. The null source
    // makes it off in any case; the two flags choose the sentence.
    static SyncMonitor* monitor = [] {
        const bool harness = isRunningUnderTestHarness();
        // The settings switch is read only outside the harness.
        const bool inMemory = !harness && Settings::shared().uiTestingInMemoryStore();
        return new SyncMonitor(nullptr, harness, inMemory);
    }();
    return *monitor;
}

void SyncMonitor::setSharedForTesting(SyncMonitor* replacement) { g_sharedReplacement = replacement; }

void SyncMonitor::handleEvent(const SyncEvent& event)
{
    std::optional<QString> message;
    if (event.error)
        message = syncErrorMessage(*event.error);
    applyEvent(event.endDate, event.succeeded, message);
}

void SyncMonitor::applyEvent(const std::optional<QDateTime>& endDate, bool succeeded,
                             const std::optional<QString>& message)
{
    if (m_status.kind == Status::Kind::off)
        return;
    // A missing end date outweighs the other arguments: the event counts as running even if it
    // carries success or a message.
    if (!endDate) {
        setStatus(Status::syncing());
        return;
    }
    if (succeeded) {
        // Recorded before the status, so a slot on statusChanged() already reads the new
        // lastSuccess(). A later problem leaves it in place.
        if (m_lastSuccess != endDate) {
            m_lastSuccess = endDate;
            emit lastSuccessChanged();
        }
        setStatus(Status::synced(*endDate));
        return;
    }
    setStatus(Status::problem(message.value_or(defaultProblemMessage())));
}

void SyncMonitor::setStatus(const Status& status)
{
    // Date and message are compared too: two successes with different end dates both signal, a
    // second start event while syncing doesn't.
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

QString SyncMonitor::defaultProblemMessage()
{
    return QStringLiteral("The cloud couldn't sync just now. It will try again by itself.");
}

QString SyncMonitor::syncErrorMessage(const SyncError& error)
{
    // Codes count only within their domain: code 3 from another domain gets the default sentence.
    if (error.domain != cloudErrorDomain)
        return defaultProblemMessage();
    switch (error.code) {
    case 3:
    case 4:
        return QStringLiteral("There's no internet connection. Notes will sync when it comes back.");
    case 6:
    case 7:
    case 23:
        return QStringLiteral("The cloud is busy. Sync will try again shortly.");
    case 9:
        return QStringLiteral("This device isn't signed in to the cloud. Sign in from the Settings app to sync your notes.");
    case 25:
        return QStringLiteral("Your cloud storage is full, so new changes can't be saved to the cloud.");
    default:
        return defaultProblemMessage();
    }
}

QString SyncMonitor::relativeSyncTime(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                                      const QLocale& locale)
{
    // A date later than now gives a negative count and also reads "just now". At 89 seconds that
    // still holds; at 90 the clock time takes over.
    if (date.secsTo(now) < 90)
        return QStringLiteral("just now");
    // Both times move into the zone before their days are compared: 23:30 and 00:10 are 40 minutes
    // apart but fall on different days, so the text starts with "on".
    const QDateTime localDate = date.toTimeZone(zone);
    const QDateTime localNow = now.toTimeZone(zone);
    const QString time = locale.toString(localDate.time(), QLocale::ShortFormat);
    if (localDate.date() == localNow.date())
        return QStringLiteral("at ") + time;
    return QStringLiteral("on ") + locale.toString(localDate.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + time;
}

QString SyncMonitor::statusText(const QDateTime& now, const QTimeZone& zone, const QLocale& locale) const
{
    switch (m_status.kind) {
    case Status::Kind::synced:
        return QStringLiteral("Synced with the cloud ") + relativeSyncTime(m_status.date, now, zone, locale);
    case Status::Kind::problem:
        return m_status.message;
    case Status::Kind::waiting:
        return QStringLiteral("Checking the cloud…");
    case Status::Kind::syncing:
        return QStringLiteral("Syncing with the cloud…");
    case Status::Kind::off:
        return m_testCopy ? QStringLiteral("Sync is off in this test copy")
                          : QStringLiteral("Notes are kept on this computer");
    }
    // Reached only if kind holds a value outside the enum. Without a default case the compiler can
    // warn when a new Kind isn't handled.
    return {};
}

QString SyncMonitor::symbolName() const
{
    switch (m_status.kind) {
    case Status::Kind::synced:
        return QStringLiteral("checkmark.icloud");
    case Status::Kind::problem:
        return QStringLiteral("exclamationmark.icloud");
    case Status::Kind::off:
        return QStringLiteral("icloud.slash");
    case Status::Kind::waiting:
    case Status::Kind::syncing:
        return QStringLiteral("arrow.triangle.2.circlepath.icloud");
    }
    return {};
}

} // namespace pellora
