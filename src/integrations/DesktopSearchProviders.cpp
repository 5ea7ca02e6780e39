/*
 * Answers the searches of GNOME Shell and KRunner from the app's note index and opens the note a
 * user picks. A slot first refuses arguments beyond the limits on the call thread, then hands the
 * call to the GUI thread. There a search takes the index's current content and goes on to the
 * search worker, which replies; lookups by id and activations are answered on the GUI thread
 * itself. The value a slot returns is an empty placeholder, because the reply of a bus call is
 * delayed.
 */
#include "integrations/DesktopSearchProviders.h"

#include "base/SerialExecutor.h"
#include "integrations/DesktopBusLimits.h"

namespace pellora {
namespace {

constexpr qsizetype resultLimit = 20;
const QString noteIconName = QStringLiteral("pellora");

QStringList limited(QStringList ids)
{
    // The order the search gave is kept and only the tail is cut: 35 hits become the first 20.
    if (ids.size() > resultLimit)
        ids.resize(resultLimit);
    return ids;
}

// Empty parts are skipped, so leading, trailing or doubled spaces add no empty word to the search.
QStringList wordsOf(const QString& query) { return query.split(u' ', Qt::SkipEmptyParts); }

std::shared_ptr<const SearchIndexContent> contentOf(const QPointer<NoteSearchIndex>& index)
{
    // The index may be gone by the time a queued call runs; the search then sees an empty content
    // and the caller gets an ordinary empty result.
    return index ? index->content() : std::make_shared<const SearchIndexContent>();
}

QList<KRunnerMatch> matchesFor(const SearchIndexContent& content, const QStringList& words)
{
    QList<KRunnerMatch> matches;
    // The cut comes before the lookups, so at most 20 items are fetched. An id without an item is
    // left out and not replaced by a later hit.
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

// On the GUI thread: takes the index as it is now and searches it on the worker, which answers
// the call.
template <typename Search>
void searchOnWorker(SerialExecutor& searches, const QPointer<NoteSearchIndex>& index, const BusCall& call, Search search)
{
    // The content is captured here, on the GUI thread, and the shared pointer keeps it alive for
    // the worker even if the index goes meanwhile. Copying the call along holds its budget ticket
    // until the search is answered or dropped.
    searches.post([call, content = contentOf(index), search = std::move(search)] {
        // Wrapping the whole result in one variant makes it a single reply argument; a list of ids
        // is not spread into one argument per id.
        call.reply({QVariant::fromValue(search(*content))});
    });
}

} // namespace

UserActivity searchResultActivity(const QString& noteIdentifier)
{
    // Has the form of an activity for a picked search result, so the handler receives the note's
    // id under the same key.
    return UserActivity{searchableItemActionType, {{searchableItemActivityIdentifier, noteIdentifier}}};
}

DesktopSearchProvider::DesktopSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                                             ContinueActivity continueActivity, QObject* parent)
    : QObject(parent)
    , m_index(&index)
    , m_searches(searches)
    , m_calls(calls)
    , m_continueActivity(std::move(continueActivity))
{
    // Done in the shared base constructor, so the types are known before either provider can be
    // registered on the bus.
    registerDesktopBusTypes();
}

void DesktopSearchProvider::openResult(const QString& identifier)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers({identifier})))
        return;
    // The handler and the id are copied into the work, which therefore never touches this object
    // from the GUI thread.
    m_calls.onGuiThread(*this, textBytes({&identifier}), [continueActivity = m_continueActivity, identifier](const BusCall& call) {
        if (continueActivity)
            continueActivity(searchResultActivity(identifier));
        // Answered even without a handler, so the caller does not wait until its call times out.
        call.reply();
    });
}

GnomeSearchProvider::GnomeSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                                         ContinueActivity continueActivity, QObject* parent)
    : DesktopSearchProvider(index, searches, calls, std::move(continueActivity), parent)
{
}

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList& terms)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(terms)))
        return {};
    // The guarded pointer is only copied on this thread and looked at on the GUI thread, where the
    // index belongs. The executor is passed as a plain pointer and has to outlive the queued work.
    m_calls.onGuiThread(*this, textBytes(terms), [index = m_index, searches = &m_searches, terms](const BusCall& call) {
        searchOnWorker(*searches, index, call,
                       [terms](const SearchIndexContent& content) { return limited(content.search(terms)); });
    });
    return {};
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    // The two checks stop at the first refusal, so a call that breaks both bounds gets one error
    // reply, not two.
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(terms))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(previousResults)))
        return {};
    // Both lists are copied into the work, so both count against the budget. Two words of 5
    // characters and ten ids of 36 count 20 + 720 bytes, plus the flat charge for a call.
    m_calls.onGuiThread(*this, textBytes(terms) + textBytes(previousResults),
                        [index = m_index, searches = &m_searches, previousResults, terms](const BusCall& call) {
                            searchOnWorker(*searches, index, call, [previousResults, terms](const SearchIndexContent& content) {
                                return limited(content.search(terms, previousResults));
                            });
                        });
    return {};
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList& identifiers)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(identifiers)))
        return {};
    m_calls.onGuiThread(*this, textBytes(identifiers), [index = m_index, identifiers](const BusCall& call) {
        // A few lookups by id: quick enough to answer here.
        QList<QVariantMap> metas;
        // Held for the whole loop, so all the entries come from the same state of the index.
        const auto content = contentOf(index);
        for (const QString& id : identifiers) {
            const auto item = content->item(id);
            // An id that is no longer indexed is left out, so the answer can be shorter than the
            // request; each entry carries its id for matching them up.
            if (!item)
                continue;
            metas.append(QVariantMap{{QStringLiteral("id"), item->uniqueIdentifier},
                                     {QStringLiteral("name"), item->title},
                                     {QStringLiteral("description"), item->contentDescription().left(200).toString()},
                                     {QStringLiteral("gicon"), noteIconName}});
        }
        call.reply({QVariant::fromValue(metas)});
    });
    return {};
}

void GnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList&, uint)
{
    // The search words and the timestamp are not used: the id alone says which note to open.
    openResult(identifier);
}

void GnomeSearchProvider::LaunchSearch(const QStringList&, uint)
{
    // Bringing the app forward is all a search in the app would add: the main window's own
    // search field is where the user continues.
    m_calls.onGuiThread(*this, 0, [continueActivity = m_continueActivity](const BusCall& call) {
        // An empty activity names no note. The call has no counted text, yet it still takes one
        // place and the flat charge in the budget.
        if (continueActivity)
            continueActivity(UserActivity{});
        call.reply();
    });
}

KRunnerSearchProvider::KRunnerSearchProvider(NoteSearchIndex& index, SerialExecutor& searches, BusCalls& calls,
                                             ContinueActivity continueActivity, QObject* parent)
    : DesktopSearchProvider(index, searches, calls, std::move(continueActivity), parent)
{
}

// No extra actions are offered on a match, which is why Run ignores its second argument.
QList<KRunnerAction> KRunnerSearchProvider::Actions() { return {}; }

QList<KRunnerMatch> KRunnerSearchProvider::Match(const QString& query)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(query)))
        return {};
    const QStringList words = wordsOf(query);
    // The length check alone does not bound the number of words: 1000 characters of single letters
    // and spaces split into 500 words, far above the 64 allowed.
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchTerms(words)))
        return {};
    // Only the split words go into the work, while the budget counts the whole query, spaces
    // included, which is never less than the words hold.
    m_calls.onGuiThread(*this, textBytes({&query}), [index = m_index, searches = &m_searches, words](const BusCall& call) {
        searchOnWorker(*searches, index, call,
                       [words](const SearchIndexContent& content) { return matchesFor(content, words); });
    });
    return {};
}

void KRunnerSearchProvider::Run(const QString& matchId, const QString&)
{
    // Match ids are the note identifiers that matchesFor put in, so they can be opened as they
    // come.
    openResult(matchId);
}

} // namespace pellora
