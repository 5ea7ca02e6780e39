#pragma once

#include "store/Record.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace pellora {

class Chunk;
class Note;

// One photo attached to a note: the encoded image and thumbnail (kept outside the main record,
// read on first use), the recognised text with its confidence and progress, its place among the
// note's photos and the passages cut from its text. Nothing here saves the store.
class PhotoAttachment final : public Record {
    Q_OBJECT
public:
    static constexpr RecordType staticRecordType = RecordType::PhotoAttachment;
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;

    enum class OCRStatus {
        pending,     // "pending": recognition has not started
        processing,  // "processing"
        completed,   // "completed": ocrText, ocrConfidence and ocrProcessedAt hold the result
        failed,      // "failed"
    };
    static QString rawValue(OCRStatus status);
    // Exact, case-sensitive match of the four raw values; anything else gives none.
    static std::optional<OCRStatus> ocrStatusFromRawValue(const QString& raw);

    // The designated initialiser: a new photo with a fresh id, created now, recognition pending,
    // not yet in any context.
    PhotoAttachment(const std::optional<QByteArray>& imageData, const std::optional<QByteArray>& thumbnailData,
                    qint64 sortOrder, Note* note);
    ~PhotoAttachment() override;

    const QString& id() const { return m_id; }
    void setId(const QString& id);
    const std::optional<QByteArray>& imageData() const;
    void setImageData(const std::optional<QByteArray>& data);
    const std::optional<QByteArray>& thumbnailData() const;
    void setThumbnailData(const std::optional<QByteArray>& data);
    // The two for a caller that exports them: a value that could not be read says so.
    LargeValueRead readImageData() const;
    LargeValueRead readThumbnailData() const;
    const QString& ocrText() const { return m_ocrText; }
    void setOcrText(const QString& text);
    double ocrConfidence() const { return m_ocrConfidence; }
    void setOcrConfidence(double confidence);
    // The raw text of the photo's OCRStatus; writers store the raw values.
    const QString& ocrStatus() const { return m_ocrStatus; }
    void setOcrStatus(const QString& status);
    const std::optional<QDateTime>& ocrProcessedAt() const { return m_ocrProcessedAt; }
    void setOcrProcessedAt(const std::optional<QDateTime>& processedAt);
    const QDateTime& createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& createdAt);
    qint64 sortOrder() const { return m_sortOrder; }
    void setSortOrder(qint64 sortOrder);
    const std::optional<QString>& originalFileName() const { return m_originalFileName; }
    void setOriginalFileName(const std::optional<QString>& name);

    Note* note() const { return m_note; }
    bool setNote(Note* note);
    const std::vector<Chunk*>& chunks() const { return m_chunks; }

    // Recognition completed ("completed" exactly) with a non-empty text (spaces count).
    bool hasOCRText() const;

private:
    struct LoadingTag { };
    explicit PhotoAttachment(LoadingTag);

    QString m_id;
    mutable LargeValueSlot m_imageData;
    mutable LargeValueSlot m_thumbnailData;
    QString m_ocrText;
    double m_ocrConfidence = 0.0;
    QString m_ocrStatus = QStringLiteral("pending");
    std::optional<QDateTime> m_ocrProcessedAt;
    QDateTime m_createdAt;
    qint64 m_sortOrder = 0;
    std::optional<QString> m_originalFileName;
    Note* m_note = nullptr;
    std::vector<Chunk*> m_chunks;

    friend class Chunk;
};

} // namespace pellora
