#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pellora::test {

// Writes interleaved 16-bit PCM samples as a WAV file.
inline bool writePcm16Wav(const QString& path, const std::vector<int16_t>& samples, int sampleRate, int channels)
{
    const auto dataBytes = uint32_t(samples.size() * 2);
    QByteArray bytes;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xFF)); };
    auto u16 = [&](uint16_t v) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); };
    bytes.append("RIFF");
    u32(36 + dataBytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(sampleRate));
    u32(uint32_t(sampleRate * channels * 2));
    u16(uint16_t(channels * 2));
    u16(16);
    bytes.append("data");
    u32(dataBytes);
    for (int16_t sample : samples)
        u16(uint16_t(sample));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A 16-bit PCM WAV file of a tone: `channels` interleaved, `seconds` long.
inline bool writeToneWav(const QString& path, int sampleRate, int channels, double seconds, double frequency = 440)
{
    const uint32_t frames = uint32_t(sampleRate * seconds);
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames) * size_t(channels));
    for (uint32_t i = 0; i < frames; ++i) {
        const auto value = int16_t(std::lround(12000 * std::sin(2 * M_PI * frequency * i / sampleRate)));
        samples.insert(samples.end(), size_t(channels), value);
    }
    return writePcm16Wav(path, samples, sampleRate, channels);
}

// A 16-bit PCM mono WAV file of float samples (clipped to -1..1).
inline bool writeMonoWav(const QString& path, const std::vector<float>& samples, int sampleRate)
{
    std::vector<int16_t> pcm;
    pcm.reserve(samples.size());
    for (float sample : samples)
        pcm.push_back(int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767)));
    return writePcm16Wav(path, pcm, sampleRate, 1);
}

// Runs the ffmpeg command (its Debian package is installed by scripts/setup) to make media.
inline bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small MPEG-4 video of a test picture, with a 440 Hz sound track or without one.
inline bool writeTestVideo(const QString& path, double seconds, bool withAudio)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds)};
    if (withAudio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)
                  << QStringLiteral("-c:a") << QStringLiteral("aac");
    arguments << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-shortest") << path;
    return runFfmpeg(arguments);
}

} // namespace pellora::test
