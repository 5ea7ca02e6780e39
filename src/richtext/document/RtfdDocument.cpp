/*
 * Converts a body to and from flat RTFD, leaving the RTF itself to readRtf and writeRtf. Reading
 * indexes the container's files by name and gives readRtf a lookup into that index; writing puts
 * the text file first, then one file per attachment.
 */
#include "richtext/document/RtfdDocument.h"

#include "richtext/document/FlatRtfd.h"
#include "richtext/document/RtfReader.h"
#include "richtext/document/RtfWriter.h"

#include <QDateTime>
#include <QHash>

namespace pellora {

namespace {
const QString kTextFileName = QStringLiteral("TXT.rtf");
}

std::optional<AttributedText> readRtfd(const QByteArray& data)
{
    std::optional<std::vector<FlatRtfdEntry>> entries = parseFlatRtfd(data);
    if (!entries)
        return std::nullopt;
    const FlatRtfdEntry* textFile = nullptr;
    // Holds pointers into entries, so entries must stay alive and unchanged until readRtf has
    // returned. When two files share a name, the later one replaces the earlier.
    QHash<QString, const FlatRtfdEntry*> files;
    for (const FlatRtfdEntry& entry : *entries) {
        if (entry.isFolder)
            continue; // an attachment that is itself a folder keeps its name only
        if (entry.name == kTextFileName)
            textFile = &entry;
        else
            files.insert(entry.name, &entry);
    }
    if (!textFile)
        return std::nullopt;
    // Attachment names only ever select an entry of this table.
    const RtfAttachmentLookup lookup = [&files](const QString& name) -> std::optional<QByteArray> {
        const auto it = files.constFind(name);
        if (it == files.constEnd())
            return std::nullopt;
        return (*it)->contents;
    };
    return readRtf(textFile->contents, lookup).text;
}

std::optional<QByteArray> writeRtfd(const AttributedText& text)
{
    std::optional<RtfWriteResult> rtf = writeRtf(text);
    if (!rtf)
        return std::nullopt;
    std::vector<FlatRtfdEntry> files;
    files.reserve(rtf->attachments.size() + 1);
    files.push_back(FlatRtfdEntry{kTextFileName, false, rtf->rtf, {}});
    for (RtfAttachmentFile& attachment : rtf->attachments)
        files.push_back(FlatRtfdEntry{attachment.fileName, false, std::move(attachment.contents), {}});
    // Clamped below so the cast to 32 bits cannot wrap: a clock set before 1970 gives 0, one past
    // the 32-bit range gives 0xFFFFFFFF.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return serializeFlatRtfd(files, std::uint32_t(std::clamp<qint64>(now, 0, 0xFFFFFFFFLL)));
}

} // namespace pellora
