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
//
// A cut still on its way when the application quits would never be taken: the quit takes it
// (renewPassagesInFlightNow), and, once the event loop has ended, the application's aboutToQuit
// takes any left and saves them.
void renewPassagesInBackground(Note& note, ModelContext& context, std::function<void()> renewed = {});

// The quit's part: every renewal of `context` still on its way is finished here, with the
// worker's passages when they are there and still fit the note's text, else by cutting them on
// this thread (the size of the text, once, at quit). Neither saves nor runs `renewed`; the late
// worker's result is then dropped. True when any note got new passages.
bool renewPassagesInFlightNow(ModelContext& context);

} // namespace pellora
