#pragma once

#include "meeting/TranscriptEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// The result of one finished recording or one transcribed file.
struct MeetingTranscript {
    QString title;                         // may be empty
    QDateTime startedAt;                   // recording start, or the file's creation date
    double duration = 0;                   // seconds recorded without pauses, or the file's length
    QList<TranscriptEntry> entries;        // a recording's sorted by time; a file's in segment order
    std::optional<QString> sourceFileName; // the transcribed file's name; none for a recording
};

} // namespace pellora
