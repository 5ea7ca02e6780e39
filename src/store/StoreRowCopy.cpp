/*
 * Copies the rows of each entity in the schema from one connection to the other, leaving alone
 * those whose key the target already has. Each table is done in two passes: the main rows first,
 * noting which keys went in, then the large values of just those keys from their side tables. No
 * transaction is opened here, so after a failure the rows already inserted stay unless the caller
 * rolls them back.
 */
#include "store/StoreRowCopy.h"

#include "store/StoreTableMaker.h"

#include <QStringList>

#include <vector>

namespace pellora {

bool copyRowsOfItsOwn(SqliteConnection& from, SqliteConnection& into, const StoreEntityDescriptions& schema,
                      SqliteConnection::Error* error)
{
    for (const auto* entity : schema.entities) {
        // The key comes first, so column 0 of each row read below is the pk; the same list serves
        // the select and the insert, which keeps values and placeholders in step.
        QStringList columns { QStringLiteral("pk") };
        for (const auto& attribute : entity->attributes)
            columns << quotedIdentifier(attribute.name);
        for (const auto& relationship : entity->toOne)
            columns << quotedIdentifier(relationship.name);
        const QString table = quotedIdentifier(entity->name);
        const QString select = QStringLiteral("SELECT %1 FROM %2 ORDER BY pk").arg(columns.join(QStringLiteral(", ")), table);
        QStringList placeholders;
        for (int i = 0; i < columns.size(); ++i)
            placeholders << QStringLiteral("?");
        // Only the key decides: any other constraint a row breaks refuses the copy.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(pk) DO NOTHING")
                                   .arg(table, columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
        std::vector<qint64> copied;
        std::vector<SqlValue> values;
        bool written = true;
        const bool read = from.query(select, {}, [&](const SqliteRow& row) {
            values.clear();
            for (int i = 0; i < row.columnCount(); ++i)
                values.push_back(row.value(i));
            if (!into.execute(insert, values, error)) {
                written = false;
                return false;
            }
            // A key already present makes the insert do nothing and report 0 changes. With 1, 2
            // and 3 to copy and 2 already there, copied ends as 1 and 3, and row 2 keeps its own
            // large values.
            if (into.changes() == 1)
                copied.push_back(row.integer(0));
            return true;
        }, error);
        if (!written || !read)
            return false;

        for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i) {
            const QString side = quotedIdentifier(sideTable(*entity, i));
            const QString selectValue = QStringLiteral("SELECT data FROM %1 WHERE owner = ?").arg(side);
            const QString insertValue = QStringLiteral("INSERT INTO %1 (owner, data) VALUES (?, ?)").arg(side);
            for (const qint64 key : copied) {
                const SqlValue owner = key;
                bool valueWritten = true;
                const bool valueRead = from.query(selectValue, std::span(&owner, 1), [&](const SqliteRow& row) {
                    const SqlValue pair[] = { key, row.value(0) };
                    valueWritten = into.execute(insertValue, pair, error);
                    // One value per owner is enough. An owner without a side row never gets here,
                    // so valueWritten stays true and nothing is inserted for it.
                    return false;
                }, error);
                if (!valueRead || !valueWritten)
                    return false;
            }
        }
    }
    return true;
}

} // namespace pellora
