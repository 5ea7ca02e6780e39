#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

// The id a note link ("pellora://note/<id>") names: the last path component; nothing for any
// other URL, and for "pellora://note/" itself.
std::optional<QString> noteIDFromUrl(const QUrl& url);

// What a click on a link in a body does. Links come from pasted and imported notes, so only
// web and mail addresses go to the desktop; every other scheme (file:, launchers, custom
// handlers) is refused. A mail link keeps only its addresses, subject and body.
struct LinkTarget {
    enum class Kind { note, external, refused };
    Kind kind = Kind::refused;
    QString noteID;
    QUrl url;
};
LinkTarget classifyLink(const QString& link);

// Carries a link click out: a note link goes to `openNote` with the id (the view that shows the
// body knows which window should open it), a web or mail address is handed to the desktop.
// Returns false for a refused link.
bool openBodyLink(const QString& link, const std::function<void(const QString& noteId)>& openNote);

// Lets tests see what would be opened instead of starting a browser; an empty function
// restores the desktop's handler.
void setExternalUrlOpenerForTesting(std::function<void(const QUrl&)> opener);

// Web and mail addresses written as plain text, as a link detector finds them.
struct DetectedLink {
    int start = 0;
    int length = 0;
    QString url;
};
std::vector<DetectedLink> detectLinks(const QString& text);

// The web or mail address that the word just before `end` in a paragraph is (the word the user
// has just ended with a space or a new line), without the punctuation after it; none when that
// word is no address.
std::optional<DetectedLink> linkEndingAt(const QString& paragraph, int end);

} // namespace pellora
