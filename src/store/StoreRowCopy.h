#pragma once

#include "store/SqliteConnection.h"
#include "store/StoreEntityDescriptions.h"

namespace pellora {

// Copies into the store on `into`, inside the transaction open there, the rows the store on
// `from` holds under keys `into` does not have: each entity's rows, then the values kept beside
// them (side tables) of the rows copied. A row under a key `into` has stays as `into` has it,
// with its values beside it. For a file put at the store's path whose notes of its own join what
// the app saved. Rows are read and written one at a time, so memory follows the largest value.
bool copyRowsOfItsOwn(SqliteConnection& from, SqliteConnection& into, const StoreEntityDescriptions& schema,
                      SqliteConnection::Error* error);

} // namespace pellora
