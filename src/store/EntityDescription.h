#pragma once

#include "store/SqliteConnection.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class Record;

// The record types of the store, in schema order; the value indexes per-type tables.
enum class RecordType : int {
    Note = 0,
    Chunk = 1,
    ChunkAnnotation = 2,
    PhotoAttachment = 3,
};
inline constexpr int recordTypeCount = 4;

enum class AttributeType {
    Text,
    OptionalText,
    Integer,
    Real,
    Boolean,
    Date,          // milliseconds since the Unix epoch, UTC
    OptionalDate,
};

// One persisted attribute: its stored name and how a record's value crosses to and from SQL.
// `load` writes the field directly, without change tracking (the store's own loading path).
struct AttributeDescription {
    QString name;
    AttributeType type;
    SqlValue (*read)(const Record&);
    void (*load)(Record&, const SqlValue&);
};

// A to-one relationship stored as the target's store key; its inverse is a to-many list on the
// target, kept in store-key order.
struct ToOneDescription {
    QString name;
    RecordType target;
    Record* (*get)(const Record&);
    void (*setRaw)(Record&, Record*);
    QString inverse;
    void (*addToInverse)(Record& target, Record& source);
    void (*removeFromInverse)(Record& target, Record& source);
};

// A to-many relationship (the inverse of a to-one). `cascade`: deleting the owner deletes the
// members.
struct ToManyDescription {
    QString name;
    bool cascade;
    void (*collect)(const Record&, std::vector<Record*>& out);
    void (*clear)(Record&);
};

// A value kept outside the main record: read from its side table on first use.
struct LargeValueSlot {
    std::optional<QByteArray> value;
    bool loaded = true;   // false for a stored record until the value is read
    bool dirty = false;   // written since the last save
    quint64 version = 0;  // counts the writes and discards, so a read begun earlier is known as stale
};

// Reads one value kept outside the main record, on any thread; false when it could not be read.
using LargeValueReader = std::function<bool(std::optional<QByteArray>*)>;

// A value kept outside the main record as a caller that must not wait for a large read gets it:
// at hand (`value`; `ok` false when reading it failed), or, when it is unread and large, a
// `reader` to run on a worker whose result goes back to the record with its `version`.
struct LargeValueAccess {
    bool ok = true;
    std::optional<QByteArray> value;
    LargeValueReader reader;
    quint64 version = 0;
};

// A value kept outside the main record as a caller that writes or exports what it holds reads it:
// the value, or, when it could not be read, the store's sentence saying why. Such a caller never
// takes a value it could not read for no value: it refuses and changes nothing.
struct LargeValueRead {
    std::optional<QByteArray> value;
    std::optional<QString> failure;
};

struct LargeValueDescription {
    QString name;
    LargeValueSlot& (*slot)(Record&);
};

// An attribute of the main row that opening the store leaves unread (a passage's text, which no
// list shows): it is read on first use, or for every record at once on a worker
// (ModelContext::readDeferredValues). A save never writes an unread value: its column keeps what
// the file holds.
struct DeferredAttributeDescription {
    int attribute;             // index into EntityDescription::attributes
    bool& (*loaded)(const Record&); // false for a stored record until the value is read
};

// Everything the generic store layer knows about one record type.
struct EntityDescription {
    RecordType type;
    QString name;
    std::vector<AttributeDescription> attributes;
    std::vector<ToOneDescription> toOne;
    std::vector<ToManyDescription> toMany;
    // Values kept outside the main record, in side tables, loaded on first read.
    std::vector<LargeValueDescription> largeValues;
    // Attributes read on first use rather than when the store opens.
    std::vector<DeferredAttributeDescription> deferred;
    // A record with every property at its default, for the loading path.
    std::unique_ptr<Record> (*makeEmpty)();

    // The deferred entry of an attribute (an index into `attributes`); none when it is read with the row.
    const DeferredAttributeDescription* deferredEntry(int attribute) const;
};

// Conversions used by the attribute tables of the records. Stored values are taken leniently
// (a hand-edited file may hold text where a number belongs): what cannot be read gives the default.
namespace sql_value {
QString toText(const SqlValue& value, const QString& fallback = {});
std::optional<QString> toOptionalText(const SqlValue& value);
qint64 toInteger(const SqlValue& value);
double toReal(const SqlValue& value);
bool toBoolean(const SqlValue& value);
QDateTime toDate(const SqlValue& value);
std::optional<QDateTime> toOptionalDate(const SqlValue& value);

SqlValue fromOptionalText(const std::optional<QString>& value);
SqlValue fromDate(const QDateTime& value);
SqlValue fromOptionalDate(const std::optional<QDateTime>& value);
} // namespace sql_value

} // namespace pellora
