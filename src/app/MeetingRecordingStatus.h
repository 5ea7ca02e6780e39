#pragma once

#include "meeting/MeetingRecorderState.h"

#include <QObject>
#include <QString>

namespace pellora {

// Where the app's one meeting recorder stands, for the windows that show it or depend on it: the
// main windows' Record Meeting button says when a meeting is being recorded, and the last main
// window closing leaves the app running while a recording run owns the recorder. Fed by whoever
// owns the recorder; GUI thread only, like the recorder.
class MeetingRecordingStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const MeetingRecorderState& state() const { return m_state; }
    // Recording now; starting, paused and finishing do not count.
    bool isRecording() const { return m_state.kind == MeetingRecorderState::Kind::recording; }
    // From starting to finishing: a recording owns the recorder.
    bool isRecordingRun() const { return m_state.isRecordingRun(); }

    // Emits changed() when the state differs from the one held.
    void setState(const MeetingRecorderState& state);

signals:
    void changed();

private:
    MeetingRecorderState m_state;
};

// How the main window's Record Meeting button shows the status: its label stays "Record Meeting";
// while a meeting is being recorded the symbol is the recording one and the whole label is red.
struct RecordMeetingLook {
    QString symbol;
    QString help;
    bool red = false;
};
RecordMeetingLook recordMeetingLook(const MeetingRecordingStatus& status);

} // namespace pellora
