#include "store/SqliteStore.h"

#include "store/Record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace pellora {

namespace {

const QString metadataTable = QStringLiteral("StoreMetadata");
const QString versionKey = QStringLiteral("schemaVersion");
const QString recordTypesKey = QStringLiteral("recordTypes");
constexpr int defaultBusyTimeoutMs = 2000;

QString quoted(const QString& identifier)
{
    // Identifiers come from the schema tables in this program, never from outside input;
    // quoting keeps names such as "text" from being read as keywords.
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString sideTable(const EntityDescription& entity, int index)
{
    return entity.name + QLatin1Char('_') + entity.largeValues[index].name;
}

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

const EntityDescription* entityOfType(const StoreSchema& schema, RecordType type)
{
    for (const auto* entity : schema.entities)
        if (entity->type == type)
            return entity;
    return nullptr;
}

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

QString selectList(const EntityDescription& entity)
{
    QStringList columns { QStringLiteral("pk") };
    for (const auto& attribute : entity.attributes)
        columns << quoted(attribute.name);
    for (const auto& relationship : entity.toOne)
        columns << quoted(relationship.name);
    return columns.join(QStringLiteral(", "));
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

std::vector<SqlValue> rowValues(const Record& record, std::span<const qint64> toOneKeys)
{
    const auto& entity = record.entity();
    std::vector<SqlValue> values;
    values.reserve(entity.attributes.size() + entity.toOne.size() + 1);
    for (const auto& attribute : entity.attributes)
        values.push_back(attribute.read(record));
    for (const qint64 key : toOneKeys) {
        if (key == 0)
            values.emplace_back(std::monostate {});
        else
            values.emplace_back(key);
    }
    return values;
}

// None when the file starts like an SQLite database, else why it does not (in the user's words).
std::optional<QString> headerProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, file.errorString());
    static const QByteArray magic("SQLite format 3\0", 16);
    if (file.read(magic.size()) != magic)
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format.").arg(path);
    return std::nullopt;
}

} // namespace

SqliteStore::SqliteStore(const StoreSchema& schema, const StoreConfiguration& configuration,
                         std::unique_ptr<SqliteConnection> connection)
    : m_schema(schema)
    , m_configuration(configuration)
    , m_connection(std::move(connection))
{
}

SqliteStore::~SqliteStore() = default;

QString SqliteStore::displayName() const
{
    return m_configuration.isStoredInMemoryOnly ? QStringLiteral("in-memory store") : m_configuration.path;
}

StoreError SqliteStore::sqlError(const QString& what, const SqliteConnection::Error& error) const
{
    // SQLite's primary result codes, as its documentation numbers them.
    enum : int { perm = 3, busy = 5, locked = 6, readOnly = 8, ioError = 10, corrupt = 11, full = 13, cantOpen = 14,
                 tooBig = 18, constraint = 19, mismatch = 20, notADatabase = 26 };
    StoreFailure failure = StoreFailure::other;
    switch (error.code) {
    case busy:
    case locked:
        failure = StoreFailure::busy;
        break;
    case full:
        failure = StoreFailure::diskFull;
        break;
    case perm:
    case readOnly:
    case cantOpen:
        failure = StoreFailure::readOnly;
        break;
    case corrupt:
    case notADatabase:
        failure = StoreFailure::damaged;
        break;
    case ioError:
        failure = StoreFailure::diskError;
        break;
    case tooBig:
    case constraint:
    case mismatch:
        failure = StoreFailure::conflict;
        break;
    default:
        break;
    }
    return StoreError { QStringLiteral("%1 (%2)").arg(what, error.message), failure, {} };
}

std::unique_ptr<SqliteStore> SqliteStore::open(const StoreSchema& schema, const StoreConfiguration& configuration,
                                               StoreError* error)
{
    auto fail = [error](const QString& message) {
        if (error != nullptr)
            *error = StoreError { message };
        return nullptr;
    };

    SqliteConnection::Error sqlError;
    if (configuration.isStoredInMemoryOnly) {
        auto connection = SqliteConnection::open({}, SqliteConnection::Mode::Memory, &sqlError);
        if (!connection)
            return fail(QStringLiteral("The in-memory notes store couldn’t be created (%1).").arg(sqlError.message));
        std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
        if (!store->m_connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError))
            return fail(QStringLiteral("The in-memory notes store couldn’t be set up (%1).").arg(sqlError.message));
        if (!store->createSchema(error))
            return nullptr;
        return store;
    }

    const QString path = configuration.path;
    if (path.isEmpty())
        return fail(QStringLiteral("The folder for your notes couldn’t be created."));
    const QFileInfo info(path);
    const QString folder = info.absolutePath();

    // The store is private: its folder is the user's alone.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder “%1” for your notes couldn’t be created.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const bool existing = info.exists() && info.size() > 0;
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("The file “%1” couldn’t be opened because it isn’t a file.").arg(path));

    bool needsSchema = !existing;
    if (existing) {
        if (const auto problem = headerProblem(path))
            return fail(*problem);

        // Look before touching: a read-only connection never writes the file.
        auto reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, &sqlError);
        if (!reader)
            return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
        QSet<QString> tables;
        if (!reader->query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"), {},
                           [&tables](const SqliteRow& row) {
                               tables.insert(row.text(0));
                               return true;
                           },
                           &sqlError))
            return fail(QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format (%2).")
                            .arg(path, sqlError.message));
        if (tables.isEmpty()) {
            needsSchema = true;
        } else {
            if (!tables.contains(metadataTable))
                return fail(QStringLiteral("The file “%1” couldn’t be opened because it isn’t a Pellora AI notes store.").arg(path));
            QString storedVersion;
            const SqlValue key = versionKey;
            if (!reader->query(QStringLiteral("SELECT value FROM \"StoreMetadata\" WHERE key = ?"), std::span(&key, 1),
                               [&storedVersion](const SqliteRow& row) {
                                   storedVersion = row.text(0);
                                   return false;
                               },
                               &sqlError))
                return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
            const auto version = SchemaVersion::parse(storedVersion);
            if (!version)
                return fail(QStringLiteral("The file “%1” couldn’t be opened because its store version (“%2”) isn’t readable.")
                                .arg(path, storedVersion));
            if (*version > schema.version)
                return fail(QStringLiteral("The file “%1” was saved by a newer version of Pellora AI (store version %2) and "
                                           "can’t be opened by this version (store version %3).")
                                .arg(path, version->toString(), schema.version.toString()));
            if (*version < schema.version)
                return fail(QStringLiteral("The file “%1” couldn’t be opened because its store version %2 isn’t supported.")
                                .arg(path, version->toString()));
            for (const auto* entity : schema.entities)
                if (!tables.contains(entity->name))
                    return fail(QStringLiteral("The file “%1” couldn’t be opened because it is missing the table “%2”.")
                                    .arg(path, entity->name));
        }
    } else if (!info.exists()) {
        // Created user-only before SQLite writes anything; its journal files inherit the mode.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("The file “%1” for your notes couldn’t be created (%2).").arg(path, file.errorString()));
        file.close();
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!connection)
        return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
    connection->setBusyTimeout(defaultBusyTimeoutMs);
    std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
    auto& db = *store->m_connection;
    if (!db.execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError))
        return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
    if (!db.isReadOnly()) {
        // WAL: readers never wait for a writer and a save is one append. NORMAL keeps the file
        // consistent on a crash; at worst the last save before a power cut is lost.
        if (!db.execute(QStringLiteral("PRAGMA journal_mode = WAL"), {}, &sqlError)
            || !db.execute(QStringLiteral("PRAGMA synchronous = NORMAL"), {}, &sqlError))
            return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
    }
    if (needsSchema && !store->createSchema(error))
        return nullptr;
    return store;
}

bool SqliteStore::createSchema(StoreError* error)
{
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS \"StoreMetadata\" (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    for (const auto* entity : m_schema.entities) {
        QStringList columns { QStringLiteral("pk INTEGER PRIMARY KEY") };
        for (const auto& attribute : entity->attributes)
            columns << quoted(attribute.name) + QLatin1Char(' ') + columnType(attribute.type);
        for (const auto& relationship : entity->toOne) {
            const auto* target = entityOfType(m_schema, relationship.target);
            columns << QStringLiteral("%1 INTEGER REFERENCES %2(pk) ON DELETE %3 DEFERRABLE INITIALLY DEFERRED")
                           .arg(quoted(relationship.name), quoted(target->name),
                                inverseCascades(m_schema, relationship) ? QStringLiteral("CASCADE") : QStringLiteral("SET NULL"));
        }
        statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity->name), columns.join(QStringLiteral(", ")));
        for (const auto& relationship : entity->toOne)
            statements << QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                              .arg(quoted(entity->name + QLatin1Char('_') + relationship.name), quoted(entity->name),
                                   quoted(relationship.name));
        for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i)
            statements << QStringLiteral("CREATE TABLE %1 (owner INTEGER PRIMARY KEY REFERENCES %2(pk) ON DELETE CASCADE "
                                         "DEFERRABLE INITIALLY DEFERRED, data BLOB NOT NULL)")
                              .arg(quoted(sideTable(*entity, i)), quoted(entity->name));
    }

    SqliteConnection::Error sqlError;
    auto failed = [&](const QString& what) {
        m_connection->executeScript(QStringLiteral("ROLLBACK"));
        if (error != nullptr)
            *error = this->sqlError(what, sqlError);
        return false;
    };
    const QString what = QStringLiteral("The notes store “%1” couldn’t be set up.").arg(displayName());
    if (!m_connection->executeScript(QStringLiteral("BEGIN IMMEDIATE"), &sqlError)) {
        if (error != nullptr)
            *error = this->sqlError(what, sqlError);
        return false;
    }
    for (const auto& statement : statements)
        if (!m_connection->executeScript(statement, &sqlError))
            return failed(what);
    QStringList typeNames;
    for (const auto* entity : m_schema.entities)
        typeNames << entity->name;
    const SqlValue version[] = { versionKey, m_schema.version.toString() };
    const SqlValue types[] = { recordTypesKey, typeNames.join(QLatin1Char(',')) };
    const QString insert = QStringLiteral("INSERT OR REPLACE INTO \"StoreMetadata\" (key, value) VALUES (?, ?)");
    if (!m_connection->execute(insert, version, &sqlError) || !m_connection->execute(insert, types, &sqlError))
        return failed(what);
    if (!m_connection->executeScript(QStringLiteral("COMMIT"), &sqlError))
        return failed(what);
    return true;
}

const SqliteStore::EntityStatements& SqliteStore::statements(const EntityDescription& entity)
{
    auto& cached = m_statements[static_cast<std::size_t>(entity.type)];
    if (cached)
        return *cached;
    EntityStatements made;
    const QString table = quoted(entity.name);
    made.selectAll = QStringLiteral("SELECT %1 FROM %2 ORDER BY pk").arg(selectList(entity), table);
    made.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, selectList(entity),
                           placeholders(1 + static_cast<qsizetype>(entity.attributes.size() + entity.toOne.size())));
    QStringList assignments;
    for (const auto& attribute : entity.attributes)
        assignments << quoted(attribute.name) + QStringLiteral(" = ?");
    for (const auto& relationship : entity.toOne)
        assignments << quoted(relationship.name) + QStringLiteral(" = ?");
    made.update = QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(table, assignments.join(QStringLiteral(", ")));
    made.remove = QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(table);
    for (int i = 0; i < static_cast<int>(entity.largeValues.size()); ++i) {
        const QString side = quoted(sideTable(entity, i));
        made.selectLarge.push_back(QStringLiteral("SELECT data FROM %1 WHERE owner = ?").arg(side));
        made.writeLarge.push_back(QStringLiteral("INSERT OR REPLACE INTO %1 (owner, data) VALUES (?, ?)").arg(side));
        made.removeLarge.push_back(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(side));
    }
    cached = std::move(made);
    return *cached;
}

bool SqliteStore::loadAll(const EntityDescription& entity, const RowHandler& handler, StoreError* error)
{
    const QString& sql = statements(entity).selectAll;
    const int attributeCount = static_cast<int>(entity.attributes.size());
    const int toOneCount = static_cast<int>(entity.toOne.size());
    std::vector<qint64> keys(static_cast<std::size_t>(toOneCount));
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(sql, {}, [&](const SqliteRow& row) {
        auto record = entity.makeEmpty();
        for (int i = 0; i < attributeCount; ++i)
            entity.attributes[static_cast<std::size_t>(i)].load(*record, row.value(i + 1));
        for (int i = 0; i < toOneCount; ++i) {
            const int column = 1 + attributeCount + i;
            keys[static_cast<std::size_t>(i)] = row.isNull(column) ? 0 : row.integer(column);
        }
        handler(row.integer(0), std::move(record), keys);
        return true;
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("The notes in “%1” couldn’t be read.").arg(displayName()), sqlError);
    return ok;
}

bool SqliteStore::loadLargeValue(const EntityDescription& entity, int index, qint64 key,
                                 std::optional<QByteArray>* value, StoreError* error)
{
    const QString& sql = statements(entity).selectLarge.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    value->reset();
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(sql, std::span(&parameter, 1), [value](const SqliteRow& row) {
        *value = row.blob(0);
        return false;
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName()), sqlError);
    return ok;
}

bool SqliteStore::beginTransaction(StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("BEGIN IMMEDIATE"), &sqlError))
        return true;
    if (error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    return false;
}

bool SqliteStore::commitTransaction(StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("COMMIT"), &sqlError))
        return true;
    if (error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    return false;
}

void SqliteStore::rollbackTransaction()
{
    // After some failures SQLite has already rolled back by itself; that error is of no interest.
    m_connection->executeScript(QStringLiteral("ROLLBACK"));
}

bool SqliteStore::insertRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = statements(entity).insert;
    std::vector<SqlValue> values { SqlValue(record.storeKey()) };
    auto rest = rowValues(record, toOneKeys);
    values.insert(values.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    SqliteConnection::Error sqlError;
    if (m_connection->execute(sql, values, &sqlError))
        return true;
    if (error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    return false;
}

bool SqliteStore::updateRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = statements(entity).update;
    auto values = rowValues(record, toOneKeys);
    values.push_back(record.storeKey());
    SqliteConnection::Error sqlError;
    if (!m_connection->execute(sql, values, &sqlError)) {
        if (error != nullptr)
            *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
        return false;
    }
    if (m_connection->changes() != 1) {
        // The row is gone: something outside this context deleted it. Writing on would report
        // a change as saved that the store does not hold.
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” because a %2 is no longer in the store.")
                                      .arg(displayName(), entity.name),
                                  StoreFailure::recordGone, {} };
        return false;
    }
    return true;
}

bool SqliteStore::deleteRow(const Record& record, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = statements(entity).remove;
    const SqlValue key = record.storeKey();
    SqliteConnection::Error sqlError;
    if (m_connection->execute(sql, std::span(&key, 1), &sqlError))
        return true;
    if (error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    return false;
}

bool SqliteStore::writeLargeValue(const Record& record, int index, const std::optional<QByteArray>& value, StoreError* error)
{
    const auto& entity = record.entity();
    const auto& sql = statements(entity);
    const auto slot = static_cast<std::size_t>(index);
    SqliteConnection::Error sqlError;
    bool ok = false;
    if (value) {
        const SqlValue values[] = { record.storeKey(), *value };
        ok = m_connection->execute(sql.writeLarge.at(slot), values, &sqlError);
    } else {
        const SqlValue key = record.storeKey();
        ok = m_connection->execute(sql.removeLarge.at(slot), std::span(&key, 1), &sqlError);
    }
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    return ok;
}

bool SqliteStore::foreignKeyViolations(std::vector<StoredRow>* rows, StoreError* error)
{
    // Side tables are named "<entity>_<value>" and keyed by their owner's key.
    auto ownerOf = [this](const QString& table) -> const EntityDescription* {
        for (const auto* entity : m_schema.entities) {
            if (table == entity->name)
                return entity;
            for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i)
                if (table == sideTable(*entity, i))
                    return entity;
        }
        return nullptr;
    };
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(QStringLiteral("PRAGMA foreign_key_check"), {}, [&](const SqliteRow& row) {
        if (const auto* entity = ownerOf(row.text(0)); entity != nullptr && !row.isNull(1))
            rows->push_back(StoredRow { entity->type, row.integer(1) });
        return true;
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be checked in “%1”.").arg(displayName()), sqlError);
    return ok;
}

void SqliteStore::setBusyTimeout(int milliseconds)
{
    m_connection->setBusyTimeout(milliseconds);
}

} // namespace pellora
