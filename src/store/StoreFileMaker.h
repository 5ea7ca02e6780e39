#pragma once

#include <QString>

#include <functional>

namespace pellora {

struct StoreFileIdentity;

// Making a store file. A store being made lives under "<store name>.draft-XXXXXX" beside the
// store until it is whole, synced, and renamed into place without replacing anything there: a
// process killed at any moment leaves either no store or a complete one. Its maker holds an
// exclusive lock on the draft meanwhile, which the system lets go however the maker ends: a draft
// nobody holds was left by a start that was cut short.

// Fills the draft at the path it is given; false with why otherwise.
using DraftFiller = std::function<bool(const QString& draft, QString* problem)>;

// Removes the drafts beside the store at `path` that no running start is making.
void removeAbandonedDrafts(const QString& path);

// "The file … for your notes couldn’t be created (why)."
QString storeFileNotCreated(const QString& path, const QString& why);

enum class StoreFileCreation { Made, TakenMeanwhile, Failed };

// Makes a new store at `path` from a draft that `fill` makes whole; its problem is the whole
// sentence. TakenMeanwhile when another start placed a store there first, which is never replaced.
StoreFileCreation makeStoreFile(const QString& path, const DraftFiller& fill, QString* problem);

// Puts at `path`, where nothing is, the draft `copy` writes; false with why (the end of a sentence).
bool placeStoreCopy(const QString& path, const DraftFiller& copy, QString* problem);

// Puts at `path`, in place of the file `replaced` that is there now, the draft `copy` writes;
// false with why (the end of a sentence), that file then left as it was.
bool replaceWithStoreCopy(const QString& path, const StoreFileIdentity& replaced, const DraftFiller& copy,
                          QString* problem);

} // namespace pellora
