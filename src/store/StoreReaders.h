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
// whole store, and it is read as it stands (`unchanging` is then set). Null, with `error`, when
// it cannot be opened at all; a failure of the reads themselves is left to the caller.
std::unique_ptr<SqliteConnection> openReader(const QString& path, SqliteConnection::Error* error,
                                             bool* unchanging = nullptr);

// Reads every row `sql` selects (a store key, then a value) through a connection of its own, as
// long as the file at `path` is still `file`. It holds copies only, so it may run on any thread.
std::function<bool(std::vector<std::pair<qint64, SqlValue>>*)> keyedValuesReader(const QString& path,
                                                                                  const StoreFileIdentity& file,
                                                                                  const QString& sql);

// Reads the one blob `sql` selects for `key` through a connection of its own, likewise.
LargeValueReader blobReader(const QString& path, const StoreFileIdentity& file, const QString& sql, qint64 key);

} // namespace pellora
