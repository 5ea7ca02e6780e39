#pragma once

#include <QString>

namespace pellora {

// Why the store could not be opened or saved, in words the user can read (shown verbatim by the
// store error view and in save failures).
struct StoreError {
    QString message;
};

} // namespace pellora
