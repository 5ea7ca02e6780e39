/*
 * Checks that the files written by writeTinyWhisperModel load in whisper.cpp, survive a full
 * transcription of synthetic audio and expose their vocabulary as raw bytes. Each test writes its
 * own model and holds the context in a local handle, which frees it before the fixture's folder is
 * destroyed.
 */
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QFile>

#include <gtest/gtest.h>
#include <whisper.h>

#include <cmath>
#include <memory>
#include <vector>

namespace pellora::test {
namespace {

struct WhisperDeleter {
    void operator()(whisper_context* c) const { whisper_free(c); }
};
using WhisperPtr = std::unique_ptr<whisper_context, WhisperDeleter>;

WhisperPtr load(const QString& path)
{
    whisper_context_params params = whisper_context_default_params();
    // Keeps inference on the CPU, so the test does not depend on a graphics device.
    params.use_gpu = false;
    return WhisperPtr(whisper_init_from_file_with_params(QFile::encodeName(path).constData(), params));
}

// One second of a 440 Hz tone with a little noise, at whisper's 16 kHz.
std::vector<float> oneSecondOfAudio()
{
    std::vector<float> samples(WHISPER_SAMPLE_RATE);
    uint32_t noise = 12345;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed starting value yields the same
        // noise on every run.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value in [0, 1), which becomes roughly -0.01 to
        // 0.01. Added to the 0.3 tone, samples stay within about 0.31 of zero.
        const float hiss = (float(noise >> 8) / float(1u << 24) - 0.5f) * 0.02f;
        samples[i] = 0.3f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / WHISPER_SAMPLE_RATE) + hiss;
    }
    return samples;
}

class TinyWhisperModelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { silenceModelLogging(); }
    TemporaryFolder folder;
};

TEST_F(TinyWhisperModelTest, LoadsAndTranscribesGeneratedAudio)
{
    const QString path = folder.filePath(QStringLiteral("tiny-whisper.bin"));
    ASSERT_TRUE(writeTinyWhisperModel(path));
    const WhisperPtr ctx = load(path);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(whisper_is_multilingual(ctx.get()), 0);
    EXPECT_EQ(whisper_model_n_text_layer(ctx.get()), 3);

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    params.language = "en";
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    params.max_tokens = 16; // random weights would otherwise ramble up to the text context
    const std::vector<float> audio = oneSecondOfAudio();
    // Zero means success. Finding no segments is also accepted, since the loop below then runs
    // zero times.
    EXPECT_EQ(whisper_full(ctx.get(), params, audio.data(), int(audio.size())), 0);
    // The words are noise from random weights; only that segments can be read back matters.
    for (int i = 0; i < whisper_full_n_segments(ctx.get()); ++i)
        EXPECT_NE(whisper_full_get_segment_text(ctx.get(), i), nullptr);
}

TEST_F(TinyWhisperModelTest, SpaceTokenIsRawBytes)
{
    const QString path = folder.filePath(QStringLiteral("vocab.bin"));
    ASSERT_TRUE(writeTinyWhisperModel(path));
    const WhisperPtr ctx = load(path);
    ASSERT_TRUE(ctx);
    // GPT-2 style vocabularies spell a space as 'Ġ', but whisper.cpp returns token text as stored
    // in the model, so the writer must decode it to real bytes beforehand.
    EXPECT_STREQ(whisper_token_to_str(ctx.get(), 220), " ");
    EXPECT_STREQ(whisper_token_to_str(ctx.get(), 262), " the") << "byte-level 'Ġthe' maps back to a space";
}

} // namespace
} // namespace pellora::test
