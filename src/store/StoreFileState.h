#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pellora {

// What is at a store's path: which file it is, how large, whether it may be written, and the
// journals SQLite keeps beside it. None of these opens a connection.

// Which file a path names (its device and inode), to tell the file opened from one put in its
// place later.
struct StoreFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const StoreFileIdentity&, const StoreFileIdentity&) = default;
};
std::optional<StoreFileIdentity> fileIdentity(const QString& path);

// How the file at a path and the log beside it stand: which file, its size and its times. Any
// write changes it (within the file system's clock, a few milliseconds on most); read without
// opening either file.
struct StoreFileStanding {
    StoreFileIdentity file;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    qint64 logSize = -1; // none beside it
    qint64 logModifiedNs = 0;
    friend bool operator==(const StoreFileStanding&, const StoreFileStanding&) = default;
};
std::optional<StoreFileStanding> fileStanding(const QString& path);

// True when nothing at all is at `path` (a file removed); false when something is, or it cannot
// be told.
bool isNothingAt(const QString& path);

// The size of the file at `path`; -1 when there is none.
qint64 sizeOf(const QString& path);

// None when the file starts like an SQLite database, else why it does not (in the user's words).
std::optional<QString> headerProblem(const QString& path);

// The store and the journals beside it are the user's alone. A reader of a store without write
// permission makes its journals without it too (SQLite gives them the store's mode), and a
// journal that cannot be written refuses every save as surely as the store itself.
void makePrivate(const QString& path);

// True when a journal beside the store is there and this process may not write it. Asked without
// opening it: closing a file would drop the locks SQLite holds on it.
bool journalRefusesWrites(const QString& path);

// Why this process cannot write the store at `path`, as the end of a sentence ("because …");
// none when nothing beside it refuses a write.
std::optional<QString> whyNotWritable(const QString& path);

// True when `path` holds no store at all: no file, or an empty one with no journal that could
// hold anything. Journal files of a store that is gone would be applied to a new store placed at
// the same name, so they are moved out of the way (kept aside when they hold something).
bool holdsNothing(const QString& path);

} // namespace pellora
