#include "store/StoreReaders.h"

#include "store/SqliteResultCode.h"

namespace pellora {

namespace {

// Runs `read` on a read-only connection of its own to the file at `path`, as long as it is still
// the file `file` that the store opened: one put in its place since is another store.
bool readOwnConnection(const QString& path, const StoreFileIdentity& file,
                       const std::function<bool(SqliteConnection&)>& read)
{
    if (fileIdentity(path) != file)
        return false;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily(path, [&read, &path, &file](SqliteConnection& reader, SqliteConnection::Error*) {
        // Opened by path: a file put there meanwhile shares the log's name with the one opened,
        // and only the store's own connection may copy or remove that log.
        reader.leaveTheLogAtClose();
        return fileIdentity(path) == file && read(reader);
    }, &sqlError);
    return ok && fileIdentity(path) == file;
}

} // namespace

std::unique_ptr<SqliteConnection> openReader(const QString& path, SqliteConnection::Error* error,
                                             bool* unchanging, std::optional<StoreFileStanding>* stoodAt)
{
    if (unchanging != nullptr)
        *unchanging = false;
    if (stoodAt != nullptr)
        stoodAt->reset();
    auto reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnly, error);
    if (!reader)
        return nullptr;
    SqliteConnection::Error probe;
    if (reader->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &probe))
        return reader;
    if ((probe.code != sqliteCode::cantOpen && probe.code != sqliteCode::readOnly) || probe.needsRecovery
        || sizeOf(path + QStringLiteral("-wal")) > 0)
        return reader;
    // Taken before the first read, so that a change at any moment after it is noticed.
    const std::optional<StoreFileStanding> standing = fileStanding(path);
    SqliteConnection::Error unchangingError;
    auto asItStands = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnlyUnchanging, &unchangingError);
    if (!asItStands || !asItStands->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &unchangingError))
        return reader;
    if (unchanging != nullptr)
        *unchanging = true;
    if (stoodAt != nullptr)
        *stoodAt = standing;
    return asItStands;
}

bool isStillAsItStood(const QString& path, const std::optional<StoreFileStanding>& stoodAt)
{
    return stoodAt && fileStanding(path) == stoodAt;
}

SqliteConnection::Error keptChangingError()
{
    return SqliteConnection::Error { sqliteCode::busy, QStringLiteral("another program kept changing the file while it was read"),
                                     false };
}

bool readSteadily(const QString& path, const std::function<bool(SqliteConnection&, SqliteConnection::Error*)>& read,
                  SqliteConnection::Error* error)
{
    for (int attempt = 0; attempt < readsWhileChanging; ++attempt) {
        bool unchanging = false;
        std::optional<StoreFileStanding> stoodAt;
        auto reader = openReader(path, error, &unchanging, &stoodAt);
        if (!reader)
            return false;
        const bool ok = read(*reader, error);
        if (!unchanging || isStillAsItStood(path, stoodAt))
            return ok;
    }
    if (error != nullptr)
        *error = keptChangingError();
    return false;
}

std::function<bool(std::vector<std::pair<qint64, SqlValue>>*)> keyedValuesReader(const QString& path,
                                                                                  const StoreFileIdentity& file,
                                                                                  const QString& sql)
{
    return [path, file, sql](std::vector<std::pair<qint64, SqlValue>>* values) {
        return readOwnConnection(path, file, [&sql, values](SqliteConnection& reader) {
            values->clear();
            return reader.query(sql, {}, [values](const SqliteRow& row) {
                values->emplace_back(row.integer(0), row.value(1));
                return true;
            });
        });
    };
}

LargeValueReader blobReader(const QString& path, const StoreFileIdentity& file, const QString& sql, qint64 key)
{
    return [path, file, sql, key](std::optional<QByteArray>* value) {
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

} // namespace pellora
