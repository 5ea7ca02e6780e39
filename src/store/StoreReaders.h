#pragma once

#include "store/EntityDescription.h"
#include "store/SqliteConnection.h"
#include "store/StoreFileState.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pellora {

// Read-only connections to a store file, apart from the store's own connection.

// Opens the store at `path` for reading. SQLite reads a WAL store through an index and a journal
// beside it, which it makes when they are missing; in a folder this process cannot write it then
// cannot read the store at all. With no journal holding anything beside it, the file alone is the
// whole store, and it is read as it stands (`unchanging` is then set, and `stoodAt` to how the
// file stood before it was first read). Null, with `error`, when it cannot be opened at all; a
// failure of the reads themselves is left to the caller.
//
// Read as it stands, SQLite takes no lock and keeps what it read as if the file never changed
// (its `immutable` open); another program writing the file meanwhile (its owner, in a folder this
// process may not write) would show pages of two states side by side, which SQLite calls a
// damaged file. Such a reader is therefore used only while the file stands as it did when it was
// opened: see `isStillAsItStood` and `readSteadily`.
std::unique_ptr<SqliteConnection> openReader(const QString& path, SqliteConnection::Error* error,
                                             bool* unchanging = nullptr,
                                             std::optional<StoreFileStanding>* stoodAt = nullptr);

// Whether the file at `path` stands as `stoodAt` says.
bool isStillAsItStood(const QString& path, const std::optional<StoreFileStanding>& stoodAt);

// How many times a read as it stands is made again while the file keeps changing under it.
constexpr int readsWhileChanging = 4;
// The failure of a read that found the file changing each time: in use, never damaged.
SqliteConnection::Error keptChangingError();

// Runs `read` through a connection of its own to the store at `path` (openReader). A read as it
// stands during which the file changed is made again from the start on a new connection, so
// `read` keeps nothing from a run before. False with `error` when the store cannot be opened,
// `read` fails or the file kept changing.
bool readSteadily(const QString& path, const std::function<bool(SqliteConnection&, SqliteConnection::Error*)>& read,
                  SqliteConnection::Error* error);

// Reads every row `sql` selects (a store key, then a value) through a connection of its own, as
// long as the file at `path` is still `file`. It holds copies only, so it may run on any thread.
std::function<bool(std::vector<std::pair<qint64, SqlValue>>*)> keyedValuesReader(const QString& path,
                                                                                  const StoreFileIdentity& file,
                                                                                  const QString& sql);

// Reads the one blob `sql` selects for `key` through a connection of its own, likewise.
LargeValueReader blobReader(const QString& path, const StoreFileIdentity& file, const QString& sql, qint64 key);

} // namespace pellora
