#pragma once

#include "store/SqliteConnection.h"
#include "store/StoreSchema.h"

#include <QString>

#include <optional>

namespace pellora {

// The tables of a schema, generated from its entity descriptions: each entity's row table, a
// side table for each value kept outside the main record, and the metadata that names the
// schema's version.

// An identifier quoted for SQL. Identifiers come from the schema tables in this program, never
// from outside input; quoting keeps names such as "text" from being read as keywords.
QString quotedIdentifier(const QString& identifier);

// The side table that holds an entity's value kept outside the main record (an index into
// EntityDescription::largeValues), keyed by its owner's store key.
QString sideTable(const EntityDescription& entity, int index);

// Creates every table of `schema` and records its version, in one transaction on `db`.
bool createTables(SqliteConnection& db, const StoreSchema& schema, SqliteConnection::Error* error);

// Why the store `reader` shows cannot be opened by this version, or none. `needsSchema` is set
// for a database with no tables yet. When a query fails because the file needs recovery,
// `needsRecovery` is set and nothing else is decided.
std::optional<QString> examineTables(SqliteConnection& reader, const StoreSchema& schema, const QString& path,
                                     bool* needsSchema, bool* needsRecovery);

} // namespace pellora
