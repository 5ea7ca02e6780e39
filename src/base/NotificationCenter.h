#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace pellora {

// Plain-named notifications between windows that do not know each other (names in
// base/NotificationNames.h). Delivery is synchronous, on the posting thread, in the order the
// observers were added. During a delivery an observer may add or remove observers (itself
// included): a removed observer that has not been called yet is not called, an added one is
// first called by the next post.
//
// Safe to use from any thread; a handler runs on the thread that posts, so an observer whose
// context lives on another thread must hop over to it itself (a queued invocation).
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    using Token = quint64; // 0 is never handed out
    using Handler = std::function<void(const QVariant& payload)>;

    explicit NotificationCenter(QObject* parent = nullptr);
    ~NotificationCenter() override;

    // The process-wide centre, unless a test has installed its own.
    static NotificationCenter& shared();
    // Makes shared() return `replacement` (not owned); nullptr restores the default centre.
    static void setSharedForTesting(NotificationCenter* replacement);

    void post(const QString& name, const QVariant& payload = {});

    // `context` ties the observer's life to an object: once it is destroyed the observer is
    // dropped. Without a context the observer stays until removeObserver.
    Token addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(Token token);

    // Number of live observers of `name`.
    int observerCount(const QString& name) const;

private:
    struct Observer;
    std::vector<std::shared_ptr<Observer>> observersOf(const QString& name) const;
    void forget(Token token);

    // Guards m_observers and m_nextToken. Handlers are always called outside it (from a snapshot),
    // so a handler may post, add or remove observers.
    mutable QMutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    Token m_nextToken = 1;
};

} // namespace pellora
