#include "platform/AudioFileDecoder.h"

#include "platform/AudioFileDecoderModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>

#include <climits>
#include <mutex>

namespace pellora {

namespace {

// The folder of this process's executable, links resolved.
QByteArray executableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QString::fromLocal8Bit(path, int(length))).absolutePath().toLocal8Bit();
}

// The module, opened once and kept for the rest of the run; none when it cannot be opened. The
// app finds it beside its binary (built and installed there); a test or a benchmark, whose
// binary lies elsewhere in the build, at the place the build wrote it.
const AudioFileDecoderModule* openedModule()
{
    static const AudioFileDecoderModule* module = nullptr;
    static std::once_flag opened;
    std::call_once(opened, [] {
        const QByteArray beside = executableFolder() + '/' + kAudioFileDecoderModuleFile;
        void* handle = dlopen(beside.constData(), RTLD_NOW | RTLD_LOCAL);
#ifdef PELLORA_AUDIO_DECODER_MODULE_BUILD_PATH
        if (handle == nullptr)
            handle = dlopen(PELLORA_AUDIO_DECODER_MODULE_BUILD_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle == nullptr)
            return;
        const auto entry = reinterpret_cast<AudioFileDecoderModuleEntry>(dlsym(handle, kAudioFileDecoderModuleEntry));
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
