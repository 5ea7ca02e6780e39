#pragma once

#include "store/Record.h"
#include "store/SqliteStore.h"

#include <QString>

#include <cstddef>

// What the files that define ModelContext share; included by them only.
namespace pellora::model_context {

// The index of a record type in the context's arrays by type.
inline std::size_t slot(RecordType type)
{
    return static_cast<std::size_t>(type);
}

// A record's stored id; empty for a type without one.
inline QString recordIdOf(const Record& record)
{
    for (const auto& attribute : record.entity().attributes)
        if (attribute.name == QLatin1String("id"))
            return sql_value::toText(attribute.read(record));
    return QString();
}

// The size of a write step's text and data: what decides whether a save goes to the worker.
inline qint64 valueBytes(const SqliteStore::WriteStep& step)
{
    qint64 bytes = 0;
    for (const auto& value : step.values) {
        if (const auto* text = std::get_if<QString>(&value))
            bytes += text->size();
        else if (const auto* data = std::get_if<QByteArray>(&value))
            bytes += data->size();
    }
    return bytes;
}

} // namespace pellora::model_context
