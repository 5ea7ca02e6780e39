#pragma once

#include <QString>

namespace pellora {

class ModelContext;

// Writes what the context already has pending, so that a whole-library change made next (an
// import, a rebuild, deleting everything) can be rolled back alone when its own save fails,
// without taking the user's unsaved edits with it. False, with the store's sentence in
// `message`, when that save fails.
bool saveEarlierChanges(ModelContext& context, QString* message);

} // namespace pellora
