/*
 * Answers spelling queries from a cache on the GUI thread and fills that cache from a dictionary
 * on a worker. A word not yet known moves from the queued set to the checking set when the zero
 * timer fires, and from there into the verdicts when its batch is delivered back. Jobs hold the
 * worker state by shared pointer and the service by a guarded one, so a result that arrives after
 * the service has gone is dropped. Accepting a word writes its verdict directly, ahead of the
 * worker.
 */
#include "richtext/spelling/SpellCheckService.h"

#include "richtext/spelling/SpellChecker.h"

#include <QCoreApplication>
#include <QTimer>

namespace pellora {

namespace {

// Verdicts kept at most; past this the cache starts again (words are cheap to check again).
constexpr qsizetype cacheLimit = 100'000;
// Suggestions offered for one word.
constexpr int suggestionLimit = 6;

SpellCheckService*& installedService()
{
    static SpellCheckService* service = nullptr; // GUI thread only
    return service;
}

// Delivers on the GUI thread to a receiver that may have gone meanwhile.
template <typename Receiver, typename Job>
void deliver(const QPointer<Receiver>& receiver, Job job)
{
    // The pointer is tested when the call runs on the GUI thread, not when it is posted: a test
    // made on the worker could be overtaken by the receiver's deletion.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [receiver, job = std::move(job)]() mutable {
        if (receiver)
            job(*receiver);
    }, Qt::QueuedConnection);
}

} // namespace

struct SpellCheckService::Worker {
    CheckerFactory makeChecker;
    bool made = false;
    std::unique_ptr<SpellChecker> checker;

    SpellChecker* get()
    {
        // The flag, not the pointer, records the attempt: a factory that found no dictionary is
        // not run again for each later job.
        if (!made) {
            made = true;
            checker = makeChecker ? makeChecker() : nullptr;
        }
        return checker.get();
    }
};

SpellCheckService::SpellCheckService(CheckerFactory makeChecker, QObject* parent)
    : QObject(parent), m_worker(std::make_shared<Worker>())
{
    m_worker->makeChecker = std::move(makeChecker);
}

SpellCheckService::~SpellCheckService()
{
    // A service installed in its place meanwhile stays installed.
    if (installedService() == this)
        installedService() = nullptr;
    // The dictionary goes on the thread that used it.
    m_executor.post([worker = m_worker] { worker->checker.reset(); });
}

SpellCheckService* SpellCheckService::installed()
{
    return installedService();
}

void SpellCheckService::install(SpellCheckService* service)
{
    installedService() = service;
}

SpellCheckService::Verdict SpellCheckService::verdict(const QString& word)
{
    const auto known = m_verdicts.constFind(word);
    if (known != m_verdicts.constEnd())
        return *known ? Verdict::correct : Verdict::misspelt;
    if (!m_checking.contains(word))
        m_queued.insert(word);
    if (!m_batchPlanned) {
        // Every word asked for in this turn of the event loop goes in one batch.
        m_batchPlanned = true;
        QTimer::singleShot(0, this, &SpellCheckService::checkQueued);
    }
    return Verdict::unknown;
}

void SpellCheckService::checkQueued()
{
    // Cleared before the early return, or no later word could plan a batch; the queue is empty
    // here when accept() took out its only word.
    m_batchPlanned = false;
    if (m_queued.isEmpty())
        return;
    QStringList words(m_queued.begin(), m_queued.end());
    m_checking.unite(m_queued);
    m_queued.clear();
    m_wordsChecked += words.size();
    QPointer<SpellCheckService> self(this);
    m_executor.post([self, worker = m_worker, words] {
        QHash<QString, bool> verdicts;
        SpellChecker* checker = worker->get();
        for (const QString& word : words)
            verdicts.insert(word, checker == nullptr || checker->isCorrect(word));
        deliver(self, [verdicts](SpellCheckService& service) {
            // With 99,990 verdicts kept and 20 new ones the sum passes 100,000, so the old ones go
            // and 20 remain.
            if (service.m_verdicts.size() + verdicts.size() > cacheLimit)
                service.m_verdicts.clear();
            for (auto it = verdicts.begin(); it != verdicts.end(); ++it) {
                service.m_checking.remove(it.key());
                if (!service.m_verdicts.contains(it.key())) // accepted meanwhile: stays accepted
                    service.m_verdicts.insert(it.key(), it.value());
            }
            emit service.verdictsChanged();
        });
    });
}

void SpellCheckService::suggest(const QString& word, QObject* receiver, std::function<void(const QStringList&)> done)
{
    QPointer<QObject> guard(receiver);
    m_executor.post([guard, worker = m_worker, word, done = std::move(done)] {
        SpellChecker* checker = worker->get();
        // Without a dictionary `done` still gets its call, with an empty list.
        const QStringList guesses = checker != nullptr ? checker->suggestions(word, suggestionLimit) : QStringList();
        deliver(guard, [done, guesses](QObject&) { done(guesses); });
    });
}

void SpellCheckService::accept(const QString& word)
{
    m_verdicts.insert(word, true);
    // A word still waiting for a batch need not be checked any more.
    m_queued.remove(word);
    emit verdictsChanged();
}

void SpellCheckService::addToDictionary(const QString& word)
{
    // Accepted here first, so editors see it at once, while the dictionary learns it on the
    // worker.
    accept(word);
    m_executor.post([worker = m_worker, word] {
        if (SpellChecker* checker = worker->get())
            checker->addToPersonalDictionary(word);
    });
}

void SpellCheckService::ignore(const QString& word)
{
    accept(word);
    m_executor.post([worker = m_worker, word] {
        if (SpellChecker* checker = worker->get())
            checker->ignoreForSession(word);
    });
}

} // namespace pellora
