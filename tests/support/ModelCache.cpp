#include "support/ModelCache.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gguf.h>

namespace pellora::test {

namespace {

bool hasGgufHeader(const QString& path)
{
    gguf_init_params params{};
    params.no_alloc = true;
    params.ctx = nullptr;
    gguf_context* context = gguf_init_from_file(QFile::encodeName(path).constData(), params);
    if (!context)
        return false;
    gguf_free(context);
    return true;
}

} // namespace

QString cachedModelPath(const QString& fileName, const std::function<bool(const QString& path)>& write)
{
    const QStringList folders{
        QFileInfo(QStringLiteral(PELLORA_LLAMA_VOCAB_DIR)).absolutePath() + QStringLiteral("/bench-models"),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/pellora-bench")};
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        // Written by rename only, so an existing file is complete; the header check guards
        // against anything else having put a file there.
        if (QFileInfo::exists(path) && hasGgufHeader(path))
            return path;
    }
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QDir().mkpath(folder))
            continue;
        // A run killed while writing leaves its temporary files behind (gigabytes); old ones go,
        // recent ones may belong to a run still writing.
        const QFileInfoList leftovers =
            QDir(folder).entryInfoList({fileName + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& leftover : leftovers) {
            if (leftover.lastModified().secsTo(QDateTime::currentDateTime()) > 3600)
                QFile::remove(leftover.absoluteFilePath());
        }
        if (write(path))
            return path;
    }
    return {};
}

} // namespace pellora::test
