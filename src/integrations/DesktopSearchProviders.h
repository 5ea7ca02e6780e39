#pragma once

#include "integrations/DesktopBusCalls.h"
#include "integrations/DesktopBusTypes.h"
#include "integrations/NoteSearchIndex.h"

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace pellora {

class SerialExecutor;

// Hands a chosen search result to the app, as the desktop's activity for it.
using ContinueActivity = std::function<void(const UserActivity& activity)>;

// What both desktop searches serve: the notes index, on the bus's call thread, where a call is
// checked against DesktopBusLimits and the calls in flight (DesktopBusCalls.h); a search then
// takes the index as it is on the GUI thread, runs on `searches` and is answered from there (a
// delayed D-Bus reply): the GUI thread only looks up ids. Each desktop's interface is a class of
// its own below. Served over the bus only.
class DesktopSearchProvider : public QObject, protected QDBusContext {
    Q_OBJECT

protected:
    // `index` (read on the GUI thread only), `searches` and `calls` must outlive the provider;
    // `continueActivity` runs on the GUI thread.
    DesktopSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                          ContinueActivity continueActivity, QObject* parent);

    // Opens the note of a chosen result in the app; the call is answered once it is handed over.
    void openResult(const QString& identifier);

    QPointer<NoteSearchIndex> m_index;
    SerialExecutor& m_searches;
    BusCalls& m_calls;
    ContinueActivity m_continueActivity;
};

// The notes index served to GNOME Shell's search (org.gnome.Shell.SearchProvider2).
class GnomeSearchProvider : public DesktopSearchProvider {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

public:
    GnomeSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                        ContinueActivity continueActivity, QObject* parent = nullptr);

public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);
};

// The same index as a KRunner runner (org.kde.krunner1).
class KRunnerSearchProvider : public DesktopSearchProvider {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")

public:
    KRunnerSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                          ContinueActivity continueActivity, QObject* parent = nullptr);

public slots:
    QList<pellora::KRunnerAction> Actions();
    QList<pellora::KRunnerMatch> Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);
};

// The activity that opens a note from a search result.
UserActivity searchResultActivity(const QString& noteIdentifier);

} // namespace pellora
