// Transcript records and the recorder's text cleaning.
#include "meeting/MeetingTranscriptCleaning.h"
#include "meeting/TranscriptEntry.h"
#include "meeting/TranscriptSpeaker.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace pellora {
namespace {

// Checks three small pieces the recorder's transcript rests on: timestamps made from seconds, the
// stored names of speakers, and the cleaning of recognised text. Two of the tests walk a table of
// inputs and expected outputs, so a new case is one more row. No recorder, event loop or shared
// state is involved.
TEST(TranscriptEntryTest, TimestampFormats)
{
    // Fractions are cut, not rounded: 3599.9 stays 59:59. Hours appear from 3600 on and are not
    // padded, so 3725 = 3600 + 120 + 5 gives 1:02:05. Negative and NaN times fall back to 00:00.
    const std::vector<std::pair<double, QString>> cases{
        {0.4, QStringLiteral("00:00")},        {75.9, QStringLiteral("01:15")},
        {3599.9, QStringLiteral("59:59")},     {3600.0, QStringLiteral("1:00:00")},
        {3725.0, QStringLiteral("1:02:05")},   {36000.0, QStringLiteral("10:00:00")},
        {-3.0, QStringLiteral("00:00")},       {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("00:00")},
    };
    for (const auto& [seconds, expected] : cases) {
        TranscriptEntry entry;
        entry.time = seconds;
        EXPECT_EQ(entry.formatTimestamp(), expected) << seconds;
    }
}

TEST(TranscriptSpeakerTest, RawValuesAreExact)
{
    EXPECT_EQ(rawValue(TranscriptSpeaker::you), QStringLiteral("You"));
    EXPECT_EQ(rawValue(TranscriptSpeaker::others), QStringLiteral("Others"));
    // The lookup is case-sensitive, and a name it doesn't know gives nullopt, which is distinct
    // from the speaker called unknown.
    EXPECT_EQ(transcriptSpeakerFromRawValue(QStringLiteral("Speaker")), TranscriptSpeaker::unknown);
    EXPECT_EQ(transcriptSpeakerFromRawValue(QStringLiteral("speaker")), std::nullopt);
    EXPECT_NE(TranscriptEntry().id, TranscriptEntry().id);
}

TEST(MeetingTranscriptCleaningTest, Table)
{
    // Stock phrases go only when they are the whole text, and after bracketed parts are removed:
    // "[Music] Thank you. (applause)" becomes "Thank you." and then nothing. The full stop counts,
    // as "thank you" without it stays.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Hello [door slams] (laughs)   world "), QStringLiteral("Hello world")},
        {QStringLiteral("Thank you."), QString()},
        {QStringLiteral("THANK YOU."), QString()},
        {QStringLiteral("  bye. "), QString()},
        {QStringLiteral("Bye."), QString()},
        {QStringLiteral("you"), QString()},
        {QStringLiteral("."), QString()},
        {QStringLiteral("Thanks for watching."), QString()},
        {QStringLiteral("thank you for watching."), QString()},
        {QStringLiteral("thank you"), QStringLiteral("thank you")},
        {QStringLiteral("Thank you. See you tomorrow."), QStringLiteral("Thank you. See you tomorrow.")},
        {QStringLiteral("you know what"), QStringLiteral("you know what")},
        {QStringLiteral("[BLANK_AUDIO]"), QString()},
        {QStringLiteral("(music)"), QString()},
        {QStringLiteral("[ unclosed bracket"), QStringLiteral("[ unclosed bracket")},
        {QStringLiteral("open ( paren"), QStringLiteral("open ( paren")},
        {QStringLiteral("line one\n\tline two"), QStringLiteral("line one line two")},
        {QStringLiteral("[Music] Thank you. (applause)"), QString()},
    };
    // A null QString equals an empty one, so either passes for a dropped text.
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(MeetingTranscriptCleaning::cleanTranscript(input), expected) << input.toStdString();
}

} // namespace
} // namespace pellora
