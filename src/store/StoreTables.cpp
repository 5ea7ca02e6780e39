/*
 * Makes the tables of a store and judges whether an existing file can be used as one.
 * examineTables goes from the general to the particular: can the file be read, has it any tables,
 * is it a store, is its version the schema's, and are all tables and columns there. It stops at
 * the first obstacle and returns it as a sentence for the user. A database without tables is
 * reported through `needsSchema`, the state createTables starts from. Both sides build side table
 * names with sideTable, and columnsWritten has to list the same columns that createTables makes.
 */
#include "store/StoreTables.h"

#include "store/SqliteResultCode.h"
#include "store/StoreFileState.h"

#include <QSet>
#include <QStringList>

namespace pellora {

namespace {

// The statements below spell this table's name out themselves, so a new name has to be changed
// there as well.
const QString metadataTable = QStringLiteral("StoreMetadata");
const QString versionKey = QStringLiteral("schemaVersion");
// createTables stores the entity names under this key, joined by commas, as in "A,B".
// examineTables decides without reading it.
const QString recordTypesKey = QStringLiteral("recordTypes");

// NOT NULL makes SQLite refuse a row that lacks the value; only OptionalText and OptionalDate
// leave it out. Booleans and dates are kept as integers.
QString columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::Text:
        return QStringLiteral("TEXT NOT NULL");
    case AttributeType::OptionalText:
        return QStringLiteral("TEXT");
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return QStringLiteral("INTEGER NOT NULL");
    case AttributeType::Real:
        return QStringLiteral("REAL NOT NULL");
    case AttributeType::OptionalDate:
        return QStringLiteral("INTEGER");
    }
    // Reached only by a value that none of the cases names.
    return QStringLiteral("BLOB");
}

const EntityDescription* entityOfType(const StoreSchema& schema, RecordType type)
{
    for (const auto* entity : schema.entities)
        if (entity->type == type)
            return entity;
    return nullptr;
}

// Looks up the target entity, then its to-many whose name is this relationship's `inverse`, and
// returns that one's cascade flag. When either is not found the answer is false, so rows are never
// deleted along with their target unless the schema says so.
bool inverseCascades(const StoreSchema& schema, const ToOneDescription& relationship)
{
    const auto* target = entityOfType(schema, relationship.target);
    if (target == nullptr)
        return false;
    for (const auto& toMany : target->toMany)
        if (toMany.name == relationship.inverse)
            return toMany.cascade;
    return false;
}

// The columns the app writes into each table of `entity`: its row's, then each side table's.
std::vector<std::pair<QString, QStringList>> columnsWritten(const EntityDescription& entity)
{
    // These names are unquoted, since missingColumns compares them with the names SQLite reports.
    // A column added to createTables must be added here too, or its absence from a file goes
    // unnoticed.
    QStringList row { QStringLiteral("pk") };
    for (const auto& attribute : entity.attributes)
        row << attribute.name;
    for (const auto& relationship : entity.toOne)
        row << relationship.name;
    std::vector<std::pair<QString, QStringList>> tables { { entity.name, row } };
    // Every side table has the same two columns, whatever value it holds.
    for (int i = 0; i < static_cast<int>(entity.largeValues.size()); ++i)
        tables.emplace_back(sideTable(entity, i), QStringList { QStringLiteral("owner"), QStringLiteral("data") });
    return tables;
}

// A table or column name as SQLite matches it: ASCII letters without case, anything else as is.
QString sqlNameKey(const QString& name)
{
    // Both sides of a comparison must pass through here. "Title" and "TITLE" both give "title",
    // while "É" stays as it is; QString's own lower-casing would change it and match names SQLite
    // keeps apart.
    QString key = name;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

// Why a store whose tables are all there still cannot take the app's saves: a table without a
// column the app writes (a file made by hand or by another program) would refuse every save.
std::optional<QString> missingColumns(SqliteConnection& reader, const StoreSchema& schema, const QString& path)
{
    for (const auto* entity : schema.entities) {
        // Goes table by table and returns at the first one with a problem, naming all the columns
        // that one lacks. Columns the app does not write are ignored.
        for (const auto& [table, wanted] : columnsWritten(*entity)) {
            QSet<QString> present;
            SqliteConnection::Error sqlError;
            const SqlValue name = table;
            if (!reader.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), std::span(&name, 1),
                              [&present](const SqliteRow& row) {
                                  present.insert(sqlNameKey(row.text(0)));
                                  return true;
                              },
                              &sqlError))
                return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
            // SQLite answers with no rows, not an error, for a table that does not exist. This is
            // where a missing side table is found, as examineTables looks only for the entities'
            // own tables.
            if (present.isEmpty())
                return QStringLiteral("The file “%1” couldn’t be opened because it is missing the table “%2”.")
                    .arg(path, table);
            QStringList missing;
            for (const QString& column : wanted)
                if (!present.contains(sqlNameKey(column)))
                    missing << QStringLiteral("“%1”").arg(column);
            if (missing.size() == 1)
                return QStringLiteral("The file “%1” couldn’t be opened because its table “%2” is missing the column %3.")
                    .arg(path, table, missing.front());
            if (!missing.isEmpty())
                return QStringLiteral("The file “%1” couldn’t be opened because its table “%2” is missing the columns %3.")
                    .arg(path, table, missing.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

} // namespace

QString quotedIdentifier(const QString& identifier)
{
    // Inside a quoted name SQL reads two quotes as one, so a"b must be written "a""b".
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The caller must keep `index` from 0 up to, but not including, the size of largeValues. The
// result still needs quotedIdentifier before it goes into a statement.
QString sideTable(const EntityDescription& entity, int index)
{
    return entity.name + QLatin1Char('_') + entity.largeValues[index].name;
}

bool createTables(SqliteConnection& db, const StoreSchema& schema, SqliteConnection::Error* error)
{
    QStringList statements;
    // Only this table may exist already. An entity table that does makes its CREATE fail, and the
    // whole call is rolled back.
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS \"StoreMetadata\" (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    for (const auto* entity : schema.entities) {
        // An INTEGER PRIMARY KEY is SQLite's own row id, so finding a row by pk needs no further
        // index.
        QStringList columns { QStringLiteral("pk INTEGER PRIMARY KEY") };
        for (const auto& attribute : entity->attributes)
            columns << quotedIdentifier(attribute.name) + QLatin1Char(' ') + columnType(attribute.type);
        for (const auto& relationship : entity->toOne) {
            const auto* target = entityOfType(schema, relationship.target);
            // The reference is checked only at COMMIT, so rows that point to each other can be
            // written in any order within a transaction. When the target is deleted, CASCADE
            // removes this row and SET NULL keeps it without a target.
            columns << QStringLiteral("%1 INTEGER REFERENCES %2(pk) ON DELETE %3 DEFERRABLE INITIALLY DEFERRED")
                           .arg(quotedIdentifier(relationship.name), quotedIdentifier(target->name),
                                inverseCascades(schema, relationship) ? QStringLiteral("CASCADE") : QStringLiteral("SET NULL"));
        }
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedIdentifier(entity->name), columns.join(QStringLiteral(", ")));
        // Deleting a target row makes SQLite look for the rows that refer to it, which would read
        // the whole table without this index. Indexes and tables share one set of names in SQLite,
        // so a relationship and a large value of the same entity must not have the same name.
        for (const auto& relationship : entity->toOne)
            statements << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                              .arg(quotedIdentifier(entity->name + QLatin1Char('_') + relationship.name), quotedIdentifier(entity->name),
                                   quotedIdentifier(relationship.name));
        // With `owner` as primary key an owner has at most one row here, and that row goes when
        // its owner is deleted.
        for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i)
            statements << QStringLiteral("CREATE TABLE %1 (owner INTEGER PRIMARY KEY REFERENCES %2(pk) ON DELETE CASCADE "
                                         "DEFERRABLE INITIALLY DEFERRED, data BLOB NOT NULL)")
                              .arg(quotedIdentifier(sideTable(*entity, i)), quotedIdentifier(entity->name));
    }

    // `error` is not passed to ROLLBACK, so it keeps the cause of the failure.
    const auto failed = [&db] {
        db.executeScript(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Asks for the write lock before any table is made, so another writer is met here and not
    // halfway through.
    if (!db.executeScript(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    for (const auto& statement : statements)
        if (!db.executeScript(statement, error))
            return failed();
    QStringList typeNames;
    for (const auto* entity : schema.entities)
        typeNames << entity->name;
    const SqlValue version[] = { versionKey, schema.version.toString() };
    const SqlValue types[] = { recordTypesKey, typeNames.join(QLatin1Char(',')) };
    const QString insert = QStringLiteral("INSERT OR REPLACE INTO \"StoreMetadata\" (key, value) VALUES (?, ?)");
    // Written in the same transaction as the tables, so a store never shows a version without
    // having its tables.
    if (!db.execute(insert, version, error) || !db.execute(insert, types, error))
        return failed();
    // A COMMIT can fail and leave the transaction open, which would hold the lock and get in the
    // way of the next BEGIN.
    if (!db.executeScript(QStringLiteral("COMMIT"), error))
        return failed();
    return true;
}

// The two flags are not cleared on entry, so the caller sets them to false first. A result of none
// means the store is usable only if `needsSchema` is still false.
std::optional<QString> examineTables(SqliteConnection& reader, const StoreSchema& schema, const QString& path,
                                     bool* needsSchema, bool* needsRecovery)
{
    SqliteConnection::Error sqlError;
    QSet<QString> tables;
    // SQLite does not read a file's header on opening it, so a file that is not a database may
    // first show itself in this query.
    if (!reader.query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"), {},
                      [&tables](const SqliteRow& row) {
                          tables.insert(sqlNameKey(row.text(0)));
                          return true;
                      },
                      &sqlError)) {
        *needsRecovery = sqlError.needsRecovery;
        // Only a file SQLite finds is not a database, or a damaged one, is not in the correct
        // format; a store it could not open for another reason is said as that reason.
        if (sqlError.code == sqliteCode::notADatabase || sqlError.code == sqliteCode::corrupt)
            return QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format (%2).")
                .arg(path, sqlError.message);
        // The reason found for the path is used only with the two codes it can explain; any other
        // failure keeps SQLite's own message alone.
        if (const auto why = whyNotWritable(path); why && (sqlError.code == sqliteCode::cantOpen || sqlError.code == sqliteCode::readOnly))
            return QStringLiteral("The file “%1” couldn’t be read because %2 (%3).").arg(path, *why, sqlError.message);
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    }
    // SQLite takes an empty file for a valid database without tables, so a new file arrives here.
    if (tables.isEmpty()) {
        *needsSchema = true;
        return std::nullopt;
    }
    if (!tables.contains(sqlNameKey(metadataTable)))
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t a Pellora AI notes store.").arg(path);
    QString storedVersion;
    const SqlValue key = versionKey;
    // The key is the table's primary key, so at most one row matches. Without one `storedVersion`
    // stays empty and is left to the parse below.
    if (!reader.query(QStringLiteral("SELECT value FROM \"StoreMetadata\" WHERE key = ?"), std::span(&key, 1),
                      [&storedVersion](const SqliteRow& row) {
                          storedVersion = row.text(0);
                          return false;
                      },
                      &sqlError))
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    const auto version = SchemaVersion::parse(storedVersion);
    if (!version)
        return QStringLiteral("The file “%1” couldn’t be opened because its store version (“%2”) isn’t readable.")
            .arg(path, storedVersion);
    // Only an equal version passes this check and the next; newer and older differ just in what
    // the user is told.
    if (*version > schema.version)
        return QStringLiteral("The file “%1” was saved by a newer version of Pellora AI (store version %2) and "
                              "can’t be opened by this version (store version %3).")
            .arg(path, version->toString(), schema.version.toString());
    if (*version < schema.version)
        return QStringLiteral("The file “%1” couldn’t be opened because its store version %2 isn’t supported.")
            .arg(path, version->toString());
    for (const auto* entity : schema.entities)
        if (!tables.contains(sqlNameKey(entity->name)))
            return QStringLiteral("The file “%1” couldn’t be opened because it is missing the table “%2”.")
                .arg(path, entity->name);
    return missingColumns(reader, schema, path);
}

} // namespace pellora
