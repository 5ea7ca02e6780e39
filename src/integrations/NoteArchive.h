#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QSet>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace pellora {

class ModelContext;
class Note;
struct ArchiveImportPlan;

// Why an archive could not be read or imported, in the user's words.
struct NoteArchiveError {
    QString message;
};

// The note archive: one JSON document (version 2) that carries the whole library out of the app
// and back in. The records are plain values that own their texts and bytes; the operations that
// touch the store (archivedNote, knownNoteIds, importArchive, applyImport) run on the GUI thread,
// the others on any thread.
class NoteArchive {
public:
    NoteArchive() = delete;

    static constexpr qint64 currentVersion = 2;

    struct ArchivedPhoto {
        QString id;
        qint64 sortOrder = 0;
        QString createdAt;
        std::optional<QByteArray> imageData;
        std::optional<QByteArray> thumbnailData;
        QString ocrText;
    };

    struct ArchivedNote {
        QString id;
        QString bodyText;
        std::optional<QString> title;
        QString color;
        QStringList tags;
        bool pinned = false;
        QString noteType;
        QString createdAt;
        QString updatedAt;
        std::optional<bool> starred;
        std::optional<QByteArray> richText;
        std::optional<QString> parentID;
        std::optional<std::vector<ArchivedPhoto>> photos;
    };

    struct Container {
        qint64 version = currentVersion;
        QString exportedAt;
        std::vector<ArchivedNote> notes;
    };

    struct ImportCounts {
        qsizetype imported = 0;
        qsizetype skipped = 0;
        // Sub-notes nested deeper than the store allows, placed at its deepest level.
        qsizetype placedAtLevelLimit = 0;
        friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
    };

    // Limits on what a document may hold; the reader stops at the first value beyond them.
    static constexpr qint64 maximumArchiveBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int maximumNesting = 32;
    static constexpr qsizetype maximumNotes = 1'000'000;
    static constexpr qsizetype maximumPhotosPerNote = 10'000;
    static constexpr qsizetype maximumTagsPerNote = 10'000;
    // One value: texts in UTF-8 bytes, rich text and images decoded. Ids, colours, types, dates
    // and tags are short; a body, title or recognised text is long.
    static constexpr qsizetype maximumShortTextBytes = 4 * 1024;
    static constexpr qsizetype maximumLongTextBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maximumDataBytes = 1024 * 1024 * 1024;

    // ---- dates ----

    // "2024-03-05T14:07:09Z": UTC, whole seconds.
    static QString archiveDate(const QDateTime& moment);
    // The archive form, also with a fraction of a second or a numeric offset; none for anything else.
    static std::optional<QDateTime> parseArchiveDate(const QString& text);

    // ---- export ----

    // "pellora-ai-export-" + today's UTC date + ".json".
    static QString exportFileName(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // None, with `error` saying which note and why, when a value kept outside the note's record
    // (its rich text, a photo) could not be read: an archive never carries a note short.
    static std::optional<ArchivedNote> archivedNote(const Note& note, NoteArchiveError* error = nullptr);
    // The notes in the given order; nothing is filtered. None when a note could not be read.
    static std::optional<Container> makeContainer(const std::vector<Note*>& notes, NoteArchiveError* error = nullptr,
                                                  const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The document: pretty-printed, keys in ascending order, "/" written as "\/", bytes as Base64.
    // A set `stop` ends the writing early with nothing.
    static QByteArray encode(const Container& container, const std::atomic<bool>* stop = nullptr);
    // Empty, with `error` set, when a note could not be read.
    static QByteArray exportArchive(const std::vector<Note*>& notes, const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                    NoteArchiveError* error = nullptr);

    // ---- import ----

    // Reads a document strictly as it streams in: a missing required key, a value of the wrong
    // type, Base64 that cannot be read or a value beyond the limits above fails it as a whole.
    // Only the archive's own keys are kept; any other value is checked and dropped as it passes,
    // so memory follows what is kept, not the file. `progress` gets the share of the input read
    // (0...1) now and then; a set `stop` ends the reading with no container.
    static std::optional<Container> decode(QIODevice& input, NoteArchiveError* error = nullptr,
                                           const std::function<void(double)>& progress = {},
                                           const std::atomic<bool>* stop = nullptr);
    static std::optional<Container> decode(const QByteArray& bytes, NoteArchiveError* error = nullptr,
                                           const std::function<void(double)>& progress = {});

    // The ids of every note in the store, those in Deleted Notes included: what an import skips.
    static QSet<QString> knownNoteIds(ModelContext& context);

    // Works out what importing `container` adds to a library holding `knownIds`, on any thread:
    // the notes to create (first of each id, not known), their dates, their search passages and
    // those of their photos' text. Fails when the new notes name each other as parents in a loop,
    // or when `stop` is set. `progress` gets the notes worked out so far.
    static std::optional<ArchiveImportPlan> planImport(Container container, const QSet<QString>& knownIds,
                                                       NoteArchiveError* error = nullptr,
                                                       const std::function<void(qsizetype done, qsizetype total)>& progress = {},
                                                       const std::atomic<bool>* stop = nullptr);

    // Adds the planned notes the library still does not have (by id), links parents, adds
    // photos and search passages and saves once. Changes the context had before are saved
    // first. On any failure the store is as it was. Time is linear in the notes and photos.
    static std::optional<ImportCounts> applyImport(ArchiveImportPlan plan, ModelContext& context,
                                                   NoteArchiveError* error = nullptr,
                                                   const std::function<void(qsizetype done, qsizetype total)>& progress = {});

    // decode, planImport and applyImport in one go, on the GUI thread.
    static std::optional<ImportCounts> importArchive(const QByteArray& bytes, ModelContext& context,
                                                     NoteArchiveError* error = nullptr);

    // "Imported 5 notes. Skipped 2 already in your library."
    static QString importSummary(qsizetype imported, qsizetype skipped);
};

} // namespace pellora
