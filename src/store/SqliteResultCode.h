#pragma once

namespace pellora::sqliteCode {

// SQLite's primary result codes met when opening a store, as its documentation numbers them.
constexpr int busy = 5;
constexpr int readOnly = 8;
constexpr int corrupt = 11;
constexpr int cantOpen = 14;
constexpr int notADatabase = 26;

} // namespace pellora::sqliteCode
