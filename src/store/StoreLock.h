#pragma once

#include "store/StoreError.h"

#include <QString>

#include <memory>
#include <optional>

namespace pellora {

// Keeps one process at a time on a store file: an exclusive lock (flock) on a lock file beside
// it, "<store>.lock", held for as long as the object lives and released by the system when the
// process ends, however it ends. It is advisory: every copy of the app takes it before opening
// the store, and SQLite's own locking is untouched.
//
// The holder writes a note into the lock file (which session bus it answers on), so that a later
// copy can tell whether it can reach the holder at all.
class StoreLock {
public:
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // Takes the lock of the store at `storePath`. None while another process holds it, with the
    // sentence below (`StoreFailure::busy`). A lock file that cannot be made (a read-only folder)
    // or a file system without locks gives an unguarded lock: the store then opens as it would
    // without one rather than not at all.
    static std::unique_ptr<StoreLock> acquire(const QString& storePath, StoreError* error);

    // The lock file of the store at `storePath`.
    static QString lockFilePath(const QString& storePath);
    // What the current holder wrote into the lock file (empty when nothing or unreadable).
    static QString holderNote(const QString& storePath);
    // Replaces the note in the lock file (short, one line).
    void setHolderNote(const QString& note);

    // The sentence a copy gets while another one holds the store.
    static QString heldElsewhereSentence();

    // Who holds the lock of the store at `storePath`, as far as this process can tell: the
    // system's table of locks names the process, and a process running another program than
    // this one is not a copy of the app. A holder the table does not show (another namespace)
    // is a copy of the app when it left the note a copy leaves.
    struct Holder {
        enum class Kind { none, copyOfTheApp, anotherProgram, unknown };
        Kind kind = Kind::none;
        qint64 process = 0;
        QString program; // the other program's name, when known (plain text, short)
    };
    static Holder holder(const QString& storePath);
    // The sentence for a store `holder` holds.
    static QString heldSentence(const Holder& holder);

private:
    explicit StoreLock(int descriptor);

    int m_descriptor = -1;
};

} // namespace pellora
