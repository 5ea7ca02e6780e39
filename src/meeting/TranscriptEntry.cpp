#include "meeting/TranscriptEntry.h"

#include <cmath>
#include <limits>

namespace pellora {

QString TranscriptEntry::formatTimestamp() const
{
    return formatTimestamp(time);
}

QString TranscriptEntry::formatTimestamp(double seconds)
{
    // The fraction is dropped; a time that is not a number, negative or beyond any recording
    // shows as 00:00 rather than as an undefined conversion.
    qint64 s = 0;
    if (std::isfinite(seconds) && seconds > 0 && seconds < double(std::numeric_limits<qint32>::max()))
        s = qint64(seconds);
    const qint64 minutes = (s % 3600) / 60;
    const qint64 rest = s % 60;
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", minutes, rest);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, minutes, rest);
}

} // namespace pellora
