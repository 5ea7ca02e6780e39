/*
 * Derives names and paths for a model size from its raw value, and recognises a model on disk by
 * its first bytes rather than by its name alone.
 */
#include "speech/WhisperModelFile.h"

#include <QDir>
#include <QFile>

namespace pellora {

QString WhisperModelFile::variantFolderName(WhisperModelSize size)
{
    return QStringLiteral("openai_whisper-") + rawValue(size);
}

QString WhisperModelFile::fileName(WhisperModelSize size)
{
    return QStringLiteral("ggml-") + rawValue(size) + QStringLiteral(".bin");
}

QString WhisperModelFile::hubPath(WhisperModelSize size)
{
    // For small this gives "ggerganov/whisper.cpp/resolve/main/ggml-small.en.bin".
    return repository + QStringLiteral("/resolve/main/") + fileName(size);
}

QString WhisperModelFile::repositoryFolderPath()
{
    return hubDownloadFolder + QStringLiteral("/models/") + repository;
}

qint64 WhisperModelFile::requiredFreeBytes(WhisperModelSize size)
{
    // The files are about 78 MB and 488 MB.
    return size == WhisperModelSize::small ? 1'000'000'000 : 200'000'000;
}

// A file that cannot be opened, or one shorter than four bytes, fails the comparison and counts as
// no model.
bool WhisperModelFile::hasModelHeader(const QString& path)
{
    QFile file(path);
    // 0x67676d6c, written little-endian.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("lmgg");
}

QString WhisperModelFile::findModelFile(const QString& folder)
{
    const QDir dir(folder);
    // A folder that does not exist lists no names, so the search then ends with an empty path.
    const QStringList names = dir.entryList({QStringLiteral("*.bin")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (hasModelHeader(path))
            return path;
    }
    return {};
}

} // namespace pellora
