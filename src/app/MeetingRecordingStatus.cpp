/*
 * Keeps the latest recorder state and maps it to the button's look, dropping a state equal to the
 * held one.
 */
#include "app/MeetingRecordingStatus.h"

namespace pellora {

void MeetingRecordingStatus::setState(const MeetingRecorderState& state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so a slot reading state() sees the new value.
    m_state = state;
    emit changed();
}

RecordMeetingLook recordMeetingLook(const MeetingRecordingStatus& status)
{
    if (status.isRecording())
        return {QStringLiteral("record.circle.fill"), QStringLiteral("Recording a meeting — open the recorder"), true};
    return {QStringLiteral("waveform.badge.mic"),
            QStringLiteral("Record a call and transcribe it into a note (Ctrl+Alt+R)"), false};
}

} // namespace pellora
