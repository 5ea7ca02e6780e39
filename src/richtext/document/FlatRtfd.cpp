/*
 * Converts between the byte string of a flat RTFD and a tree of named entries. Parsing checks a
 * 12-byte head, then walks the root table with one Reader, whose table and value methods call each
 * other for nested folders and share one running entry total. Every region must be used up to its
 * last byte, so one wrong size fails the whole parse instead of giving part of a tree. Serialising
 * writes a single level of files, adds a "." attribute table as the last entry, and keeps names,
 * sizes and values in the same index order.
 */
#include "richtext/document/FlatRtfd.h"

#include <cstring>

namespace pellora {

namespace {

constexpr std::uint32_t kBlobTag = 1;
constexpr std::uint32_t kFolderTag = 3;
constexpr std::uint32_t kPaddedBlobMarker = 0x80000000u;

// Borrows the bytes it is given, so the QByteArray must outlive it and stay unchanged. One Reader
// serves one parse, because m_entries is not reset.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : m_data(reinterpret_cast<const unsigned char*>(data.constData()))
    {
    }

    // Moves pos past the word only on success.
    bool word(qsizetype& pos, qsizetype end, std::uint32_t& value) const
    {
        if (pos < 0 || end - pos < 4)
            return false;
        const unsigned char* p = m_data + pos;
        // Put together byte by byte, so neither the host's byte order nor alignment matters: 03 00
        // 00 00 reads as 3.
        value = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                (std::uint32_t(p[3]) << 24);
        pos += 4;
        return true;
    }

    // A table occupying exactly [pos, end).
    bool table(qsizetype pos, qsizetype end, int depth, std::vector<FlatRtfdEntry>& out)
    {
        // The root table has depth 0, so folders nested 16 deep still pass; the check also bounds
        // the recursion through value.
        if (depth > FlatRtfdLimits::maxDepth)
            return false;
        std::uint32_t count = 0;
        if (!word(pos, end, count))
            return false;
        // Every entry needs at least a name length and a size word.
        if (qsizetype(count) > (end - pos) / 8)
            return false;
        // Counted over all tables of one parse, bookkeeping entries included, so the limit holds
        // for the whole tree and not per folder.
        m_entries += qsizetype(count);
        if (m_entries > FlatRtfdLimits::maxEntries)
            return false;
        std::vector<QByteArray> names;
        names.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t length = 0;
            if (!word(pos, end, length) || qsizetype(length) > end - pos)
                return false;
            names.emplace_back(reinterpret_cast<const char*>(m_data + pos), qsizetype(length));
            pos += qsizetype(length);
        }
        // All sizes stand between the names and the first value, so they are read in full before
        // any value can be located.
        std::vector<std::uint32_t> sizes(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!word(pos, end, sizes[i]))
                return false;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const qsizetype size = qsizetype(sizes[i]);
            if (size > end - pos)
                return false;
            FlatRtfdEntry entry;
            entry.name = QString::fromUtf8(names[i]);
            // The value is read even for a bookkeeping name, so a malformed one still fails the
            // parse.
            if (!value(pos, pos + size, depth, entry))
                return false;
            pos += size;
            if (isBookkeeping(names[i]))
                continue;
            out.push_back(std::move(entry));
        }
        // Bytes left over after the last value make the table malformed.
        return pos == end;
    }

private:
    static bool isBookkeeping(const QByteArray& name)
    {
        return name == "." || name == ".." || name == "__@PreferredName@__" || name == "__@UTF8PreferredName@__";
    }

    // Reads one value that must fill [pos, end), the span its size word gave. A folder recurses
    // into entry.children; on failure the entry may be half filled, and table drops it.
    bool value(qsizetype pos, qsizetype end, int depth, FlatRtfdEntry& entry)
    {
        std::uint32_t tag = 0;
        if (!word(pos, end, tag))
            return false;
        if (tag == kFolderTag) {
            entry.isFolder = true;
            return table(pos, end, depth + 1, entry.children);
        }
        if (tag != kBlobTag)
            return false;
        std::uint32_t length = 0;
        if (!word(pos, end, length))
            return false;
        // With the marker in the length's place, the real length and a padding count follow, and
        // that many bytes are skipped before the contents.
        if (length == kPaddedBlobMarker) {
            std::uint32_t padding = 0;
            if (!word(pos, end, length) || !word(pos, end, padding))
                return false;
            if (qsizetype(padding) > end - pos)
                return false;
            pos += qsizetype(padding);
        }
        // The length must agree with the size word: a value of 13 bytes without padding has 8 for
        // tag and length, so the length must be 5.
        if (qsizetype(length) != end - pos)
            return false;
        // This constructor copies the bytes, so the entry does not depend on the input staying
        // alive.
        entry.contents = QByteArray(reinterpret_cast<const char*>(m_data + pos), qsizetype(length));
        return true;
    }

    const unsigned char* m_data;
    qsizetype m_entries = 0;
};

void appendWord(QByteArray& out, std::uint32_t value)
{
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char((value >> 24) & 0xFF)};
    out.append(bytes, 4);
}

// The attribute table of a folder's children: their names, each with a 16-byte record.
QByteArray attributeTable(const std::vector<QByteArray>& names, std::uint32_t modificationTime)
{
    QByteArray out;
    appendWord(out, std::uint32_t(names.size()));
    for (const QByteArray& name : names) {
        appendWord(out, std::uint32_t(name.size()));
        out += name;
    }
    // 16 is the four words written for each record below. As in a folder table, all sizes come
    // before the first record.
    for (size_t i = 0; i < names.size(); ++i)
        appendWord(out, 16);
    for (size_t i = 0; i < names.size(); ++i) {
        appendWord(out, modificationTime);
        // Octal, so the word holds 438 and is stored as B6 01 00 00.
        appendWord(out, 0666);
        appendWord(out, 0); // a regular file
        appendWord(out, 0);
    }
    return out;
}

} // namespace

bool looksLikeFlatRtfd(const QByteArray& data)
{
    // Tests only the length and the first four bytes; the version and root tag are left to
    // parseFlatRtfd.
    return data.size() >= 12 && std::memcmp(data.constData(), "rtfd", 4) == 0;
}

std::optional<std::vector<FlatRtfdEntry>> parseFlatRtfd(const QByteArray& data)
{
    if (!looksLikeFlatRtfd(data) || data.size() > FlatRtfdLimits::maxBytes)
        return std::nullopt;
    Reader reader(data);
    // Starts after "rtfd"; the two words read next bring it to 12, where the root table begins.
    qsizetype pos = 4;
    std::uint32_t version = 0;
    std::uint32_t rootTag = 0;
    if (!reader.word(pos, data.size(), version) || !reader.word(pos, data.size(), rootTag))
        return std::nullopt;
    if (version != 0 || rootTag != kFolderTag)
        return std::nullopt;
    std::vector<FlatRtfdEntry> entries;
    if (!reader.table(pos, data.size(), 0, entries))
        return std::nullopt;
    return entries;
}

std::optional<QByteArray> serializeFlatRtfd(const std::vector<FlatRtfdEntry>& files, std::uint32_t modificationTime)
{
    // The extra one is the "." entry, which the reader counts too.
    if (int(files.size()) + 1 > FlatRtfdLimits::maxEntries)
        return std::nullopt;
    for (const FlatRtfdEntry& file : files) {
        if (file.isFolder)
            return std::nullopt;
    }

    // Written straight into one buffer of the final size: bodies carry their images, and
    // every extra copy of them costs as much as the rest of the work.
    std::vector<QByteArray> names;
    names.reserve(files.size() + 1);
    for (const FlatRtfdEntry& file : files)
        names.push_back(file.name.toUtf8());
    // Built before "." joins the names, so the table describes the files and not itself.
    const QByteArray attributes = attributeTable(names, modificationTime);
    names.push_back(QByteArray("."));
    // Pointers into files and attributes, which both stay unchanged until the end; values[i]
    // belongs to names[i].
    std::vector<const QByteArray*> values;
    values.reserve(names.size());
    for (const FlatRtfdEntry& file : files)
        values.push_back(&file.contents);
    values.push_back(&attributes);

    // The head and the entry count, then per entry a name length, the name, a size word, tag and
    // length, and the contents. A file "a" of 5 bytes adds 4 + 1 + 4 + 8 + 5 = 22.
    qsizetype size = 12 + 4;
    for (size_t i = 0; i < names.size(); ++i)
        size += 4 + names[i].size() + 4 + 8 + values[i]->size();
    if (size > FlatRtfdLimits::maxBytes)
        return std::nullopt;
    QByteArray out;
    out.reserve(size);
    out.append("rtfd", 4);
    appendWord(out, 0);
    appendWord(out, kFolderTag);
    appendWord(out, std::uint32_t(names.size()));
    for (const QByteArray& name : names) {
        appendWord(out, std::uint32_t(name.size()));
        out += name;
    }
    // The size covers the tag and length words as well, hence the 8; the reader takes it as the
    // span of the whole value.
    for (const QByteArray* value : values)
        appendWord(out, std::uint32_t(8 + value->size()));
    for (const QByteArray* value : values) {
        appendWord(out, kBlobTag);
        appendWord(out, std::uint32_t(value->size()));
        out += *value;
    }
    if (out.size() > FlatRtfdLimits::maxBytes)
        return std::nullopt;
    return out;
}

} // namespace pellora
