#pragma once

#include <QString>

#include <functional>

namespace pellora {

class ModelContext;
class Note;

// Renews a note's text passages with the cutting done on the shared thread pool, so that a long
// body never holds the window: its body text is taken now (a shared copy, no work), cut on a
// worker, and the records are swapped on the context's thread once it is back. A note whose body
// text changed meanwhile is cut again from its new text; a note deleted meanwhile is left alone.
// `renewed` runs once the note has its new passages (never for a note gone). Neither saves nor
// touches updatedAt: that is the caller's (the context's autosave writes the swap otherwise).
void renewPassagesInBackground(Note& note, ModelContext& context, std::function<void()> renewed = {});

} // namespace pellora
