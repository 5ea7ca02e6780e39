#include "notes/NoteShare.h"

#include "store/Note.h"

#include <QUrl>
#include <QUrlQuery>

namespace pellora {

QString sharedNoteText(const Note& note)
{
    // The stored body's text, which every write of the body keeps equal to its rich text without
    // image characters; read as it is, so nothing is decoded for a menu.
    return note.bodyText();
}

QString mailtoForText(const QString& text)
{
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(query.toString(QUrl::FullyEncoded));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace pellora
