/*
 * Describes an annotation to the generic store layer and gives its setters and the reading of its
 * kind. Values come in by two ways: the table's load functions write fields directly when a row is
 * read, while the setters go through Record's assign or setToOne. The kind is kept as raw text and
 * interpreted only when asked for, so text that is not recognised stays in the record as it was.
 */
#include "store/ChunkAnnotation.h"

#include "store/Chunk.h"
#include "store/RecordId.h"

namespace pellora {

const EntityDescription& ChunkAnnotation::entityDescription()
{
    // The fallbacks for kindRaw and jsonData apply only to a NULL column, and repeat the defaults
    // of the fields. Empty text is a value and stays empty; an integer 5 becomes "5".
    static const EntityDescription description {
        RecordType::ChunkAnnotation,
        QStringLiteral("ChunkAnnotation"),
        {
            { QStringLiteral("id"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const ChunkAnnotation&>(r).m_id; },
              [](Record& r, const SqlValue& v) { static_cast<ChunkAnnotation&>(r).m_id = sql_value::toText(v); } },
            { QStringLiteral("kindRaw"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const ChunkAnnotation&>(r).m_kindRaw; },
              [](Record& r, const SqlValue& v) { static_cast<ChunkAnnotation&>(r).m_kindRaw = sql_value::toText(v, QStringLiteral("KEYWORDS")); } },
            { QStringLiteral("jsonData"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const ChunkAnnotation&>(r).m_jsonData; },
              [](Record& r, const SqlValue& v) { static_cast<ChunkAnnotation&>(r).m_jsonData = sql_value::toText(v, QStringLiteral("{}")); } },
            { QStringLiteral("createdAt"), AttributeType::Date,
              [](const Record& r) -> SqlValue { return sql_value::fromDate(static_cast<const ChunkAnnotation&>(r).m_createdAt); },
              [](Record& r, const SqlValue& v) { static_cast<ChunkAnnotation&>(r).m_createdAt = sql_value::toDate(v); } },
        },
        {
            { QStringLiteral("chunk"), RecordType::Chunk,
              [](const Record& r) -> Record* { return static_cast<const ChunkAnnotation&>(r).m_chunk; },
              [](Record& r, Record* target) { static_cast<ChunkAnnotation&>(r).m_chunk = static_cast<Chunk*>(target); },
              QStringLiteral("annotations"),
              [](Record& target, Record& source) {
                  // Reaches into the chunk's private list, which Chunk allows by naming this class
                  // a friend. The chunk hands the list out read-only, so relationship changes go
                  // through these two functions.
                  insertOrdered(static_cast<Chunk&>(target).m_annotations, static_cast<ChunkAnnotation*>(&source));
              },
              [](Record& target, Record& source) {
                  eraseFrom(static_cast<Chunk&>(target).m_annotations, static_cast<ChunkAnnotation*>(&source));
              } },
        },
        {},
        {},
        {},
        []() -> std::unique_ptr<Record> { return std::unique_ptr<Record>(new ChunkAnnotation(LoadingTag {})); },
    };
    return description;
}

const EntityDescription& ChunkAnnotation::entity() const
{
    return entityDescription();
}

// Leaves the id empty and the date invalid for the load functions to fill; the kind and payload
// already hold their defaults from the header.
ChunkAnnotation::ChunkAnnotation(LoadingTag)
{
}

ChunkAnnotation::ChunkAnnotation()
    : m_id(newRecordId())
    , m_createdAt(QDateTime::currentDateTimeUtc())
{
}

ChunkAnnotation::~ChunkAnnotation() = default;

// Like the other attribute setters, passes the field together with the name it has in the table
// above; the two spellings must stay the same, since changed properties are compared with
// attribute names.
void ChunkAnnotation::setId(const QString& id)
{
    assign(m_id, id, QStringLiteral("id"));
}

void ChunkAnnotation::setKindRaw(const QString& kindRaw)
{
    assign(m_kindRaw, kindRaw, QStringLiteral("kindRaw"));
}

void ChunkAnnotation::setJsonData(const QString& jsonData)
{
    assign(m_jsonData, jsonData, QStringLiteral("jsonData"));
}

void ChunkAnnotation::setCreatedAt(const QDateTime& createdAt)
{
    // Turned to UTC because the column keeps only milliseconds since the epoch and loading gives
    // UTC back: 12:00 at +02:00 is held as 10:00 UTC both before and after a reload.
    assign(m_createdAt, createdAt.toUTC(), QStringLiteral("createdAt"));
}

bool ChunkAnnotation::setChunk(Chunk* chunk)
{
    // 0 is "chunk", the only entry in the to-one list.
    return setToOne(0, chunk);
}

// Falls back on reading only and leaves m_kindRaw alone, so a later save does not turn an unknown
// kind into "KEYWORDS".
AnnotationKind ChunkAnnotation::kind() const
{
    return annotation_kind::fromRawValue(m_kindRaw).value_or(AnnotationKind::keywords);
}

} // namespace pellora
