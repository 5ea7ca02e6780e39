/*
 * Checks a finished file and moves it over its target path. place() compares the size and header
 * first and hashes the whole content only when these pass, then tries a rename and falls back to
 * copyOver() when the two paths lie on different volumes. A failed check gives rejected without
 * text; a file system error gives failed with a sentence naming the target file and its folder.
 */
#include "llm/ModelFilePlacement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pellora {

namespace {

// Bounds the memory a copy takes: a 10 MiB file goes over in blocks of 4, 4 and 2 MiB.
constexpr qint64 kCopyBlockBytes = 4 * 1024 * 1024;

QString failureSentence(const QString& targetFile, const QString& reason)
{
    const QFileInfo target(targetFile);
    return QStringLiteral("\u201C%1\u201D couldn\u2019t be saved in the folder \u201C%2\u201D: %3.")
        .arg(target.fileName(), target.dir().dirName(), reason);
}

// Across volumes a rename is impossible: copy into a temporary file beside the target, then
// rename that over the target, so the target is still never half-written.
ModelFilePlacement::Result copyOver(const QString& finishedFile, const QString& targetFile)
{
    QFile source(finishedFile);
    if (!source.open(QIODevice::ReadOnly))
        return {ModelFilePlacement::Outcome::failed, failureSentence(targetFile, source.errorString())};
    // Until commit() the data sits in a temporary file, which an early return discards, leaving an
    // existing target untouched.
    QSaveFile target(targetFile);
    if (!target.open(QIODevice::WriteOnly))
        return {ModelFilePlacement::Outcome::failed, failureSentence(targetFile, target.errorString())};
    while (!source.atEnd()) {
        const QByteArray block = source.read(kCopyBlockBytes);
        // An empty block alone does not tell the end of the file from a read error, so the error
        // state decides.
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            return {ModelFilePlacement::Outcome::failed, failureSentence(targetFile, source.errorString())};
        if (target.write(block) != block.size())
            return {ModelFilePlacement::Outcome::failed, failureSentence(targetFile, target.errorString())};
    }
    if (!target.commit())
        return {ModelFilePlacement::Outcome::failed, failureSentence(targetFile, target.errorString())};
    // The source may go only after commit() has succeeded; until then it is the only whole copy.
    source.close();
    QFile::remove(finishedFile);
    return {ModelFilePlacement::Outcome::placed, {}};
}

// Lower-case hex; empty when the file cannot be read.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace

bool ModelFilePlacement::isSha256Hex(QByteArrayView value)
{
    // Upper-case digits are refused because place() compares bytes with the lower-case hex of
    // sha256Of().
    return value.size() == 64
           && std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool ModelFilePlacement::hasGgufMagic(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "GGUF";
}

ModelFilePlacement::Result ModelFilePlacement::place(const QString& finishedFile, const QString& targetFile,
                                                     qint64 expectedSize,
                                                     const std::function<bool(const QString&)>& hasModelHeader,
                                                     const QByteArray& expectedSha256)
{
    const QFileInfo finished(finishedFile);
    // A negative expectedSize skips the size check, but an empty hasModelHeader rejects the file.
    if (!finished.isFile() || (expectedSize >= 0 && finished.size() != expectedSize) || !hasModelHeader
        || !hasModelHeader(finishedFile))
        return {Outcome::rejected, {}};
    // An unreadable file hashes to an empty value, which differs from the expected one and so is
    // rejected too.
    if (!expectedSha256.isEmpty() && sha256Of(finishedFile) != expectedSha256)
        return {Outcome::rejected, {}};

    const QString folder = QFileInfo(targetFile).absolutePath();
    if (!QDir().mkpath(folder))
        return {Outcome::failed, failureSentence(targetFile, QStringLiteral("the folder could not be created"))};

    // rename(2) replaces the old model in one step: readers see the old file or the new one.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(finishedFile).toStdString()),
                            std::filesystem::path(QFile::encodeName(targetFile).toStdString()), error);
    if (!error)
        return {Outcome::placed, {}};
    // Only this error is cured by copying; others, such as a denied permission, are reported.
    if (error == std::errc::cross_device_link)
        return copyOver(finishedFile, targetFile);
    return {Outcome::failed, failureSentence(targetFile, QString::fromLocal8Bit(error.message()))};
}

} // namespace pellora
