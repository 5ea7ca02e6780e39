#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

#include <functional>

class QWidget;

namespace pellora {

class Announcer;
class ChatViewModel;
class ModelContext;
class Note;
class PhotoOCRRunner;
class ReadAloudPlayer;

// What the main window gives the note pane for one note.
struct NotePaneInputs {
    ModelContext& context;
    QString noteId;
    bool startsFocused = false;                        // the body takes the focus 0.3 s after showing
    std::function<void()> onDelete;                    // the window's delete of this note
    std::function<void(const QString&)> onSelectNote;  // show another note
    std::function<void()> onCreateSubNote;
};

// Services and sheets built elsewhere that the pane offers when they are given; a menu entry
// whose hook is empty is not shown.
struct NotePaneHooks {
    // "Move to...": the move sheet for the note, window-modal over `parent`.
    std::function<void(QWidget* parent, Note& note)> moveNote;
    // "Link to Another Note…": the link picker; it calls `choose` with the picked note.
    std::function<void(QWidget* parent, const QString& currentNoteId, std::function<void(Note&)> choose)> pickNoteLink;
    // "Export as Markdown…" and "Export as PDF…", with the edited title and body.
    std::function<void(QWidget* parent, const QString& title, const AttributedText& body)> exportMarkdown;
    std::function<void(QWidget* parent, const QString& title, const AttributedText& body)> exportPDF;
    // The note assistant's chat (the "Assistant" submenu); none: not offered.
    ChatViewModel* chat = nullptr;
    // Where the assistant says its answer is ready ("Summary ready"); none: not announced.
    Announcer* announcer = nullptr;
    // Attaches picked photos and reads their text; none: photos are shown but none can be added.
    PhotoOCRRunner* photoRunner = nullptr;
    // Reads the note aloud; none: the app's shared player.
    ReadAloudPlayer* readAloud = nullptr;
};

} // namespace pellora
