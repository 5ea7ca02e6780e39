#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace pellora {

// An error reported by cloud mirroring: its domain and code.
struct SyncError {
    QString domain;
    int code = 0;
};

// One mirroring event: started (no end date yet) or finished, successfully or not.
struct SyncEvent {
    std::optional<QDateTime> endDate;
    bool succeeded = false;
    std::optional<SyncError> error;
};

// A stream of mirroring events. The store is local on this platform, so the app has none (its
// monitor reports sync as off); a mirroring back end, and tests, feed a monitor through one.
// Events are delivered on the thread that posts them; post from the GUI thread.
class SyncEventSource : public QObject {
    Q_OBJECT

public:
    void post(const SyncEvent& event) { emit eventPosted(event); }

signals:
    void eventPosted(const pellora::SyncEvent& event);
};

} // namespace pellora
