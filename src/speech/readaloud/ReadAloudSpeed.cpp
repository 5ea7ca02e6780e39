/*
 * Turns a reading speed into its stored string, its display label and its rate. Reading a string
 * back compares it with the output of rawValue(), so both directions share one set of spellings.
 */
#include "speech/readaloud/ReadAloudSpeed.h"

#include "speech/SpeechSynthesisEngine.h"

#include <cmath>

namespace pellora {

namespace {

constexpr float kDefaultRate = 0.5f;

} // namespace

QString rawValue(ReadAloudSpeed speed)
{
    // Normal leaves the switch for the final return, which also serves a value outside the
    // enumeration.
    switch (speed) {
    case ReadAloudSpeed::slow:
        return QStringLiteral("slow");
    case ReadAloudSpeed::normal:
        break;
    case ReadAloudSpeed::fast:
        return QStringLiteral("fast");
    case ReadAloudSpeed::faster:
        return QStringLiteral("faster");
    }
    return QStringLiteral("normal");
}

std::optional<ReadAloudSpeed> readAloudSpeedFromRaw(const QString& raw)
{
    // The comparison is case-sensitive: "Slow" gives none. A new speed must also be added to
    // allReadAloudSpeeds to be found here.
    for (ReadAloudSpeed speed : allReadAloudSpeeds)
        if (rawValue(speed) == raw)
            return speed;
    return std::nullopt;
}

QString label(ReadAloudSpeed speed)
{
    switch (speed) {
    case ReadAloudSpeed::slow:
        return QStringLiteral("Slow");
    case ReadAloudSpeed::normal:
        break;
    case ReadAloudSpeed::fast:
        return QStringLiteral("Fast");
    case ReadAloudSpeed::faster:
        return QStringLiteral("Faster");
    }
    return QStringLiteral("Normal");
}

float utteranceRate(ReadAloudSpeed speed)
{
    switch (speed) {
    case ReadAloudSpeed::slow:
        return 0.42f;
    case ReadAloudSpeed::normal:
        break;
    case ReadAloudSpeed::fast:
        return 0.55f;
    case ReadAloudSpeed::faster:
        return 0.60f;
    }
    return kDefaultRate;
}

int wordsPerMinute(ReadAloudSpeed speed)
{
    // Scales the engine's default by rate / 0.5 and rounds: slow is 0.42 / 0.5 = 0.84, so a
    // default of 100 would give 84.
    return int(std::lround(double(SpeechSynthesisEngine::defaultWordsPerMinute) * utteranceRate(speed) / kDefaultRate));
}

} // namespace pellora
