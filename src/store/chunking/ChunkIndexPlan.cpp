/*
 * Rebuilds the notes' stored passages from a snapshot of their texts. Snapshot and plan hold ids
 * and strings rather than record pointers, so the cutting between them needs no context. Applying
 * the plan finds notes by id and compares texts, so an edit made meanwhile wins over stale
 * passages.
 */
#include "store/chunking/ChunkIndexPlan.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"

#include <QHash>

namespace pellora {

std::vector<NoteTextSnapshot> chunkIndexInput(ModelContext& context)
{
    std::vector<NoteTextSnapshot> notes;
    for (Note* note : context.fetch<Note>())
        notes.push_back({ note->id(), note->bodyText() }); // the texts are shared, not copied
    return notes;
}

std::optional<std::vector<NotePassagesPlan>> planChunkIndex(const std::vector<NoteTextSnapshot>& notes,
                                                            const std::function<void(qsizetype, qsizetype)>& progress,
                                                            const std::atomic<bool>* stop)
{
    std::vector<NotePassagesPlan> plan;
    plan.reserve(notes.size());
    const auto total = static_cast<qsizetype>(notes.size());
    for (const NoteTextSnapshot& note : notes) {
        // Looked at between notes, so a note already being cut is finished before the work ends.
        if (stop != nullptr && stop->load())
            return std::nullopt;
        plan.push_back({ note.noteId, note.bodyText, ChunkingService::notePassages(note.bodyText) });
        // Three notes report (1, 3), (2, 3) and (3, 3); with no notes the plan comes back empty,
        // not absent.
        if (progress)
            progress(static_cast<qsizetype>(plan.size()), total);
    }
    return plan;
}

std::optional<qsizetype> applyChunkIndex(ModelContext& context, const std::vector<NotePassagesPlan>& plan,
                                         StoreError* error)
{
    const std::vector<Chunk*> orphans =
        context.fetch<Chunk>([](const Chunk& c) { return c.note() == nullptr && c.photoAttachment() == nullptr; });
    for (Chunk* orphan : orphans)
        context.deleteRecord(orphan);
    QHash<QString, const NotePassagesPlan*> planned;
    planned.reserve(static_cast<qsizetype>(plan.size()));
    // The table points into plan's elements, so plan must stay unchanged until the loop over the
    // notes ends.
    for (const NotePassagesPlan& note : plan)
        planned.insert(note.noteId, &note);
    for (Note* note : context.fetch<Note>()) {
        // Null for a note that is not in the plan, which sends it to rechunk below.
        const NotePassagesPlan* passages = planned.value(note->id());
        if (passages != nullptr && passages->bodyText == note->bodyText())
            ChunkingService::replaceTextChunks(*note, context, passages->passages);
        else
            ChunkingService::rechunk(*note, context); // edited (or made) while the passages were cut
    }
    if (!context.save(error))
        return std::nullopt;
    return static_cast<qsizetype>(orphans.size());
}

} // namespace pellora
