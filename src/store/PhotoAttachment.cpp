/*
 * Describes photo records to the store and gives their fields tracked setters. The entity
 * description ties the attributes, the note link, the chunks and the two large values to members
 * through small functions that take a plain Record. Each setter goes through the base class
 * (assign, setLargeValue or setToOne), so a photo in a context reports its changes there. The
 * property names and indexes passed to those helpers must match the names and positions in the
 * description.
 */
#include "store/PhotoAttachment.h"

#include "store/Chunk.h"
#include "store/Note.h"
#include "store/RecordId.h"

namespace pellora {

const EntityDescription& PhotoAttachment::entityDescription()
{
    using P = PhotoAttachment;
    // Built once and shared by all photos. The functions cast without a check, so they must be
    // given photos only. Those that load an attribute write the member directly instead of calling
    // the setter, so filling a record from its row is not reported as a change. Order matters:
    // note is to-one 0, imageData is large value 0 and thumbnailData is 1, the indexes used by the
    // methods below.
    static const EntityDescription description {
        RecordType::PhotoAttachment,
        QStringLiteral("PhotoAttachment"),
        {
            { QStringLiteral("id"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const P&>(r).m_id; },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_id = sql_value::toText(v); } },
            { QStringLiteral("ocrText"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const P&>(r).m_ocrText; },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_ocrText = sql_value::toText(v); } },
            { QStringLiteral("ocrConfidence"), AttributeType::Real,
              [](const Record& r) -> SqlValue { return static_cast<const P&>(r).m_ocrConfidence; },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_ocrConfidence = sql_value::toReal(v); } },
            { QStringLiteral("ocrStatus"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const P&>(r).m_ocrStatus; },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_ocrStatus = sql_value::toText(v, QStringLiteral("pending")); } },
            { QStringLiteral("ocrProcessedAt"), AttributeType::OptionalDate,
              [](const Record& r) -> SqlValue { return sql_value::fromOptionalDate(static_cast<const P&>(r).m_ocrProcessedAt); },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_ocrProcessedAt = sql_value::toOptionalDate(v); } },
            { QStringLiteral("createdAt"), AttributeType::Date,
              [](const Record& r) -> SqlValue { return sql_value::fromDate(static_cast<const P&>(r).m_createdAt); },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_createdAt = sql_value::toDate(v); } },
            { QStringLiteral("sortOrder"), AttributeType::Integer,
              [](const Record& r) -> SqlValue { return static_cast<const P&>(r).m_sortOrder; },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_sortOrder = sql_value::toInteger(v); } },
            { QStringLiteral("originalFileName"), AttributeType::OptionalText,
              [](const Record& r) -> SqlValue { return sql_value::fromOptionalText(static_cast<const P&>(r).m_originalFileName); },
              [](Record& r, const SqlValue& v) { static_cast<P&>(r).m_originalFileName = sql_value::toOptionalText(v); } },
        },
        {
            { QStringLiteral("note"), RecordType::Note,
              [](const Record& r) -> Record* { return static_cast<const P&>(r).m_note; },
              [](Record& r, Record* target) { static_cast<P&>(r).m_note = static_cast<Note*>(target); },
              QStringLiteral("photos"),
              [](Record& target, Record& source) { insertOrdered(static_cast<Note&>(target).m_photos, static_cast<P*>(&source)); },
              [](Record& target, Record& source) { eraseFrom(static_cast<Note&>(target).m_photos, static_cast<P*>(&source)); } },
        },
        {
            { QStringLiteral("chunks"), true,
              [](const Record& r, std::vector<Record*>& out) {
                  const auto& list = static_cast<const P&>(r).m_chunks;
                  // Appends, so whatever out already holds is kept. Turning Chunk pointers into
                  // Record pointers needs the full Chunk class, hence the include of its header.
                  out.insert(out.end(), list.begin(), list.end());
              },
              [](Record& r) { static_cast<P&>(r).m_chunks.clear(); } },
        },
        {
            { QStringLiteral("imageData"), [](Record& r) -> LargeValueSlot& { return static_cast<P&>(r).m_imageData; } },
            { QStringLiteral("thumbnailData"), [](Record& r) -> LargeValueSlot& { return static_cast<P&>(r).m_thumbnailData; } },
        },
        {},
        []() -> std::unique_ptr<Record> { return std::unique_ptr<Record>(new P(LoadingTag {})); },
    };
    return description;
}

// The virtual way to the same description; base methods such as setToOne look up their
// relationship through it.
const EntityDescription& PhotoAttachment::entity() const
{
    return entityDescription();
}

QString PhotoAttachment::rawValue(OCRStatus status)
{
    switch (status) {
    case OCRStatus::processing:
        return QStringLiteral("processing");
    case OCRStatus::completed:
        return QStringLiteral("completed");
    case OCRStatus::failed:
        return QStringLiteral("failed");
    // Leaves the switch for the shared return at the end, so a value outside the enumerators also
    // gives "pending".
    case OCRStatus::pending:
        break;
    }
    return QStringLiteral("pending");
}

std::optional<PhotoAttachment::OCRStatus> PhotoAttachment::ocrStatusFromRawValue(const QString& raw)
{
    // Tries each status through rawValue, so the texts are spelled in one place only. A new status
    // must be added to this list as well, or its stored text would give none.
    for (const auto status : { OCRStatus::pending, OCRStatus::processing, OCRStatus::completed, OCRStatus::failed })
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

// For the factory function at the end of the description, which calls new itself because
// std::make_unique cannot reach a private constructor. The id stays empty and createdAt invalid
// until the attributes are loaded.
PhotoAttachment::PhotoAttachment(LoadingTag)
{
}

// Sets only the photo's own end of the link: the note's photo list is not touched here. Members
// are written directly, since a new record has no context to notify.
PhotoAttachment::PhotoAttachment(const std::optional<QByteArray>& imageData, const std::optional<QByteArray>& thumbnailData,
                                 qint64 sortOrder, Note* note)
    : m_id(newRecordId())
    , m_sortOrder(sortOrder)
    , m_note(note)
{
    // The slot's loaded flag is not set here: for a record without a context, or with its insert
    // pending, loadLargeValue takes the slot's value as it stands.
    m_imageData.value = imageData;
    m_thumbnailData.value = thumbnailData;
    m_createdAt = QDateTime::currentDateTimeUtc();
}

PhotoAttachment::~PhotoAttachment() = default;

void PhotoAttachment::setId(const QString& id)
{
    // assign compares first, so setting an equal value reports nothing; this goes for the other
    // attribute setters too.
    assign(m_id, id, QStringLiteral("id"));
}

const std::optional<QByteArray>& PhotoAttachment::imageData() const
{
    // Index 0 is imageData's position in the description's large values. The first call may read
    // the store, which a const method can do because the slot is mutable.
    return largeValue(m_imageData, 0);
}

void PhotoAttachment::setImageData(const std::optional<QByteArray>& data)
{
    setLargeValue(m_imageData, data, QStringLiteral("imageData"));
}

const std::optional<QByteArray>& PhotoAttachment::thumbnailData() const
{
    return largeValue(m_thumbnailData, 1);
}

LargeValueRead PhotoAttachment::readImageData() const
{
    // A photo without an image gives neither value nor failure; a failed read gives no value and
    // the store's sentence.
    return readLargeValue(m_imageData, 0);
}

LargeValueRead PhotoAttachment::readThumbnailData() const
{
    return readLargeValue(m_thumbnailData, 1);
}

void PhotoAttachment::setThumbnailData(const std::optional<QByteArray>& data)
{
    setLargeValue(m_thumbnailData, data, QStringLiteral("thumbnailData"));
}

void PhotoAttachment::setOcrText(const QString& text)
{
    assign(m_ocrText, text, QStringLiteral("ocrText"));
}

void PhotoAttachment::setOcrConfidence(double confidence)
{
    // The comparison is exact, so even a tiny difference counts as a change, and NaN, which equals
    // nothing, is written every time.
    assign(m_ocrConfidence, confidence, QStringLiteral("ocrConfidence"));
}

void PhotoAttachment::setOcrStatus(const QString& status)
{
    // The text is stored as given. Callers should pass a result of rawValue, because hasOCRText
    // looks for exactly "completed".
    assign(m_ocrStatus, status, QStringLiteral("ocrStatus"));
}

void PhotoAttachment::setOcrProcessedAt(const std::optional<QDateTime>& processedAt)
{
    std::optional<QDateTime> utc;
    // None stays none, which clears the time. Otherwise 14:00 at UTC+2 is kept as 12:00 UTC;
    // setting the same instant again from another time zone is no change, as QDateTime compares
    // instants.
    if (processedAt)
        utc = processedAt->toUTC();
    assign(m_ocrProcessedAt, utc, QStringLiteral("ocrProcessedAt"));
}

void PhotoAttachment::setCreatedAt(const QDateTime& createdAt)
{
    assign(m_createdAt, createdAt.toUTC(), QStringLiteral("createdAt"));
}

void PhotoAttachment::setSortOrder(qint64 sortOrder)
{
    // Moves this photo alone: its siblings keep their numbers, and the note's photo list stays
    // ordered by store key, not by this value.
    assign(m_sortOrder, sortOrder, QStringLiteral("sortOrder"));
}

void PhotoAttachment::setOriginalFileName(const std::optional<QString>& name)
{
    // None and an empty name are different values here, so replacing one with the other is a
    // change.
    assign(m_originalFileName, name, QStringLiteral("originalFileName"));
}

bool PhotoAttachment::setNote(Note* note)
{
    // Relationship 0 is note. Null detaches the photo; false means the change was refused and the
    // old link still stands.
    return setToOne(0, note);
}

bool PhotoAttachment::hasOCRText() const
{
    // Text alone is not enough: with status "processing" or "failed", a text already present does
    // not count.
    return m_ocrStatus == QLatin1String("completed") && !m_ocrText.isEmpty();
}

} // namespace pellora
