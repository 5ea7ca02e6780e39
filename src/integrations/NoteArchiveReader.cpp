// Reading the note archive: outside input, so every key and type is checked and the document is
// held to the limits in NoteArchive before any record is built from it.
#include "integrations/NoteArchive.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QTimeZone>

namespace pellora {

namespace {

using Json = nlohmann::json;

QString notArchive(const QString& reason)
{
    return QStringLiteral("This file isn't a note archive: %1.").arg(reason);
}

// Where a value sits, for the error sentence: "note 3", "photo 2 of note 3".
struct Place {
    QString text;
};

class Reader {
public:
    std::optional<QString> failure;

    const Json* member(const Json& object, const char* key, const Place& place, bool required)
    {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) {
            if (required)
                fail(QStringLiteral("%1 has no “%2”").arg(place.text, QLatin1String(key)));
            return nullptr;
        }
        return &*it;
    }

    std::optional<QString> text(const Json& object, const char* key, const Place& place, bool required = true)
    {
        const Json* value = member(object, key, place, required);
        if (value == nullptr)
            return std::nullopt;
        if (!value->is_string()) {
            fail(QStringLiteral("the “%1” of %2 isn't text").arg(QLatin1String(key), place.text));
            return std::nullopt;
        }
        const auto& utf8 = value->get_ref<const std::string&>();
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }

    std::optional<bool> boolean(const Json& object, const char* key, const Place& place, bool required = true)
    {
        const Json* value = member(object, key, place, required);
        if (value == nullptr)
            return std::nullopt;
        if (!value->is_boolean()) {
            fail(QStringLiteral("the “%1” of %2 isn't true or false").arg(QLatin1String(key), place.text));
            return std::nullopt;
        }
        return value->get<bool>();
    }

    std::optional<qint64> integer(const Json& object, const char* key, const Place& place)
    {
        const Json* value = member(object, key, place, true);
        if (value == nullptr)
            return std::nullopt;
        if (value->is_number_integer() && !(value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            return value->get<qint64>();
        fail(QStringLiteral("the “%1” of %2 isn't a whole number").arg(QLatin1String(key), place.text));
        return std::nullopt;
    }

    std::optional<QByteArray> bytes(const Json& object, const char* key, const Place& place)
    {
        const Json* value = member(object, key, place, false);
        if (value == nullptr)
            return std::nullopt;
        if (!value->is_string()) {
            fail(QStringLiteral("the “%1” of %2 isn't text").arg(QLatin1String(key), place.text));
            return std::nullopt;
        }
        const auto& encoded = value->get_ref<const std::string&>();
        if (isStrictBase64(encoded)) {
            auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(encoded.data(), static_cast<qsizetype>(encoded.size())),
                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return std::move(*decoded);
        }
        fail(QStringLiteral("the “%1” of %2 isn't valid Base64").arg(QLatin1String(key), place.text));
        return std::nullopt;
    }

    const Json* list(const Json& object, const char* key, const Place& place, bool required, qsizetype limit)
    {
        const Json* value = member(object, key, place, required);
        if (value == nullptr)
            return nullptr;
        if (!value->is_array()) {
            fail(QStringLiteral("the “%1” of %2 isn't a list").arg(QLatin1String(key), place.text));
            return nullptr;
        }
        if (static_cast<qsizetype>(value->size()) > limit) {
            fail(QStringLiteral("the “%1” of %2 has more than %3 entries").arg(QLatin1String(key), place.text).arg(limit));
            return nullptr;
        }
        return value;
    }

    void fail(const QString& reason)
    {
        if (!failure)
            failure = reason;
    }

private:
    // Standard alphabet, padded to whole groups of four; the decoder alone lets a few slips pass.
    static bool isStrictBase64(const std::string& text)
    {
        if (text.size() % 4 != 0)
            return false;
        std::size_t padding = 0;
        for (const char c : text) {
            const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
            if (c == '=')
                ++padding;
            else if (!alphabet || padding > 0)
                return false;
        }
        return padding <= 2;
    }
};

std::optional<NoteArchive::ArchivedPhoto> readPhoto(Reader& reader, const Json& value, const Place& place)
{
    if (!value.is_object()) {
        reader.fail(QStringLiteral("%1 isn't an object").arg(place.text));
        return std::nullopt;
    }
    NoteArchive::ArchivedPhoto photo;
    auto id = reader.text(value, "id", place);
    auto sortOrder = reader.integer(value, "sortOrder", place);
    auto createdAt = reader.text(value, "createdAt", place);
    auto ocrText = reader.text(value, "ocrText", place);
    photo.imageData = reader.bytes(value, "imageData", place);
    photo.thumbnailData = reader.bytes(value, "thumbnailData", place);
    if (reader.failure)
        return std::nullopt;
    photo.id = std::move(*id);
    photo.sortOrder = *sortOrder;
    photo.createdAt = std::move(*createdAt);
    photo.ocrText = std::move(*ocrText);
    return photo;
}

std::optional<NoteArchive::ArchivedNote> readNote(Reader& reader, const Json& value, const Place& place)
{
    if (!value.is_object()) {
        reader.fail(QStringLiteral("%1 isn't an object").arg(place.text));
        return std::nullopt;
    }
    NoteArchive::ArchivedNote note;
    auto id = reader.text(value, "id", place);
    auto bodyText = reader.text(value, "bodyText", place);
    auto color = reader.text(value, "color", place);
    const Json* tags = reader.list(value, "tags", place, true, NoteArchive::maximumTagsPerNote);
    auto pinned = reader.boolean(value, "pinned", place);
    auto noteType = reader.text(value, "noteType", place);
    auto createdAt = reader.text(value, "createdAt", place);
    auto updatedAt = reader.text(value, "updatedAt", place);
    note.title = reader.text(value, "title", place, false);
    note.starred = reader.boolean(value, "starred", place, false);
    note.richText = reader.bytes(value, "richText", place);
    note.parentID = reader.text(value, "parentID", place, false);
    const Json* photos = reader.list(value, "photos", place, false, NoteArchive::maximumPhotosPerNote);
    if (reader.failure)
        return std::nullopt;

    for (const Json& tag : *tags) {
        if (!tag.is_string()) {
            reader.fail(QStringLiteral("a tag of %1 isn't text").arg(place.text));
            return std::nullopt;
        }
        const auto& utf8 = tag.get_ref<const std::string&>();
        note.tags.push_back(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    if (photos != nullptr) {
        note.photos.emplace();
        note.photos->reserve(photos->size());
        qsizetype index = 0;
        for (const Json& photoValue : *photos) {
            ++index;
            auto photo = readPhoto(reader, photoValue, Place { QStringLiteral("photo %1 of %2").arg(index).arg(place.text) });
            if (!photo)
                return std::nullopt;
            note.photos->push_back(std::move(*photo));
        }
    }
    note.id = std::move(*id);
    note.bodyText = std::move(*bodyText);
    note.color = std::move(*color);
    note.pinned = *pinned;
    note.noteType = std::move(*noteType);
    note.createdAt = std::move(*createdAt);
    note.updatedAt = std::move(*updatedAt);
    return note;
}

} // namespace

std::optional<QDateTime> NoteArchive::parseArchiveDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Qt reads at most milliseconds; a longer fraction is cut to them.
    QString normalized = text;
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    normalized.replace(longFraction, QStringLiteral("\\1"));
    QDateTime moment = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toUTC();
}

std::optional<NoteArchive::Container> NoteArchive::decode(const QByteArray& bytes, NoteArchiveError* error,
                                                         const std::function<void(double)>& progress)
{
    const auto refuse = [error](const QString& message) -> std::optional<Container> {
        if (error != nullptr)
            error->message = message;
        return std::nullopt;
    };
    if (bytes.size() > maximumArchiveBytes)
        return refuse(notArchive(QStringLiteral("it is larger than 2 GB")));

    // Values nested deeper than the archive's own shape are dropped while parsing, so a hostile
    // document cannot build a deep tree; the drop is then reported.
    bool tooDeep = false;
    // Progress counts the notes parsed against the "bodyText" keys in the file: a key can only
    // appear with its quotes unescaped, so the estimate is off only for a text that is exactly
    // "bodyText".
    const qsizetype expectedNotes = progress ? qMax<qsizetype>(1, bytes.count("\"bodyText\"")) : 1;
    qsizetype parsedNotes = 0;
    int reportedPercent = -1;
    const Json::parser_callback_t limitNesting = [&](int depth, Json::parse_event_t event, Json&) {
        if (depth > maximumNesting) {
            tooDeep = true;
            return false;
        }
        if (progress && depth == 2 && event == Json::parse_event_t::object_end) {
            const int percent = static_cast<int>(qMin<qsizetype>(100, ++parsedNotes * 100 / expectedNotes));
            if (percent != reportedPercent) {
                reportedPercent = percent;
                progress(percent / 100.0);
            }
        }
        return true;
    };
    Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), limitNesting, /*allow_exceptions=*/false);
    if (root.is_discarded())
        return refuse(notArchive(QStringLiteral("it isn't readable JSON")));
    if (tooDeep)
        return refuse(notArchive(QStringLiteral("it is nested too deeply")));
    if (!root.is_object())
        return refuse(notArchive(QStringLiteral("it isn't a JSON object")));

    Reader reader;
    const Place document { QStringLiteral("the document") };
    Container container;
    const auto version = reader.integer(root, "version", document);
    const auto exportedAt = reader.text(root, "exportedAt", document);
    const Json* notes = reader.list(root, "notes", document, true, maximumNotes);
    if (reader.failure)
        return refuse(notArchive(*reader.failure));
    container.version = *version;
    container.exportedAt = *exportedAt;
    container.notes.reserve(notes->size());
    qsizetype index = 0;
    for (Json& value : root["notes"]) {
        ++index;
        auto note = readNote(reader, value, Place { QStringLiteral("note %1").arg(index) });
        if (!note)
            return refuse(notArchive(*reader.failure));
        container.notes.push_back(std::move(*note));
        // What has been read is not needed twice.
        value = nullptr;
    }
    return container;
}

QString NoteArchive::importSummary(qsizetype imported, qsizetype skipped)
{
    QString summary = QStringLiteral("Imported %1 note%2.").arg(imported).arg(imported == 1 ? QString() : QStringLiteral("s"));
    if (skipped > 0)
        summary += QStringLiteral(" Skipped %1 already in your library.").arg(skipped);
    return summary;
}

} // namespace pellora
