/*
 * Builds note links, reads ids back out of them and finds linked notes in both directions.
 * Outgoing links are read from the runs of a text and resolved against a list of notes. Incoming
 * ones are found by searching stored bodies for the UTF-8 bytes of the URL that noteLinkUrl()
 * builds. backlinksAtHand() searches the small bodies itself and hands back the others, which
 * bodyLinksTo() searches for the same bytes.
 */
#include "notes/NoteLinks.h"

#include "store/Note.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <limits>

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
    // Without this, "/A1/" would have an empty last component. A path of only slashes shrinks to
    // nothing and is refused below.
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
    QSet<QString> seen; // a body may hold thousands of links
    QString previousLink;
    for (const AttributedText::Run& run : text.runs()) {
        // A link broken into runs by its formatting is read once.
        if (run.attributes->link.isEmpty() || run.attributes->link == previousLink)
            continue;
        // Remembered before the link is parsed, so a link that names no note is not parsed again
        // for its next run either. Runs without a link leave it alone. For the links A, B, A the
        // second A is parsed again, and `seen` drops it.
        previousLink = run.attributes->link;
        if (const std::optional<QString> id = noteIDFromLink(run.attributes->link); id && !seen.contains(*id)) {
            seen.insert(*id);
            ids.append(*id);
        }
    }
    return ids;
}

std::vector<Note*> backlinks(const QString& noteId, const std::vector<Note*>& candidates)
{
    // No size exceeds this limit, so a body held in memory is never put off because of its length.
    return backlinksAtHand(noteId, candidates, std::numeric_limits<qint64>::max()).found;
}

BacklinkSlice backlinksAtHand(const QString& noteId, const std::vector<Note*>& candidates, qint64 readHereUpTo)
{
    BacklinkSlice slice;
    const std::optional<QString> url = noteLinkUrl(noteId);
    if (!url)
        return slice;
    const QByteArray needle = url->toUtf8();
    for (std::size_t position = 0; position < candidates.size(); ++position) {
        Note* candidate = candidates[position];
        if (candidate == nullptr || candidate->id() == noteId)
            continue;
        LargeValueAccess stored = candidate->richTextDataAccess(readHereUpTo);
        // A failed read and a note with neither a value nor a reader are both passed over.
        if (!stored.ok || (!stored.reader && !stored.value))
            continue;
        // The reader is tested first because `value` may be empty when there is one; the size is
        // then read only from a value that exists. A body of exactly `readHereUpTo` bytes is still
        // searched here.
        if (stored.reader || stored.value->size() > readHereUpTo) {
            // The three `later` lists grow together, so one index means the same note in each. The
            // QPointer becomes null if the note is destroyed before the worker's answer arrives.
            slice.laterNotes.emplace_back(candidate);
            slice.later.push_back({std::move(stored.value), std::move(stored.reader)});
            slice.laterPositions.push_back(position);
        } else if (stored.value->contains(needle)) {
            slice.found.push_back(candidate);
            slice.foundPositions.push_back(position);
        }
    }
    return slice;
}

bool bodyLinksTo(const QString& noteId, const BodyToSearch& body)
{
    const std::optional<QString> url = noteLinkUrl(noteId);
    if (!url)
        return false;
    std::optional<QByteArray> read;
    // Points at whichever value is to be searched, so that a large body is not copied. `read` is
    // declared outside the block below because this pointer may refer to it until the return.
    const std::optional<QByteArray>* value = &body.value;
    if (body.reader) {
        if (!body.reader(&read))
            return false;
        value = &read;
    }
    // A reader can succeed and still bring no value, hence the test before the search.
    return value->has_value() && (*value)->contains(url->toUtf8());
}

std::vector<Note*> outgoingLinkedNotes(const AttributedText& text, const std::vector<Note*>& activeNotes)
{
    return outgoingLinkedNotes(linkedNoteIDs(text), activeNotes);
}

std::vector<Note*> outgoingLinkedNotes(const QStringList& ids, const std::vector<Note*>& activeNotes)
{
    std::vector<Note*> result;
    if (ids.isEmpty())
        return result;
    QHash<QString, Note*> byId;
    byId.reserve(qsizetype(activeNotes.size()));
    // With duplicate ids the first note in the list wins.
    for (Note* candidate : activeNotes)
        if (candidate != nullptr && !byId.contains(candidate->id()))
            byId.insert(candidate->id(), candidate);
    for (const QString& id : ids)
        if (Note* linked = byId.value(id))
            result.push_back(linked);
    return result;
}

} // namespace pellora
