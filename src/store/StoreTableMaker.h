#pragma once

#include "store/SqliteConnection.h"
#include "store/StoreEntityDescriptions.h"

#include <QString>

namespace pellora {

// Makes the tables of a store from its entity descriptions: each entity's row table, a side table
// for each value kept outside the main record, and the metadata that names the schema's version.
// The names here are the ones the store's statements and its file check use.

// The table of the store's own facts, and the key under which it names the schema's version.
inline const QString storeMetadataTable = QStringLiteral("StoreMetadata");
inline const QString schemaVersionKey = QStringLiteral("schemaVersion");

// An identifier quoted for SQL. Identifiers come from the schema tables in this program, never
// from outside input; quoting keeps names such as "text" from being read as keywords.
QString quotedIdentifier(const QString& identifier);

// The side table that holds an entity's value kept outside the main record (an index into
// EntityDescription::largeValues), keyed by its owner's store key.
QString sideTable(const EntityDescription& entity, int index);

// Creates every table of `schema` and records its version, in one transaction on `db`.
bool createTables(SqliteConnection& db, const StoreEntityDescriptions& schema, SqliteConnection::Error* error);

} // namespace pellora
