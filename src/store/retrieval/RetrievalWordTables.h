#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace pellora {

// The fixed word lists of the chat's keyword search. Built once per process on first use
// (thread-safe static initialisation) and never changed afterwards, so any thread may read them.
class RetrievalWordTables {
public:
    static const RetrievalWordTables& shared();

    // Words that never become query tokens.
    const QSet<QString>& stopWords() const { return m_stopWords; }
    // Words that sort before every other query token.
    const QSet<QString>& priorityWords() const { return m_priorityWords; }
    // The groups of words that mean much the same, in table order.
    const QList<QStringList>& synonymGroups() const { return m_synonymGroups; }

    // The words of `word`'s synonym group (the word itself included) in group order, or null when
    // the word has no group. A word listed in two groups belongs to the later one.
    const QStringList* synonymGroupOf(const QString& word) const;

private:
    RetrievalWordTables();

    QSet<QString> m_stopWords;
    QSet<QString> m_priorityWords;
    QList<QStringList> m_synonymGroups;
    // Values point into m_synonymGroups: one shared list per group.
    QHash<QString, const QStringList*> m_synonymIndex;
};

} // namespace pellora
