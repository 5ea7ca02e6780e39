// The FFmpeg adapter, built as a module of its own and opened on first use
// (platform/AudioFileDecoderModule.h); only its entry function is exported.
#include "platform/AudioFileDecoder.h"
#include "platform/AudioFileDecoderModule.h"
#include "platform/BoundedSamples.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <vector>

namespace pellora {

namespace {

constexpr int kOutputRate = 16000;
// Demuxers of plain media files. Playlists, concatenation lists and streaming manifests, which
// name other files or addresses, are not among them.
constexpr const char* kMediaDemuxers =
    "wav,w64,mp3,aac,flac,ogg,mov,matroska,avi,asf,aiff,caf,au,amr,mpeg,mpegts,ac3,eac3,dts,wv,ape,tta,flv";

struct FormatClose {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
};
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const noexcept { av_dict_free(&dictionary); }
};

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

[[noreturn]] void unreadable(int code)
{
    throw AudioFileFailure(AudioFileFailure::Kind::unreadable,
                           QStringLiteral("That file couldn't be read as audio or video (%1).").arg(errorText(code)));
}

[[noreturn]] void tooLong()
{
    throw AudioFileFailure(AudioFileFailure::Kind::tooLong,
                           QStringLiteral("Recordings longer than 6 hours can't be transcribed."));
}

// The length the file states in its header, the longer of the container's and the track's; 0
// when it states none.
double declaredSeconds(const AVFormatContext& format, const AVStream& stream)
{
    double seconds = format.duration > 0 ? double(format.duration) / AV_TIME_BASE : 0;
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE && stream.time_base.den > 0)
        seconds = std::max(seconds, double(stream.duration) * av_q2d(stream.time_base));
    return seconds;
}

// How the decoder's frames lay out their samples, to hand them to the resampler in pieces.
struct FrameLayout {
    int format = AV_SAMPLE_FMT_NONE;
    int rate = 0;
    int channels = 0;
    int planes = 1;        // one per channel when planar, else one
    size_t frameBytes = 0; // from one sample time to the next within a plane

    bool fits(const AVFrame& frame) const
    {
        return frame.format == format && frame.sample_rate == rate && frame.ch_layout.nb_channels == channels;
    }
};

// A resampler from the frame's layout to 16 kHz mono, and that layout.
FrameLayout setUpResampler(const AVFrame& frame, std::unique_ptr<SwrContext, ResamplerFree>& resampler)
{
    AVChannelLayout inputLayout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inputLayout, frame.ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inputLayout, &frame.ch_layout);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    const auto sampleFormat = AVSampleFormat(frame.format);
    int made = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, kOutputRate, &inputLayout, sampleFormat,
                                   frame.sample_rate, 0, nullptr);
    const int channels = std::max(1, inputLayout.nb_channels);
    av_channel_layout_uninit(&inputLayout);
    resampler.reset(raw);
    // Mono is the channels' average: a voice on one side keeps its level halved, never clips,
    // and identical channels come out as they went in.
    if (made >= 0) {
        const std::vector<double> average(size_t(channels), 1.0 / channels);
        made = swr_set_matrix(resampler.get(), average.data(), channels);
    }
    if (made >= 0)
        made = swr_init(resampler.get());
    if (made < 0)
        unreadable(made);
    const bool planar = av_sample_fmt_is_planar(sampleFormat) != 0;
    const size_t sampleBytes = size_t(std::max(1, av_get_bytes_per_sample(sampleFormat)));
    FrameLayout layout;
    layout.format = frame.format;
    layout.rate = frame.sample_rate;
    layout.channels = frame.ch_layout.nb_channels;
    layout.planes = planar ? channels : 1;
    layout.frameBytes = planar ? sampleBytes : sampleBytes * size_t(channels);
    return layout;
}

[[noreturn]] void refusedPlaylist()
{
    throw AudioFileFailure(AudioFileFailure::Kind::refused,
                           QStringLiteral("That file is a playlist. Choose the audio or video file itself."));
}

// Playlists are text files that name other files or addresses; they are recognised by their
// opening, and by the demuxers FFmpeg would pick for them.
void refusePlaylists(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AudioFileFailure(AudioFileFailure::Kind::unreadable, QStringLiteral("That file couldn't be opened."));
    QByteArray head = file.read(4096);
    const QByteArray trimmed = head.startsWith("\xEF\xBB\xBF") ? head.mid(3).trimmed() : head.trimmed();
    for (const char* opening : {"#EXTM3U", "#EXTINF", "[playlist]", "ffconcat", "<?wpl", "<smil", "<asx"}) {
        if (trimmed.toLower().startsWith(QByteArray(opening).toLower()))
            refusedPlaylist();
    }
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
    AVProbeData probe{};
    probe.filename = name.constData();
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = int(head.size()) - AVPROBE_PADDING_SIZE;
    if (const AVInputFormat* format = av_probe_input_format(&probe, 1)) {
        const QByteArray formatName(format->name);
        for (const char* playlist : {"hls", "concat", "dash", "webm_dash_manifest", "image2"}) {
            if (formatName.split(',').contains(playlist))
                refusedPlaylist();
        }
    }
}

QStringList ffmpegDecodableFileExtensions()
{
    // Demuxers that know their files by content list no extensions (or only a few): the names
    // people's files carry for them.
    static const QHash<QString, QStringList> usualNames = {
        {QStringLiteral("mpegts"), {QStringLiteral("ts"), QStringLiteral("m2ts"), QStringLiteral("mts")}},
        {QStringLiteral("ogg"), {QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("ogv"), QStringLiteral("opus"), QStringLiteral("spx")}},
        {QStringLiteral("aiff"), {QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("aifc")}},
        {QStringLiteral("asf"), {QStringLiteral("asf"), QStringLiteral("wma"), QStringLiteral("wmv")}},
        {QStringLiteral("mpeg"), {QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("vob")}},
        {QStringLiteral("wav"), {QStringLiteral("wav"), QStringLiteral("wave")}},
        {QStringLiteral("au"), {QStringLiteral("au"), QStringLiteral("snd")}},
    };
    // Still pictures a movie demuxer also reads: not recordings.
    static const QStringList stills = {QStringLiteral("avif"), QStringLiteral("heic"), QStringLiteral("heif")};
    QStringList extensions;
    auto add = [&extensions](const QString& extension) {
        const QString lower = extension.trimmed().toLower();
        if (!lower.isEmpty() && !stills.contains(lower) && !extensions.contains(lower))
            extensions.append(lower);
    };
    for (const QString& demuxer : QString::fromLatin1(kMediaDemuxers).split(QLatin1Char(','))) {
        const AVInputFormat* format = av_find_input_format(demuxer.toLatin1().constData());
        if (!format)
            continue; // not built into this FFmpeg
        const QString listed = QString::fromLatin1(format->extensions ? format->extensions : "");
        const QStringList usual = usualNames.value(demuxer);
        if (listed.isEmpty() && usual.isEmpty())
            add(demuxer);
        for (const QString& extension : listed.split(QLatin1Char(','), Qt::SkipEmptyParts))
            add(extension);
        for (const QString& extension : usual)
            add(extension);
    }
    return extensions;
}

std::vector<float> ffmpegDecodeAudioFile(const QString& path, const std::function<void(double)>& progress,
                                         const std::atomic<bool>& cancelled, double longestSeconds)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw AudioFileFailure(AudioFileFailure::Kind::unreadable, QStringLiteral("That file couldn't be found."));
    refusePlaylists(path);

    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        unreadable(AVERROR(ENOMEM));
    rawFormat->format_whitelist = av_strdup(kMediaDemuxers);
    AVDictionary* rawOptions = nullptr;
    // Local files only, whatever a file names inside it.
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictionaryFree> options;
    // "file:" keeps a colon in the name from being taken for another protocol.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(info.absoluteFilePath());
    int status = avformat_open_input(&rawFormat, url.constData(), nullptr, &rawOptions);
    options.reset(rawOptions);
    if (status < 0)
        unreadable(status); // the context was freed by the failed open
    std::unique_ptr<AVFormatContext, FormatClose> format(rawFormat);
    if ((status = avformat_find_stream_info(format.get(), nullptr)) < 0)
        unreadable(status);

    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND)
        throw AudioFileFailure(AudioFileFailure::Kind::noAudio, QStringLiteral("That file has no audio."));
    if (streamIndex < 0 || !codec)
        unreadable(streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
    const AVStream* stream = format->streams[streamIndex];

    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        unreadable(AVERROR(ENOMEM));
    if ((status = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0
        || (status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        unreadable(status);

    // A file that says it is too long is refused before anything is decoded.
    const double totalSeconds = declaredSeconds(*format, *stream);
    if (totalSeconds > longestSeconds)
        tooLong();
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        unreadable(AVERROR(ENOMEM));
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    FrameLayout layout;
    // One second of grace for the resampler's tail; a file that only claimed to be short stops
    // at the limit.
    BoundedSamples samples(size_t(longestSeconds * kOutputRate) + kOutputRate);
    if (totalSeconds > 0)
        samples.expect(size_t(totalSeconds * kOutputRate) + kOutputRate);

    auto convert = [&](const uint8_t** input, int count) {
        const int room = swr_get_out_samples(resampler.get(), count);
        if (room <= 0)
            return;
        const size_t space = std::min(size_t(room), samples.remaining());
        if (space == 0)
            tooLong();
        uint8_t* output = reinterpret_cast<uint8_t*>(samples.extend(space));
        const int made = swr_convert(resampler.get(), &output, int(space), input, count);
        samples.dropLast(space - size_t(std::clamp(made, 0, int(space))));
        if (made < 0)
            unreadable(made);
    };
    // About a second of input at a time, so that one conversion makes about a second of output
    // whatever rate the file claims (a 1 Hz file makes 16,000 samples of each one).
    auto append = [&](const uint8_t* const* input, int count) {
        if (input == nullptr) {
            convert(nullptr, 0);
            return;
        }
        const int step = std::max(1, layout.rate);
        std::vector<const uint8_t*> piece(size_t(layout.planes));
        for (int done = 0; done < count; done += step) {
            if (cancelled)
                throw AudioFileFailure(AudioFileFailure::Kind::cancelled, QStringLiteral("The transcription was cancelled."));
            for (size_t plane = 0; plane < piece.size(); ++plane)
                piece[plane] = input[plane] + size_t(done) * layout.frameBytes;
            convert(piece.data(), std::min(step, count - done));
        }
    };
    // Frames of the decoder into the resampler, which is set up from the first frame (some
    // decoders only know their layout then).
    auto drainFrames = [&] {
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0)
                unreadable(received);
            // A stream may change its rate or channels part-way: what went before is flushed
            // out under the old settings, and the rest goes through a new resampler.
            if (resampler && !layout.fits(*frame)) {
                append(nullptr, 0);
                resampler.reset();
            }
            if (!resampler)
                layout = setUpResampler(*frame, resampler);
            append(frame->extended_data, frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        if (cancelled)
            throw AudioFileFailure(AudioFileFailure::Kind::cancelled, QStringLiteral("The transcription was cancelled."));
        status = av_read_frame(format.get(), packet.get());
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            unreadable(status);
        if (packet->stream_index == streamIndex) {
            if (progress && totalSeconds > 0 && packet->pts != AV_NOPTS_VALUE)
                progress(std::clamp(double(packet->pts) * av_q2d(stream->time_base) / totalSeconds, 0.0, 1.0));
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still counts.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                unreadable(sent);
            drainFrames();
        } else {
            av_packet_unref(packet.get());
        }
    }
    avcodec_send_packet(decoder.get(), nullptr);
    drainFrames();
    if (resampler)
        append(nullptr, 0);
    if (progress)
        progress(1.0);
    return samples.take();
}

} // namespace

} // namespace pellora

extern "C" __attribute__((visibility("default"))) const pellora::AudioFileDecoderModule*
pellora_audio_file_decoder_module()
{
    static const pellora::AudioFileDecoderModule module{pellora::ffmpegDecodableFileExtensions,
                                                        pellora::ffmpegDecodeAudioFile};
    return &module;
}
