#pragma once

#include "store/SearchResult.h"
#include "store/retrieval/PackedForm.h"
#include "store/retrieval/RetrievalVocabulary.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace pellora {

class Note;
class Record;

// What retrieval needs of one chunk that does not depend on the question. Made once per chunk
// (chunks never change) and shared, read-only. The text itself stays with the chunk.
struct ChunkFeatures {
    QString chunkId;
    PackedForm form; // the text in retrieval form: its words, in order
    qint64 startChar = 0;
    qint64 endChar = 0;
};

// What retrieval needs of one note that does not depend on the question. Made again when the
// note's title, body or tags change.
struct NoteFeatures {
    QString noteId;
    QString displayTitle;
    QString titleForm;
    qsizetype titleLength = 0;
    std::vector<int> titleWordIds; // its distinct words of at least two characters, sorted
    std::vector<int> titleTrigrams;
    QStringList tags;
    QStringList tagForms;
    std::vector<std::vector<int>> tagTrigrams;
};

// The notes and chunks to search, frozen: a value that may be scored on any thread while the
// store changes on its own. Its parts are shared with the index that made it, never copied.
struct RetrievalSnapshot {
    struct ChunkEntry {
        std::shared_ptr<const ChunkFeatures> features;
        QStringList keywordForms; // the chunk's keywords in retrieval form
    };
    struct NoteEntry {
        std::shared_ptr<const NoteFeatures> features;
        std::vector<ChunkEntry> chunks;
        // The note the entry was made of, for reading its hits' passages back: looked at on the
        // records' thread only (a worker only copies it).
        QPointer<const Note> note;
    };

    std::shared_ptr<const RetrievalVocabulary> vocabulary;
    std::vector<std::shared_ptr<const NoteEntry>> notes;
};

// What a snapshot is made of, taken on the records' thread in a moment: the index's entries as
// they stand (shared with it until it changes them) and the notes to search, in order, which are
// only looked up, never read. Made into the snapshot on any thread.
struct RetrievalSnapshotParts {
    QHash<const Record*, std::shared_ptr<const RetrievalSnapshot::NoteEntry>> entries;
    std::vector<const Record*> notes;
    std::shared_ptr<const RetrievalVocabulary> vocabulary;

    // The snapshot of `notes`: a note without an entry is left out (none is when the index took
    // the parts).
    RetrievalSnapshot assemble() const;
};

// Ranked retrieval over a snapshot; the same results as rankedRetrieval() over the notes the
// snapshot was taken of, but for the passages' texts, which the snapshot does not hold: they are
// left empty for fillPassageTexts (RankedRetrieval.h) on the records' thread. Safe on any thread.
QList<SearchResult> rankSnapshot(const RetrievalSnapshot& snapshot, const QString& query, qsizetype limit);

} // namespace pellora
