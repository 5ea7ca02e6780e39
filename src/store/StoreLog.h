#pragma once

#include <QLoggingCategory>

namespace pellora {

// The store's log ("pellora.store"), shared by the files that make up SqliteStore and ModelContext.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

} // namespace pellora
