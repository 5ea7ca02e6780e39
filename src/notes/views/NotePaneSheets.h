#pragma once

namespace pellora {

class ModelContext;
struct NotePaneHooks;

// Gives the note pane the app's sheets over `store`: "Move to...", "Link to Another Note…" and
// the two exports. Each opens over the pane without waiting for it and goes with the pane.
void addNoteSheets(NotePaneHooks& hooks, ModelContext& store);

} // namespace pellora
