/*
 * Keeps a table of search texts in step with the store lazily: the context's signals only mark
 * notes, and take() then makes the marked entries again, or the whole table while m_madeAll is
 * false. The returned table is a value that matching() can search on another thread without
 * reading a Note. Its entries go back through activeNotes() on the context's thread, which drops
 * notes that were deleted in the meantime.
 */
#include "store/retrieval/NoteSearchTexts.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"

#include <algorithm>

namespace pellora {

namespace {

bool isActive(const Note& note)
{
    return !note.isDeleted() && !note.isSoftDeleted();
}

NoteSearchTexts::Entry entryOf(Note& note)
{
    return NoteSearchTexts::Entry{NoteSearchText::of(note), note.updatedAt().toMSecsSinceEpoch(), note.storeKey(), &note};
}

} // namespace

NoteSearchTexts::NoteSearchTexts(ModelContext& context, QObject* parent)
    : QObject(parent)
    , m_context(&context)
{
    connect(&context, &ModelContext::recordInserted, this, &NoteSearchTexts::recordInserted);
    connect(&context, &ModelContext::recordDeleted, this, &NoteSearchTexts::recordDeleted);
    connect(&context, &ModelContext::recordChanged, this, &NoteSearchTexts::recordChanged);
    // The handler is not told which notes were affected, so marking single notes is not possible
    // and the next take starts over.
    connect(&context, &ModelContext::changesDiscarded, this, [this] { m_madeAll = false; });
}

void NoteSearchTexts::noteChanged(Note* note)
{
    // Before the full build there is nothing to mark, as that build reads the notes anyway. A note
    // changed many times between two takes is held once and made again once.
    if (m_madeAll && note != nullptr)
        m_changed.insert(note, note);
}

void NoteSearchTexts::recordInserted(Record* record)
{
    if (auto* note = qobject_cast<Note*>(record))
        noteChanged(note);
    else if (auto* photo = qobject_cast<PhotoAttachment*>(record))
        noteChanged(photo->note());
}

void NoteSearchTexts::recordDeleted(Record* record)
{
    // Its note, when it had one, tells of its list of photos right after.
    if (auto* note = qobject_cast<Note*>(record))
        noteChanged(note);
}

void NoteSearchTexts::recordChanged(Record* record, const QStringList& properties)
{
    if (auto* note = qobject_cast<Note*>(record)) {
        // Its passages are cut anew after each edit: their list is not what a search reads.
        if (properties != QStringList{QStringLiteral("chunks")})
            noteChanged(note);
    } else if (auto* photo = qobject_cast<PhotoAttachment*>(record)) {
        // The photo's text is part of its note's entry, so the note is marked; noteChanged()
        // ignores the null of a photo without one.
        noteChanged(photo->note());
    }
}

NoteSearchTexts::Table NoteSearchTexts::take()
{
    if (!m_context)
        return {};
    if (!m_madeAll) {
        m_table.clear();
        // Marks still pending are covered by the full build.
        m_changed.clear();
        for (Note* note : m_context->fetch<Note>([](const Note& n) { return !n.isSoftDeleted(); }))
            m_table.insert(note, entryOf(*note));
        m_madeAll = true;
        return m_table;
    }
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it) {
        // Null once the note object is destroyed. The raw key is then used only to find and remove
        // the entry and is never followed.
        Note* note = it.value();
        if (note != nullptr && isActive(*note))
            m_table.insert(it.key(), entryOf(*note));
        else
            m_table.remove(it.key());
    }
    m_changed.clear();
    return m_table;
}

std::vector<NoteSearchTexts::Entry> NoteSearchTexts::matching(const QString& searchText, const Table& table,
                                                             const std::atomic<bool>* stop)
{
    // Filled in step with `texts`, so a position answered for one is valid in the other. The
    // pointers hold because `table` is not changed here.
    std::vector<const Entry*> entries;
    entries.reserve(std::size_t(table.size()));
    std::vector<NoteSearchText> texts;
    texts.reserve(std::size_t(table.size()));
    for (const Entry& entry : table) {
        entries.push_back(&entry);
        texts.push_back(entry.text);
    }
    std::vector<Entry> found;
    for (const qsizetype at : NoteTextFilter::matchingPositions(searchText, texts, stop))
        found.push_back(*entries[std::size_t(at)]);
    // A hash has no useful order, so the sort alone decides it: edit times 500, 900, 500 with
    // store keys 7, 3, 2 come out as keys 3, 2, 7.
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.updatedAt != b.updatedAt ? a.updatedAt > b.updatedAt : a.storeKey < b.storeKey;
    });
    return found;
}

std::vector<Note*> NoteSearchTexts::activeNotes(const std::vector<Entry>& entries)
{
    std::vector<Note*> notes;
    notes.reserve(entries.size());
    for (const Entry& entry : entries)
        if (entry.note != nullptr && isActive(*entry.note))
            notes.push_back(entry.note.data());
    return notes;
}

} // namespace pellora
