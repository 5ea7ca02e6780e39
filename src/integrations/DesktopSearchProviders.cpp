#include "integrations/DesktopSearchProviders.h"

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

} // namespace

UserActivity searchResultActivity(const QString& noteIdentifier)
{
    return UserActivity{searchableItemActionType, {{searchableItemActivityIdentifier, noteIdentifier}}};
}

GnomeSearchProvider::GnomeSearchProvider(NoteSearchIndex& index, ContinueActivity continueActivity, QObject* parent)
    : QObject(parent), m_index(&index), m_continueActivity(std::move(continueActivity))
{
    registerDesktopBusTypes();
}

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    return m_index ? limited(m_index->search(terms)) : QStringList();
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    return m_index ? limited(m_index->search(terms, previousResults)) : QStringList();
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    QList<QVariantMap> metas;
    if (!m_index)
        return metas;
    for (const QString& id : identifiers) {
        const auto item = m_index->item(id);
        if (!item)
            continue;
        metas.append(QVariantMap{{QStringLiteral("id"), item->uniqueIdentifier},
                                 {QStringLiteral("name"), item->title},
                                 {QStringLiteral("description"), item->contentDescription.left(200)},
                                 {QStringLiteral("gicon"), noteIconName}});
    }
    return metas;
}

void GnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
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

KRunnerSearchProvider::KRunnerSearchProvider(NoteSearchIndex& index, ContinueActivity continueActivity, QObject* parent)
    : QObject(parent), m_index(&index), m_continueActivity(std::move(continueActivity))
{
    registerDesktopBusTypes();
}

QList<KRunnerAction> KRunnerSearchProvider::Actions() { return {}; }

QList<KRunnerMatch> KRunnerSearchProvider::Match(const QString& query)
{
    QList<KRunnerMatch> matches;
    if (!m_index)
        return matches;
    for (const QString& id : limited(m_index->search(wordsOf(query)))) {
        const auto item = m_index->item(id);
        if (!item)
            continue;
        KRunnerMatch match;
        match.id = item->uniqueIdentifier;
        match.text = item->title;
        match.iconName = noteIconName;
        match.properties.insert(QStringLiteral("subtext"), item->contentDescription.left(120));
        matches.append(match);
    }
    return matches;
}

void KRunnerSearchProvider::Run(const QString& matchId, const QString&)
{
    if (m_continueActivity)
        m_continueActivity(searchResultActivity(matchId));
}

} // namespace pellora
