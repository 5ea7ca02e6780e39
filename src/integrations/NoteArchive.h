#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Why an archive could not be read or imported, in the user's words.
struct NoteArchiveError {
    QString message;
};

// The note archive: one JSON document (version 2) that carries the whole library out of the app
// and back in. The records are plain values that own their texts and bytes; the operations that
// touch the store (archivedNote, importArchive, applyImport) run on the GUI thread, the others
// on any thread.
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

    // Limits on what a document may hold; beyond them it is refused before anything is built.
    static constexpr qint64 maximumArchiveBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr int maximumNesting = 32;
    static constexpr qsizetype maximumNotes = 1'000'000;
    static constexpr qsizetype maximumPhotosPerNote = 10'000;
    static constexpr qsizetype maximumTagsPerNote = 10'000;

    // ---- dates ----

    // "2024-03-05T14:07:09Z": UTC, whole seconds.
    static QString archiveDate(const QDateTime& moment);
    // The archive form, also with a fraction of a second or a numeric offset; none for anything else.
    static std::optional<QDateTime> parseArchiveDate(const QString& text);

    // ---- export ----

    // "pellora-ai-export-" + today's UTC date + ".json".
    static QString exportFileName(const QDateTime& now = QDateTime::currentDateTimeUtc());
    static ArchivedNote archivedNote(const Note& note);
    // The notes in the given order; nothing is filtered.
    static Container makeContainer(const std::vector<Note*>& notes, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The document: pretty-printed, keys in ascending order, "/" written as "\/", bytes as Base64.
    static QByteArray encode(const Container& container);
    static QByteArray exportArchive(const std::vector<Note*>& notes, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // ---- import ----

    // Reads a document strictly: a missing required key, a value of the wrong type, Base64 that
    // cannot be read or a document beyond the limits above fails it as a whole.
    // `progress` gets the share of the notes read so far (0...1, an estimate), now and then.
    static std::optional<Container> decode(const QByteArray& bytes, NoteArchiveError* error = nullptr,
                                           const std::function<void(double)>& progress = {});

    // Adds the archived notes the library does not have yet (by id, notes in Deleted Notes
    // included), links parents, adds photos, rebuilds the search passages and saves once.
    // Changes the context had before are saved first. On any failure the store is as it was.
    static std::optional<ImportCounts> importArchive(const QByteArray& bytes, ModelContext& context,
                                                     NoteArchiveError* error = nullptr);
    static std::optional<ImportCounts> applyImport(const Container& container, ModelContext& context,
                                                   NoteArchiveError* error = nullptr,
                                                   const std::function<void(qsizetype done, qsizetype total)>& progress = {});

    // "Imported 5 notes. Skipped 2 already in your library."
    static QString importSummary(qsizetype imported, qsizetype skipped);
};

} // namespace pellora
