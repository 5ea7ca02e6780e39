#pragma once

#include "chat/ChatMessage.h"
#include "chat/CitationSource.h"

#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// One stretch of a message bubble's text: plain, or a bracketed source number such as "[2]"
// drawn as a link to "citation://2".
struct CitationRun {
    QString text;
    bool isMarker = false;   // a "[digits]" marker, styled whether or not it has a link
    std::optional<QString> link;

    friend bool operator==(const CitationRun&, const CitationRun&) = default;
};

// The bubble's text: every "[digits]" a marker run linking to "citation://" + the digits as
// written, everything else plain runs. Nothing is read as mark-up.
QList<CitationRun> citationText(const QString& content);

// The source a link names, read from the raw link text (never through a URL parser, which
// turns "citation://2" into the host "0.0.0.2"): the scheme exactly "citation", the host a
// decimal integer within 64 bits (leading sign and zeros allowed), and a source of the message
// with that number. None otherwise: such a link does nothing.
std::optional<CitationSource> citationSourceForLink(const QString& rawLink, const ChatMessage& message);

// An answer with sources but no "[digits]" in its text offers its sources through a button
// (one source) or a menu (several).
bool showsSourcesControl(const ChatMessage& message);

} // namespace pellora
