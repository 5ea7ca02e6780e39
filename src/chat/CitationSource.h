#pragma once

#include "chat/ParentType.h"

#include <QString>
#include <QStringList>

namespace pellora {

// One numbered source of a chat answer: a plain value, fixed once made. Built with every field
// given, in this order.
struct CitationSource {
    QString id;              // a new random UUID in upper-case text form, set by its creator
    qint64 sourceNumber;     // 1-based position among the answer's sources; "[2]" refers to it
    ParentType parentType;
    QString parentId;        // the note (or other parent record) the passage comes from
    QString parentInfo;      // the label shown: "Note: " and the title, or "Note: Untitled"
    qint64 startChar;        // where the passage starts in its note's text, as retrieval gave it
    qint64 endChar;
    QString snippet;         // short excerpt for display, at most 300 characters
    QString fullText;        // the passage without noise lines; goes into the prompt
    QStringList tags;        // the parent note's tags
    double relevanceScore;   // retrieval score; a NaN score equals nothing, itself included

    // All eleven fields, strings by their characters, tags in order, the score numerically.
    friend bool operator==(const CitationSource&, const CitationSource&) = default;
};

} // namespace pellora
