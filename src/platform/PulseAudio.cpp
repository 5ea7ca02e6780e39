#include "platform/PulseAudio.h"

#include "platform/AudioDeviceFailure.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/simple.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <functional>

namespace pellora {

namespace {

constexpr int kCaptureRate = 16000;
constexpr auto kConnectTimeout = std::chrono::seconds(5);

struct MainloopFree {
    void operator()(pa_threaded_mainloop* loop) const noexcept { pa_threaded_mainloop_free(loop); }
};
struct SimpleFree {
    void operator()(pa_simple* simple) const noexcept { pa_simple_free(simple); }
};

QString setupFailed()
{
    return QStringLiteral("Failed to set up audio recording");
}

// The sentence of a failed step of a capture: the microphone's keeps the voice notes' short
// wording; the system audio's names the step and the server's error code.
using FailureText = std::function<QString(const char* step, int code)>;

constexpr const char* kConnectStep = "Connecting to the sound server";
constexpr const char* kStreamStep = "Creating the capture stream";
constexpr const char* kStartStep = "Starting audio capture";

QString plainFailure(const char*, int)
{
    return setupFailed();
}

QString stepFailure(const char* step, int code)
{
    return QStringLiteral("%1 failed (PulseAudio error %2). Check that a sound server (PulseAudio or PipeWire) "
                          "is running for your session.")
        .arg(QString::fromUtf8(step))
        .arg(code);
}

// A connection to the server with its own event thread. Every call into the context or its
// streams happens with the loop's lock held; the loop's thread holds it while it runs our
// callbacks.
class Connection {
public:
    explicit Connection(const FailureText& failure = plainFailure)
    {
        m_loop.reset(pa_threaded_mainloop_new());
        if (!m_loop)
            throw AudioDeviceFailure(failure(kConnectStep, PA_ERR_INTERNAL));
        const QByteArray name = PulseAudio::clientName.toUtf8();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop.get()), name.constData());
        if (!m_context)
            throw AudioDeviceFailure(failure(kConnectStep, PA_ERR_INTERNAL));
        pa_context_set_state_callback(m_context, &Connection::onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0
            || pa_threaded_mainloop_start(m_loop.get()) < 0) {
            const int code = pa_context_errno(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
            throw AudioDeviceFailure(failure(kConnectStep, code));
        }
        m_started = true;
        Lock lock(*this);
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return;
            if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > deadline) {
                const int code = PA_CONTEXT_IS_GOOD(state) ? PA_ERR_TIMEOUT : pa_context_errno(m_context);
                lock.release();
                shutDown();
                throw AudioDeviceFailure(failure(kConnectStep, code));
            }
            pa_threaded_mainloop_wait(m_loop.get());
        }
    }

    ~Connection() { shutDown(); }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    class Lock {
    public:
        explicit Lock(Connection& connection) : m_loop(connection.m_loop.get()) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { release(); }
        void release()
        {
            if (m_loop)
                pa_threaded_mainloop_unlock(m_loop);
            m_loop = nullptr;
        }

    private:
        pa_threaded_mainloop* m_loop;
    };

    pa_context* context() const { return m_context; }
    pa_threaded_mainloop* loop() const { return m_loop.get(); }

    // Runs an operation to its end; the lock must be held.
    void await(pa_operation* operation)
    {
        if (!operation)
            return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop.get());
        pa_operation_unref(operation);
    }

    struct Source {
        uint32_t index = 0;
        QByteArray name;
        QString description;
        bool isMonitor = false;
    };

    // Lock held.
    std::vector<Source> sources()
    {
        std::vector<Source> found;
        struct Collect {
            Connection* self;
            std::vector<Source>* found;
        } collect{this, &found};
        await(pa_context_get_source_info_list(
            m_context,
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* c = static_cast<Collect*>(data);
                if (eol == 0 && info) {
                    c->found->push_back({info->index, QByteArray(info->name),
                                         QString::fromUtf8(info->description ? info->description : info->name),
                                         info->monitor_of_sink != PA_INVALID_INDEX});
                }
                pa_threaded_mainloop_signal(c->self->m_loop.get(), 0);
            },
            &collect));
        return found;
    }

    // Lock held. The server's default source and default sink names.
    std::pair<QByteArray, QByteArray> defaults()
    {
        struct Collect {
            Connection* self;
            std::pair<QByteArray, QByteArray> names;
        } collect{this, {}};
        await(pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* c = static_cast<Collect*>(data);
                if (info) {
                    c->names = {QByteArray(info->default_source_name ? info->default_source_name : ""),
                                QByteArray(info->default_sink_name ? info->default_sink_name : "")};
                }
                pa_threaded_mainloop_signal(c->self->m_loop.get(), 0);
            },
            &collect));
        return collect.names;
    }

    // Lock held. The monitor source of a sink; empty when there is none.
    QByteArray monitorOf(const QByteArray& sink)
    {
        struct Collect {
            Connection* self;
            QByteArray monitor;
        } collect{this, {}};
        await(pa_context_get_sink_info_by_name(
            m_context, sink.constData(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* c = static_cast<Collect*>(data);
                if (eol == 0 && info && info->monitor_source_name)
                    c->monitor = QByteArray(info->monitor_source_name);
                pa_threaded_mainloop_signal(c->self->m_loop.get(), 0);
            },
            &collect));
        return collect.monitor;
    }

private:
    static void onContextState(pa_context*, void* data)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(data)->m_loop.get(), 0);
    }

    void shutDown()
    {
        if (m_context) {
            pa_threaded_mainloop_lock(m_loop.get());
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
            pa_threaded_mainloop_unlock(m_loop.get());
        }
        if (m_started) {
            pa_threaded_mainloop_stop(m_loop.get());
            m_started = false;
        }
    }

    std::unique_ptr<pa_threaded_mainloop, MainloopFree> m_loop;
    pa_context* m_context = nullptr;
    bool m_started = false;
};

class PulseAudioCapture final : public AudioCapture {
public:
    explicit PulseAudioCapture(PulseAudio::CaptureTarget target) : m_target(target) {}
    ~PulseAudioCapture() override { stop(); }

    std::vector<AudioInputDevice> inputDevices() override
    {
        std::vector<AudioInputDevice> devices;
        try {
            Connection connection;
            Connection::Lock lock(connection);
            for (const Connection::Source& source : connection.sources()) {
                if (!source.isMonitor)
                    devices.push_back({source.index, source.description, source.name});
            }
        } catch (const AudioDeviceFailure&) {
            // No server: no microphones.
        }
        return devices;
    }

    void start(const std::optional<AudioInputDevice>& device, BlockCallback onBlock) override
    {
        stop();
        const FailureText failure = m_target == PulseAudio::CaptureTarget::systemOutput ? FailureText(stepFailure)
                                                                                       : FailureText(plainFailure);
        auto connection = std::make_unique<Connection>(failure);
        Connection::Lock lock(*connection);
        const QByteArray source = chooseSource(*connection, device);

        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kCaptureRate, 1};
        const QByteArray streamName = m_target == PulseAudio::CaptureTarget::microphone
                                          ? QByteArrayLiteral("Microphone")
                                          : QByteArrayLiteral("System audio");
        pa_stream* stream = pa_stream_new(connection->context(), streamName.constData(), &spec, nullptr);
        if (!stream)
            throw AudioDeviceFailure(failure(kStreamStep, pa_context_errno(connection->context())));
        m_onBlock = std::move(onBlock);
        pa_stream_set_state_callback(stream, &PulseAudioCapture::onStreamState, connection.get());
        pa_stream_set_read_callback(stream, &PulseAudioCapture::onReadable, this);
        // Blocks of about 50 ms keep the level meters lively without waking too often.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(kCaptureRate / 20 * sizeof(float));
        if (pa_stream_connect_record(stream, source.constData(), &attributes, PA_STREAM_ADJUST_LATENCY) < 0) {
            const int code = pa_context_errno(connection->context());
            pa_stream_unref(stream);
            throw AudioDeviceFailure(failure(kStartStep, code));
        }
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state)) {
                const int code = pa_context_errno(connection->context());
                pa_stream_set_read_callback(stream, nullptr, nullptr);
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
                throw AudioDeviceFailure(failure(kStartStep, code));
            }
            pa_threaded_mainloop_wait(connection->loop());
        }
        m_stream = stream;
        lock.release();
        m_connection = std::move(connection);
    }

    void stop() override
    {
        if (!m_connection)
            return;
        {
            Connection::Lock lock(*m_connection);
            // With the lock held no callback is running, and after this none will.
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        m_connection.reset();
        m_onBlock = nullptr;
    }

private:
    QByteArray chooseSource(Connection& connection, const std::optional<AudioInputDevice>& device)
    {
        const auto [defaultSource, defaultSink] = connection.defaults();
        if (m_target == PulseAudio::CaptureTarget::systemOutput) {
            const QByteArray monitor = defaultSink.isEmpty() ? QByteArray() : connection.monitorOf(defaultSink);
            if (monitor.isEmpty())
                throw AudioDeviceFailure(QStringLiteral("No audio output device is available."));
            return monitor;
        }
        const std::vector<Connection::Source> sources = connection.sources();
        if (device) {
            for (const Connection::Source& source : sources) {
                if (!source.isMonitor && source.name == device->sourceName)
                    return source.name;
            }
            throw AudioDeviceFailure(QStringLiteral("The microphone \u201C%1\u201D is no longer connected.").arg(device->name));
        }
        // Without microphones the server's default source is the speakers' monitor: recording
        // it would capture what the computer plays, so it never stands in for a microphone.
        for (const Connection::Source& source : sources) {
            if (!source.isMonitor && source.name == defaultSource)
                return source.name;
        }
        for (const Connection::Source& source : sources) {
            if (!source.isMonitor)
                return source.name;
        }
        throw AudioDeviceFailure(QStringLiteral("No microphone was found."));
    }

    static void onStreamState(pa_stream*, void* data)
    {
        pa_threaded_mainloop_signal(static_cast<Connection*>(data)->loop(), 0);
    }

    static void onReadable(pa_stream* stream, size_t, void* data)
    {
        auto* self = static_cast<PulseAudioCapture*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0)
                return;
            // A hole (bytes null) is lost audio; it is skipped rather than filled.
            if (bytes && self->m_onBlock)
                self->m_onBlock(std::span<const float>(static_cast<const float*>(bytes), length / sizeof(float)));
            pa_stream_drop(stream);
        }
    }

    PulseAudio::CaptureTarget m_target;
    std::unique_ptr<Connection> m_connection;
    pa_stream* m_stream = nullptr; // guarded by the connection's lock
    BlockCallback m_onBlock;       // read only on the loop's thread while a stream runs
};

class PulseAudioOutput final : public AudioOutput {
public:
    ~PulseAudioOutput() override { close(); }

    void open(int sampleRate) override
    {
        close();
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), 1};
        // A short buffer: a blocked write, and so a stop, never waits long.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(sampleRate / 10 * int(sizeof(float)));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        const QByteArray name = PulseAudio::clientName.toUtf8();
        int error = 0;
        m_simple.reset(pa_simple_new(nullptr, name.constData(), PA_STREAM_PLAYBACK, nullptr, "Speech", &spec, nullptr,
                                     &attributes, &error));
        if (!m_simple)
            throw AudioDeviceFailure(QStringLiteral("The sound output could not be opened."));
        m_sampleRate = sampleRate;
        m_written = 0;
        m_stopped = false;
    }

    bool write(std::span<const float> samples) override
    {
        // Written in pieces so that a stop is noticed between them.
        const size_t piece = size_t(std::max(1, m_sampleRate / 50));
        for (size_t at = 0; at < samples.size(); at += piece) {
            if (m_stopped || !m_simple)
                return silence();
            const size_t count = std::min(piece, samples.size() - at);
            int error = 0;
            if (pa_simple_write(m_simple.get(), samples.data() + at, count * sizeof(float), &error) < 0)
                return false;
            m_written += (long long)count;
        }
        return !m_stopped || silence();
    }

    bool drain() override
    {
        if (m_stopped || !m_simple)
            return m_simple ? silence() : false;
        // Waits for the short buffer only, so a stop meanwhile is late by a tenth of a second
        // at most; the latency figure cannot serve, as it includes the device's own.
        int error = 0;
        if (pa_simple_drain(m_simple.get(), &error) < 0)
            return false;
        return !m_stopped;
    }

    long long playedSamples() override
    {
        if (!m_simple)
            return 0;
        int error = 0;
        const pa_usec_t latency = pa_simple_get_latency(m_simple.get(), &error);
        const long long pending = latency == pa_usec_t(-1) ? 0 : (long long)(latency * pa_usec_t(m_sampleRate) / 1'000'000);
        return std::max(0LL, m_written - pending);
    }

    void stop() override { m_stopped = true; }

    void close() override { m_simple.reset(); }

private:
    // On the writer's thread: drops what is still queued so the stop is heard at once.
    bool silence()
    {
        if (m_simple) {
            int error = 0;
            pa_simple_flush(m_simple.get(), &error);
        }
        return false;
    }

    std::unique_ptr<pa_simple, SimpleFree> m_simple; // used by the writer's thread only
    int m_sampleRate = 0;
    long long m_written = 0;
    std::atomic<bool> m_stopped = false;
};

} // namespace

std::unique_ptr<AudioCapture> PulseAudio::makeCapture(CaptureTarget target)
{
    return std::make_unique<PulseAudioCapture>(target);
}

std::unique_ptr<AudioOutput> PulseAudio::makeOutput()
{
    return std::make_unique<PulseAudioOutput>();
}

bool PulseAudio::isServerAvailable()
{
    try {
        Connection connection;
        return true;
    } catch (const AudioDeviceFailure&) {
        return false;
    }
}

} // namespace pellora
