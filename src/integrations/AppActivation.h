#pragma once

#include "integrations/DesktopBusCalls.h"
#include "integrations/LaunchRequest.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace pellora {

// Carries out a start's request in the copy that runs (shows a window, the quick-note panel, a note).
using LaunchHandler = std::function<void(const LaunchRequest& request)>;

// The running copy's side of a second start, as the desktop's application interface
// (org.freedesktop.Application): Activate brings a main window forward, Open opens note links,
// ActivateAction runs "quick-note" or "new-window". With `calls` it lives on the bus's call thread
// (DesktopBusCalls.h): a call is checked there and the handler runs on the GUI thread, the call
// answered once it has run; without, the handler runs where the service lives.
class AppActivationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static constexpr const char* quickNoteAction = "quick-note";
    static constexpr const char* newWindowAction = "new-window";

    // `calls`, when given, must outlive the service.
    explicit AppActivationService(LaunchHandler handler, BusCalls* calls = nullptr, QObject* parent = nullptr);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    void handle(const LaunchRequest& request);
    void refuse(const QString& sentence);

    LaunchHandler m_handler;
    BusCalls* m_calls;
};

// The second start's side: hands `request` to the copy that owns `service` on `bus` (its store's
// name), never starting one through D-Bus activation. Waits up to `timeoutMs` for the answer, on
// the calling thread (start-up, before any window exists). None when the running copy took it,
// else why not.
std::optional<QString> handOverLaunch(const QDBusConnection& bus, const QString& service, const LaunchRequest& request,
                                      int timeoutMs);

} // namespace pellora
