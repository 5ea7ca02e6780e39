#pragma once

#include "store/SqliteConnection.h"
#include "store/StoreEntityDescriptions.h"

#include <QString>

#include <optional>

namespace pellora {

// Looks at an existing store before anything writes to it, so that a damaged, foreign or newer
// file is refused unchanged. Returns why it is refused, or none; `needsSchema` is set for an
// empty database. A file that needs recovery is examined through a recovered copy.
std::optional<QString> examineExistingStore(const StoreEntityDescriptions& schema, const QString& path, bool* needsSchema);

// Why the store `reader` shows cannot be opened by this version, or none. `needsSchema` is set
// for a database with no tables yet. When a query fails because the file needs recovery,
// `needsRecovery` is set and nothing else is decided.
std::optional<QString> examineTables(SqliteConnection& reader, const StoreEntityDescriptions& schema, const QString& path,
                                     bool* needsSchema, bool* needsRecovery);

} // namespace pellora
