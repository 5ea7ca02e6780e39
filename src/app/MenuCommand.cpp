/*
 * Supplies the fixed table of menu commands with their labels, shortcuts and spoken descriptions.
 * The table is built once, on first use, and menuCommandInfo() searches that same table, so the
 * references both functions return stay valid until the program's static data is destroyed. The
 * texts are translated while the table is built, so a translator installed after the first call
 * does not change them.
 */
#include "app/MenuCommand.h"

#include <QCoreApplication>

namespace pellora {

namespace {

// Uses the same translation context as menuCommandStates(), so a label found in both, such as "Pin
// Note", needs one translation only.
QString tr(const char* text)
{
    return QCoreApplication::translate("MenuCommand", text);
}

std::vector<MenuCommandInfo> makeCommands()
{
    using C = MenuCommand;
    // A row with {} in place of a key gets an empty sequence, which means the command has no
    // shortcut.
    const auto key = [](const char* portable) { return QKeySequence(QString::fromLatin1(portable)); };
    // Rows follow the order of the enum, which is the menu order callers are promised. A new
    // enumerator needs a row here too, because menuCommandInfo() has no fallback.
    return {
        {C::newNote, tr("New Note"), key("Ctrl+N"), tr("Creates a new sticky note")},
        {C::newMeetingMinutes, tr("New Meeting Minutes"), key("Ctrl+Shift+N"), tr("Creates new meeting minutes")},
        {C::transcribeAudioRecording, tr("Transcribe Audio Recording…"), {},
         tr("Opens the meeting recorder and chooses an audio or video file to transcribe")},
        {C::settings, tr("Settings…"), key("Ctrl+,"), tr("Opens the settings window")},
        {C::closeWindow, tr("Close Window"), key("Ctrl+W"), tr("Closes this window")},
        {C::quit, tr("Quit Pellora AI"), key("Ctrl+Q"), tr("Saves your notes and quits")},
        {C::togglePin, tr("Pin Note"), key("Ctrl+Shift+P"), tr("Pins or unpins the selected note")},
        {C::toggleVoiceNote, tr("Start Voice Note"), key("Ctrl+Alt+V"), tr("Starts or stops a voice note")},
        {C::recordMeeting, tr("Record Meeting…"), key("Ctrl+Alt+R"), tr("Opens the meeting recorder")},
        {C::quickNote, tr("Quick Note…"), key("Ctrl+Alt+Meta+N"), tr("Opens the quick note panel")},
        {C::deleteNote, tr("Delete Note"), key("Ctrl+Backspace"), tr("Moves the selected note to Deleted Notes")},
        {C::biggerNoteText, tr("Bigger Note Text"), key("Ctrl++"), tr("Makes the text of notes bigger")},
        {C::smallerNoteText, tr("Smaller Note Text"), key("Ctrl+-"), tr("Makes the text of notes smaller")},
        {C::standardNoteTextSize, tr("Standard Note Text Size"), {}, tr("Sets the text of notes to its standard size")},
        {C::showAllNotes, tr("All Notes"), key("Ctrl+1"), tr("Shows all notes")},
        {C::showStickyNotes, tr("Sticky Notes"), key("Ctrl+2"), tr("Shows the sticky notes")},
        {C::showMeetingMinutes, tr("Meeting Minutes"), key("Ctrl+3"), tr("Shows the meeting minutes")},
        {C::showPinned, tr("Pinned"), key("Ctrl+4"), tr("Shows the pinned notes")},
        {C::showStarred, tr("Starred"), key("Ctrl+5"), tr("Shows the starred notes")},
        {C::fullScreen, tr("Full Screen"), key("F11"), tr("Shows this window on the whole screen")},
        {C::minimize, tr("Minimize"), key("Ctrl+M"), tr("Minimizes this window")},
        {C::aiChat, tr("AI Chat"), key("Ctrl+Shift+C"), tr("Opens the AI Chat window")},
        {C::mainWindow, tr("Main Window"), key("Ctrl+0"), tr("Brings a main window to the front")},
        {C::help, tr("Pellora AI Help"), {}, tr("Opens the Pellora AI web page in your browser")},
        {C::checkForUpdates, tr("Check for Updates…"), {}, tr("Checks whether a newer version of Pellora AI is available")},
        {C::about, tr("About Pellora AI"), {}, tr("Shows the version of Pellora AI")},
    };
}

} // namespace

const std::vector<MenuCommandInfo>& menuCommands()
{
    static const std::vector<MenuCommandInfo> commands = makeCommands();
    return commands;
}

const MenuCommandInfo& menuCommandInfo(MenuCommand command)
{
    for (const MenuCommandInfo& info : menuCommands())
        if (info.command == command)
            return info;
    // Reached only when an enumerator has no row in the table; behaviour is then undefined, not an
    // empty result.
    Q_UNREACHABLE();
}

} // namespace pellora
