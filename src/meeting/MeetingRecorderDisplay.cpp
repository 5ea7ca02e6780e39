/*
 * Maps a snapshot of the recorder to the texts, flags and view that the window shows. The work is
 * one pass over the situation: it picks the area, fills the header from the state's kind, then
 * sets the fields of the start, live, review and file views. Nothing is kept between calls, so
 * equal situations give equal displays. Later steps overwrite fields set by earlier ones, so their
 * order matters.
 */
#include "meeting/MeetingRecorderDisplay.h"

#include "meeting/MeetingRecorderState.h"

#include <cmath>

namespace pellora {

QString MeetingRecorderDisplay::elapsedTimeText(double seconds)
{
    // The cast drops the fraction, so 59.9 s reads "0:59", and the clamp turns a negative time
    // into "0:00".
    const long long whole = std::max(0LL, (long long)seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString MeetingRecorderDisplay::levelValueText(float level)
{
    return QStringLiteral("%1 percent").arg((long long)(level * 100.0f)); // in float: 0.95 reads 95
}

MeetingRecorderDisplay MeetingRecorderDisplay::of(const Situation& situation)
{
    using K = MeetingRecorderState::Kind;
    const K kind = situation.state.kind;
    MeetingRecorderDisplay display;

    // A completed transcript wins over the state's kind, so even a failed state shows the review
    // while one is present.
    if (situation.hasCompletedTranscript)
        display.area = Area::review;
    else if (situation.state.isRecordingRun())
        display.area = Area::live;
    else if (kind == K::transcribingFile)
        display.area = Area::fileTranscription;
    else
        display.area = Area::start;

    // Idle, failed and transcribingFile fall to the default and keep the header empty.
    switch (kind) {
    case K::recording:
        display.headerStatus = HeaderStatus::recording;
        display.headerText = QStringLiteral("Recording");
        display.elapsedText = elapsedTimeText(situation.elapsed);
        break;
    case K::paused:
        display.headerStatus = HeaderStatus::paused;
        display.headerText = QStringLiteral("Paused");
        display.elapsedText = elapsedTimeText(situation.elapsed);
        break;
    case K::starting:
        display.headerStatus = HeaderStatus::starting;
        display.headerText = QStringLiteral("Starting\u2026");
        break;
    case K::finishing:
        display.headerStatus = HeaderStatus::finishing;
        display.headerText = QStringLiteral("Finishing transcript\u2026");
        break;
    default: break;
    }
    display.titleEditable = kind != K::starting;

    // Start view.
    display.failureNoticeName = QStringLiteral("Recording failed");
    // There is one failure notice: a failed state hides the message about an unwritten note.
    if (kind == K::failed) {
        display.failureNotice = situation.state.message;
    } else if (situation.savedNoteNotWritten) {
        display.failureNotice = situation.savedNoteNotWritten;
        display.failureNoticeName = QStringLiteral("Saving failed");
    }
    if (situation.savedNoteTitle && !situation.savedNoteNotWritten)
        display.savedNotice = QStringLiteral("Saved \u201C%1\u201D to your notes").arg(*situation.savedNoteTitle);
    // A missing model hides the sound server warning, so the user sees one obstacle at a time.
    if (!situation.isModelReady)
        display.warning = QStringLiteral("Download the Whisper voice model in Settings \u25B8 Voice before recording.");
    else if (!situation.soundServerAvailable)
        display.warning = localizedDescription(MeetingRecorderError::unsupported);
    display.startEnabled = situation.isModelReady && situation.soundServerAvailable;
    // A file needs no capture, so this works without a sound server.
    display.transcribeEnabled = situation.isModelReady;

    // Live view.
    display.emptyListText = kind == K::recording
                                ? QStringLiteral("Listening\u2026 the transcript appears here a few seconds after people speak.")
                                : QStringLiteral("Paused.");
    display.showsTranscribing = situation.pendingChunks >= 1;
    display.discardEnabled = kind != K::finishing;
    display.showsResume = kind == K::paused;
    display.pauseEnabled = kind == K::recording;
    // Also true for idle and failed, where the area is not live.
    display.stopEnabled = kind != K::starting && kind != K::finishing;

    // Review view.
    if (display.area == Area::review) {
        // Must follow the live view's assignments, which would otherwise leave "Paused." as the
        // text of an empty review.
        display.emptyListText = QStringLiteral("No speech was recognised in this recording.");
        display.discardEnabled = true;
        display.passageCount = QStringLiteral("%1 passages").arg(situation.entryCount);
    }

    // File view.
    if (kind == K::transcribingFile) {
        display.progress = situation.state.progress;
        // Truncated, so 0.999 reads 99% and 100% appears only at a progress of 1.
        display.progressText = QStringLiteral("Transcribing recording\u2026 %1%").arg((long long)(situation.state.progress * 100));
    }
    return display;
}

} // namespace pellora
