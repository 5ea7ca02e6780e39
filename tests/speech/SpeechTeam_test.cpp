#include "base/ComputeTeams.h"
#include "speech/DecodingOptions.h"
#include "speech/WhisperRecognizerBackend.h"

#include <gtest/gtest.h>

using namespace pellora;

// A recording's chunks and a file both take a small team on the processors free at the time,
// never a fixed four that a busy machine would leave waiting at every barrier.
TEST(SpeechTeam, transcriptionsTakeASmallTeamOnTheFreeProcessors)
{
    EXPECT_EQ(DecodingOptions::chunkTranscription().threadCount, std::nullopt);
    EXPECT_EQ(DecodingOptions::fileTranscription().threadCount, std::nullopt);
    EXPECT_EQ(DecodingOptions::recognizerDefaults().threadCount, std::nullopt);
    const int team = defaultWhisperThreadCount();
    EXPECT_GE(team, 1);
    EXPECT_LE(team, ComputeTeams::smallTeamLimit);
}
