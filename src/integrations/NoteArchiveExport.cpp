// Writing the note archive: from store records to values, and values to the JSON document.
#include "integrations/NoteArchive.h"

#include "store/Note.h"
#include "store/PhotoAttachment.h"

#include <QTimeZone>

#include <algorithm>

namespace pellora {

QString NoteArchive::archiveDate(const QDateTime& moment)
{
    // The "Z" is quoted text in the format, so without toUTC a local time would be labelled as
    // UTC. 16:07:09 at +02:00 on 5 March 2024 becomes "2024-03-05T14:07:09Z"; milliseconds are cut
    // off.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString NoteArchive::exportFileName(const QDateTime& now)
{
    // The first ten characters are the "yyyy-MM-dd" part, which leaves the colons of the time out
    // of the file name.
    return QStringLiteral("pellora-ai-export-") + archiveDate(now).left(10) + QStringLiteral(".json");
}

namespace {

// A value read for the archive; false, with `error` naming the note, when the store could not read it.
bool readForArchive(const LargeValueRead& read, const Note& note, std::optional<QByteArray>* value,
                    NoteArchiveError* error)
{
    // On failure `value` stays untouched, and a null `error` loses only the message, not the false
    // result.
    if (read.failure) {
        if (error != nullptr)
            error->message = QStringLiteral("“%1” couldn’t be read from your notes, so nothing was exported. %2")
                                 .arg(note.displayTitle(), *read.failure);
        return false;
    }
    *value = read.value;
    return true;
}

} // namespace

std::optional<NoteArchive::ArchivedNote> NoteArchive::archivedNote(const Note& note, NoteArchiveError* error)
{
    std::vector<PhotoAttachment*> photos = note.photos();
    // Sorts a local list of pointers, not the note's own. Photos with equal sortOrder keep the
    // order in which the note listed them.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const PhotoAttachment* a, const PhotoAttachment* b) { return a->sortOrder() < b->sortOrder(); });

    ArchivedNote archived;
    archived.id = note.id();
    archived.bodyText = note.bodyText();
    archived.title = note.title();
    archived.color = note.color();
    archived.tags = note.tags();
    archived.pinned = note.pinned();
    // Any raw type other than "minutes" is written as "sticky", so unknown values never reach the
    // archive.
    archived.noteType = note.noteTypeRaw() == QLatin1String("minutes") ? QStringLiteral("minutes") : QStringLiteral("sticky");
    archived.createdAt = archiveDate(note.createdAt());
    archived.updatedAt = archiveDate(note.updatedAt());
    archived.starred = note.starred();
    if (!readForArchive(note.readRichTextData(), note, &archived.richText, error))
        return std::nullopt;
    // Only the parent's id is kept. The parent itself is not pulled in, so the id can name a note
    // outside the exported list.
    if (note.parentNote() != nullptr)
        archived.parentID = note.parentNote()->id();
    // Engaged even without photos, so such a note gets an empty "photos" array instead of no key.
    archived.photos.emplace();
    archived.photos->reserve(photos.size());
    for (const PhotoAttachment* photo : photos) {
        // The values follow the field order of ArchivedPhoto. The two empty ones are the image and
        // the thumbnail, filled by the reads below.
        ArchivedPhoto kept { photo->id(), photo->sortOrder(), archiveDate(photo->createdAt()), {}, {}, photo->ocrText() };
        if (!readForArchive(photo->readImageData(), note, &kept.imageData, error)
            || !readForArchive(photo->readThumbnailData(), note, &kept.thumbnailData, error))
            return std::nullopt;
        archived.photos->push_back(std::move(kept));
    }
    return archived;
}

std::optional<NoteArchive::Container> NoteArchive::makeContainer(const std::vector<Note*>& notes, NoteArchiveError* error,
                                                                 const QDateTime& now)
{
    Container container;
    container.version = currentVersion;
    container.exportedAt = archiveDate(now);
    container.notes.reserve(notes.size());
    for (const Note* note : notes) {
        std::optional<ArchivedNote> archived = archivedNote(*note, error);
        if (!archived)
            return std::nullopt;
        container.notes.push_back(std::move(*archived));
    }
    return container;
}

namespace {

// A streaming writer for the archive's fixed shape: the document is built straight into one
// buffer, so the photos' Base64 text is never held twice. Keys are written by the callers in
// ascending order.
class ArchiveWriter {
public:
    explicit ArchiveWriter(qsizetype expectedBytes) { m_out.reserve(expectedBytes); }

    // Moves the buffer out, so this is the last call on a writer.
    QByteArray take() { return std::move(m_out); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // `name` is written without escaping, so it must be plain text such as "id". Exactly one value
    // has to follow each key.
    void key(const char* name)
    {
        separate();
        m_out.append('"').append(name).append("\" : ");
        m_afterKey = true;
    }

    void string(const QString& text)
    {
        value();
        const QByteArray utf8 = text.toUtf8();
        m_out.append('"');
        // Plain stretches are copied whole; only the characters JSON (or our "/" rule) escapes
        // are written one by one.
        const char* data = utf8.constData();
        qsizetype plainStart = 0;
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            // Unsigned, so that the bytes of non-ASCII characters (0x80 and up) count as plain. As
            // negative chars they would fall below 0x20 and be escaped. For "a/b" the loop copies
            // "a" and writes "\/", and the append after it adds "b".
            const auto byte = static_cast<unsigned char>(data[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != '/')
                continue;
            m_out.append(data + plainStart, i - plainStart);
            plainStart = i + 1;
            switch (byte) {
            case '"': m_out.append("\\\""); break;
            case '\\': m_out.append("\\\\"); break;
            case '/': m_out.append("\\/"); break;
            case '\b': m_out.append("\\b"); break;
            case '\f': m_out.append("\\f"); break;
            case '\n': m_out.append("\\n"); break;
            case '\r': m_out.append("\\r"); break;
            case '\t': m_out.append("\\t"); break;
            default: {
                static const char hex[] = "0123456789abcdef";
                m_out.append("\\u00").append(hex[byte >> 4]).append(hex[byte & 0xF]);
            }
            }
        }
        m_out.append(data + plainStart, utf8.size() - plainStart);
        m_out.append('"');
    }

    void bytes(const QByteArray& data)
    {
        value();
        // Base64 has "/" in its alphabet, written escaped like every other string.
        QByteArray base64 = data.toBase64();
        base64.replace('/', "\\/");
        m_out.append('"').append(base64).append('"');
    }

    void boolean(bool flag)
    {
        value();
        m_out.append(flag ? "true" : "false");
    }

    void integer(qint64 number)
    {
        value();
        m_out.append(QByteArray::number(number));
    }

private:
    void open(char bracket)
    {
        // The bracket is itself a value, so any comma and indentation are written at the outer
        // depth before m_depth grows.
        value();
        m_out.append(bracket);
        ++m_depth;
        m_first = true;
    }

    void close(char bracket)
    {
        // Lowered before the line break, so the bracket lines up with the line that opened it.
        // When nothing was written inside, m_first is still true and the pair stays together as
        // "[]" or "{}". Afterwards m_first is false because the enclosing level now holds an
        // element.
        --m_depth;
        if (!m_first)
            newline();
        m_out.append(bracket);
        m_first = false;
    }

    // Before a value: nothing after a key, else the separator of an array element.
    void value()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        // At depth 0 the value is the document itself, which starts without a line break.
        if (m_depth > 0)
            separate();
    }

    // Gives each key and array element its own line; all but the first in a container get a comma
    // before the break.
    void separate()
    {
        if (!m_first)
            m_out.append(',');
        newline();
        m_first = false;
    }

    void newline()
    {
        m_out.append('\n');
        m_out.append(QByteArray(2 * m_depth, ' '));
    }

    QByteArray m_out;
    int m_depth = 0;
    // True until the innermost open container has its first entry. One flag serves all depths:
    // open() sets it, and after close() the outer level is known to have an entry.
    bool m_first = true;
    // Set by key() and cleared by the next value(), which keeps the value on the key's line.
    bool m_afterKey = false;
};

// An estimate for the first reservation; if it is too low, the buffer just grows. Texts count
// three bytes per UTF-16 unit, the most UTF-8 needs for one.
qsizetype expectedSize(const NoteArchive::Container& container)
{
    qsizetype bytes = 256;
    // Base64 writes four characters for every three bytes begun: 10 bytes give (10 + 2) / 3 * 4 =
    // 16, plus 64 to spare. An absent value counts 0.
    const auto base64 = [](const std::optional<QByteArray>& data) { return data ? (data->size() + 2) / 3 * 4 + 64 : 0; };
    for (const auto& note : container.notes) {
        bytes += 512 + note.bodyText.size() * 3 + base64(note.richText);
        if (note.photos) {
            for (const auto& photo : *note.photos)
                bytes += 256 + photo.ocrText.size() * 3 + base64(photo.imageData) + base64(photo.thumbnailData);
        }
    }
    return bytes;
}

// An absent image or thumbnail leaves its key out; null is never written.
void writePhoto(ArchiveWriter& out, const NoteArchive::ArchivedPhoto& photo)
{
    out.beginObject();
    out.key("createdAt");
    out.string(photo.createdAt);
    out.key("id");
    out.string(photo.id);
    if (photo.imageData) {
        out.key("imageData");
        out.bytes(*photo.imageData);
    }
    out.key("ocrText");
    out.string(photo.ocrText);
    out.key("sortOrder");
    out.integer(photo.sortOrder);
    if (photo.thumbnailData) {
        out.key("thumbnailData");
        out.bytes(*photo.thumbnailData);
    }
    out.endObject();
}

// The writer neither sorts nor checks keys, so a new field has to be inserted at its alphabetical
// place, as "parentID", "photos" and "pinned" are. Optional fields without a value are left out,
// while "tags" is written even when empty.
void writeNote(ArchiveWriter& out, const NoteArchive::ArchivedNote& note)
{
    out.beginObject();
    out.key("bodyText");
    out.string(note.bodyText);
    out.key("color");
    out.string(note.color);
    out.key("createdAt");
    out.string(note.createdAt);
    out.key("id");
    out.string(note.id);
    out.key("noteType");
    out.string(note.noteType);
    if (note.parentID) {
        out.key("parentID");
        out.string(*note.parentID);
    }
    if (note.photos) {
        out.key("photos");
        out.beginArray();
        for (const auto& photo : *note.photos)
            writePhoto(out, photo);
        out.endArray();
    }
    out.key("pinned");
    out.boolean(note.pinned);
    if (note.richText) {
        out.key("richText");
        out.bytes(*note.richText);
    }
    if (note.starred) {
        out.key("starred");
        out.boolean(*note.starred);
    }
    out.key("tags");
    out.beginArray();
    for (const QString& tag : note.tags)
        out.string(tag);
    out.endArray();
    if (note.title) {
        out.key("title");
        out.string(*note.title);
    }
    out.key("updatedAt");
    out.string(note.updatedAt);
    out.endObject();
}

} // namespace

QByteArray NoteArchive::encode(const Container& container, const std::atomic<bool>* stop)
{
    ArchiveWriter out(expectedSize(container));
    out.beginObject();
    out.key("exportedAt");
    out.string(container.exportedAt);
    out.key("notes");
    out.beginArray();
    for (const auto& note : container.notes) {
        // Looked at between notes, so a note already begun is finished first. Relaxed order is
        // enough because the flag guards no other data. A finished document is never empty, so an
        // empty result tells the caller it was stopped.
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return {};
        writeNote(out, note);
    }
    out.endArray();
    // Ascending order puts the version last, so a reader going through the stream meets the notes
    // before it.
    out.key("version");
    out.integer(container.version);
    out.endObject();
    return out.take();
}

QByteArray NoteArchive::exportArchive(const std::vector<Note*>& notes, const QDateTime& now, NoteArchiveError* error)
{
    const std::optional<Container> container = makeContainer(notes, error, now);
    // No stop flag is passed, so an empty result here can only mean that a note could not be read.
    return container ? encode(*container) : QByteArray();
}

} // namespace pellora
