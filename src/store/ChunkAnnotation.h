#pragma once

#include "store/AnnotationKind.h"
#include "store/Record.h"

#include <QDateTime>
#include <QString>

namespace pellora {

class Chunk;

// Extra data hung on a chunk: a kind and a JSON payload. Only the keywords kind is read (by
// retrieval, through Chunk::keywords); annotations leave the store together with their chunk.
class ChunkAnnotation final : public Record {
    Q_OBJECT
public:
    static constexpr RecordType staticRecordType = RecordType::ChunkAnnotation;
    static const EntityDescription& entityDescription();
    const EntityDescription& entity() const override;

    // Every property at its default: a fresh id, "KEYWORDS", "{}", created now, no chunk.
    ChunkAnnotation();
    ~ChunkAnnotation() override;

    const QString& id() const { return m_id; }
    void setId(const QString& id);
    const QString& kindRaw() const { return m_kindRaw; }
    void setKindRaw(const QString& kindRaw);
    const QString& jsonData() const { return m_jsonData; }
    void setJsonData(const QString& jsonData);
    const QDateTime& createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& createdAt);
    Chunk* chunk() const { return m_chunk; }
    bool setChunk(Chunk* chunk);

    // kindRaw read exactly; any other text (also "keywords" in lower case, or "") counts as keywords.
    AnnotationKind kind() const;

private:
    struct LoadingTag { };
    explicit ChunkAnnotation(LoadingTag);

    QString m_id;
    QString m_kindRaw = QStringLiteral("KEYWORDS");
    QString m_jsonData = QStringLiteral("{}");
    QDateTime m_createdAt;
    Chunk* m_chunk = nullptr;
};

} // namespace pellora
