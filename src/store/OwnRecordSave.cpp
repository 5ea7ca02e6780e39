#include "store/OwnRecordSave.h"

#include "store/ModelContext.h"
#include "store/Record.h"

namespace pellora {

OwnRecordSave saveOwnRecord(ModelContext& context, const Record& record)
{
    StoreError error;
    if (context.save(&error))
        return {true, std::nullopt};
    // Changes refused record by record are listed; a save the store refused as a whole lists none
    // and wrote nothing.
    const bool othersOnly = !error.unwritten.empty() && !record.hasUnwritableChange();
    return {othersOnly, std::move(error)};
}

} // namespace pellora
