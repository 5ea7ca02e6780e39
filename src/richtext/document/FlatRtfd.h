#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellora {

// The flat RTFD container: a folder of "TXT.rtf" plus one file per attachment, serialised
// into one byte string ("rtfd", 0, 3, then a table of names, sizes and values, all words
// 32-bit little-endian). Entry names are labels inside the byte string, never paths.
struct FlatRtfdEntry {
    QString name;
    bool isFolder = false;
    QByteArray contents;                // files (and symbolic links: their target text)
    std::vector<FlatRtfdEntry> children; // folders
};

struct FlatRtfdLimits {
    static constexpr qsizetype maxBytes = qsizetype(1) << 30;
    static constexpr int maxDepth = 16;
    static constexpr int maxEntries = 100000;
};

// The children of the root folder, without the container's own bookkeeping entries ("."
// attribute tables, "..", preferred names). Nothing when the bytes are not a well-formed
// flat RTFD within the limits.
std::optional<std::vector<FlatRtfdEntry>> parseFlatRtfd(const QByteArray& data);

// Serialises files (no folders) as the root folder, with the attribute table the text system
// writes: mode 0666, regular files, the given modification time. Nothing when a size would not
// fit the format or the limits.
std::optional<QByteArray> serializeFlatRtfd(const std::vector<FlatRtfdEntry>& files, std::uint32_t modificationTime);

bool looksLikeFlatRtfd(const QByteArray& data);

} // namespace pellora
