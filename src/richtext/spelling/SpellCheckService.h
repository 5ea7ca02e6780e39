#pragma once

#include "base/SerialExecutor.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace pellora {

class SpellChecker;

// Spelling for every editor of the app: one dictionary, made and used on a worker thread of its
// own, so neither loading it nor asking it ever holds up typing. Editors ask for a word's verdict
// and get what is known at once; unknown words are checked on the worker in one batch, and
// `verdictsChanged` tells the editors to look again. Everything but the worker's jobs runs on
// the GUI thread.
class SpellCheckService : public QObject {
    Q_OBJECT
public:
    using CheckerFactory = std::function<std::unique_ptr<SpellChecker>()>;
    enum class Verdict { correct, misspelt, unknown };

    // `makeChecker` runs on the worker, once, when the first word is checked; a checker of none
    // means no dictionary: every word then counts as correct.
    explicit SpellCheckService(CheckerFactory makeChecker, QObject* parent = nullptr);
    ~SpellCheckService() override;

    // The service new editors check with; none until the app installs one (tests and editors
    // without one check nothing). A service uninstalls itself when it goes.
    static SpellCheckService* installed();
    static void install(SpellCheckService* service);

    Verdict verdict(const QString& word);
    // The dictionary's guesses, handed to `done` on the GUI thread unless `receiver` went first.
    void suggest(const QString& word, QObject* receiver, std::function<void(const QStringList&)> done);
    void addToDictionary(const QString& word);
    void ignore(const QString& word);

    // Words wait for the dictionary's verdict.
    bool isChecking() const { return m_batchPlanned || !m_checking.isEmpty(); }
    // Words handed to the dictionary so far (what a long note costs).
    qsizetype wordsChecked() const { return m_wordsChecked; }

signals:
    void verdictsChanged();

private:
    struct Worker;
    void checkQueued();
    void accept(const QString& word);

    QHash<QString, bool> m_verdicts; // word -> correct
    QSet<QString> m_queued;          // waiting for the next batch
    QSet<QString> m_checking;        // in a batch on the worker
    qsizetype m_wordsChecked = 0;
    bool m_batchPlanned = false;
    std::shared_ptr<Worker> m_worker;  // used on the worker thread only
    SerialExecutor m_executor;         // last: its jobs use the worker state
};

} // namespace pellora
