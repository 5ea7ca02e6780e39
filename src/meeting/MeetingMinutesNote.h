#pragma once

#include "meeting/MeetingTranscript.h"
#include "richtext/document/AttributedText.h"

#include <QDateTime>
#include <QList>

#include <memory>

namespace pellora {

class Note;

// A transcript's entries merged into turns: sorted by time (stable), an entry joins the turn
// before it when the speaker is the same and it begins at most `maximumGap` seconds after that
// turn's last entry ends (its time plus 15 characters a second of its own text). A turn keeps
// the id, time and speaker of its first entry.
QList<TranscriptEntry> mergedEntries(const MeetingTranscript& transcript, double maximumGap);

// "December 16, 2026 at 2:05 PM · 0:05:07", and " · transcribed from " the file name for a file.
QString minutesHeader(const MeetingTranscript& transcript);
// A duration as hours, minutes and seconds: 307 s gives "0:05:07".
QString minutesDuration(double seconds);

// The styled body: the header and an empty line in the meta style, then each turn as its time
// stamp and two spaces (meta), the speaker's label and ": " (bold), the text (body), turns
// separated by an empty line; "No speech was recognised." without turns. `noteTextSize` sizes
// the body and the labels; the meta style is always the small system size.
AttributedText minutesBody(const MeetingTranscript& transcript, double noteTextSize);

// A new meeting-minutes note of the transcript (not inserted): titled as the transcript, yellow,
// tagged "meeting", created at the meeting's start and updated `now`. Reads the note text size.
std::unique_ptr<Note> makeMeetingNote(const MeetingTranscript& transcript, const QDateTime& now);

} // namespace pellora
