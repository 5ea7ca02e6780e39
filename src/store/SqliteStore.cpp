#include "store/SqliteStore.h"

#include "base/AtomicFile.h"
#include "store/Record.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pellora {

namespace {

Q_LOGGING_CATEGORY(lcStore, "pellora.store")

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

enum class Columns { all, readAtOpen };

QString selectList(const EntityDescription& entity, Columns which = Columns::all)
{
    QStringList columns { QStringLiteral("pk") };
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i)
        if (which == Columns::all || entity.deferredEntry(i) == nullptr)
            columns << quoted(entity.attributes[static_cast<std::size_t>(i)].name);
    for (const auto& relationship : entity.toOne)
        columns << quoted(relationship.name);
    return columns.join(QStringLiteral(", "));
}

// The record's deferred attributes it has not read, one bit each, in the order of `deferred`.
quint32 unreadMask(const Record& record)
{
    quint32 mask = 0;
    const auto& deferred = record.entity().deferred;
    for (std::size_t i = 0; i < deferred.size(); ++i)
        if (!deferred[i].loaded(record))
            mask |= quint32 { 1 } << i;
    return mask;
}

bool isUnread(const Record& record, int attribute)
{
    const auto* entry = record.entity().deferredEntry(attribute);
    return entry != nullptr && !entry->loaded(record);
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The values of a row's columns; an update leaves out the deferred values the record has not read.
enum class Row { insert, update };

std::vector<SqlValue> rowValues(const Record& record, std::span<const qint64> toOneKeys, Row row)
{
    const auto& entity = record.entity();
    std::vector<SqlValue> values;
    values.reserve(entity.attributes.size() + entity.toOne.size() + 1);
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i)
        if (row == Row::insert || !isUnread(record, i))
            values.push_back(entity.attributes[static_cast<std::size_t>(i)].read(record));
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


// A store being made lives under "<store name>.draft-XXXXXX" beside the store until it is whole.
// Its maker holds an exclusive lock on the draft meanwhile, which the system lets go however the
// maker ends: a draft nobody holds was left by a start that was cut short.
constexpr char draftInfix[] = ".draft-";

// The draft a file beside the store belongs to: the draft itself, or a journal of it.
QString draftOf(const QString& name)
{
    for (const QLatin1String suffix : { QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm") })
        if (name.endsWith(suffix))
            return name.chopped(suffix.size());
    return name;
}

bool isBeingMade(const QString& draft)
{
    const int fd = ::open(QFile::encodeName(draft).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void removeAbandonedDrafts(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder(info.absolutePath());
    const auto names = folder.entryList({ info.fileName() + QLatin1String(draftInfix) + QLatin1Char('*') },
                                        QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (!isBeingMade(folder.filePath(draftOf(name))))
            QFile::remove(folder.filePath(name));
}

// The store and the journals beside it are the user's alone. A reader of a store without write
// permission makes its journals without it too (SQLite gives them the store's mode), and a
// journal that cannot be written refuses every save as surely as the store itself.
void makePrivate(const QString& path)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" })
        QFile::setPermissions(path + QLatin1String(suffix), QFile::ReadOwner | QFile::WriteOwner);
}

// True when a journal beside the store is there and this process may not write it. Asked without
// opening it: closing a file would drop the locks SQLite holds on it.
bool journalRefusesWrites(const QString& path)
{
    for (const char* suffix : { "-wal", "-shm" })
        if (::faccessat(AT_FDCWD, QFile::encodeName(path + QLatin1String(suffix)).constData(), W_OK, AT_EACCESS) != 0
            && errno != ENOENT)
            return true;
    return false;
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

// SQLite's primary result codes met when opening, as its documentation numbers them.
constexpr int readOnlyCode = 8;
constexpr int corruptCode = 11;
constexpr int cantOpenCode = 14;
constexpr int notADatabaseCode = 26;

// Opens the store at `path` for reading. SQLite reads a WAL store through an index and a journal
// beside it, which it makes when they are missing; in a folder this process cannot write it then
// cannot read the store at all. With no journal holding anything beside it, the file alone is the
// whole store, and it is read as it stands (`unchanging` is then set). Null, with `error`, when
// it cannot be opened at all; a failure of the reads themselves is left to the caller.
std::unique_ptr<SqliteConnection> openReader(const QString& path, SqliteConnection::Error* error,
                                             bool* unchanging = nullptr)
{
    if (unchanging != nullptr)
        *unchanging = false;
    auto reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, error);
    if (!reader)
        return nullptr;
    SqliteConnection::Error probe;
    if (reader->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &probe))
        return reader;
    if ((probe.code != cantOpenCode && probe.code != readOnlyCode) || probe.needsRecovery
        || sizeOf(path + QStringLiteral("-wal")) > 0)
        return reader;
    SqliteConnection::Error unchangingError;
    auto asItStands = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnlyUnchanging, &unchangingError);
    if (!asItStands || !asItStands->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &unchangingError))
        return reader;
    if (unchanging != nullptr)
        *unchanging = true;
    return asItStands;
}

// Why this process cannot write the store at `path`, as the end of a sentence ("because …");
// none when nothing beside it refuses a write.
std::optional<QString> whyNotWritable(const QString& path)
{
    const auto refuses = [](const QString& file, int mode) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(file).constData(), mode, AT_EACCESS) != 0 && errno != ENOENT;
    };
    const auto onReadOnlyDisk = [](const QString& file) {
        return QStringLiteral("“%1” is on a disk that can only be read").arg(file);
    };
    if (refuses(path, W_OK))
        return errno == EROFS ? onReadOnlyDisk(path) : QStringLiteral("you can’t write to the file “%1”").arg(path);
    const QString folder = QFileInfo(path).absolutePath();
    for (const char* suffix : { "-wal", "-shm" })
        if (refuses(path + QLatin1String(suffix), R_OK | W_OK))
            return QStringLiteral("you can’t write to the file “%1” beside it").arg(path + QLatin1String(suffix));
    // SQLite makes its journal and index beside the store when they are missing.
    const bool journalsThere = QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo::exists(path + QStringLiteral("-shm"));
    if (!journalsThere && refuses(folder, W_OK | X_OK))
        return errno == EROFS ? onReadOnlyDisk(folder)
                              : QStringLiteral("you can’t write to the folder “%1”").arg(folder);
    return std::nullopt;
}

std::optional<SqliteStore::FileIdentity> fileIdentity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return SqliteStore::FileIdentity { status.st_dev, status.st_ino };
}

// True when `path` holds no store at all: no file, or an empty one with no journal that could
// hold anything. Journal files of a store that is gone would be applied to a new store placed at
// the same name, so they are moved out of the way (kept aside when they hold something).
bool holdsNothing(const QString& path)
{
    const qint64 size = sizeOf(path);
    if (size > 0)
        return false;
    const QString wal = path + QStringLiteral("-wal");
    if (size == 0 && sizeOf(wal) > 0)
        return false; // a store whose pages are all still in its WAL: let SQLite read it
    for (const QString& journal : { wal, path + QStringLiteral("-journal") }) {
        if (sizeOf(journal) > 0)
            keepAsideCorruptFile(journal, QStringLiteral("a journal with no notes store beside it"));
        else
            QFile::remove(journal);
    }
    QFile::remove(path + QStringLiteral("-shm"));
    if (size == 0)
        QFile::remove(path);
    return true;
}

bool syncFile(const QString& path, QString* problem)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

void syncFolder(const QString& folder)
{
    // Makes the new name durable; a failure here only risks the store being made again.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Placement { Placed, NameTaken, Failed };

// Renames `from` to `to` unless `to` exists: a store another start placed meanwhile is never replaced.
Placement renameWithoutReplacing(const QString& from, const QString& to, QString* problem)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placement::Placed;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return Placement::Placed;
        }
    }
    if (errno == EEXIST)
        return Placement::NameTaken;
    *problem = QString::fromLocal8Bit(std::strerror(errno));
    return Placement::Failed;
}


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

// Why a store whose tables are all there still cannot take the app's saves: a table without a
// column the app writes (a file made by hand or by another program) would refuse every save.
std::optional<QString> missingColumns(SqliteConnection& reader, const StoreSchema& schema, const QString& path)
{
    for (const auto* entity : schema.entities) {
        for (const auto& [table, wanted] : columnsWritten(*entity)) {
            QSet<QString> present;
            SqliteConnection::Error sqlError;
            const SqlValue name = table;
            if (!reader.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), std::span(&name, 1),
                              [&present](const SqliteRow& row) {
                                  present.insert(row.text(0));
                                  return true;
                              },
                              &sqlError))
                return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
            if (present.isEmpty())
                return QStringLiteral("The file “%1” couldn’t be opened because it is missing the table “%2”.")
                    .arg(path, table);
            QStringList missing;
            for (const QString& column : wanted)
                if (!present.contains(column))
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

// Why the store `reader` shows cannot be opened by this version, or none. `needsSchema` is set
// for a database with no tables yet. When a query fails because the file needs recovery,
// `needsRecovery` is set and nothing else is decided.
std::optional<QString> examineTables(SqliteConnection& reader, const StoreSchema& schema, const QString& path,
                                     bool* needsSchema, bool* needsRecovery)
{
    SqliteConnection::Error sqlError;
    QSet<QString> tables;
    if (!reader.query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"), {},
                      [&tables](const SqliteRow& row) {
                          tables.insert(row.text(0));
                          return true;
                      },
                      &sqlError)) {
        *needsRecovery = sqlError.needsRecovery;
        // Only a file SQLite finds is not a database, or a damaged one, is not in the correct
        // format; a store it could not open for another reason is said as that reason.
        if (sqlError.code == notADatabaseCode || sqlError.code == corruptCode)
            return QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format (%2).")
                .arg(path, sqlError.message);
        if (const auto why = whyNotWritable(path); why && (sqlError.code == cantOpenCode || sqlError.code == readOnlyCode))
            return QStringLiteral("The file “%1” couldn’t be read because %2 (%3).").arg(path, *why, sqlError.message);
        return QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
    }
    if (tables.isEmpty()) {
        *needsSchema = true;
        return std::nullopt;
    }
    if (!tables.contains(metadataTable))
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t a Pellora AI notes store.").arg(path);
    QString storedVersion;
    const SqlValue key = versionKey;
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
        if (!tables.contains(entity->name))
            return QStringLiteral("The file “%1” couldn’t be opened because it is missing the table “%2”.")
                .arg(path, entity->name);
    return missingColumns(reader, schema, path);
}

// Examines a file that needs recovery without changing it: a copy of the file and its journal is
// recovered in a private folder beside it and examined there.
std::optional<QString> examineRecoveredCopy(const StoreSchema& schema, const QString& path, bool* needsSchema)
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

// Looks at an existing store before anything writes to it, so that a damaged, foreign or newer
// file is refused unchanged. Returns why it is refused, or none; `needsSchema` is set for an
// empty database.
std::optional<QString> examineExistingStore(const StoreSchema& schema, const QString& path, bool* needsSchema)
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
        SqliteConnection::Error sqlError;
        auto reader = openReader(path, &sqlError);
        if (!reader)
            problem = QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message);
        else
            problem = examineTables(*reader, schema, path, needsSchema, &needsRecovery);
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

} // namespace

SqliteStore::SqliteStore(const StoreSchema& schema, const StoreConfiguration& configuration,
                         std::unique_ptr<SqliteConnection> connection)
    : m_schema(schema)
    , m_configuration(configuration)
    , m_connection(std::move(connection))
{
}

SqliteStore::~SqliteStore()
{
    // A file put in the store's place meanwhile would take the log beside the path, which SQLite
    // leaves there when the file it belongs to is gone, for its own at its next opening.
    if (m_file && fileIdentity(m_configuration.path) != m_file) {
        m_checkpointer.reset();
        emptyLogIntoTheFileOpened();
    }
}

bool SqliteStore::emptyLogIntoTheFileOpened()
{
    if (m_connection->isReadOnly())
        return true; // it never wrote a log
    bool complete = false;
    m_connection->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [&complete](const SqliteRow& row) {
        complete = row.integer(0) == 0;
        return false;
    });
    return complete;
}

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

    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("The file “%1” couldn’t be opened because it isn’t a file.").arg(path));
    removeAbandonedDrafts(path);

    if (holdsNothing(path)) {
        QString problem;
        switch (createStoreFile(schema, configuration, &problem)) {
        case Creation::Made:
            return openMadeStore(schema, configuration, error);
        case Creation::Failed:
            return fail(problem);
        case Creation::TakenMeanwhile:
            break; // another start made it first: examine theirs like any existing store
        }
    }

    bool needsSchema = false;
    if (const auto problem = examineExistingStore(schema, path, &needsSchema))
        return fail(*problem);
    makePrivate(path);

    // A read-write open also lets SQLite roll back a hot journal or rebuild a WAL index left by a
    // writer that died; the examination above has already shown that what it recovers is ours.
    auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!connection)
        return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
    std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
    store->m_file = fileIdentity(configuration.path);
    store->setBusyTimeout(defaultBusyTimeoutMs);
    if (!store->configureConnection(SqliteStore::Durability::Normal, error) && !store->readInstead(error))
        return nullptr;
    if (needsSchema && !store->createSchema(error))
        return nullptr;
    return store;
}

bool SqliteStore::readInstead(StoreError* error)
{
    // Only a store that cannot be written is read instead: any other failure stands.
    if (error == nullptr || error->failure != StoreFailure::readOnly)
        return false;
    SqliteConnection::Error sqlError;
    bool unchanging = false;
    auto reader = openReader(m_configuration.path, &sqlError, &unchanging);
    if (!reader || !reader->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError)
        || !reader->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &sqlError))
        return false;
    m_connection = std::move(reader);
    m_readAsItStands = unchanging;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    qCInfo(lcStore) << "The notes store can be read but not written:"
                    << whyNotWritable(m_configuration.path).value_or(QStringLiteral("it refuses writes"));
    return true;
}

std::optional<QString> SqliteStore::whyNotWritten() const
{
    if (m_configuration.isStoredInMemoryOnly)
        return std::nullopt;
    if (const auto why = whyNotWritable(m_configuration.path))
        return why;
    if (m_connection->isReadOnly() || m_journalRefused)
        return QStringLiteral("the file “%1” refuses to be written").arg(m_configuration.path);
    return std::nullopt;
}

bool SqliteStore::isReadOnly() const
{
    return !m_configuration.isStoredInMemoryOnly && (m_connection->isReadOnly() || m_journalRefused);
}

std::unique_ptr<SqliteStore> SqliteStore::openMadeStore(const StoreSchema& schema, const StoreConfiguration& configuration,
                                                        StoreError* error)
{
    SqliteConnection::Error sqlError;
    auto connection = SqliteConnection::open(configuration.path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!connection) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(configuration.path, sqlError.message) };
        return nullptr;
    }
    std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
    store->m_file = fileIdentity(configuration.path);
    store->setBusyTimeout(defaultBusyTimeoutMs);
    if (!store->configureConnection(SqliteStore::Durability::Normal, error))
        return nullptr;
    return store;
}

void SqliteStore::startCheckpointsOnAWorker(WalCheckpointer::Start start)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return;
    if (!m_checkpointer || start)
        m_checkpointer = std::make_unique<WalCheckpointer>(
            m_configuration.path, [path = m_configuration.path, file = *m_file] { return fileIdentity(path) == file; },
            std::move(start));
    // Every commit on the connection asks, a save's transaction or a single statement's.
    m_connection->setWalCommitHook([this](int walPages) { return m_checkpointer && m_checkpointer->committed(walPages); });
}

bool SqliteStore::configureConnection(Durability durability, StoreError* error)
{
    auto& db = *m_connection;
    SqliteConnection::Error sqlError;
    // WAL: readers never wait for a writer and a save is one append. NORMAL keeps the file
    // consistent on a crash; at worst the last save before a power cut is lost. A store being
    // made is synced fully, since it is renamed into place right after.
    const QString synchronous = durability == Durability::Full ? QStringLiteral("PRAGMA synchronous = FULL")
                                                                : QStringLiteral("PRAGMA synchronous = NORMAL");
    // A connection that cannot write is asked for a read, which is where SQLite meets a journal
    // it cannot make beside the store.
    if (db.execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError)
        && (db.isReadOnly() ? db.query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &sqlError)
                            : (db.execute(QStringLiteral("PRAGMA journal_mode = WAL"), {}, &sqlError)
                               && db.execute(synchronous, {}, &sqlError)))) {
        if (durability == Durability::Normal && !db.isReadOnly())
            startCheckpointsOnAWorker();
        return true;
    }
    if (error != nullptr)
        *error = StoreError { QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(m_configuration.path, sqlError.message),
                              this->sqlError({}, sqlError).failure, {} };
    return false;
}

SqliteStore::Creation SqliteStore::createStoreFile(const StoreSchema& schema, const StoreConfiguration& configuration,
                                                   QString* problem)
{
    const QString path = configuration.path;
    const QString folder = QFileInfo(path).absolutePath();
    const auto couldNotCreate = [&](const QString& why) {
        *problem = QStringLiteral("The file “%1” for your notes couldn’t be created (%2).").arg(path, why);
        return Creation::Failed;
    };

    // User-only from the first byte; SQLite's own journal files take the same mode.
    QTemporaryFile draftFile(path + QLatin1String(draftInfix) + QStringLiteral("XXXXXX"));
    draftFile.setAutoRemove(false);
    if (!draftFile.open())
        return couldNotCreate(draftFile.errorString());
    // Held until the draft is placed or discarded; kept open until SQLite has let go of the
    // draft, since closing a file drops every lock this process holds on it.
    ::flock(draftFile.handle(), LOCK_EX | LOCK_NB);
    const QString draft = draftFile.fileName();
    const auto discardDraft = [&draft] {
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            QFile::remove(draft + QLatin1String(suffix));
    };

    {
        SqliteConnection::Error sqlError;
        auto connection = SqliteConnection::open(draft, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
        if (!connection) {
            discardDraft();
            return couldNotCreate(sqlError.message);
        }
        // Reported under the real name: the draft is never seen by the user.
        SqliteStore made(schema, configuration, std::move(connection));
        StoreError madeError;
        if (!made.configureConnection(Durability::Full, &madeError) || !made.createSchema(&madeError)) {
            discardDraft();
            *problem = madeError.message;
            return Creation::Failed;
        }
        // Closing the only connection checkpoints the WAL into the file and deletes it.
    }
    if (QFileInfo::exists(draft + QStringLiteral("-wal"))) {
        discardDraft();
        return couldNotCreate(QStringLiteral("its journal couldn’t be written into it"));
    }
    QString renameProblem;
    if (!syncFile(draft, &renameProblem)) {
        discardDraft();
        return couldNotCreate(renameProblem);
    }
    const auto placed = renameWithoutReplacing(draft, path, &renameProblem);
    if (placed != Placement::Placed) {
        discardDraft();
        if (placed == Placement::NameTaken)
            return Creation::TakenMeanwhile;
        return couldNotCreate(renameProblem);
    }
    syncFolder(folder);
    return Creation::Made;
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
    made.selectAll = QStringLiteral("SELECT %1 FROM %2 ORDER BY pk").arg(selectList(entity, Columns::readAtOpen), table);
    made.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, selectList(entity),
                           placeholders(1 + static_cast<qsizetype>(entity.attributes.size() + entity.toOne.size())));
    for (const auto& deferred : entity.deferred) {
        const QString column = quoted(entity.attributes[static_cast<std::size_t>(deferred.attribute)].name);
        made.selectDeferred.push_back(QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?").arg(column, table));
        made.selectAllDeferred.push_back(QStringLiteral("SELECT pk, %1 FROM %2 ORDER BY pk").arg(column, table));
    }
    made.remove = QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(table);
    for (int i = 0; i < static_cast<int>(entity.largeValues.size()); ++i) {
        const QString side = quoted(sideTable(entity, i));
        made.selectLarge.push_back(QStringLiteral("SELECT data FROM %1 WHERE owner = ?").arg(side));
        // length() of a blob reads the record's header, not its pages.
        made.sizeLarge.push_back(QStringLiteral("SELECT length(data) FROM %1 WHERE owner = ?").arg(side));
        made.writeLarge.push_back(QStringLiteral("INSERT OR REPLACE INTO %1 (owner, data) VALUES (?, ?)").arg(side));
        made.removeLarge.push_back(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(side));
    }
    cached = std::move(made);
    return *cached;
}

const QString& SqliteStore::updateStatement(const EntityDescription& entity, quint32 unread)
{
    auto& updates = m_updateStatements[static_cast<std::size_t>(entity.type)];
    auto found = updates.find(unread);
    if (found != updates.end())
        return found->second;
    QStringList assignments;
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i) {
        const auto* deferred = entity.deferredEntry(i);
        if (deferred != nullptr && (unread & (quint32 { 1 } << (deferred - entity.deferred.data()))) != 0)
            continue;
        assignments << quoted(entity.attributes[static_cast<std::size_t>(i)].name) + QStringLiteral(" = ?");
    }
    for (const auto& relationship : entity.toOne)
        assignments << quoted(relationship.name) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(quoted(entity.name), assignments.join(QStringLiteral(", ")));
    return updates.emplace(unread, sql).first->second;
}

bool SqliteStore::loadAll(const EntityDescription& entity, const RowHandler& handler, StoreError* error)
{
    const QString& sql = statements(entity).selectAll;
    const int attributeCount = static_cast<int>(entity.attributes.size());
    const int toOneCount = static_cast<int>(entity.toOne.size());
    std::vector<bool> readAtOpen(static_cast<std::size_t>(attributeCount));
    for (int i = 0; i < attributeCount; ++i)
        readAtOpen[static_cast<std::size_t>(i)] = entity.deferredEntry(i) == nullptr;
    std::vector<qint64> keys(static_cast<std::size_t>(toOneCount));
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(sql, {}, [&](const SqliteRow& row) {
        auto record = entity.makeEmpty();
        int column = 1;
        for (int i = 0; i < attributeCount; ++i)
            if (readAtOpen[static_cast<std::size_t>(i)])
                entity.attributes[static_cast<std::size_t>(i)].load(*record, row.value(column++));
        for (int i = 0; i < toOneCount; ++i, ++column)
            keys[static_cast<std::size_t>(i)] = row.isNull(column) ? 0 : row.integer(column);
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

bool SqliteStore::loadDeferredValue(const EntityDescription& entity, int index, qint64 key, SqlValue* value,
                                    StoreError* error)
{
    const QString& sql = statements(entity).selectDeferred.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    bool found = false;
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(sql, std::span(&parameter, 1), [value, &found](const SqliteRow& row) {
        *value = row.value(0);
        found = true;
        return false;
    }, &sqlError);
    if (ok && found)
        return true;
    if (error != nullptr) {
        const QString what = QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName());
        *error = ok ? StoreError { what, StoreFailure::recordGone, {} } : this->sqlError(what, sqlError);
    }
    return false;
}

bool SqliteStore::largeValueSize(const EntityDescription& entity, int index, qint64 key, std::optional<qint64>* size,
                                 StoreError* error)
{
    const QString& sql = statements(entity).sizeLarge.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    size->reset();
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(sql, std::span(&parameter, 1), [size](const SqliteRow& row) {
        if (!row.isNull(0))
            *size = row.integer(0);
        return false;
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName()), sqlError);
    return ok;
}

namespace {

// Runs `read` on a read-only connection of its own to the file at `path`, as long as it is still
// the file `file` that the store opened: one put in its place since is another store.
bool readOwnConnection(const QString& path, const SqliteStore::FileIdentity& file,
                       const std::function<bool(SqliteConnection&)>& read)
{
    if (fileIdentity(path) != file)
        return false;
    SqliteConnection::Error sqlError;
    auto reader = openReader(path, &sqlError);
    if (!reader)
        return false;
    const bool ok = read(*reader);
    reader.reset();
    return ok && fileIdentity(path) == file;
}

} // namespace

SqliteStore::DeferredValuesReader SqliteStore::deferredValuesReader(const EntityDescription& entity, int index)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    // Made here, run on a worker: it holds copies only, never this object.
    return [path = m_configuration.path, file = *m_file,
            sql = statements(entity).selectAllDeferred.at(static_cast<std::size_t>(index))](DeferredValues* values) {
        return readOwnConnection(path, file, [&sql, values](SqliteConnection& reader) {
            values->clear();
            return reader.query(sql, {}, [values](const SqliteRow& row) {
                values->emplace_back(row.integer(0), row.value(1));
                return true;
            });
        });
    };
}

LargeValueReader SqliteStore::largeValueReader(const EntityDescription& entity, int index, qint64 key)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    return [path = m_configuration.path, file = *m_file,
            sql = statements(entity).selectLarge.at(static_cast<std::size_t>(index)), key](std::optional<QByteArray>* value) {
        return readOwnConnection(path, file, [&sql, key, value](SqliteConnection& reader) {
            value->reset();
            const SqlValue parameter = key;
            return reader.query(sql, std::span(&parameter, 1), [value](const SqliteRow& row) {
                *value = row.blob(0);
                return false;
            });
        });
    };
}

bool SqliteStore::writeFailed(const SqliteConnection::Error& sqlError, StoreError* error)
{
    StoreError failure = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    if (failure.failure == StoreFailure::readOnly && !m_configuration.isStoredInMemoryOnly
        && journalRefusesWrites(m_configuration.path))
        m_journalRefused = true;
    if (error != nullptr)
        *error = std::move(failure);
    return false;
}

void SqliteStore::reopenIfReadOnly()
{
    if (m_configuration.isStoredInMemoryOnly || (!m_journalRefused && !m_connection->isReadOnly()))
        return;
    // Only the file that was opened takes our changes: one put in its place meanwhile (a
    // restore) may be another store, and what is in memory came from this one.
    if (!m_file || fileIdentity(m_configuration.path) != m_file)
        return;
    // A connection told to refuse writes (query_only) refuses them on purpose: a new one would not.
    bool queryOnly = false;
    m_connection->query(QStringLiteral("PRAGMA query_only"), {}, [&queryOnly](const SqliteRow& row) {
        queryOnly = row.integer(0) != 0;
        return false;
    });
    if (queryOnly)
        return;
    SqliteConnection::Error sqlError;
    auto writer = SqliteConnection::open(m_configuration.path, SqliteConnection::Mode::ReadWrite, &sqlError);
    if (!writer || writer->isReadOnly())
        return;
    // A store read as it stands shares nothing with a writer, which must first show that it can
    // make its journal beside the store (the folder may still refuse it); until then the reader
    // stays, so that values read on use are still there.
    if (m_readAsItStands && !writer->execute(QStringLiteral("PRAGMA journal_mode = WAL"), {}, &sqlError))
        return;
    // The old connection goes before the new one reads: SQLite shares one view of the journal's
    // index among the connections of a process, and the old one may have opened it read-only.
    m_connection = std::move(writer);
    m_journalRefused = false;
    m_readAsItStands = false;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    StoreError configureError;
    if (!configureConnection(Durability::Normal, &configureError))
        qCWarning(lcStore) << configureError.message;
    qCInfo(lcStore) << "The notes store was opened again for writing.";
}

bool SqliteStore::placeCopyAt(const QString& path, QString* problem)
{
    QTemporaryFile draftFile(path + QLatin1String(draftInfix) + QStringLiteral("XXXXXX"));
    draftFile.setAutoRemove(false);
    if (!draftFile.open()) {
        *problem = draftFile.errorString();
        return false;
    }
    ::flock(draftFile.handle(), LOCK_EX | LOCK_NB);
    const QString draft = draftFile.fileName();
    const auto discard = [&draft] {
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            QFile::remove(draft + QLatin1String(suffix));
        return false;
    };
    // A copy of what this connection reads, its journal included, as one consistent snapshot.
    SqliteConnection::Error sqlError;
    const SqlValue target = draft;
    if (!m_connection->execute(QStringLiteral("VACUUM INTO ?"), std::span(&target, 1), &sqlError)) {
        *problem = sqlError.message;
        return discard();
    }
    if (!syncFile(draft, problem))
        return discard();
    switch (renameWithoutReplacing(draft, path, problem)) {
    case Placement::Placed:
        syncFolder(QFileInfo(path).absolutePath());
        return true;
    case Placement::NameTaken:
        *problem = QStringLiteral("another file was put there meanwhile");
        break;
    case Placement::Failed:
        break;
    }
    return discard();
}

bool SqliteStore::openFileNowAtPath(const SameRecords& sameRecords, StoreError* error)
{
    const QString path = m_configuration.path;
    const auto fail = [error](const QString& why) {
        if (error != nullptr)
            *error = StoreError { why, StoreFailure::replaced, {} };
        return false;
    };
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return fail(QStringLiteral("The notes store in memory has no file to save into."));
    const auto atPath = fileIdentity(path);
    if (atPath == m_file)
        return true;
    if (!atPath) {
        QString problem;
        if (!placeCopyAt(path, &problem))
            return fail(QStringLiteral("Your notes couldn’t be saved into a new file at “%1” (%2).").arg(path, problem));
    } else {
        // Read as it stands: the journal beside the path belongs to the file this store opened.
        SqliteConnection::Error sqlError;
        auto reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnlyUnchanging, &sqlError);
        if (!reader)
            return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
        bool needsSchema = false;
        bool needsRecovery = false;
        if (const auto problem = headerProblem(path))
            return fail(*problem);
        if (const auto problem = examineTables(*reader, m_schema, path, &needsSchema, &needsRecovery))
            return fail(*problem);
        if (needsSchema)
            return fail(QStringLiteral("The file “%1” holds no notes store to save into.").arg(path));
        for (const auto* entity : m_schema.entities) {
            StoredIds rows;
            const bool read = reader->query(QStringLiteral("SELECT pk, id FROM %1 ORDER BY pk").arg(quoted(entity->name)), {},
                                            [&rows](const SqliteRow& row) {
                                                rows.emplace_back(row.integer(0), row.text(1));
                                                return true;
                                            },
                                            &sqlError);
            if (!read)
                return fail(QStringLiteral("The file “%1” couldn’t be read (%2).").arg(path, sqlError.message));
            if (!sameRecords(*entity, rows))
                return fail(QStringLiteral("Your changes couldn’t be saved into “%1” because it holds other notes than "
                                           "the ones they were made to.").arg(path));
        }
    }

    // The connection to the file that was opened goes first, its log emptied into that file:
    // SQLite leaves the log of a file that is gone beside the path, where the new file would
    // take what it holds for its own.
    m_checkpointer.reset();
    if (!emptyLogIntoTheFileOpened()) {
        startCheckpointsOnAWorker();
        return fail(QStringLiteral("Your changes couldn’t be saved into “%1” because the notes file that was opened "
                                   "is still in use.").arg(path));
    }
    m_connection.reset();
    SqliteConnection::Error sqlError;
    m_connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!m_connection)
        m_connection = SqliteConnection::open({}, SqliteConnection::Mode::Memory, &sqlError); // refuses every read
    m_file = fileIdentity(path);
    m_journalRefused = false;
    m_readAsItStands = false;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    StoreError opened;
    if (!configureConnection(Durability::Normal, &opened) && !readInstead(&opened))
        return fail(opened.message);
    qCInfo(lcStore) << "Saves now go to the file at" << path;
    return true;
}

qint64 SqliteStore::largestStoredKey(const EntityDescription& entity)
{
    qint64 largest = 0;
    m_connection->query(QStringLiteral("SELECT max(pk) FROM %1").arg(quoted(entity.name)), {}, [&largest](const SqliteRow& row) {
        largest = row.isNull(0) ? 0 : row.integer(0);
        return false;
    });
    return largest;
}

bool SqliteStore::beginTransaction(StoreError* error)
{
    // A file put in the store's place (a backup restored, a sync tool) or its removal leaves this
    // connection on a file nobody will open again: a save into it would be lost at quit.
    if (m_file && fileIdentity(m_configuration.path) != m_file) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” because the file was replaced or "
                                                 "removed since it was opened.").arg(displayName()),
                                  StoreFailure::replaced, {} };
        return false;
    }
    reopenIfReadOnly();
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("BEGIN IMMEDIATE"), &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

bool SqliteStore::commitTransaction(StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("COMMIT"), &sqlError))
        return true;
    return writeFailed(sqlError, error);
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
    auto rest = rowValues(record, toOneKeys, Row::insert);
    values.insert(values.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    SqliteConnection::Error sqlError;
    if (m_connection->execute(sql, values, &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

bool SqliteStore::updateRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = updateStatement(entity, unreadMask(record));
    auto values = rowValues(record, toOneKeys, Row::update);
    values.push_back(record.storeKey());
    SqliteConnection::Error sqlError;
    if (!m_connection->execute(sql, values, &sqlError)) {
        return writeFailed(sqlError, error);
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
    return writeFailed(sqlError, error);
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
    return ok || writeFailed(sqlError, error);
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
    m_busyTimeoutMs = milliseconds;
    m_connection->setBusyTimeout(milliseconds);
}

} // namespace pellora
