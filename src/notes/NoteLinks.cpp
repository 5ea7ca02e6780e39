#include "notes/NoteLinks.h"

#include "store/Note.h"

#include <QUrl>

namespace pellora {

std::optional<QString> noteLinkUrl(const QString& noteId)
{
    const QString text = noteLinkPrefix + noteId;
    if (!QUrl(text, QUrl::StrictMode).isValid())
        return std::nullopt;
    return text;
}

std::optional<QString> noteIDFromLink(const QString& link)
{
    static const QLatin1StringView schemeAndHost{"pellora://note"};
    if (!link.startsWith(schemeAndHost))
        return std::nullopt;
    // The host ends at the next "/", "?", "#" or the end: "pellora://notes/x" names no note.
    const QStringView rest = QStringView(link).mid(schemeAndHost.size());
    if (!rest.isEmpty() && rest.front() != u'/' && rest.front() != u'?' && rest.front() != u'#')
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.section(u'/', -1);
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

std::optional<AttributedText> noteLink(const Note& note, const TextFont& font)
{
    const std::optional<QString> url = noteLinkUrl(note.id());
    if (!url)
        return std::nullopt;
    QString title = note.displayTitle();
    if (title.isEmpty())
        title = QStringLiteral("Untitled Note");
    TextAttributes attributes;
    attributes.font = font;
    attributes.link = *url;
    return AttributedText(title, attributes);
}

QStringList linkedNoteIDs(const AttributedText& text)
{
    QStringList ids;
    for (const AttributedText::Run& run : text.runs()) {
        if (run.attributes.link.isEmpty())
            continue;
        if (const std::optional<QString> id = noteIDFromLink(run.attributes.link); id && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

std::vector<Note*> backlinks(const QString& noteId, const std::vector<Note*>& candidates)
{
    std::vector<Note*> result;
    const std::optional<QString> url = noteLinkUrl(noteId);
    if (!url)
        return result;
    const QByteArray needle = url->toUtf8();
    for (Note* candidate : candidates) {
        if (candidate == nullptr || candidate->id() == noteId)
            continue;
        const std::optional<QByteArray>& stored = candidate->richTextData();
        if (stored && stored->contains(needle))
            result.push_back(candidate);
    }
    return result;
}

std::vector<Note*> outgoingLinkedNotes(const AttributedText& text, const std::vector<Note*>& activeNotes)
{
    std::vector<Note*> result;
    for (const QString& id : linkedNoteIDs(text)) {
        for (Note* candidate : activeNotes) {
            if (candidate != nullptr && candidate->id() == id) {
                result.push_back(candidate);
                break;
            }
        }
    }
    return result;
}

} // namespace pellora
