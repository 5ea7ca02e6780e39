#include "integrations/DesktopSearchProviders.h"

#include "base/SerialExecutor.h"
#include "integrations/DesktopBusLimits.h"
#include "integrations/DesktopBusReplies.h"

namespace pellora {
namespace {

constexpr qsizetype resultLimit = 20;
const QString noteIconName = QStringLiteral("pellora");

QStringList limited(QStringList ids)
{
    if (ids.size() > resultLimit)
        ids.resize(resultLimit);
    return ids;
}

QStringList wordsOf(const QString& query) { return query.split(u' ', Qt::SkipEmptyParts); }

std::shared_ptr<const SearchIndexContent> contentOf(const QPointer<NoteSearchIndex>& index)
{
    return index ? index->content() : std::make_shared<const SearchIndexContent>();
}

QList<KRunnerMatch> matchesFor(const SearchIndexContent& content, const QStringList& words)
{
    QList<KRunnerMatch> matches;
    for (const QString& id : limited(content.search(words))) {
        const auto item = content.item(id);
        if (!item)
            continue;
        KRunnerMatch match;
        match.id = item->uniqueIdentifier;
        match.text = item->title;
        match.iconName = noteIconName;
        match.properties.insert(QStringLiteral("subtext"), item->contentDescription().left(120).toString());
        matches.append(match);
    }
    return matches;
}

} // namespace

UserActivity searchResultActivity(const QString& noteIdentifier)
{
    return UserActivity{searchableItemActionType, {{searchableItemActivityIdentifier, noteIdentifier}}};
}

GnomeSearchProvider::GnomeSearchProvider(NoteSearchIndex& index, SerialExecutor& searches,
                                         ContinueActivity continueActivity, QObject* parent)
    : QObject(parent), m_index(&index), m_searches(searches), m_continueActivity(std::move(continueActivity))
{
    registerDesktopBusTypes();
}

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(terms)))
        return {};
    return answerOnWorker<QStringList>(*this, m_searches, [content = contentOf(m_index), terms] {
        return limited(content->search(terms));
    });
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(terms))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(previousResults)))
        return {};
    return answerOnWorker<QStringList>(*this, m_searches, [content = contentOf(m_index), previousResults, terms] {
        return limited(content->search(terms, previousResults));
    });
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    QList<QVariantMap> metas;
    if (!m_index || refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(identifiers)))
        return metas;
    // A few lookups by id: quick enough to answer here.
    const auto content = m_index->content();
    for (const QString& id : identifiers) {
        const auto item = content->item(id);
        if (!item)
            continue;
        metas.append(QVariantMap{{QStringLiteral("id"), item->uniqueIdentifier},
                                 {QStringLiteral("name"), item->title},
                                 {QStringLiteral("description"), item->contentDescription().left(200).toString()},
                                 {QStringLiteral("gicon"), noteIconName}});
    }
    return metas;
}

void GnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers({identifier})))
        return;
    if (m_continueActivity)
        m_continueActivity(searchResultActivity(identifier));
}

void GnomeSearchProvider::LaunchSearch(const QStringList&, uint)
{
    // Bringing the app forward is all a search in the app would add: the main window's own
    // search field is where the user continues.
    if (m_continueActivity)
        m_continueActivity(UserActivity{});
}

KRunnerSearchProvider::KRunnerSearchProvider(NoteSearchIndex& index, SerialExecutor& searches,
                                             ContinueActivity continueActivity, QObject* parent)
    : QObject(parent), m_index(&index), m_searches(searches), m_continueActivity(std::move(continueActivity))
{
    registerDesktopBusTypes();
}

QList<KRunnerAction> KRunnerSearchProvider::Actions() { return {}; }

QList<KRunnerMatch> KRunnerSearchProvider::Match(const QString& query)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(query)))
        return {};
    const QStringList words = wordsOf(query);
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(words)))
        return {};
    return answerOnWorker<QList<KRunnerMatch>>(*this, m_searches, [content = contentOf(m_index), words] {
        return matchesFor(*content, words);
    });
}

void KRunnerSearchProvider::Run(const QString& matchId, const QString&)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers({matchId})))
        return;
    if (m_continueActivity)
        m_continueActivity(searchResultActivity(matchId));
}

} // namespace pellora
