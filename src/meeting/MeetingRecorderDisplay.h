#pragma once

#include "meeting/MeetingRecorderState.h"

#include <QString>

#include <optional>

namespace pellora {

// What the recorder window shows for one situation of the recorder, decided without widgets.
struct MeetingRecorderDisplay {
    enum class Area { start, live, fileTranscription, review };
    enum class HeaderStatus { none, starting, recording, paused, finishing };

    struct Situation {
        MeetingRecorderState state;
        bool hasCompletedTranscript = false;
        bool isModelReady = false;
        bool soundServerAvailable = true;
        std::optional<QString> savedNoteTitle;
        // The store's sentence when the saved note is not in the file yet (it is kept and
        // written later); the note is then not called saved.
        std::optional<QString> savedNoteNotWritten;
        double elapsed = 0;
        int pendingChunks = 0;
        int entryCount = 0;
    };

    Area area = Area::start;
    HeaderStatus headerStatus = HeaderStatus::none;
    QString headerText;            // "Recording", "Paused", "Starting…", "Finishing transcript…"
    QString elapsedText;           // "m:ss" while recording or paused
    bool titleEditable = true;

    // Start view.
    std::optional<QString> failureNotice;
    QString failureNoticeName;     // its accessible name: "Recording failed" or "Saving failed"
    std::optional<QString> savedNotice;
    std::optional<QString> warning;
    bool startEnabled = false;
    bool transcribeEnabled = false;

    // Live and review views.
    QString emptyListText;
    bool showsTranscribing = false; // the "Transcribing…" indicator
    bool discardEnabled = true;
    bool showsResume = false;       // Resume in place of Pause
    bool pauseEnabled = false;
    bool stopEnabled = false;
    QString passageCount;           // review: "3 passages"

    // File-transcription view.
    QString progressText;           // "Transcribing recording… 42%"
    double progress = 0;

    static MeetingRecorderDisplay of(const Situation& situation);
    // Minutes and seconds, minutes unbounded: 65 s gives "1:05", 3725 s "62:05".
    static QString elapsedTimeText(double seconds);
    // A level meter's accessible value: the whole per cent, "95 percent".
    static QString levelValueText(float level);
};

} // namespace pellora
