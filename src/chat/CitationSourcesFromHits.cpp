/*
 * Turns retrieval hits into the values that a chat answer cites, keeping their order so that a
 * source's number follows from its place in the list.
 */
#include "chat/CitationSourcesFromHits.h"

#include "chat/SourceTextCleaning.h"

#include <QUuid>

namespace pellora {

namespace {

constexpr qsizetype snippetLimit = 300;

} // namespace

QList<CitationSource> citationSourcesFromHits(const QList<SearchResult>& hits)
{
    QList<CitationSource> sources;
    sources.reserve(hits.size());
    for (qsizetype i = 0; i < hits.size(); ++i) {
        const SearchResult& hit = hits[i];
        // Cleaned before the snippet is cut, so noise lines do not use up the snippet's 300
        // characters.
        const QString fullText = cleanedSourceText(hit.text);
        // The values are matched to the fields by position, and neighbours such as startChar and
        // endChar share a type, so a swap would still compile. The first hit, i = 0, becomes
        // source 1.
        sources.append(CitationSource{
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
            i + 1,
            ParentType::note,
            hit.noteId,
            QStringLiteral("Note: ") + hit.noteTitle.value_or(QStringLiteral("Untitled")),
            hit.startChar,
            hit.endChar,
            cleanSnippet(fullText, snippetLimit),
            fullText,
            hit.tags,
            hit.score,
        });
    }
    return sources;
}

} // namespace pellora
