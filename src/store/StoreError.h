#pragma once

#include <QString>

#include <vector>

namespace pellora {

// What stopped the store, as far as the user can act on it.
enum class StoreFailure {
    other,
    busy,       // another program holds the store's lock past the busy timeout
    diskFull,
    readOnly,   // the file or its folder cannot be written
    damaged,    // the file is not a readable store any more
    diskError,  // the system reported an input/output error
    replaced,   // the file at the store's path is no longer the one opened (replaced or removed)
    // The two below belong to one record's change; every other kind stops the whole save.
    recordGone, // the row to change is no longer in the store
    conflict,   // the change breaks a rule of the store (a key already taken, a missing owner)
};

// True when the failure concerns one record's change only, so the other records can be written.
bool concernsOneRecord(StoreFailure failure);

// A pending change the store refused for its record alone. The change stays pending and is tried
// again with every later save; the other records' changes are written without it.
struct UnwrittenChange {
    QString entityName; // "Note", "Chunk", …
    QString recordId;   // the record's `id`
    StoreFailure failure = StoreFailure::other;
};

// Why the store could not be opened or saved, in words the user can read (shown verbatim by the
// store error view and in save failures).
struct StoreError {
    StoreError() = default;
    StoreError(QString text, StoreFailure kind = StoreFailure::other, std::vector<UnwrittenChange> refused = {})
        : message(std::move(text))
        , failure(kind)
        , unwritten(std::move(refused))
    {
    }

    QString message;
    StoreFailure failure = StoreFailure::other;
    // After a save: the changes that were refused record by record (see ModelContext).
    std::vector<UnwrittenChange> unwritten;
};

// The sentence a save that wrote nothing shows, by what stopped it; it tells the user the changes
// are kept.
QString saveFailureSentence(StoreFailure failure);

// The sentence of a store that can be read but not written, with why (the end of a sentence,
// "because …", see SqliteStore::whyNotWritten); it tells the user the changes are kept.
QString readOnlyStoreSentence(const QString& why);

// The sentence for changes refused record by record; `othersSaved` adds that the rest was saved.
QString unwrittenChangesSentence(const std::vector<UnwrittenChange>& unwritten, bool othersSaved);

} // namespace pellora
