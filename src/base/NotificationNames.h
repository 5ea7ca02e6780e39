#pragma once

#include <QLatin1StringView>

namespace pellora::NotificationName {

// Menu to main window: open the new-note sheet for a sticky note.
inline constexpr QLatin1StringView createNewNote{"createNewNote"};
// Menu to main window: open the new-note sheet for meeting minutes.
inline constexpr QLatin1StringView createNewMinutes{"createNewMinutes"};
// Payload: the note's id. The main window selects that note and activates the app.
inline constexpr QLatin1StringView openNote{"openNote"};
// Menu to main window, which opens the recorder window.
inline constexpr QLatin1StringView openMeetingRecorder{"openMeetingRecorder"};
// Menu to recorder window.
inline constexpr QLatin1StringView transcribeAudioFile{"transcribeAudioFile"};
// Settings to main window, posted before every note is deleted.
inline constexpr QLatin1StringView willDeleteAllNotes{"willDeleteAllNotes"};

} // namespace pellora::NotificationName
