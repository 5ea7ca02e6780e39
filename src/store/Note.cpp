/*
 * Maps a note's members to stored attributes and relationships, and derives titles, previews,
 * checklist counts and tag lists from them. The table in entityDescription() reads and writes the
 * members directly, while the public setters go through the Record helpers and name the attribute
 * they change. Notes form a tree through m_parentNote and m_childNotes; softDelete() walks it
 * downwards and isSelfOrDescendant() walks it upwards, and both tolerate a cycle. Two mutable
 * caches, for decoded tags and checklist counts, are filled on first use and compared with the
 * current text before they are used again.
 */
#include "store/Note.h"

#include "base/Graphemes.h"
#include "base/Text.h"
#include "store/Chunk.h"
#include "store/PhotoAttachment.h"
#include "store/RecordId.h"
#include "store/notelist/NoteRowText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <unordered_set>

namespace pellora {

namespace {

constexpr qsizetype displayTitleLength = 50;
constexpr qsizetype previewLength = 200;

// Read in UTC, to agree with the date setters, which convert what they are given to UTC.
QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

// All or nothing: one tag that cannot be encoded gives no result for the whole list, and both
// callers then store "[]". The tags a and b become ["a","b"], and an empty list becomes [].
std::optional<QString> encodeTags(const QStringList& tags)
{
    QJsonArray array;
    for (const QString& tag : tags) {
        // A lone surrogate has no UTF-8 form: the list cannot be encoded faithfully.
        if (!tag.isValidUtf16())
            return std::nullopt;
        array.append(tag);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Strict counterpart of encodeTags: ["a","b"] gives two tags, while ["a",1] gives no result rather
// than a shortened list.
std::optional<QStringList> decodeTags(const QString& raw)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &error);
    // Valid JSON is not enough: an object such as {"a":1} parses without error and is turned away
    // by the array test.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList tags;
    const QJsonArray array = document.array();
    tags.reserve(array.size());
    for (const QJsonValue& value : array) {
        // toString() returns an empty string for a number or null, so without this test such a
        // value would slip in as an empty tag.
        if (!value.isString())
            return std::nullopt;
        tags.append(value.toString());
    }
    return tags;
}

} // namespace

// Built once, on the first call, and shared by all notes. The lambdas may touch private members
// because they are written inside a member function. Each attribute name must match the name its
// setter passes on. The parentNote entry also names its inverse, childNotes, and carries the
// functions that insert a note into the parent's list and erase it from there. Both parentNote and
// richTextData stand at position 0 of their lists, the number their accessors below pass on.
const EntityDescription& Note::entityDescription()
{
    static const EntityDescription description {
        RecordType::Note,
        QStringLiteral("Note"),
        {
            { QStringLiteral("id"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Note&>(r).m_id; },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_id = sql_value::toText(v); } },
            { QStringLiteral("bodyText"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Note&>(r).m_bodyText; },
              [](Record& r, const SqlValue& v) {
                  auto& note = static_cast<Note&>(r);
                  note.m_bodyText = sql_value::toText(v);
                  // This write bypasses setBodyText(), so the cached counts are dropped here as
                  // well; otherwise the cache would keep the previous body's text alive.
                  note.m_checklistCache.reset();
              } },
            { QStringLiteral("title"), AttributeType::OptionalText,
              [](const Record& r) -> SqlValue { return sql_value::fromOptionalText(static_cast<const Note&>(r).m_title); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_title = sql_value::toOptionalText(v); } },
            { QStringLiteral("color"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Note&>(r).m_color; },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_color = sql_value::toText(v, defaultColor); } },
            { QStringLiteral("tagsRaw"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Note&>(r).m_tagsRaw; },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_tagsRaw = sql_value::toText(v, QStringLiteral("[]")); } },
            { QStringLiteral("pinned"), AttributeType::Boolean,
              [](const Record& r) -> SqlValue { return qint64(static_cast<const Note&>(r).m_pinned ? 1 : 0); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_pinned = sql_value::toBoolean(v); } },
            { QStringLiteral("starred"), AttributeType::Boolean,
              [](const Record& r) -> SqlValue { return qint64(static_cast<const Note&>(r).m_starred ? 1 : 0); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_starred = sql_value::toBoolean(v); } },
            { QStringLiteral("noteTypeRaw"), AttributeType::Text,
              [](const Record& r) -> SqlValue { return static_cast<const Note&>(r).m_noteTypeRaw; },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_noteTypeRaw = sql_value::toText(v, QStringLiteral("sticky")); } },
            { QStringLiteral("createdAt"), AttributeType::Date,
              [](const Record& r) -> SqlValue { return sql_value::fromDate(static_cast<const Note&>(r).m_createdAt); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_createdAt = sql_value::toDate(v); } },
            { QStringLiteral("updatedAt"), AttributeType::Date,
              [](const Record& r) -> SqlValue { return sql_value::fromDate(static_cast<const Note&>(r).m_updatedAt); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_updatedAt = sql_value::toDate(v); } },
            { QStringLiteral("isSoftDeleted"), AttributeType::Boolean,
              [](const Record& r) -> SqlValue { return qint64(static_cast<const Note&>(r).m_isSoftDeleted ? 1 : 0); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_isSoftDeleted = sql_value::toBoolean(v); } },
            { QStringLiteral("deletedAt"), AttributeType::OptionalDate,
              [](const Record& r) -> SqlValue { return sql_value::fromOptionalDate(static_cast<const Note&>(r).m_deletedAt); },
              [](Record& r, const SqlValue& v) { static_cast<Note&>(r).m_deletedAt = sql_value::toOptionalDate(v); } },
        },
        {
            { QStringLiteral("parentNote"), RecordType::Note,
              [](const Record& r) -> Record* { return static_cast<const Note&>(r).m_parentNote; },
              [](Record& r, Record* target) { static_cast<Note&>(r).m_parentNote = static_cast<Note*>(target); },
              QStringLiteral("childNotes"),
              [](Record& target, Record& source) { insertOrdered(static_cast<Note&>(target).m_childNotes, static_cast<Note*>(&source)); },
              [](Record& target, Record& source) { eraseFrom(static_cast<Note&>(target).m_childNotes, static_cast<Note*>(&source)); } },
        },
        {
            { QStringLiteral("childNotes"), true,
              [](const Record& r, std::vector<Record*>& out) {
                  const auto& list = static_cast<const Note&>(r).m_childNotes;
                  out.insert(out.end(), list.begin(), list.end());
              },
              [](Record& r) { static_cast<Note&>(r).m_childNotes.clear(); } },
            { QStringLiteral("chunks"), true,
              [](const Record& r, std::vector<Record*>& out) {
                  // Adds to whatever `out` already holds. Converting Chunk* to Record* needs the
                  // complete class, which is why Chunk.h is included here and not just declared as
                  // in the header; the same goes for photos.
                  const auto& list = static_cast<const Note&>(r).m_chunks;
                  out.insert(out.end(), list.begin(), list.end());
              },
              [](Record& r) { static_cast<Note&>(r).m_chunks.clear(); } },
            { QStringLiteral("photos"), true,
              [](const Record& r, std::vector<Record*>& out) {
                  const auto& list = static_cast<const Note&>(r).m_photos;
                  out.insert(out.end(), list.begin(), list.end());
              },
              [](Record& r) { static_cast<Note&>(r).m_photos.clear(); } },
        },
        {
            { QStringLiteral("richTextData"), [](Record& r) -> LargeValueSlot& { return static_cast<Note&>(r).m_richTextData; } },
        },
        {},
        []() -> std::unique_ptr<Record> { return std::unique_ptr<Record>(new Note(LoadingTag {})); },
    };
    return description;
}

const EntityDescription& Note::entity() const
{
    return entityDescription();
}

// Leaves the id empty and both dates null, with the other members at their header defaults. The
// factory in entityDescription() uses it, so a loaded note does not get a fresh id or the current
// time.
Note::Note(LoadingTag)
{
}

// Fills the members directly, without going through the setters. A tag list that cannot be encoded
// leaves the new note with no tags.
Note::Note(const QString& bodyText, const std::optional<QString>& title, const QString& color, const QStringList& tags,
           bool pinned, bool starred, NoteType noteType)
    : m_id(newRecordId())
    , m_bodyText(bodyText)
    , m_title(title)
    , m_color(color)
    , m_tagsRaw(encodeTags(tags).value_or(QStringLiteral("[]")))
    , m_pinned(pinned)
    , m_starred(starred)
    , m_noteTypeRaw(note_type::rawValue(noteType))
{
    // The clock is read twice, so updatedAt can be slightly later than createdAt on a new note;
    // equality of the two is no test for "never edited".
    m_createdAt = now();
    m_updatedAt = now();
}

// The relationship lists hold plain pointers: destroying them deletes no child note, chunk or
// photo.
Note::~Note() = default;

void Note::setId(const QString& id)
{
    // The string is the attribute's name in entityDescription(); the setters below follow the same
    // pattern, and a renamed attribute has to change in both places.
    assign(m_id, id, QStringLiteral("id"));
}

void Note::setBodyText(const QString& bodyText)
{
    // Assigned first, because the test below compares the cache with the body as it stands after
    // the change.
    assign(m_bodyText, bodyText, QStringLiteral("bodyText"));
    // The counted body is let go with it, not held until the row is painted again.
    if (m_checklistCache && m_checklistCache->first.constData() != m_bodyText.constData())
        m_checklistCache.reset();
}

void Note::setTitle(const std::optional<QString>& title)
{
    assign(m_title, title, QStringLiteral("title"));
}

void Note::setColor(const QString& color)
{
    assign(m_color, color, QStringLiteral("color"));
}

void Note::setTagsRaw(const QString& tagsRaw)
{
    assign(m_tagsRaw, tagsRaw, QStringLiteral("tagsRaw"));
}

void Note::setPinned(bool pinned)
{
    assign(m_pinned, pinned, QStringLiteral("pinned"));
}

void Note::setStarred(bool starred)
{
    assign(m_starred, starred, QStringLiteral("starred"));
}

void Note::setNoteTypeRaw(const QString& noteTypeRaw)
{
    assign(m_noteTypeRaw, noteTypeRaw, QStringLiteral("noteTypeRaw"));
}

void Note::setCreatedAt(const QDateTime& createdAt)
{
    // The same instant in UTC: 14:00 at two hours ahead of UTC is kept as 12:00.
    assign(m_createdAt, createdAt.toUTC(), QStringLiteral("createdAt"));
}

void Note::setUpdatedAt(const QDateTime& updatedAt)
{
    assign(m_updatedAt, updatedAt.toUTC(), QStringLiteral("updatedAt"));
}

const std::optional<QByteArray>& Note::richTextData() const
{
    return largeValue(m_richTextData, 0);
}

LargeValueRead Note::readRichTextData() const
{
    return readLargeValue(m_richTextData, 0);
}

LargeValueAccess Note::richTextDataAccess(qint64 readHereUpTo) const
{
    return largeValueAccess(m_richTextData, 0, readHereUpTo);
}

void Note::keepReadRichTextData(quint64 version, std::optional<QByteArray> data) const
{
    // `data` arrives by value and is moved on, so a caller that moves its bytes in avoids copying
    // a large body.
    keepReadLargeValue(m_richTextData, version, std::move(data));
}

void Note::setRichTextData(const std::optional<QByteArray>& data)
{
    setLargeValue(m_richTextData, data, QStringLiteral("richTextData"));
}

void Note::setIsSoftDeleted(bool isSoftDeleted)
{
    assign(m_isSoftDeleted, isSoftDeleted, QStringLiteral("isSoftDeleted"));
}

void Note::setDeletedAt(const std::optional<QDateTime>& deletedAt)
{
    std::optional<QDateTime> utc;
    // An absent date is passed on as absent, which is how restore() clears the deletion time.
    if (deletedAt)
        utc = deletedAt->toUTC();
    assign(m_deletedAt, utc, QStringLiteral("deletedAt"));
}

// With A above B above C, A finds C by walking C, B, A. C asked about A walks only A, reaches the
// top and answers false. A null candidate also gives false.
bool Note::isSelfOrDescendant(const Note* candidate) const
{
    // Walk up from the candidate: it lies below this note exactly when this note is among its
    // ancestors. The visited set ends the walk on a cycle that arrived from outside.
    std::unordered_set<const Note*> visited;
    for (const Note* note = candidate; note != nullptr; note = note->m_parentNote) {
        if (note == this)
            return true;
        // A note met twice means the walk is in a loop that does not contain this note, or the
        // test above would have matched.
        if (!visited.insert(note).second)
            return false;
    }
    return false;
}

bool Note::setParentNote(Note* parent, CycleCheck check)
{
    // The self test applies in both modes, so even checkedByCaller cannot make a note its own
    // parent. A null parent detaches the note and needs no walk.
    if (parent == this || (check == CycleCheck::walkAncestors && parent != nullptr && isSelfOrDescendant(parent)))
        return false;
    return setToOne(0, parent);
}

QString Note::displayTitle() const
{
    return displayTitleOf(m_title, m_bodyText);
}

QString Note::displayTitleOf(const std::optional<QString>& title, const QString& bodyText)
{
    // An empty title counts as no title. A real title is returned whole, however long; only a line
    // taken from the body is cut.
    if (title && !title->isEmpty())
        return *title;
    const QStringList lines = text::splitLines(bodyText, false);
    // `lines` is const, so both branches are const references and no string is copied; `first`
    // must not outlive `lines`.
    const QString& first = lines.isEmpty() ? bodyText : lines.first();
    return Graphemes::prefix(first, displayTitleLength);
}

QString Note::preview() const
{
    // With a title of its own the row can show the body from its start. Without one, the first
    // line already serves as the title and is left out below: "Milk", "Eggs", "Bread" on three
    // lines gives the title "Milk" and a preview of the last two.
    if (m_title && !m_title->isEmpty())
        return Graphemes::prefix(m_bodyText, previewLength);
    QStringList lines = text::splitLines(m_bodyText, true);
    if (lines.size() < 2)
        return QString();
    lines.removeFirst();
    // Trimmed before the cut, so blank lines after the title do not use up the 200.
    return Graphemes::prefix(text::trimmedWhitespaceAndNewlines(lines.join(QLatin1Char('\n'))), previewLength);
}

// Fills a mutable cache without a lock, so although it is const, calls on one note must not
// overlap across threads.
std::optional<std::pair<qsizetype, qsizetype>> Note::checklistCounts() const
{
    // Compares the buffer's address and length instead of the text, which keeps the check cheap
    // for a long body. The cache's own copy keeps the buffer shared, so an edit to m_bodyText
    // detaches to a new address. A result of "no checkboxes" is cached too.
    if (!m_checklistCache || m_checklistCache->first.constData() != m_bodyText.constData()
        || m_checklistCache->first.size() != m_bodyText.size())
        m_checklistCache.emplace(m_bodyText, NoteRowText::checklistCounts(m_bodyText));
    return m_checklistCache->second;
}

QStringList Note::tags() const
{
    // Compared by content, so a change to m_tagsRaw by any route is noticed without the setters
    // having to clear this cache.
    if (m_decodedTagsCache && m_decodedTagsCache->first == m_tagsRaw)
        return m_decodedTagsCache->second;
    auto decoded = decodeTags(m_tagsRaw);
    // A failed decode is not cached: text that is not a list of strings is parsed again on each
    // call.
    if (!decoded)
        return {};
    m_decodedTagsCache.emplace(m_tagsRaw, *decoded);
    return *decoded;
}

void Note::setTags(const QStringList& tags)
{
    setTagsRaw(encodeTags(tags).value_or(QStringLiteral("[]")));
}

int Note::activeChildCount() const
{
    // Direct children only; notes further down are not counted.
    return static_cast<int>(std::count_if(m_childNotes.begin(), m_childNotes.end(),
                                          [](const Note* child) { return !child->m_isSoftDeleted; }));
}

std::vector<Note*> Note::activeChildren() const
{
    std::vector<Note*> children;
    std::copy_if(m_childNotes.begin(), m_childNotes.end(), std::back_inserter(children),
                 [](const Note* child) { return !child->m_isSoftDeleted; });
    // Notes with equal times keep their order in m_childNotes: times of 10:00, 12:00 and 12:00
    // come out as the two 12:00 notes in list order, then the 10:00 one.
    std::stable_sort(children.begin(), children.end(),
                     [](const Note* a, const Note* b) { return a->m_updatedAt > b->m_updatedAt; });
    return children;
}

int Note::photoCount() const
{
    return static_cast<int>(m_photos.size());
}

void Note::softDelete()
{
    // Depth first, each note before its children and children in list order. The visited set
    // ends the walk on a cycle that arrived from outside (a hand-edited store, an archive).
    std::unordered_set<Note*> visited;
    // An explicit stack instead of recursion, so a deep tree does not use up the call stack.
    std::vector<Note*> pending { this };
    while (!pending.empty()) {
        Note* note = pending.back();
        pending.pop_back();
        if (!visited.insert(note).second)
            continue;
        note->setIsSoftDeleted(true);
        // Set on every note reached, including one deleted earlier, whose deletion time is
        // replaced.
        note->setDeletedAt(now());
        // Pushed in reverse because the back is taken first. For A with children B and C, and D
        // under B, the order is A, B, D, C.
        pending.insert(pending.end(), note->m_childNotes.rbegin(), note->m_childNotes.rend());
    }
}

void Note::restore()
{
    setIsSoftDeleted(false);
    setDeletedAt(std::nullopt);
    // Left in place, the restored note would still hang below a deleted one. It becomes a
    // top-level note and keeps its colour and tags; its own children stay as they are.
    if (m_parentNote != nullptr && m_parentNote->m_isSoftDeleted)
        setParentNote(nullptr);
}

bool Note::move(Note* newParent)
{
    if (newParent != nullptr && isSelfOrDescendant(newParent))
        return false;
    // Colour, tags and updatedAt are touched only once the link has been accepted, so a refusal
    // leaves them as they were.
    if (!setParentNote(newParent))
        return false;
    if (newParent != nullptr) {
        setColor(newParent->m_color);
        // Decoded and encoded again rather than copied as raw text: if the parent's tagsRaw cannot
        // be decoded, this note gets "[]". Notes below this one keep their own colour and tags.
        setTags(newParent->tags());
    }
    setUpdatedAt(now());
    return true;
}

} // namespace pellora
