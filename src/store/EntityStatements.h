#pragma once

#include "store/EntityDescription.h"
#include "store/SqliteConnection.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

class Record;

// The SQL text of one entity's statements. Values always travel as bound parameters.
struct EntityStatements {
    QString selectAll, insert, remove;
    std::vector<QString> selectLarge, sizeLarge, writeLarge, removeLarge;
    std::vector<QString> selectDeferred, selectAllDeferred;
};

// Every statement a store runs on an entity's rows, made once per entity and kept.
class StatementCache {
public:
    const EntityStatements& of(const EntityDescription& entity);
    // The UPDATE of a row that leaves out the deferred attributes in `unread` (one bit each).
    const QString& update(const EntityDescription& entity, quint32 unread);

private:
    std::array<std::optional<EntityStatements>, recordTypeCount> m_statements;
    std::array<std::map<quint32, QString>, recordTypeCount> m_updates;
};

// The values an INSERT binds: the record's store key, its attributes, its to-one keys (0 for none).
std::vector<SqlValue> insertValues(const Record& record, std::span<const qint64> toOneKeys);
// The values the UPDATE of `update(entity, unreadMask(record))` binds, its store key last.
std::vector<SqlValue> updateValues(const Record& record, std::span<const qint64> toOneKeys);
// The record's deferred attributes it has not read, one bit each, in the order of `deferred`.
quint32 unreadMask(const Record& record);

} // namespace pellora
