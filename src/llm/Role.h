#pragma once

#include <QString>

#include <vector>

namespace pellora {

// The speaker of one history entry.
enum class Role { user, bot };

struct HistoryEntry {
    Role role = Role::user;
    QString content;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// A conversation so far, oldest entry first.
using History = std::vector<HistoryEntry>;

} // namespace pellora
