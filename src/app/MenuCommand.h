#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

namespace pellora {

// Every menu command of the app, in menu order. Command is Ctrl, Option is Alt, Control is Meta.
enum class MenuCommand {
    // File
    newNote,
    newMeetingMinutes,
    transcribeAudioRecording,
    settings,
    closeWindow,
    quit,
    // Notes
    togglePin,
    toggleVoiceNote,
    recordMeeting, // also what the recorder window's own shortcut would be: one action serves both
    quickNote,
    deleteNote,
    // View
    biggerNoteText,
    smallerNoteText,
    standardNoteTextSize,
    showAllNotes,
    showStickyNotes,
    showMeetingMinutes,
    showPinned,
    showStarred,
    fullScreen,
    // Window
    minimize,
    aiChat,
    mainWindow,
    // Help
    help,
    checkForUpdates,
    about,
};

struct MenuCommandInfo {
    MenuCommand command;
    // The label, or for the pin and voice-note items the label they have with no main window.
    QString label;
    QKeySequence shortcut;
    // What a screen reader says the item does, in the user's words.
    QString description;
};

// All commands, in menu order. No two share a shortcut: in Qt an ambiguous shortcut fires
// neither action.
const std::vector<MenuCommandInfo>& menuCommands();
const MenuCommandInfo& menuCommandInfo(MenuCommand command);

} // namespace pellora
