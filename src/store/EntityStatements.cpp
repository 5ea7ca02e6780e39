/*
 * Builds the SQL text for each record type from its description, and the values to bind to it.
 * Statements are made on first use and kept per type; updates are also kept per set of unread
 * deferred attributes. Text and values are made separately and meet only by position, so both
 * follow one order: attributes, then to-one relationships, with the key first in an insertion and
 * last in an update.
 */
#include "store/EntityStatements.h"

#include "store/Record.h"
#include "store/StoreTableMaker.h"

#include <QStringList>

namespace pellora {

namespace {

enum class Columns { all, readAtOpen };

// The key comes first, then the attributes and to-one columns in description order. For a chunk
// that is 1 + 6 + 2 = 9 columns, or 8 for readAtOpen, which leaves out the text.
QString selectList(const EntityDescription& entity, Columns which = Columns::all)
{
    QStringList columns { QStringLiteral("pk") };
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i)
        if (which == Columns::all || entity.deferredEntry(i) == nullptr)
            columns << quotedIdentifier(entity.attributes[static_cast<std::size_t>(i)].name);
    for (const auto& relationship : entity.toOne)
        columns << quotedIdentifier(relationship.name);
    return columns.join(QStringLiteral(", "));
}

// An attribute without a deferred entry comes with the row and so never counts as unread.
bool isUnread(const Record& record, int attribute)
{
    const auto* entry = record.entity().deferredEntry(attribute);
    return entry != nullptr && !entry->loaded(record);
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The values of a row's columns; an update leaves out the deferred values the record has not read.
enum class Row { insert, update };

// Expects one key for each to-one relationship, in description order. The reserve has one place
// more than the columns need, for the key that updateValues appends.
std::vector<SqlValue> rowValues(const Record& record, std::span<const qint64> toOneKeys, Row row)
{
    const auto& entity = record.entity();
    std::vector<SqlValue> values;
    values.reserve(entity.attributes.size() + entity.toOne.size() + 1);
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i)
        if (row == Row::insert || !isUnread(record, i))
            values.push_back(entity.attributes[static_cast<std::size_t>(i)].read(record));
    for (const qint64 key : toOneKeys) {
        // Key 0 stands for no target and is stored as NULL.
        if (key == 0)
            values.emplace_back(std::monostate {});
        else
            values.emplace_back(key);
    }
    return values;
}

} // namespace

// The type's number is the index into the cache. The text depends on the description alone, so it
// never needs making again.
const EntityStatements& StatementCache::of(const EntityDescription& entity)
{
    auto& cached = m_statements[static_cast<std::size_t>(entity.type)];
    if (cached)
        return *cached;
    EntityStatements made;
    const QString table = quotedIdentifier(entity.name);
    made.selectAll = QStringLiteral("SELECT %1 FROM %2 ORDER BY pk").arg(selectList(entity, Columns::readAtOpen), table);
    made.insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, selectList(entity),
                           placeholders(1 + static_cast<qsizetype>(entity.attributes.size() + entity.toOne.size())));
    // One statement of each sort per deferred entry, in the same order, so an entry's position
    // also finds its statements. The names go in with a single arg() call, which does not search
    // inserted text for further place markers.
    for (const auto& deferred : entity.deferred) {
        const QString column = quotedIdentifier(entity.attributes[static_cast<std::size_t>(deferred.attribute)].name);
        made.selectDeferred.push_back(QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?").arg(column, table));
        made.selectAllDeferred.push_back(QStringLiteral("SELECT pk, %1 FROM %2 ORDER BY pk").arg(column, table));
    }
    made.remove = QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(table);
    for (int i = 0; i < static_cast<int>(entity.largeValues.size()); ++i) {
        const QString side = quotedIdentifier(sideTable(entity, i));
        made.selectLarge.push_back(QStringLiteral("SELECT data FROM %1 WHERE owner = ?").arg(side));
        // length() of a blob reads the record's header, not its pages.
        made.sizeLarge.push_back(QStringLiteral("SELECT length(data) FROM %1 WHERE owner = ?").arg(side));
        made.writeLarge.push_back(QStringLiteral("INSERT OR REPLACE INTO %1 (owner, data) VALUES (?, ?)").arg(side));
        made.removeLarge.push_back(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(side));
    }
    cached = std::move(made);
    return *cached;
}

// Bit i of `unread` stands for entry i of `deferred`, as unreadMask sets it. For a chunk, mask 0
// assigns all 8 columns, and mask 1 leaves out the text and assigns 7, so the file keeps the text
// it has.
const QString& StatementCache::update(const EntityDescription& entity, quint32 unread)
{
    auto& updates = m_updates[static_cast<std::size_t>(entity.type)];
    auto found = updates.find(unread);
    if (found != updates.end())
        return found->second;
    QStringList assignments;
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i) {
        const auto* deferred = entity.deferredEntry(i);
        // The pointer difference is the entry's position in `deferred`, and so its bit. A 32-bit
        // mask has room for 32 deferred attributes per type.
        if (deferred != nullptr && (unread & (quint32 { 1 } << (deferred - entity.deferred.data()))) != 0)
            continue;
        assignments << quotedIdentifier(entity.attributes[static_cast<std::size_t>(i)].name) + QStringLiteral(" = ?");
    }
    for (const auto& relationship : entity.toOne)
        assignments << quotedIdentifier(relationship.name) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(quotedIdentifier(entity.name), assignments.join(QStringLiteral(", ")));
    return updates.emplace(unread, sql).first->second;
}

std::vector<SqlValue> insertValues(const Record& record, std::span<const qint64> toOneKeys)
{
    std::vector<SqlValue> values { SqlValue(record.storeKey()) };
    auto rest = rowValues(record, toOneKeys, Row::insert);
    values.insert(values.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return values;
}

// The key goes last because its mark, in WHERE pk = ?, follows the assignments.
std::vector<SqlValue> updateValues(const Record& record, std::span<const qint64> toOneKeys)
{
    auto values = rowValues(record, toOneKeys, Row::update);
    values.push_back(record.storeKey());
    return values;
}

// Take the mask and updateValues from the same state of the record: if a deferred value is read or
// let go between the two, the statement's marks and the values no longer match in number.
quint32 unreadMask(const Record& record)
{
    quint32 mask = 0;
    const auto& deferred = record.entity().deferred;
    for (std::size_t i = 0; i < deferred.size(); ++i)
        if (!deferred[i].loaded(record))
            mask |= quint32 { 1 } << i;
    return mask;
}

} // namespace pellora
