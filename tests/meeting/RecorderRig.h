#pragma once

#include "meeting/MeetingRecorder.h"
#include "support/EventLoop.h"
#include "support/FakeRecognizerBackend.h"
#include "support/ScriptedAudioCapture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace pellora::test {

// A recorder over a scripted recogniser, two scripted captures, a clock the test moves and no
// tick timer: the test feeds the blocks and ticks itself.
struct RecorderRig {
    std::shared_ptr<RecognizerScript> script = std::make_shared<RecognizerScript>();
    std::shared_ptr<CaptureScript> microphone = std::make_shared<CaptureScript>();
    std::shared_ptr<CaptureScript> systemAudio = std::make_shared<CaptureScript>();
    QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());
    bool modelOnDisk = true;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    // While closed, loading the engine waits (the recorder stays in starting).
    std::shared_ptr<std::atomic<bool>> loadGateOpen = std::make_shared<std::atomic<bool>>(true);
    // While closed, reading a file waits (the recorder stays in transcribingFile).
    std::shared_ptr<std::atomic<bool>> fileGateOpen = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> fileReads = std::make_shared<std::atomic<int>>(0);
    std::vector<float> fileSamples = std::vector<float>(32000, 0.2f);
    MeetingRecorder recorder{environment()};

    MeetingRecorder::Environment environment()
    {
        MeetingRecorder::Environment environment;
        environment.modelAvailable = [this] { return modelOnDisk; };
        environment.modelFolder = [] { return QStringLiteral("/models/tiny"); };
        environment.loadBackend = [script = script, loads = loads, gate = loadGateOpen](const QString&) {
            holdWhile([&gate] { return !*gate; }, "Loading the engine");
            ++*loads;
            return std::make_unique<FakeRecognizerBackend>(script);
        };
        environment.makeMicrophone = [capture = microphone] { return std::make_unique<ScriptedAudioCapture>(capture); };
        environment.makeSystemAudio = [capture = systemAudio] { return std::make_unique<ScriptedAudioCapture>(capture); };
        environment.now = [this] { return clock; };
        environment.tickPeriodically = false;
        environment.loadAudioFile = [this, gate = fileGateOpen, reads = fileReads](const QString&, const std::atomic<bool>& cancelled) {
            ++*reads;
            holdWhile([&] { return !*gate && !cancelled; }, "Reading the file");
            return fileSamples;
        };
        return environment;
    }

    using Kind = MeetingRecorderState::Kind;
    Kind kind() const { return recorder.state().kind; }

    bool settle(const std::function<bool()>& condition) { return processEventsUntil(condition, 10'000); }
    // Waits, with the event loop running, until `count` recogniser calls are held at the gate.
    bool heldInRecogniser(int count)
    {
        return settle([&] {
            std::lock_guard lock(script->mutex);
            return script->waiting >= count;
        });
    }
    void startRecording()
    {
        recorder.start();
        ASSERT_TRUE(settle([&] { return kind() == Kind::recording; })) << debugName(kind()).toStdString();
    }
    // Half a second of both sources at the given levels, then a tick.
    void halfSecond(float microphoneLevel, float systemLevel = 0)
    {
        microphone->feed(std::vector<float>(8000, microphoneLevel));
        systemAudio->feed(std::vector<float>(8000, systemLevel));
        clock = clock.addMSecs(500);
        recorder.tick();
    }
    void seconds(double count, float microphoneLevel, float systemLevel = 0)
    {
        for (int i = 0; i < int(count * 2); ++i)
            halfSecond(microphoneLevel, systemLevel);
    }
    // Lets every recogniser call and every queued result run out.
    void drain()
    {
        script->openGate();
        *loadGateOpen = true;
        *fileGateOpen = true;
        EXPECT_TRUE(processEventsUntil([&] { return script->running == 0 && recorder.state().kind != Kind::starting; },
                                       10'000))
            << "the recogniser's calls never ran out";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        processEventsUntil([] { return false; }, 50);
    }
};

} // namespace pellora::test
