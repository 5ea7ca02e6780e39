#pragma once

#include "notes/views/NotePane.h"

#include <functional>
#include <memory>

namespace pellora::test {

// A note pane, 1000 × 760, for a test that uses none of the sheets the pane offers: the hooks it
// needs for its menu are given and do nothing.
inline std::unique_ptr<NotePane> quietPane(ModelContext& context, const QString& noteId)
{
    NotePaneInputs inputs{context, noteId, false, {}, {}, {}};
    NotePaneHooks hooks;
    hooks.exportMarkdown = [](QWidget*, const QString&, const AttributedText&) {};
    hooks.exportPDF = [](QWidget*, const QString&, const AttributedText&) {};
    hooks.pickNoteLink = [](QWidget*, const QString&, std::function<void(Note&)>) {};
    std::unique_ptr<NotePane> pane(NotePane::create(inputs, std::move(hooks)));
    pane->resize(1000, 760);
    return pane;
}

} // namespace pellora::test
