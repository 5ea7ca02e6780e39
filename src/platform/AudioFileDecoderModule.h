#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace pellora {

// FFmpeg's adapter is a module of its own (modules/FFmpegAudioFileDecoder.cpp), opened the first
// time a file is read or its kinds are asked for: FFmpeg brings some seventy libraries with it,
// which a start would otherwise load and relocate before main(). The module hands over the two
// calls of AudioFileDecoder.h through this table, which its one exported function returns.
struct AudioFileDecoderModule {
    QStringList (*decodableFileExtensions)();
    std::vector<float> (*decodeAudioFile)(const QString& path, const std::function<void(double fraction)>& progress,
                                          const std::atomic<bool>& cancelled, double longestSeconds);
};

// The module's file name, looked for beside the app's binary, and its exported function.
inline constexpr const char* kAudioFileDecoderModuleFile = "libpellora-ffmpeg.so";
inline constexpr const char* kAudioFileDecoderModuleEntry = "pellora_audio_file_decoder_module";
using AudioFileDecoderModuleEntry = const AudioFileDecoderModule* (*)();

} // namespace pellora
