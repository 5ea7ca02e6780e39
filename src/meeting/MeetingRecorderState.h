#pragma once

#include <QString>

namespace pellora {

// Where the meeting recorder stands. Two states are equal when they have the same kind and
// equal payloads (the progress of transcribingFile, the message of failed).
struct MeetingRecorderState {
    enum class Kind {
        transcribingFile, // a file is being transcribed; progress 0 to 1
        failed,           // the last start or file transcription failed; message says why
        idle,
        starting,         // engine loading and capture start
        recording,
        paused,
        finishing,        // capture has ended, the last chunks are being transcribed
    };

    Kind kind = Kind::idle;
    double progress = 0;
    QString message;

    static MeetingRecorderState idle() { return {}; }
    static MeetingRecorderState of(Kind kind) { return {kind, 0, {}}; }
    static MeetingRecorderState transcribingFile(double progress) { return {Kind::transcribingFile, progress, {}}; }
    static MeetingRecorderState failed(const QString& message) { return {Kind::failed, 0, message}; }

    // starting, recording, paused or finishing: a recording owns the recorder.
    bool isRecordingRun() const
    {
        return kind == Kind::starting || kind == Kind::recording || kind == Kind::paused || kind == Kind::finishing;
    }

    friend bool operator==(const MeetingRecorderState& a, const MeetingRecorderState& b)
    {
        if (a.kind != b.kind)
            return false;
        if (a.kind == Kind::transcribingFile)
            return a.progress == b.progress;
        if (a.kind == Kind::failed)
            return a.message == b.message;
        return true;
    }
};

QString debugName(MeetingRecorderState::Kind kind);

// The recorder's own failures; their descriptions are shown as they are.
enum class MeetingRecorderError {
    unsupported,        // no sound server to record the system's audio from
    modelNotDownloaded,
    modelNotLoaded,
    noAudioTrack,
};

QString localizedDescription(MeetingRecorderError error);

} // namespace pellora
