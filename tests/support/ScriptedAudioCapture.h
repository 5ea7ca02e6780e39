#pragma once

#include "platform/AudioCapture.h"
#include "platform/AudioDeviceFailure.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pellora::test {

// What a test scripts for the captures it hands out, and sees of them. The test feeds blocks
// itself (from its own thread, standing in for the capture's), so it decides when each arrives.
struct CaptureScript {
    std::mutex mutex;
    std::vector<AudioInputDevice> devices;
    bool failStart = false;
    int starts = 0;
    std::optional<std::optional<AudioInputDevice>> startedWith; // the device of the last start
    AudioCapture::BlockCallback callback;                        // of the running capture

    // Delivers a block to the running capture; false when none runs.
    bool feed(const std::vector<float>& block)
    {
        AudioCapture::BlockCallback current;
        {
            std::lock_guard lock(mutex);
            current = callback;
        }
        if (!current)
            return false;
        current(block);
        return true;
    }
    bool isRunning()
    {
        std::lock_guard lock(mutex);
        return bool(callback);
    }
};

class ScriptedAudioCapture final : public AudioCapture {
public:
    explicit ScriptedAudioCapture(std::shared_ptr<CaptureScript> script) : m_script(std::move(script)) {}
    ~ScriptedAudioCapture() override { stop(); }

    std::vector<AudioInputDevice> inputDevices() override
    {
        std::lock_guard lock(m_script->mutex);
        return m_script->devices;
    }
    void start(const std::optional<AudioInputDevice>& device, BlockCallback onBlock) override
    {
        std::lock_guard lock(m_script->mutex);
        if (m_script->failStart)
            throw AudioDeviceFailure(QStringLiteral("No microphone was found."));
        ++m_script->starts;
        m_script->startedWith = device;
        m_script->callback = std::move(onBlock);
        m_running = true;
    }
    void stop() override
    {
        if (!m_running)
            return;
        std::lock_guard lock(m_script->mutex);
        m_script->callback = nullptr;
        m_running = false;
    }

private:
    std::shared_ptr<CaptureScript> m_script;
    bool m_running = false;
};

} // namespace pellora::test
