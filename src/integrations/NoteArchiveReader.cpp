// Reading the note archive: outside input, read as it streams in. Only the archive's own keys
// are kept, each value is checked for its type and held to the limits in NoteArchive; anything
// else is checked as JSON and dropped as it passes.
#include "integrations/NoteArchive.h"

#include "integrations/JsonStreamReader.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstring>

namespace pellora {

namespace {

using Kind = JsonStreamReader::Kind;

// Turns a reason into the whole sentence shown to the user. A reason is therefore a bare clause
// with no capital and no full stop, like "it is nested too deeply", since the frame adds both.
QString notArchive(const QString& reason)
{
    return QStringLiteral("This file isn't a note archive: %1.").arg(reason);
}

// Picks the largest unit that divides the size exactly, so a limit is never shown rounded up:
// 2097152 bytes gives "2 MB", while 1572864 bytes isn't a whole number of megabytes and gives
// "1536 KB". A size that isn't a multiple of 1024 is cut down to whole kilobytes.
QString sizeText(qsizetype bytes)
{
    constexpr qsizetype kilobyte = 1024, megabyte = 1024 * kilobyte, gigabyte = 1024 * megabyte;
    if (bytes % gigabyte == 0)
        return QStringLiteral("%1 GB").arg(bytes / gigabyte);
    if (bytes % megabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / megabyte);
    return QStringLiteral("%1 KB").arg(bytes / kilobyte);
}

// Where a value sits, for the error sentence: "the document", "note 3", "photo 2 of note 3".
struct Place {
    // Numbers start at 1 so that 0 can mean "not here". A default Place is therefore the document,
    // and photo counts only once note is set.
    qsizetype note = 0;  // from 1; 0: the document
    qsizetype photo = 0; // from 1; 0: the note itself

    QString text() const
    {
        if (note == 0)
            return QStringLiteral("the document");
        if (photo == 0)
            return QStringLiteral("note %1").arg(note);
        return QStringLiteral("photo %1 of note %2").arg(photo).arg(note);
    }
};

// The lengths are compared first, so memcmp never reads past either text and a key that merely
// starts with the name doesn't match. The comparison is exact, including case.
bool keyIs(const QByteArray& key, const char* name)
{
    const auto length = static_cast<qsizetype>(std::strlen(name));
    return key.size() == length && std::memcmp(key.constData(), name, static_cast<std::size_t>(length)) == 0;
}

// Walks the archive's shape over the stream. Each read* takes the value after a key into its
// slot (null leaves the slot empty, as an absent key would) and returns false at the first
// problem, which `reason` then names.
class ArchiveReader {
public:
    // Only a reference is kept, so the stream must outlive the reader; decode declares the stream
    // first for that.
    explicit ArchiveReader(JsonStreamReader& json)
        : m_json(json)
    {
    }

    // The first problem found, as a clause for notArchive. It stays empty when the read was
    // cancelled or the device failed, because decode words those cases from the stream's failure.
    std::optional<QString> reason;

    // Gives a container only when the whole document was read, all three top-level keys had a
    // value and nothing follows the closing brace. A problem in a single note or photo refuses the
    // entire archive, so callers never see part of one.
    std::optional<NoteArchive::Container> read()
    {
        if (!expectObject(Place {}, QStringLiteral("it isn't a JSON object")))
            return std::nullopt;
        NoteArchive::Container container;
        qint64 version = 0;
        bool hasVersion = false;
        std::optional<QString> exportedAt;
        bool hasNotes = false;
        QByteArray key;
        const Place document;
        // Keys may come in any order, which is why the required ones are checked only after the
        // loop. When a key is repeated the last one counts, even if it is null: "version": 1
        // followed by "version": null ends as a missing version.
        while (m_json.nextMember(&key)) {
            bool ok = true;
            if (keyIs(key, "version")) {
                ok = readInteger(version, hasVersion, "version", document);
            } else if (keyIs(key, "exportedAt")) {
                ok = readText(exportedAt, "exportedAt", document, NoteArchive::maximumShortTextBytes);
            } else if (keyIs(key, "notes")) {
                // Without this, a second "notes" key would add its notes to those of the first
                // instead of replacing them.
                container.notes.clear();
                ok = readNotes(container.notes, &hasNotes);
            } else {
                ok = skip();
            }
            if (!ok)
                return std::nullopt;
        }
        // nextMember returns false both at the end of the object and on broken input, so the
        // failure has to be asked for before the missing keys are judged. Otherwise a file cut off
        // halfway would be reported as lacking a key.
        if (!jsonIntact())
            return std::nullopt;
        if (!require(hasVersion, "version", document) || !require(exportedAt.has_value(), "exportedAt", document)
            || !require(hasNotes, "notes", document))
            return std::nullopt;
        // Called here only for the reason it records. If the stream reports no failure, reason
        // stays empty and decode falls back to "it isn't readable JSON".
        if (!m_json.atEnd()) {
            jsonIntact();
            return std::nullopt;
        }
        container.version = version;
        container.exportedAt = std::move(*exportedAt);
        return container;
    }

private:
    bool fail(const QString& why)
    {
        // The first reason wins: it is the one nearest the problem, and callers further out may
        // call fail again while returning. The constant false lets them write return fail(...).
        if (!reason)
            reason = why;
        return false;
    }

    // False, with the reason, once the JSON itself has failed.
    bool jsonIntact(const char* key = nullptr, const Place& place = {}, qsizetype limit = 0)
    {
        // Only the tooLong sentence uses key, place and limit, so the readers that pass a limit to
        // the stream must hand all three in. Other callers leave them at their defaults.
        switch (m_json.failure()) {
        case JsonStreamReader::Failure::none:
            return true;
        case JsonStreamReader::Failure::syntax:
            return fail(QStringLiteral("it isn't readable JSON"));
        case JsonStreamReader::Failure::tooDeep:
            return fail(QStringLiteral("it is nested too deeply"));
        case JsonStreamReader::Failure::tooLong:
            return fail(QStringLiteral("the “%1” of %2 is larger than %3").arg(QLatin1String(key), place.text(), sizeText(limit)));
        case JsonStreamReader::Failure::cancelled:
        case JsonStreamReader::Failure::unreadable:
            return false; // the caller words these
        }
        // Every case above returns; this covers a value outside the enum, so that no path leaves
        // the function without a result.
        return false;
    }

    // Called after a loop over members. A key that was given as null counts as missing too,
    // because the readers leave its slot empty.
    bool require(bool present, const char* key, const Place& place)
    {
        return present || fail(QStringLiteral("%1 has no “%2”").arg(place.text(), QLatin1String(key)));
    }

    bool skip() { return m_json.skipValue() || jsonIntact(); }

    // The next value, which must be an object, entered.
    bool expectObject(const Place& place, const QString& otherwise)
    {
        // Peeking tells the kind without taking the value, so a wrong kind can be named before
        // anything is entered. Kind::none means there was no value to look at, and then the
        // stream's failure gives the reason.
        const Kind kind = m_json.peek();
        if (kind == Kind::object)
            return m_json.beginObject() || jsonIntact();
        if (kind == Kind::none)
            return jsonIntact();
        // With an empty otherwise the sentence is built from the place, as in "photo 2 of note 3
        // isn't an object".
        return fail(otherwise.isEmpty() ? QStringLiteral("%1 isn't an object").arg(place.text()) : otherwise);
    }

    bool wrongType(const char* key, const Place& place, const char* what)
    {
        // Broken JSON also shows up as a kind other than the expected one. The stream's failure
        // goes first, so that a syntax error or a cancelled read isn't reported as a value of the
        // wrong type.
        if (m_json.failure() != JsonStreamReader::Failure::none)
            return jsonIntact();
        return fail(QStringLiteral("the “%1” of %2 %3").arg(QLatin1String(key), place.text(), QLatin1String(what)));
    }

    // The shape every typed value shares: null reads as absent (true, nothing taken), a value of
    // another kind fails with "the “key” of <place> <notThatKind>", and one of `expected` is
    // handed to `take`, which reads it.
    template <class Take>
    bool readValue(Kind expected, const char* key, const Place& place, const char* notThatKind, Take&& take)
    {
        const Kind kind = m_json.peek();
        // The null still has to be taken from the stream, or the next member would start in the
        // wrong place. The callers clear their slot or flag beforehand, so "id": null later fails
        // as "note 3 has no “id”".
        if (kind == Kind::null)
            return skip();
        if (kind != expected)
            return wrongType(key, place, notThatKind);
        return take();
    }

    bool readText(std::optional<QString>& slot, const char* key, const Place& place, qsizetype limit)
    {
        // Cleared first so that a repeated key can't leave its earlier value behind when the later
        // one is null.
        slot.reset();
        return readValue(Kind::string, key, place, "isn't text", [&] {
            slot = m_json.readText(limit);
            return slot.has_value() || jsonIntact(key, place, limit);
        });
    }

    bool readBytes(std::optional<QByteArray>& slot, const char* key, const Place& place)
    {
        slot.reset();
        return readValue(Kind::string, key, place, "isn't text", [&] {
            // Bad Base64 can sit in a perfectly good JSON string, so it is reported through this
            // flag and not only as a stream failure. It is looked at before jsonIntact, which
            // would otherwise have no reason to give.
            bool invalid = false;
            slot = m_json.readBase64(NoteArchive::maximumDataBytes, &invalid);
            if (slot)
                return true;
            if (invalid)
                return wrongType(key, place, "isn't valid Base64");
            return jsonIntact(key, place, NoteArchive::maximumDataBytes);
        });
    }

    // Plain values with a flag: GCC cannot follow an optional of a scalar through the loop.
    bool readBoolean(bool& value, bool& present, const char* key, const Place& place)
    {
        // The flag carries what an empty optional would: false until a value has really been read.
        // That keeps "pinned": false apart from a missing "pinned".
        present = false;
        return readValue(Kind::boolean, key, place, "isn't true or false", [&] {
            const std::optional<bool> read = m_json.readBoolean();
            present = read.has_value();
            value = read.value_or(false);
            return present || jsonIntact();
        });
    }

    bool readInteger(qint64& value, bool& present, const char* key, const Place& place)
    {
        present = false;
        return readValue(Kind::number, key, place, "isn't a whole number", [&] {
            const std::optional<qint64> read = m_json.readInteger();
            present = read.has_value();
            value = read.value_or(0);
            // A number the stream can't give as a qint64 ends here with the same words as a value
            // of another kind; wrongType still lets a failure of the stream itself go first.
            return present || wrongType(key, place, "isn't a whole number");
        });
    }

    // The list after `key`: *present tells whether there was one (null: none). Each element is
    // handed to `element` with its number (from 1); more than `limit` elements fail.
    template <class Element>
    bool readList(bool* present, const char* key, const Place& place, qsizetype limit, Element&& element)
    {
        *present = false;
        // Present is set only once the array has been entered, so an empty list counts as given
        // and null doesn't: "tags": [] meets the requirement in readNote, "tags": null fails it.
        return readValue(Kind::array, key, place, "isn't a list", [&] {
            if (!m_json.beginArray())
                return jsonIntact();
            *present = true;
            qsizetype count = 0;
            while (m_json.nextElement()) {
                // Counted before the element is read, so with a limit of 100 the 101st entry is
                // refused without being read or stored.
                if (++count > limit)
                    return fail(QStringLiteral("the “%1” of %2 has more than %3 entries").arg(QLatin1String(key), place.text()).arg(limit));
                if (!element(count))
                    return false;
            }
            return jsonIntact();
        });
    }

    bool readNotes(std::vector<NoteArchive::ArchivedNote>& notes, bool* present)
    {
        return readList(present, "notes", Place {}, NoteArchive::maximumNotes, [&](qsizetype index) {
            // The position in the file, from 1, is what error sentences call the note, since its
            // id may not have been read yet or may be the very thing that is wrong.
            auto note = readNote(Place { index, 0 });
            if (!note)
                return false;
            notes.push_back(std::move(*note));
            return true;
        });
    }

    std::optional<NoteArchive::ArchivedNote> readNote(const Place& place)
    {
        if (!expectObject(place, {}))
            return std::nullopt;
        NoteArchive::ArchivedNote note;
        // Required values are gathered in optionals and moved into the note once all are known to
        // be there. The title, rich text, parent and photos may be absent, so they are read
        // straight into the note's own fields.
        std::optional<QString> id, bodyText, color, noteType, createdAt, updatedAt;
        bool pinned = false, hasPinned = false, starred = false, hasStarred = false;
        bool hasTags = false;
        QByteArray key;
        while (m_json.nextMember(&key)) {
            bool ok = true;
            if (keyIs(key, "id"))
                ok = readText(id, "id", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "bodyText"))
                ok = readText(bodyText, "bodyText", place, NoteArchive::maximumLongTextBytes);
            else if (keyIs(key, "title"))
                ok = readText(note.title, "title", place, NoteArchive::maximumLongTextBytes);
            else if (keyIs(key, "color"))
                ok = readText(color, "color", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "tags"))
                ok = readTags(note.tags, &hasTags, place);
            else if (keyIs(key, "pinned"))
                ok = readBoolean(pinned, hasPinned, "pinned", place);
            else if (keyIs(key, "noteType"))
                ok = readText(noteType, "noteType", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "createdAt"))
                ok = readText(createdAt, "createdAt", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "updatedAt"))
                ok = readText(updatedAt, "updatedAt", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "starred"))
                ok = readBoolean(starred, hasStarred, "starred", place);
            else if (keyIs(key, "richText"))
                ok = readBytes(note.richText, "richText", place);
            else if (keyIs(key, "parentID"))
                ok = readText(note.parentID, "parentID", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "photos"))
                ok = readPhotos(note.photos, place);
            else
                ok = skip();
            if (!ok)
                return std::nullopt;
        }
        if (!jsonIntact())
            return std::nullopt;
        // Only presence is checked: an empty body text passes. The first missing key in this order
        // is the one named.
        if (!require(id.has_value(), "id", place) || !require(bodyText.has_value(), "bodyText", place)
            || !require(color.has_value(), "color", place) || !require(hasTags, "tags", place)
            || !require(hasPinned, "pinned", place) || !require(noteType.has_value(), "noteType", place)
            || !require(createdAt.has_value(), "createdAt", place) || !require(updatedAt.has_value(), "updatedAt", place))
            return std::nullopt;
        note.id = std::move(*id);
        note.bodyText = std::move(*bodyText);
        note.color = std::move(*color);
        note.pinned = pinned;
        // Left empty when the archive doesn't say, so that the import decides what absence means;
        // applyImport takes it as not starred.
        if (hasStarred)
            note.starred = starred;
        note.noteType = std::move(*noteType);
        note.createdAt = std::move(*createdAt);
        note.updatedAt = std::move(*updatedAt);
        return note;
    }

    bool readTags(QStringList& tags, bool* present, const Place& place)
    {
        tags.clear();
        return readList(present, "tags", place, NoteArchive::maximumTagsPerNote, [&](qsizetype) {
            // Unlike a value after a key, a null inside the list isn't read as absent: a tag must
            // be text, or the archive is refused.
            if (m_json.peek() != Kind::string) {
                if (m_json.failure() != JsonStreamReader::Failure::none)
                    return jsonIntact();
                return fail(QStringLiteral("a tag of %1 isn't text").arg(place.text()));
            }
            auto tag = m_json.readText(NoteArchive::maximumShortTextBytes);
            if (!tag) {
                // Worded here because jsonIntact names a value by its key, and a single tag has
                // none.
                if (m_json.failure() == JsonStreamReader::Failure::tooLong)
                    return fail(QStringLiteral("a tag of %1 is larger than %2").arg(place.text(), sizeText(NoteArchive::maximumShortTextBytes)));
                return jsonIntact();
            }
            tags.push_back(std::move(*tag));
            return true;
        });
    }

    bool readPhotos(std::optional<std::vector<NoteArchive::ArchivedPhoto>>& photos, const Place& place)
    {
        // Read into a local list first, so photos changes only when the whole list was good.
        std::vector<NoteArchive::ArchivedPhoto> read;
        bool present = false;
        const bool ok = readList(&present, "photos", place, NoteArchive::maximumPhotosPerNote, [&](qsizetype index) {
            auto photo = readPhoto(Place { place.note, index });
            if (!photo)
                return false;
            read.push_back(std::move(*photo));
            return true;
        });
        if (!ok)
            return false;
        // An empty list is kept as a list, while null clears the slot, including what an earlier
        // "photos" key had put there.
        if (present)
            photos = std::move(read);
        else
            photos.reset();
        return true;
    }

    std::optional<NoteArchive::ArchivedPhoto> readPhoto(const Place& place)
    {
        if (!expectObject(place, {}))
            return std::nullopt;
        NoteArchive::ArchivedPhoto photo;
        std::optional<QString> id, createdAt, ocrText;
        qint64 sortOrder = 0;
        bool hasSortOrder = false;
        QByteArray key;
        while (m_json.nextMember(&key)) {
            bool ok = true;
            if (keyIs(key, "id"))
                ok = readText(id, "id", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "sortOrder"))
                ok = readInteger(sortOrder, hasSortOrder, "sortOrder", place);
            else if (keyIs(key, "createdAt"))
                ok = readText(createdAt, "createdAt", place, NoteArchive::maximumShortTextBytes);
            else if (keyIs(key, "ocrText"))
                ok = readText(ocrText, "ocrText", place, NoteArchive::maximumLongTextBytes);
            else if (keyIs(key, "imageData"))
                ok = readBytes(photo.imageData, "imageData", place);
            else if (keyIs(key, "thumbnailData"))
                ok = readBytes(photo.thumbnailData, "thumbnailData", place);
            else
                ok = skip();
            if (!ok)
                return std::nullopt;
        }
        if (!jsonIntact())
            return std::nullopt;
        // The image and thumbnail may be missing. ocrText must be there but may be empty, and the
        // import then makes no passages for the photo.
        if (!require(id.has_value(), "id", place) || !require(hasSortOrder, "sortOrder", place)
            || !require(createdAt.has_value(), "createdAt", place) || !require(ocrText.has_value(), "ocrText", place))
            return std::nullopt;
        photo.id = std::move(*id);
        photo.sortOrder = sortOrder;
        photo.createdAt = std::move(*createdAt);
        photo.ocrText = std::move(*ocrText);
        return photo;
    }

    // Shared with decode, which asks the same stream for its failure after read() has returned
    // nothing.
    JsonStreamReader& m_json;
};

} // namespace

// Gives the moment in UTC, or nothing for text that isn't a full date, time and zone. That isn't
// an error: applyImport then simply doesn't set the date.
std::optional<QDateTime> NoteArchive::parseArchiveDate(const QString& text)
{
    // The form is checked before Qt sees the text because Qt also accepts looser ones, such as a
    // date alone or a time without a zone, which it would read as local time. Ranges aren't
    // checked here: month 13 fits the form and is turned away by isValid below.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Qt reads at most milliseconds; a longer fraction is cut to them.
    QString normalized = text;
    // Matches only fractions of four digits or more and keeps the first three, without rounding:
    // "05.123987Z" becomes "05.123Z", and "05.12Z" stays as it is.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    normalized.replace(longFraction, QStringLiteral("\\1"));
    QDateTime moment = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // The offset is worked in here, so 12:00:00+02:00 comes back as 10:00:00 UTC and dates from
    // different zones compare directly.
    return moment.toUTC();
}

std::optional<NoteArchive::Container> NoteArchive::decode(QIODevice& input, NoteArchiveError* error,
                                                         const std::function<void(double)>& progress,
                                                         const std::atomic<bool>* stop)
{
    const auto refuse = [error](const QString& message) -> std::optional<Container> {
        if (error != nullptr)
            error->message = message;
        return std::nullopt;
    };
    const qint64 total = input.size();
    // Refused before any byte is read. The sentence spells the limit out, so it has to be kept in
    // step with maximumArchiveBytes.
    if (total > maximumArchiveBytes)
        return refuse(notArchive(QStringLiteral("it is larger than 2 GB")));

    JsonStreamReader::Options options;
    options.maximumDepth = maximumNesting;
    options.stop = stop;
    // Without a known size there is no share to report, and the test also keeps the division from
    // having a total of zero. The callback holds progress by reference, which is fine because the
    // stream that calls it ends with this function.
    if (progress && total > 0)
        options.progress = [&progress, total](qint64 bytesRead) { progress(static_cast<double>(bytesRead) / static_cast<double>(total)); };
    JsonStreamReader json(input, std::move(options));
    ArchiveReader reader(json);
    std::optional<Container> container = reader.read();
    if (container)
        return container;
    // Being stopped and a failing device say nothing about the file's content, so they get their
    // own sentences. All else is put down to the archive, with the reader's reason if it recorded
    // one.
    switch (json.failure()) {
    case JsonStreamReader::Failure::cancelled:
        return refuse(QStringLiteral("The import was stopped before the archive was read."));
    case JsonStreamReader::Failure::unreadable:
        return refuse(QStringLiteral("The archive couldn't be read. %1").arg(json.deviceError()));
    default:
        return refuse(notArchive(reader.reason.value_or(QStringLiteral("it isn't readable JSON"))));
    }
}

// Lets bytes already in memory go through the same checks and limits as a file. No stop flag is
// passed on, so this form can't be cancelled.
std::optional<NoteArchive::Container> NoteArchive::decode(const QByteArray& bytes, NoteArchiveError* error,
                                                         const std::function<void(double)>& progress)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, error, progress);
}

QString NoteArchive::importSummary(qsizetype imported, qsizetype skipped)
{
    // Only exactly one note is singular: 1 and 0 give "Imported 1 note.", while 0 and 3 give
    // "Imported 0 notes. Skipped 3 already in your library."
    QString summary = QStringLiteral("Imported %1 note%2.").arg(imported).arg(imported == 1 ? QString() : QStringLiteral("s"));
    if (skipped > 0)
        summary += QStringLiteral(" Skipped %1 already in your library.").arg(skipped);
    return summary;
}

} // namespace pellora
