/*
 * Turns entity descriptions into SQL and runs it to set up a store. createTables first builds the
 * CREATE statements as text, taking column types from columnType and delete rules from
 * inverseCascades. Only then does it open a transaction, run them in order and record the version
 * and the entity names. A failure on the way rolls the transaction back.
 */
#include "store/StoreTableMaker.h"

#include <QStringList>

namespace pellora {

namespace {

const QString recordTypesKey = QStringLiteral("recordTypes");

// Only the optional kinds accept NULL: Date gives INTEGER NOT NULL, OptionalDate plain INTEGER. A
// value outside the listed kinds ends up as BLOB.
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
    return QStringLiteral("BLOB");
}

const EntityDescription* entityOfType(const StoreEntityDescriptions& schema, RecordType type)
{
    for (const auto* entity : schema.entities)
        if (entity->type == type)
            return entity;
    return nullptr;
}

// The delete rule is declared on the other side, in the target's to-many named by `inverse`.
// Without such a to-many the answer is false, and createTables writes SET NULL.
bool inverseCascades(const StoreEntityDescriptions& schema, const ToOneDescription& relationship)
{
    const auto* target = entityOfType(schema, relationship.target);
    if (target == nullptr)
        return false;
    for (const auto& toMany : target->toMany)
        if (toMany.name == relationship.inverse)
            return toMany.cascade;
    return false;
}

} // namespace

QString quotedIdentifier(const QString& identifier)
{
    QString escaped = identifier;
    // A quote inside the name is doubled, so a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// `index` is not checked and must lie within largeValues. The name comes back unquoted.
QString sideTable(const EntityDescription& entity, int index)
{
    return entity.name + QLatin1Char('_') + entity.largeValues[index].name;
}

bool createTables(SqliteConnection& db, const StoreEntityDescriptions& schema, SqliteConnection::Error* error)
{
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS \"StoreMetadata\" (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    for (const auto* entity : schema.entities) {
        QStringList columns { QStringLiteral("pk INTEGER PRIMARY KEY") };
        for (const auto& attribute : entity->attributes)
            columns << quotedIdentifier(attribute.name) + QLatin1Char(' ') + columnType(attribute.type);
        for (const auto& relationship : entity->toOne) {
            const auto* target = entityOfType(schema, relationship.target);
            // Deferred references are checked at COMMIT, so one transaction may write a row before
            // the row it points to.
            columns << QStringLiteral("%1 INTEGER REFERENCES %2(pk) ON DELETE %3 DEFERRABLE INITIALLY DEFERRED")
                           .arg(quotedIdentifier(relationship.name), quotedIdentifier(target->name),
                                inverseCascades(schema, relationship) ? QStringLiteral("CASCADE") : QStringLiteral("SET NULL"));
        }
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedIdentifier(entity->name), columns.join(QStringLiteral(", ")));
        // SQLite makes no index for a referencing column by itself; without one, deleting a target
        // row scans this whole table.
        for (const auto& relationship : entity->toOne)
            statements << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                              .arg(quotedIdentifier(entity->name + QLatin1Char('_') + relationship.name), quotedIdentifier(entity->name),
                                   quotedIdentifier(relationship.name));
        for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i)
            statements << QStringLiteral("CREATE TABLE %1 (owner INTEGER PRIMARY KEY REFERENCES %2(pk) ON DELETE CASCADE "
                                         "DEFERRABLE INITIALLY DEFERRED, data BLOB NOT NULL)")
                              .arg(quotedIdentifier(sideTable(*entity, i)), quotedIdentifier(entity->name));
    }

    // ROLLBACK runs without `error`, so the caller still gets the message of the step that failed.
    const auto failed = [&db] {
        db.executeScript(QStringLiteral("ROLLBACK"));
        return false;
    };
    // Takes the write lock at once. If that fails no transaction is open, so there is nothing to
    // roll back.
    if (!db.executeScript(QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    for (const auto& statement : statements)
        if (!db.executeScript(statement, error))
            return failed();
    QStringList typeNames;
    for (const auto* entity : schema.entities)
        typeNames << entity->name;
    const SqlValue version[] = { schemaVersionKey, schema.version.toString() };
    const SqlValue types[] = { recordTypesKey, typeNames.join(QLatin1Char(',')) };
    const QString insert = QStringLiteral("INSERT OR REPLACE INTO \"StoreMetadata\" (key, value) VALUES (?, ?)");
    if (!db.execute(insert, version, error) || !db.execute(insert, types, error))
        return failed();
    // A COMMIT refused because the database is busy leaves the transaction open, hence the
    // rollback here too.
    if (!db.executeScript(QStringLiteral("COMMIT"), error))
        return failed();
    return true;
}

} // namespace pellora
