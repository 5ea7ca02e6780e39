// A recording whose "Others" source is the real capture of the default output, against the
// private sound server the test script starts (a null sink). Skipped without it.
#include "RecorderRig.h"
#include "platform/PulseAudio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellora {
namespace {

TEST(SystemAudioRecordingTest, WhatTheDefaultOutputPlaysReachesTheOthersChannel)
{
    if (qEnvironmentVariable("PELLORA_TEST_SOUND_SERVER") != u"1" || !PulseAudio::isServerAvailable())
        GTEST_SKIP() << "no test sound server (scripts/test starts one)";
    test::RecorderRig rig;
    MeetingRecorder::Environment environment = rig.environment();
    environment.makeSystemAudio = [] { return PulseAudio::makeCapture(PulseAudio::CaptureTarget::systemOutput); };
    environment.now = {};
    MeetingRecorder recorder(environment);
    recorder.start();
    ASSERT_TRUE(test::processEventsUntil([&] { return recorder.state().kind != MeetingRecorderState::Kind::starting; }));
    ASSERT_EQ(recorder.state().kind, MeetingRecorderState::Kind::recording) << recorder.state().message.toStdString();

    // Two seconds of a tone played into the default sink, read back from its monitor.
    std::vector<float> tone(2 * 22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * std::sin(2.0f * float(M_PI) * 300.0f * float(i) / 22050.0f);
    const std::unique_ptr<AudioOutput> output = PulseAudio::makeOutput();
    output->open(22050);
    float loudest = 0;
    for (size_t at = 0; at < tone.size(); at += 11025) {
        ASSERT_TRUE(output->write(std::span<const float>(tone).subspan(at, std::min<size_t>(11025, tone.size() - at))));
        test::processEventsUntil([] { return false; }, 10);
        recorder.tick();
        loudest = std::max(loudest, recorder.systemLevel());
    }
    output->drain();
    output->close();
    recorder.tick();
    loudest = std::max(loudest, recorder.systemLevel());
    EXPECT_GT(loudest, 0.5f) << "the played tone shows on the Others meter";
    EXPECT_EQ(recorder.microphoneLevel(), 0.0f);
    recorder.stop();
    ASSERT_TRUE(test::processEventsUntil([&] { return recorder.completedTranscript().has_value(); }));
    ASSERT_FALSE(recorder.completedTranscript()->entries.isEmpty()) << "the tone was sent to the recogniser as speech";
    EXPECT_EQ(recorder.completedTranscript()->entries[0].speaker, TranscriptSpeaker::others);
}

} // namespace
} // namespace pellora
