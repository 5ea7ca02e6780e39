#include "store/StoreExamination.h"

#include "store/StoreFileState.h"
#include "store/StoreReaders.h"
#include "store/StoreTables.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace pellora {

namespace {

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

} // namespace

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
