#pragma once

#include "store/EntityDescription.h"

#include <QString>

#include <optional>
#include <vector>

namespace pellora {

struct SchemaVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // "1.0.0"; none for anything that is not three non-negative numbers.
    static std::optional<SchemaVersion> parse(const QString& text);
    QString toString() const;

    friend auto operator<=>(const SchemaVersion&, const SchemaVersion&) = default;
};

// The entities a store holds, by their descriptions in schema order, under the schema's version:
// what the store makes its tables from and checks an existing file against.
struct StoreEntityDescriptions {
    SchemaVersion version;
    std::vector<const EntityDescription*> entities;
};

} // namespace pellora
