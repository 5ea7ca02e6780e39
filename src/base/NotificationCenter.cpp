#include "base/NotificationCenter.h"

#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace pellora {

namespace {
std::atomic<NotificationCenter*> sharedOverride{nullptr};
}

// Every member but `active` is written before the observer is listed (under the centre's mutex)
// and only read afterwards; `active` is the one value a removal changes while a delivery may be
// reading it, hence atomic.
struct NotificationCenter::Observer {
    Token token = 0;
    QString name;
    bool hasContext = false;
    QPointer<QObject> context;
    Handler handler;
    QMetaObject::Connection contextWatch;
    // Cleared on removal; a delivery in progress checks it before each call.
    std::atomic<bool> active{true};
};

NotificationCenter::NotificationCenter(QObject* parent)
    : QObject(parent)
{
}

NotificationCenter::~NotificationCenter()
{
    QMutexLocker lock(&m_mutex);
    for (const auto& observer : m_observers)
        QObject::disconnect(observer->contextWatch);
}

NotificationCenter& NotificationCenter::shared()
{
    if (NotificationCenter* replacement = sharedOverride.load())
        return *replacement;
    static NotificationCenter instance;
    return instance;
}

void NotificationCenter::setSharedForTesting(NotificationCenter* replacement)
{
    sharedOverride.store(replacement);
}

void NotificationCenter::post(const QString& name, const QVariant& payload)
{
    // The snapshot keeps every handler alive until this delivery is over, so a handler may
    // remove itself while it runs.
    const std::vector<std::shared_ptr<Observer>> snapshot = observersOf(name);
    for (const auto& observer : snapshot) {
        if (!observer->active.load())
            continue;
        if (observer->hasContext && observer->context.isNull()) {
            forget(observer->token);
            continue;
        }
        observer->handler(payload);
    }
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    if (!handler)
        return 0;
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->hasContext = context != nullptr;
    observer->context = context;
    observer->handler = std::move(handler);

    Token token = 0;
    {
        QMutexLocker lock(&m_mutex);
        token = m_nextToken++;
    }
    observer->token = token;
    if (context) {
        // Direct, so the observer is gone before anything else can post to a dead context. Should
        // the context die before the observer is listed below, the QPointer check in post drops it.
        observer->contextWatch = connect(context, &QObject::destroyed, this, [this, token] { forget(token); },
                                         Qt::DirectConnection);
    }
    {
        QMutexLocker lock(&m_mutex);
        m_observers.push_back(std::move(observer));
    }
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    forget(token);
}

int NotificationCenter::observerCount(const QString& name) const
{
    int count = 0;
    for (const auto& observer : observersOf(name)) {
        if (observer->active.load() && (!observer->hasContext || !observer->context.isNull()))
            ++count;
    }
    return count;
}

std::vector<std::shared_ptr<NotificationCenter::Observer>> NotificationCenter::observersOf(const QString& name) const
{
    std::vector<std::shared_ptr<Observer>> matching;
    QMutexLocker lock(&m_mutex);
    for (const auto& observer : m_observers) {
        if (observer->name == name)
            matching.push_back(observer);
    }
    return matching;
}

void NotificationCenter::forget(Token token)
{
    std::shared_ptr<Observer> removed;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                        [token](const auto& observer) { return observer->token == token; });
        if (found == m_observers.end())
            return;
        removed = *found;
        removed->active.store(false);
        m_observers.erase(found);
    }
    QObject::disconnect(removed->contextWatch);
    // `removed` may hold the last reference to the handler; it goes here, outside the lock.
}

} // namespace pellora
