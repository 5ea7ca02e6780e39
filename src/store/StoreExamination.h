#pragma once

#include "store/StoreSchema.h"

#include <QString>

#include <optional>

namespace pellora {

// Looks at an existing store before anything writes to it, so that a damaged, foreign or newer
// file is refused unchanged. Returns why it is refused, or none; `needsSchema` is set for an
// empty database. A file that needs recovery is examined through a recovered copy.
std::optional<QString> examineExistingStore(const StoreSchema& schema, const QString& path, bool* needsSchema);

} // namespace pellora
