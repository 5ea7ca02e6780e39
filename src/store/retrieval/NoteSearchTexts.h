#pragma once

#include "store/retrieval/NoteTextFilter.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <vector>

namespace pellora {

class ModelContext;
class Note;
class Record;

// The active notes' search texts (NoteSearchText), kept between searches as a value a worker can
// search while the store changes: taking them costs the notes changed since the last take, not
// every note. Each note's entry is made again on the first take after its text, title, tags,
// photos' text, edit date or place in Deleted Notes changed. Lives on the context's thread.
class NoteSearchTexts : public QObject {
    Q_OBJECT
public:
    struct Entry {
        NoteSearchText text;
        qint64 updatedAt = 0; // ms since the epoch: the newest edited come first
        qint64 storeKey = 0;  // then the store's order
        QPointer<Note> note;  // read on the context's thread only
    };
    // Shared between copies until one changes: a copy handed to a worker costs nothing, and the
    // next change here copies the table's nodes (the texts themselves stay shared).
    using Table = QHash<const Note*, Entry>;

    explicit NoteSearchTexts(ModelContext& context, QObject* parent = nullptr);

    // The active notes' texts as they stand now.
    Table take();

    // On any thread: the entries whose text holds `searchText` (NoteTextFilter's plain search),
    // newest edited first. Gives up and answers none once `stop` is set.
    static std::vector<Entry> matching(const QString& searchText, const Table& table,
                                       const std::atomic<bool>* stop = nullptr);
    // On the context's thread: the notes of `entries` still there and not in Deleted Notes, in order.
    static std::vector<Note*> activeNotes(const std::vector<Entry>& entries);

private:
    void noteChanged(Note* note);
    void recordInserted(Record* record);
    void recordDeleted(Record* record);
    void recordChanged(Record* record, const QStringList& properties);

    QPointer<ModelContext> m_context;
    Table m_table;
    // The notes whose entries are to be made again (or dropped) at the next take.
    QHash<const Note*, QPointer<Note>> m_changed;
    bool m_madeAll = false; // false: every entry is made at the next take
};

} // namespace pellora
