#pragma once

#include "speech/RecognizerBackend.h"
#include "speech/SpeechRecognitionFailure.h"
#include "speech/SpeechRecognizer.h"
#include "support/Deadline.h"

#include <QFuture>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace pellora::test {

// What every fake backend made from one script shares with the test: the calls it saw, how many
// ran at once, and a gate that holds calls until the test opens it.
struct RecognizerScript {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> sampleCounts;  // one per call, in call order
    std::deque<QString> texts;         // answers in order; a call without one answers "text N"
    std::vector<bool> failures;        // call i throws transcriptionFailed when failures[i]
    bool gateOpen = true;
    int waiting = 0;                   // calls held at the gate
    std::atomic<int> running = 0;
    std::atomic<int> mostAtOnce = 0;
    std::atomic<bool> destroyed = false;
    std::atomic<int> abortedCalls = 0;

    void closeGate()
    {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
    }
    // Waits until `count` calls are held at the gate.
    bool waitForHeld(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, waitLimit, [&] { return waiting >= count; });
    }
};

class FakeRecognizerBackend final : public RecognizerBackend {
public:
    explicit FakeRecognizerBackend(std::shared_ptr<RecognizerScript> script) : m_script(std::move(script)) {}
    ~FakeRecognizerBackend() override { m_script->destroyed = true; }

    TranscriptionResult transcribe(std::span<const float> samples, const DecodingOptions&,
                                   const std::function<void(int)>& progress,
                                   const std::function<bool()>& shouldAbort) override
    {
        const int now = ++m_script->running;
        int most = m_script->mostAtOnce;
        while (now > most && !m_script->mostAtOnce.compare_exchange_weak(most, now)) {
        }
        size_t index = 0;
        QString text;
        bool fail = false;
        {
            std::unique_lock lock(m_script->mutex);
            index = m_script->sampleCounts.size();
            m_script->sampleCounts.push_back(samples.size());
            ++m_script->waiting;
            m_script->changed.notify_all();
            // Held like a long transcription: only the gate or an abort ends the wait (or the
            // limit, when the test never opens the gate).
            holdWhile([&] { return !m_script->gateOpen && !shouldAbort(); }, "A transcription",
                      [&] { m_script->changed.wait_for(lock, std::chrono::milliseconds(5)); });
            --m_script->waiting;
            if (!m_script->texts.empty()) {
                text = m_script->texts.front();
                m_script->texts.pop_front();
            } else {
                text = QStringLiteral("text %1").arg(index + 1);
            }
            fail = index < m_script->failures.size() && m_script->failures[index];
        }
        --m_script->running;
        if (shouldAbort()) {
            ++m_script->abortedCalls;
            throw SpeechRecognitionFailure::cancelled();
        }
        if (progress)
            progress(100);
        if (fail)
            throw SpeechRecognitionFailure::transcriptionFailed(QStringLiteral("scripted failure"));
        return TranscriptionResult{text, {TranscriptionSegment{0, double(samples.size()) / 16000.0, text}}};
    }

private:
    std::shared_ptr<RecognizerScript> m_script;
};

// A loaded recogniser whose backend is a fake playing `script`.
inline std::shared_ptr<SpeechRecognizer> loadFakeRecognizer(const std::shared_ptr<RecognizerScript>& script)
{
    return await(SpeechRecognizer::load(QStringLiteral("/unused"),
                                        [script](const QString&) { return std::make_unique<FakeRecognizerBackend>(script); }),
                 "the fake recogniser's load");
}

} // namespace pellora::test
