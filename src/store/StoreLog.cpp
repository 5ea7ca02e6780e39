/*
 * Gives the category declared in the header its one definition.
 */
#include "store/StoreLog.h"

namespace pellora {

Q_LOGGING_CATEGORY(lcStore, "pellora.store")

} // namespace pellora
