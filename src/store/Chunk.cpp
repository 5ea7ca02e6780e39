/*
 * Ties a passage record to the generic store layer through one static table of functions, which
 * read and write its fields and keep the lists on both sides of its relationships. The accessors
 * below name entries of that table by position, so the order of its lists and the numbers passed
 * to readDeferred, releaseDeferred and setToOne belong together. The text alone is deferred: it is
 * fetched on demand and can be let go again. Keywords take another path, from the chunk's
 * annotations through a JSON payload to a list of strings.
 */
#include "store/Chunk.h"

#include "store/ChunkAnnotation.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/RecordId.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pellora {

const EntityDescription& Chunk::entityDescription()
{
    // Built once, on the first call. Positions count here: the deferred entry's 2 is the place of
    // "text" among the attributes (id 0, chunkIndex 1, text 2), so an attribute put in before it
    // moves that number too. The lambdas capture nothing, as the description holds plain function
    // pointers.
    static const EntityDescription description {
        RecordType::Chunk,
        QStringLiteral("Chunk"),
        {
            { QStringLiteral("id"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Chunk&>(r).m_id; },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_id = sql_value::toText(v); } },
            { QStringLiteral("chunkIndex"), AttributeType::Integer,
              [](const Record& r) -> SqlValue { return static_cast<const Chunk&>(r).m_chunkIndex; },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_chunkIndex = sql_value::toInteger(v); } },
            { QStringLiteral("text"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Chunk&>(r).m_text; },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_text = sql_value::toText(v); } },
            { QStringLiteral("startChar"), AttributeType::Integer,
              [](const Record& r) -> SqlValue { return static_cast<const Chunk&>(r).m_startChar; },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_startChar = sql_value::toInteger(v); } },
            { QStringLiteral("endChar"), AttributeType::Integer,
              [](const Record& r) -> SqlValue { return static_cast<const Chunk&>(r).m_endChar; },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_endChar = sql_value::toInteger(v); } },
            { QStringLiteral("createdAt"), AttributeType::Date,
              [](const Record& r) -> SqlValue { return sql_value::fromDate(static_cast<const Chunk&>(r).m_createdAt); },
              [](Record& r, const SqlValue& v) { static_cast<Chunk&>(r).m_createdAt = sql_value::toDate(v); } },
        },
        {
            { QStringLiteral("note"), RecordType::Note,
              [](const Record& r) -> Record* { return static_cast<const Chunk&>(r).m_note; },
              [](Record& r, Record* target) { static_cast<Chunk&>(r).m_note = static_cast<Note*>(target); },
              QStringLiteral("chunks"),
              [](Record& target, Record& source) { insertOrdered(static_cast<Note&>(target).m_chunks, static_cast<Chunk*>(&source)); },
              [](Record& target, Record& source) { eraseFrom(static_cast<Note&>(target).m_chunks, static_cast<Chunk*>(&source)); } },
            { QStringLiteral("photoAttachment"), RecordType::PhotoAttachment,
              [](const Record& r) -> Record* { return static_cast<const Chunk&>(r).m_photoAttachment; },
              [](Record& r, Record* target) { static_cast<Chunk&>(r).m_photoAttachment = static_cast<PhotoAttachment*>(target); },
              QStringLiteral("chunks"),
              [](Record& target, Record& source) {
                  // The photo's list is changed directly; the chunk's own pointer is set apart
                  // from it, by setRaw above, so both are needed for the two sides to agree.
                  insertOrdered(static_cast<PhotoAttachment&>(target).m_chunks, static_cast<Chunk*>(&source));
              },
              [](Record& target, Record& source) {
                  eraseFrom(static_cast<PhotoAttachment&>(target).m_chunks, static_cast<Chunk*>(&source));
              } },
        },
        {
            { QStringLiteral("annotations"), true,
              [](const Record& r, std::vector<Record*>& out) {
                  // Adds to whatever `out` already holds, so one vector can gather the members of
                  // several relationships. The clear function after it only empties the list of
                  // pointers and deletes no annotation.
                  const auto& list = static_cast<const Chunk&>(r).m_annotations;
                  out.insert(out.end(), list.begin(), list.end());
              },
              [](Record& r) { static_cast<Chunk&>(r).m_annotations.clear(); } },
        },
        {},
        // The texts are what most of the store's size is, and only retrieval reads them.
        {
            { 2, [](const Record& r) -> bool& { return static_cast<const Chunk&>(r).m_textLoaded; } },
        },
        []() -> std::unique_ptr<Record> { return std::unique_ptr<Record>(new Chunk(LoadingTag {})); },
    };
    return description;
}

const EntityDescription& Chunk::entity() const
{
    return entityDescription();
}

// For makeEmpty only: the id stays empty and the creation date invalid until the load functions
// fill them, so no fresh id is spent on a row that has its own.
Chunk::Chunk(LoadingTag)
{
}

// Sets the two targets as bare pointers; the chunk lists of the note and the photo are not touched
// here. m_textLoaded keeps its default of true, since the text is at hand and there is nothing to
// read for it yet.
Chunk::Chunk(qint64 chunkIndex, const QString& text, qint64 startChar, qint64 endChar, Note* note,
             PhotoAttachment* photoAttachment)
    : m_id(newRecordId())
    , m_chunkIndex(chunkIndex)
    , m_text(text)
    , m_startChar(startChar)
    , m_endChar(endChar)
    , m_createdAt(QDateTime::currentDateTimeUtc())
    , m_note(note)
    , m_photoAttachment(photoAttachment)
{
}

Chunk::~Chunk() = default;

// Const although it may fill the field, which is why m_text and its flag are mutable. The 0 is the
// place in the `deferred` list, not the attribute index 2.
QString Chunk::text() const
{
    if (!m_textLoaded)
        readDeferred(0);
    return m_text;
}

// Names the same deferred entry as text(), so the value let go here is the one text() fetches
// again.
void Chunk::releaseText() const
{
    releaseDeferred(0);
}

// 0 is "note" in the description's to-one list, and 1, used below, is "photoAttachment". The two
// are set separately: giving a chunk a photo does not give it that photo's note.
bool Chunk::setNote(Note* note)
{
    return setToOne(0, note);
}

bool Chunk::setPhotoAttachment(PhotoAttachment* photo)
{
    return setToOne(1, photo);
}

// With several annotations of one kind the first in the list wins. As kind() takes unknown raw
// text for keywords, an annotation with an empty kindRaw that stands before a "KEYWORDS" one is
// the one found for keywords.
ChunkAnnotation* Chunk::annotation(AnnotationKind kind) const
{
    for (ChunkAnnotation* annotation : m_annotations)
        if (annotation->kind() == kind)
            return annotation;
    return nullptr;
}

QStringList Chunk::keywords() const
{
    const ChunkAnnotation* found = annotation(AnnotationKind::keywords);
    if (found == nullptr)
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(found->jsonData().toUtf8(), &error);
    // Both tests are needed: the default payload "{}" parses without error but is an object, not
    // an array.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QStringList keywords;
    const QJsonArray array = document.array();
    // ["a","b"] gives two keywords and ["a",3] none at all. An empty array also gives an empty
    // list, so a caller cannot tell it from a missing annotation.
    for (const QJsonValue& value : array) {
        // One element that is not a string spoils the whole payload.
        if (!value.isString())
            return {};
        keywords.append(value.toString());
    }
    return keywords;
}

} // namespace pellora
