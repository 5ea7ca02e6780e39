/*
 * Forwards both calls to a table of functions obtained from a separately loaded module. Whichever
 * call comes first opens the module, and both share the result. Without it, asking for the
 * extensions yields an empty list, while decoding throws a failure the user can read.
 */
#include "platform/AudioFileDecoder.h"

#include "platform/AudioFileDecoderModule.h"

#include "base/AppModule.h"

#include <mutex>

namespace pellora {

namespace {

// The module, opened once and kept for the rest of the run; none when it cannot be opened.
const AudioFileDecoderModule* openedModule()
{
    static const AudioFileDecoderModule* module = nullptr;
    static std::once_flag opened;
    // Callers on several threads may arrive together: one opens the module and the others wait for
    // its result. A null result is kept as well, so a missing module is not looked for again.
    std::call_once(opened, [] {
        const auto entry = reinterpret_cast<AudioFileDecoderModuleEntry>(
            AppModule::entry(AppModule::places(), kAudioFileDecoderModuleFile, kAudioFileDecoderModuleEntry));
        module = entry != nullptr ? entry() : nullptr;
    });
    return module;
}

} // namespace

QStringList decodableFileExtensions()
{
    const AudioFileDecoderModule* module = openedModule();
    return module != nullptr ? module->decodableFileExtensions() : QStringList{};
}

// Progress, cancellation and the length limit are handed on untouched; the module's function does
// all the decoding.
std::vector<float> decodeAudioFile(const QString& path, const std::function<void(double fraction)>& progress,
                                   const std::atomic<bool>& cancelled, double longestSeconds)
{
    const AudioFileDecoderModule* module = openedModule();
    if (module == nullptr)
        throw AudioFileFailure(AudioFileFailure::Kind::unreadable,
                               QStringLiteral("Audio and video files can't be read: the app's part that reads them (%1) "
                                              "is missing. Reinstall Pellora AI.")
                                   .arg(QString::fromLatin1(kAudioFileDecoderModuleFile)));
    return module->decodeAudioFile(path, progress, cancelled, longestSeconds);
}

} // namespace pellora
