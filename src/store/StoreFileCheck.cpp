#include "store/StoreFileCheck.h"

#include "store/SqliteResultCode.h"
#include "store/StoreFileState.h"
#include "store/StoreReaders.h"
#include "store/StoreTableMaker.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

namespace pellora {

namespace {

// The columns the app writes into each table of `entity`: its row's, then each side table's.
std::vector<std::pair<QString, QStringList>> columnsWritten(const EntityDescription& entity)
{
    QStringList row { QStringLiteral("pk") };
    for (const auto& attribute : entity.attributes)
        row << attribute.name;
    for (const auto& relationship : entity.toOne)
        row << relationship.name;
    std::vector<std::pair<QString, QStringList>> tables { { entity.name, row } };
    for (int i = 0; i < static_cast<int>(entity.largeValues.size()); ++i)
        tables.emplace_back(sideTable(entity, i), QStringList { QStringLiteral("owner"), QStringLiteral("data") });
    return tables;
}

// A table or column name as SQLite matches it: ASCII letters without case, anything else as is.
QString sqlNameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

// Why a store whose tables are all there still cannot take the app's saves: a table without a
// column the app writes (a file made by hand or by another program) would refuse every save.
std::optional<QString> missingColumns(SqliteConnection& reader, const StoreEntityDescriptions& schema, const QString& path)
{
    for (const auto* entity : schema.entities) {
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

// Examines a file that needs recovery without changing it: a copy of the file and its journal is
// recovered in a private folder beside it and examined there.
std::optional<QString> examineRecoveredCopy(const StoreEntityDescriptions& schema, const QString& path, bool* needsSchema)
{
    const auto cannotRecover = [&path](const QString& why) {
        return QStringLiteral("The file “%1” couldn’t be opened because it needs to be recovered and its copy couldn’t be "
                              "made (%2).").arg(path, why);
    };
    QTemporaryDir scratch(QFileInfo(path).absolutePath() + QStringLiteral("/.recovery-XXXXXX"));
    if (!scratch.isValid())
        return cannotRecover(scratch.errorString());
    const QString copy = scratch.filePath(QStringLiteral("store"));
    for (const char* suffix : { "", "-journal", "-wal" }) {
        const QString original = path + QLatin1String(suffix);
        if (QFileInfo::exists(original) && !QFile::copy(original, copy + QLatin1String(suffix)))
            return cannotRecover(QStringLiteral("“%1” couldn’t be copied").arg(original));
    }
    SqliteConnection::Error sqlError;
    auto recovered = SqliteConnection::open(copy, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!recovered)
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    bool stillNeedsRecovery = false;
    return examineTables(*recovered, schema, path, needsSchema, &stillNeedsRecovery);
}

} // namespace

std::optional<QString> examineTables(SqliteConnection& reader, const StoreEntityDescriptions& schema, const QString& path,
                                     bool* needsSchema, bool* needsRecovery)
{
    SqliteConnection::Error sqlError;
    QSet<QString> tables;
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
        if (const auto why = whyNotWritable(path); why && (sqlError.code == sqliteCode::cantOpen || sqlError.code == sqliteCode::readOnly))
            return QStringLiteral("The file “%1” couldn’t be read because %2 (%3).").arg(path, *why, sqlError.message);
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    }
    if (tables.isEmpty()) {
        *needsSchema = true;
        return std::nullopt;
    }
    if (!tables.contains(sqlNameKey(storeMetadataTable)))
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t a Pellora AI notes store.").arg(path);
    QString storedVersion;
    const SqlValue key = schemaVersionKey;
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

std::optional<QString> examineExistingStore(const StoreEntityDescriptions& schema, const QString& path, bool* needsSchema)
{
    // A store whose writer died inside a rollback-journal transaction may have a half-written
    // first page: its header is only meaningful once the journal is rolled back.
    const QString journal = path + QStringLiteral("-journal");
    if (sizeOf(journal) <= 0) {
        if (const auto problem = headerProblem(path))
            return problem;
    }

    // A read-only look at a WAL store makes its -wal and -shm files; a refused file gets back
    // the state it came in.
    const QString wal = path + QStringLiteral("-wal");
    const QString shm = path + QStringLiteral("-shm");
    const bool hadWal = QFileInfo::exists(wal);
    const bool hadShm = QFileInfo::exists(shm);
    std::optional<QString> problem;
    bool needsRecovery = false;
    {
        // Examined again when another program changed the file during a look as it stands.
        SqliteConnection::Error sqlError;
        const bool read = readSteadily(path, [&](SqliteConnection& reader, SqliteConnection::Error*) {
            *needsSchema = false;
            needsRecovery = false;
            problem = examineTables(reader, schema, path, needsSchema, &needsRecovery);
            return true;
        }, &sqlError);
        if (!read)
            problem = QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    }
    if (needsRecovery)
        problem = examineRecoveredCopy(schema, path, needsSchema);
    if (problem) {
        if (!hadWal && sizeOf(wal) == 0)
            QFile::remove(wal);
        if (!hadShm)
            QFile::remove(shm);
    }
    return problem;
}

} // namespace pellora
