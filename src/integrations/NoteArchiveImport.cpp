// Importing a note archive into the store: one pass creates the new notes, a second links
// parents, adds photos and rebuilds search passages, and one save writes it all.
#include "integrations/NoteArchive.h"

#include "integrations/EarlierChanges.h"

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

} // namespace

std::optional<NoteArchive::ImportCounts> NoteArchive::importArchive(const QByteArray& bytes, ModelContext& context,
                                                                    NoteArchiveError* error)
{
    std::optional<Container> container = decode(bytes, error);
    if (!container)
        return std::nullopt;
    return applyImport(*container, context, error);
}

std::optional<NoteArchive::ImportCounts> NoteArchive::applyImport(const Container& container, ModelContext& context,
                                                                  NoteArchiveError* error,
                                                                  const std::function<void(qsizetype, qsizetype)>& progress)
{
    // What the user changed before is written on its own, so that a failed import can be taken
    // back without taking their edits with it.
    if (QString message; !saveEarlierChanges(context, &message)) {
        fail(error, QStringLiteral("Your notes couldn't be saved before the import, so nothing was imported. %1").arg(message));
        return std::nullopt;
    }

    QHash<QString, Note*> known;
    const std::vector<Note*> existing = context.fetch<Note>();
    known.reserve(static_cast<qsizetype>(existing.size() + container.notes.size()));
    for (Note* note : existing)
        known.insert(note->id(), note); // a later note of the same id replaces an earlier one

    ImportCounts counts;
    std::vector<qsizetype> created;
    QHash<QString, qsizetype> createdIndex;
    for (qsizetype i = 0; i < static_cast<qsizetype>(container.notes.size()); ++i) {
        const QString& id = container.notes[static_cast<size_t>(i)].id;
        if (known.contains(id) || createdIndex.contains(id)) {
            ++counts.skipped;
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

    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<Note*> notes;
    notes.reserve(created.size());
    for (const qsizetype index : created) {
        const ArchivedNote& archived = container.notes[static_cast<size_t>(index)];
        auto note = std::make_unique<Note>(archived.bodyText, archived.title, archived.color, archived.tags,
                                           archived.pinned, archived.starred.value_or(false),
                                           archived.noteType == QLatin1String("minutes") ? NoteType::minutes : NoteType::sticky);
        note->setId(archived.id);
        note->setRichTextData(archived.richText);
        if (const auto createdAt = parseArchiveDate(archived.createdAt))
            note->setCreatedAt(*createdAt);
        if (const auto updatedAt = parseArchiveDate(archived.updatedAt))
            note->setUpdatedAt(*updatedAt);
        Note* inserted = context.insert(std::move(note));
        known.insert(archived.id, inserted);
        notes.push_back(inserted);
        ++counts.imported;
    }

    const auto total = static_cast<qsizetype>(notes.size());
    for (qsizetype i = 0; i < total; ++i) {
        Note* note = notes[static_cast<size_t>(i)];
        const ArchivedNote& archived = container.notes[static_cast<size_t>(created[static_cast<size_t>(i)])];
        if (archived.parentID) {
            Note* parent = known.value(*archived.parentID, nullptr);
            if (parent != nullptr && parent != note)
                note->setParentNote(parent); // cannot close a loop: checked above
        }
        if (archived.photos) {
            for (const ArchivedPhoto& archivedPhoto : *archived.photos) {
                auto* photo = context.insert(std::make_unique<PhotoAttachment>(
                    archivedPhoto.imageData, archivedPhoto.thumbnailData, archivedPhoto.sortOrder, note));
                if (const auto createdAt = parseArchiveDate(archivedPhoto.createdAt))
                    photo->setCreatedAt(*createdAt);
                if (!archivedPhoto.ocrText.isEmpty()) {
                    photo->setOcrText(archivedPhoto.ocrText);
                    photo->setOcrProcessedAt(now);
                    photo->setOcrStatus(PhotoAttachment::rawValue(PhotoAttachment::OCRStatus::completed));
                    rebuildPhotoChunks(*photo, context);
                }
            }
        }
        ChunkingService::rechunk(*note, context);
        if (progress)
            progress(i + 1, total);
    }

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
