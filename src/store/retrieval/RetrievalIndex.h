#pragma once

#include "base/TurnBudget.h"
#include "store/retrieval/RetrievalSnapshot.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pellora {

class Chunk;
class ChunkAnnotation;
class ModelContext;
class Note;
class Record;

// Keeps what retrieval needs of every chunk and note that does not depend on the question (the
// chunk's words in retrieval form, their lengths and trigrams, the note's title and tags the same
// way), so a question only scores. Follows the context's changes: a deleted chunk or note drops
// its entry, a changed title, body or tag list remakes the note's, a changed annotation its
// keywords. Entries are made on first use; once a snapshot has been taken, new chunks get theirs
// soon after they are inserted, a frame's worth per event-loop turn, so that many passages at once (an
// index rebuild) never hold up the window; a snapshot taken meanwhile makes what it needs at once.
// Lives on the context's (GUI) thread.
class RetrievalIndex : public QObject {
    Q_OBJECT
public:
    explicit RetrievalIndex(ModelContext& context, QObject* parent = nullptr);
    ~RetrievalIndex() override;

    // The given notes and their chunks, frozen for scoring on any thread (rankSnapshot).
    RetrievalSnapshot snapshot(const std::vector<Note*>& notes);
    // The same, in parts that a worker assembles: here the entries a note lacks are made (those
    // of the notes changed since they were last taken) and the index's entries are shared, not
    // copied, so what this costs grows with the notes changed, not with every note's passages.
    RetrievalSnapshotParts snapshotParts(const std::vector<Note*>& notes);

    // Makes the entries of every note outside Deleted Notes ahead of the first question. The
    // texts' retrieval forms, the slow part, are made on a worker thread; the entries are made from
    // them back on this thread, a frame's worth of notes per event-loop turn, so the window stays
    // responsive. A note or chunk whose text changed meanwhile gets its form made afresh. `done`
    // runs once every entry exists (not when the index is destroyed first).
    void warmUp(std::function<void()> done = {});
    bool isWarmingUp() const { return m_warmingUp; }

    // How many chunks and notes have entries, and the memory they and the vocabulary hold,
    // roughly, in bytes.
    qsizetype chunkCount() const { return m_chunks.size(); }
    qsizetype noteCount() const { return m_notes.size(); }
    qsizetype approximateBytes() const;
    // Passages' forms the warm-up has made and not used yet: one batch's at most.
    qsizetype preparedFormCount() const { return m_preparedForms.size(); }

    // How long one event-loop turn of the warm-up or of reading inserted passages may take
    // (a frame by default; tests shorten it to see the turns).
    void setTurnBudget(std::chrono::microseconds budget) { m_turnBudget = budget; }
    // How many passages' forms one worker job of the warm-up makes (tests make it small).
    void setWarmUpBatch(qsizetype passages) { m_warmUpBatch = std::max<qsizetype>(1, passages); }

private:
    struct KeywordEntry {
        QString jsonData; // the payload the forms were made from
        QString kindRaw;
        QStringList forms;
        bool made = false;
    };

    std::shared_ptr<const ChunkFeatures> featuresOf(const Chunk& chunk);
    std::shared_ptr<const NoteFeatures> featuresOf(const Note& note);
    std::shared_ptr<const RetrievalSnapshot::NoteEntry> entryOf(const Note& note);
    void forgetEntryOf(const Note* note);
    QStringList keywordFormsOf(const Chunk& chunk);
    RetrievalVocabulary& writableVocabulary();
    // The retrieval form of a text: made by warmUp's worker when it holds this very text.
    QString formOf(const QString& text);
    struct WarmUpBatch;
    // The warm-up once the passages' texts are in: a batch's forms made on a worker, then its
    // notes' entries here, a turn's budget at a time, then the next batch.
    void prepareForms(std::function<void()> done);
    void formBatch(std::shared_ptr<std::vector<WarmUpBatch>> batches, size_t batch, std::function<void()> done);
    void warmSlice(std::shared_ptr<std::vector<WarmUpBatch>> batches, size_t batch, qsizetype from,
                   std::function<void()> done);

    void recordInserted(Record* record);
    void recordDeleted(Record* record);
    void recordChanged(Record* record, const QStringList& properties);
    void changesDiscarded();
    // Makes the entries of the next inserted chunks, and asks for another turn while some wait.
    void readInsertedChunks();

    QPointer<ModelContext> m_context;
    std::shared_ptr<RetrievalVocabulary> m_vocabulary;
    QHash<const Record*, std::shared_ptr<const ChunkFeatures>> m_chunks;
    QHash<const Record*, std::shared_ptr<const NoteFeatures>> m_notes;
    QHash<const Record*, KeywordEntry> m_keywords;
    // A note with its chunks and their keywords, as snapshots take it; dropped when any of them
    // changes (or the note goes), and made again when next asked for. Shared with the parts of
    // snapshots taken (copied on the next change while a worker holds them).
    QHash<const Record*, std::shared_ptr<const RetrievalSnapshot::NoteEntry>> m_entries;
    std::chrono::microseconds m_turnBudget = kTurnBudget;
    // The forms of a batch are used up before the next batch's are made, so the warm-up never
    // holds every passage's text and its form at once.
    qsizetype m_warmUpBatch = 1000;
    bool m_warm = false;
    bool m_warmingUp = false;
    // Forms made ahead by warmUp's worker, by text; used up as entries are made.
    QHash<QString, QString> m_preparedForms;
    // Chunks inserted since the index was warm, oldest first; one that goes meanwhile is skipped.
    QList<QPointer<const Chunk>> m_insertedChunks;
};

} // namespace pellora
