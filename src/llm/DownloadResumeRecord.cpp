#include "llm/DownloadResumeRecord.h"

#include "llm/ModelFilePlacement.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>

namespace pellora {

namespace {

// The record is a handful of fields; anything larger is not ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

std::optional<qint64> integerMember(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers that a double holds exactly; the range is checked before the conversion, which
    // is undefined for a value a qint64 cannot hold.
    if (!std::isfinite(number) || number < -1 || number > 9.0e15 || number != std::trunc(number))
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

QByteArray DownloadResumeRecord::ifRangeValidator() const
{
    return entityTag.isEmpty() ? lastModified : entityTag;
}

std::optional<DownloadResumeRecord> DownloadResumeRecord::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRecordBytes)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxRecordBytes), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    DownloadResumeRecord record;
    const QJsonValue url = object.value(QStringLiteral("url"));
    const auto bytes = integerMember(object, QStringLiteral("bytes"));
    const auto total = integerMember(object, QStringLiteral("totalBytes"));
    const QJsonValue entityTag = object.value(QStringLiteral("entityTag"));
    const QJsonValue lastModified = object.value(QStringLiteral("lastModified"));
    // The record's address is written fully encoded; text that is not whole UTF-16 (a lone
    // surrogate) could not be written back as read, so it is no record of ours.
    if (!url.isString() || !url.toString().isValidUtf16() || !bytes || *bytes < 0 || !total
        || !entityTag.isString() || !lastModified.isString())
        return std::nullopt;
    record.url = QUrl(url.toString(), QUrl::StrictMode);
    record.bytes = *bytes;
    record.totalBytes = *total;
    record.entityTag = entityTag.toString().toLatin1();
    record.lastModified = lastModified.toString().toLatin1();
    // Absent from records written before the hub's checksum was kept.
    const QJsonValue sha256 = object.value(QStringLiteral("sha256"));
    if (!sha256.isUndefined()) {
        record.sha256 = sha256.toString().toLatin1();
        if (!sha256.isString() || (!record.sha256.isEmpty() && !ModelFilePlacement::isSha256Hex(record.sha256)))
            return std::nullopt;
    }
    if (!record.url.isValid() || (record.totalBytes >= 0 && record.bytes > record.totalBytes))
        return std::nullopt;
    return record;
}

bool DownloadResumeRecord::write(const QString& path) const
{
    QJsonObject object;
    object.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("bytes"), static_cast<double>(bytes));
    object.insert(QStringLiteral("totalBytes"), static_cast<double>(totalBytes));
    object.insert(QStringLiteral("entityTag"), QString::fromLatin1(entityTag));
    object.insert(QStringLiteral("lastModified"), QString::fromLatin1(lastModified));
    object.insert(QStringLiteral("sha256"), QString::fromLatin1(sha256));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(json) != json.size())
        return false;
    return file.commit();
}

} // namespace pellora
