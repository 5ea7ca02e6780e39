// Importing a note archive into the store. Planning (on any thread) picks the new notes, checks
// their parent links for loops and cuts their search passages; applying (on the GUI thread)
// creates the notes, links parents, adds photos and passages, and one save writes it all.
#include "integrations/NoteArchive.h"

#include "integrations/ArchiveImportPlan.h"

#include "integrations/EarlierChanges.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreError.h"
#include "store/SubNoteDepth.h"
#include "store/chunking/ChunkingService.h"
#include "store/chunking/PhotoChunks.h"

#include <QHash>

namespace pellora {

namespace {

bool fail(NoteArchiveError* error, const QString& message)
{
    if (error != nullptr)
        error->message = message;
    return false;
}

// An id from the file, short enough to quote in a sentence.
QString quoted(const QString& id)
{
    return QStringLiteral("“%1”").arg(id.size() > 60 ? id.left(60) + QChar(0x2026) : id);
}

// The notes the import would create, linked by their archived parent ids, must form a tree:
// every tree walk of the app (sub-note lists, moving, deleting) would otherwise go round for
// ever. Returns the id of one note on a loop, or none.
std::optional<QString> findParentLoop(const NoteArchive::Container& container, const std::vector<qsizetype>& created,
                                      const QHash<QString, qsizetype>& createdIndex)
{
    enum class Mark : char { unvisited, onPath, done };
    std::vector<Mark> marks(container.notes.size(), Mark::unvisited);
    const auto parentOf = [&](qsizetype index) -> std::optional<qsizetype> {
        const auto& note = container.notes[static_cast<size_t>(index)];
        if (!note.parentID || *note.parentID == note.id)
            return std::nullopt;
        const auto it = createdIndex.constFind(*note.parentID);
        if (it == createdIndex.constEnd())
            return std::nullopt;
        return *it;
    };
    for (const qsizetype start : created) {
        std::vector<qsizetype> path;
        std::optional<qsizetype> current = start;
        while (current && marks[static_cast<size_t>(*current)] == Mark::unvisited) {
            marks[static_cast<size_t>(*current)] = Mark::onPath;
            path.push_back(*current);
            current = parentOf(*current);
        }
        if (current && marks[static_cast<size_t>(*current)] == Mark::onPath)
            return container.notes[static_cast<size_t>(*current)].id;
        for (const qsizetype index : path)
            marks[static_cast<size_t>(index)] = Mark::done;
    }
    return std::nullopt;
}

// Links each created note to the note its archive names as parent: one created by this import
// or one the library had. Each link is a constant step: the created notes were checked for loops
// as a whole (findParentLoop), and a note the library had is never below a created one.
void linkParents(const std::vector<std::pair<Note*, ArchiveImportPlan::Note*>>& created,
                 const QHash<QString, Note*>& known)
{
    for (const auto& [note, planned] : created) {
        const std::optional<QString>& parentID = planned->archived.parentID;
        if (!parentID)
            continue;
        Note* parent = known.value(*parentID, nullptr);
        if (parent != nullptr && parent != note)
            note->setParentNote(parent, Note::CycleCheck::checkedByCaller);
    }
}

} // namespace

QSet<QString> NoteArchive::knownNoteIds(ModelContext& context)
{
    const std::vector<Note*> notes = context.fetch<Note>();
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(notes.size()));
    for (const Note* note : notes)
        ids.insert(note->id());
    return ids;
}

std::optional<ArchiveImportPlan> NoteArchive::planImport(Container container, const QSet<QString>& knownIds,
                                                         NoteArchiveError* error,
                                                         const std::function<void(qsizetype, qsizetype)>& progress,
                                                         const std::atomic<bool>* stop)
{
    ArchiveImportPlan plan;
    std::vector<qsizetype> created;
    QHash<QString, qsizetype> createdIndex;
    for (qsizetype i = 0; i < static_cast<qsizetype>(container.notes.size()); ++i) {
        const QString& id = container.notes[static_cast<size_t>(i)].id;
        if (knownIds.contains(id) || createdIndex.contains(id)) {
            ++plan.skipped;
            continue;
        }
        createdIndex.insert(id, i);
        created.push_back(i);
    }
    if (const auto loop = findParentLoop(container, created, createdIndex)) {
        fail(error, QStringLiteral("This archive can't be imported: its notes name each other as parents in a loop "
                                   "(note %1). Nothing was imported.")
                        .arg(quoted(*loop)));
        return std::nullopt;
    }

    // Cutting the search passages is most of the work here.
    const auto total = static_cast<qsizetype>(created.size());
    plan.notes.reserve(created.size());
    for (const qsizetype index : created) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            fail(error, QStringLiteral("The import was stopped before anything was added."));
            return std::nullopt;
        }
        ArchivedNote& archived = container.notes[static_cast<size_t>(index)];
        ArchiveImportPlan::Note note;
        note.createdAt = parseArchiveDate(archived.createdAt);
        note.updatedAt = parseArchiveDate(archived.updatedAt);
        note.passages = ChunkingService::notePassages(archived.bodyText);
        if (archived.photos) {
            note.photos.reserve(archived.photos->size());
            for (ArchivedPhoto& archivedPhoto : *archived.photos) {
                ArchiveImportPlan::Photo photo;
                photo.createdAt = parseArchiveDate(archivedPhoto.createdAt);
                if (!archivedPhoto.ocrText.isEmpty())
                    photo.passages = photoPassages(archivedPhoto.ocrText);
                photo.archived = std::move(archivedPhoto);
                note.photos.push_back(std::move(photo));
            }
            archived.photos.reset();
        }
        note.archived = std::move(archived);
        plan.notes.push_back(std::move(note));
        if (progress)
            progress(static_cast<qsizetype>(plan.notes.size()), total);
    }
    return plan;
}

std::optional<NoteArchive::ImportCounts> NoteArchive::importArchive(const QByteArray& bytes, ModelContext& context,
                                                                    NoteArchiveError* error)
{
    std::optional<Container> container = decode(bytes, error);
    if (!container)
        return std::nullopt;
    std::optional<ArchiveImportPlan> plan = planImport(std::move(*container), knownNoteIds(context), error);
    if (!plan)
        return std::nullopt;
    return applyImport(std::move(*plan), context, error);
}

std::optional<NoteArchive::ImportCounts> NoteArchive::applyImport(ArchiveImportPlan plan, ModelContext& context,
                                                                  NoteArchiveError* error,
                                                                  const std::function<void(qsizetype, qsizetype)>& progress)
{
    // What the user changed before is written on its own, so that a failed import can be taken
    // back without taking their edits with it.
    if (QString message; !saveEarlierChanges(context, &message)) {
        fail(error, QStringLiteral("Your notes couldn't be saved before the import, so nothing was imported. %1").arg(message));
        return std::nullopt;
    }

    // The library may have changed since the plan was made: its notes are looked up again.
    QHash<QString, Note*> known;
    const std::vector<Note*> existing = context.fetch<Note>();
    known.reserve(static_cast<qsizetype>(existing.size() + plan.notes.size()));
    for (Note* note : existing)
        known.insert(note->id(), note); // a later note of the same id replaces an earlier one

    ImportCounts counts;
    counts.skipped = plan.skipped;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<std::pair<Note*, ArchiveImportPlan::Note*>> created;
    created.reserve(plan.notes.size());
    for (ArchiveImportPlan::Note& planned : plan.notes) {
        const ArchivedNote& archived = planned.archived;
        if (known.contains(archived.id)) {
            ++counts.skipped;
            continue;
        }
        auto note = std::make_unique<Note>(archived.bodyText, archived.title, archived.color, archived.tags,
                                           archived.pinned, archived.starred.value_or(false),
                                           archived.noteType == QLatin1String("minutes") ? NoteType::minutes : NoteType::sticky);
        note->setId(archived.id);
        note->setRichTextData(archived.richText);
        if (planned.createdAt)
            note->setCreatedAt(*planned.createdAt);
        if (planned.updatedAt)
            note->setUpdatedAt(*planned.updatedAt);
        Note* inserted = context.insert(std::move(note));
        known.insert(archived.id, inserted);
        created.emplace_back(inserted, &planned);
        ++counts.imported;
    }

    linkParents(created, known);

    const auto total = static_cast<qsizetype>(created.size());
    qsizetype done = 0;
    for (auto& [note, planned] : created) {
        for (const ArchiveImportPlan::Photo& plannedPhoto : planned->photos) {
            const ArchivedPhoto& archivedPhoto = plannedPhoto.archived;
            auto* photo = context.insert(std::make_unique<PhotoAttachment>(
                archivedPhoto.imageData, archivedPhoto.thumbnailData, archivedPhoto.sortOrder, note));
            if (plannedPhoto.createdAt)
                photo->setCreatedAt(*plannedPhoto.createdAt);
            if (!archivedPhoto.ocrText.isEmpty()) {
                photo->setOcrText(archivedPhoto.ocrText);
                photo->setOcrProcessedAt(now);
                photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::completed));
                rebuildPhotoChunks(*photo, context, plannedPhoto.passages);
            }
        }
        for (auto& chunk : ChunkingService::makeChunks(*note, planned->passages))
            context.insert(std::move(chunk));
        if (progress)
            progress(++done, total);
    }

    std::vector<Note*> notes;
    notes.reserve(created.size());
    for (const auto& entry : created)
        notes.push_back(entry.first);
    counts.placedAtLevelLimit = limitSubNoteLevels(notes);

    StoreError storeError;
    if (!context.save(&storeError)) {
        // Nothing half-imported stays behind, whatever the context keeps after a failed save.
        context.rollback();
        fail(error, QStringLiteral("The notes couldn't be imported, and nothing was added. %1").arg(storeError.message));
        return std::nullopt;
    }
    return counts;
}

} // namespace pellora
