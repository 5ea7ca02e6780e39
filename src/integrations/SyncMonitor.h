#pragma once

#include "integrations/SyncEventSource.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace pellora {

// The cloud-sync status as a user would read it, followed from the mirroring events. Lives on
// the GUI thread; one shared instance for the app, created on first use. Nothing in the app
// shows it today: it is there for a view that wants to.
class SyncMonitor : public QObject {
    Q_OBJECT

public:
    struct Status {
        enum class Kind { synced, problem, waiting, syncing, off };
        Kind kind = Kind::waiting;
        QDateTime date;  // synced only
        QString message; // problem only

        static Status synced(const QDateTime& date) { return {Kind::synced, date, {}}; }
        static Status problem(const QString& message) { return {Kind::problem, {}, message}; }
        static Status waiting() { return {Kind::waiting, {}, {}}; }
        static Status syncing() { return {Kind::syncing, {}, {}}; }
        static Status off() { return {Kind::off, {}, {}}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The domain of mirroring errors whose codes have their own sentences.
    static inline const QString cloudErrorDomain = QStringLiteral("CKErrorDomain");

    // Off for good under the test harness or with the in-memory test switch, and with a null
    // source: a store that nothing mirrors, whose notes stay on this computer. Else follows `source`.
    SyncMonitor(SyncEventSource* source, bool underTestHarness, bool inMemoryTestSwitch, QObject* parent = nullptr);

    // The app's monitor: off, as nothing mirrors the store on this platform (the harness flag and
    // the settings switch still give the test copy's sentence).
    static SyncMonitor& shared();
    static void setSharedForTesting(SyncMonitor* replacement);

    const Status& status() const { return m_status; }
    const std::optional<QDateTime>& lastSuccess() const { return m_lastSuccess; }

    void applyEvent(const std::optional<QDateTime>& endDate, bool succeeded, const std::optional<QString>& message);

    // The status line, with times relative to `now` in `zone` and written in `locale`.
    QString statusText(const QDateTime& now = QDateTime::currentDateTime(), const QTimeZone& zone = QTimeZone::systemTimeZone(),
                       const QLocale& locale = QLocale()) const;
    // The symbol name of the status line's icon.
    QString symbolName() const;

    static QString syncErrorMessage(const SyncError& error);
    static QString defaultProblemMessage();
    // "just now" within 90 seconds; "at" + short time the same day; else "on" + date and time.
    static QString relativeSyncTime(const QDateTime& date, const QDateTime& now, const QTimeZone& zone,
                                    const QLocale& locale);

signals:
    void statusChanged();
    void lastSuccessChanged();

private:
    void handleEvent(const SyncEvent& event);
    void setStatus(const Status& status);

    Status m_status;
    std::optional<QDateTime> m_lastSuccess;
    bool m_testCopy = false; // which sentence the off status says
};

} // namespace pellora
