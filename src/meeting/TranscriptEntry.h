#pragma once

#include "meeting/TranscriptSpeaker.h"

#include <QString>
#include <QUuid>

namespace pellora {

// One transcribed chunk of a recording, or one segment of a transcribed file.
struct TranscriptEntry {
    QUuid id = QUuid::createUuid();
    double time = 0; // seconds from the start of the recording or file to where the speech began
    TranscriptSpeaker speaker = TranscriptSpeaker::unknown;
    QString text;    // cleaned; never empty when the recorder makes it

    // "mm:ss" below an hour ("01:15" for 75.9 s), "h:mm:ss" from an hour on ("1:02:05").
    QString formatTimestamp() const;
    static QString formatTimestamp(double seconds);
};

} // namespace pellora
