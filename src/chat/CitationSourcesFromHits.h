#pragma once

#include "chat/CitationSource.h"
#include "store/SearchResult.h"

#include <QList>

namespace pellora {

// The numbered sources of a question, one per retrieval hit in result order: a fresh id, the
// hit's note as parent labelled "Note: " and its title ("Untitled" without one), the hit's text
// cleaned of noise lines as full text and a 300-character snippet of it.
QList<CitationSource> citationSourcesFromHits(const QList<SearchResult>& hits);

} // namespace pellora
