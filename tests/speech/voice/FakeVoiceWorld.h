/*
 * Replaces what the voice dialogue reaches through VoiceAgentPorts with plain fields that a test
 * sets and reads. ports() builds callbacks that look at those fields at the moment of each call,
 * log the call and answer with a future. That future is either finished already or backed by a
 * Pending kept in a vector, which the test finishes later. After finishing one by hand, a test
 * calls settle() so that queued continuations run before it checks anything; fire() and
 * releaseHeldPrompts() do so themselves.
 */
#pragma once

#include "speech/voice/VoiceAgentPorts.h"

#include <QCoreApplication>
#include <QPromise>

#include <deque>
#include <memory>
#include <vector>

namespace pellora::test {

// The dialogue's world scripted: a model on disk or not, permission, loads, takes and prompts
// that finish at once or wait for the test, and a timer that fires only when the test says so.
struct FakeVoiceWorld {
    // An answer the test gives later. The promise sits behind a shared pointer, so a copy of a
    // Pending controls the same future. The entry has to be kept while the answer is open, since a
    // QPromise destroyed unfinished cancels its future.
    template <class T>
    struct Pending {
        std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
        // Call it once for each Pending: it starts the promise and hands out the future that the
        // dialogue waits on.
        QFuture<T> begin()
        {
            promise->start();
            return promise->future();
        }
    };

    bool modelOnDisk = true;
    VoiceNoteStyle style = VoiceNoteStyle::quick;

    // When false, permission is granted at once. To refuse it, a test holds the request and
    // finishes the promise with false.
    bool holdPermission = false;
    std::vector<Pending<bool>> permissions;

    bool holdLoads = false;
    // The result of a load that finishes at once. A held load ignores it and takes its result from
    // the test.
    std::optional<QString> loadFailure;
    std::vector<QString> loadedFolders;
    std::vector<Pending<std::optional<QString>>> loads;
    int releases = 0;

    std::vector<double> silenceDurations;
    // While set, startRecording returns it without counting a start or replacing endOfSpeech.
    std::optional<QString> recordingFailure;
    int recordingStarts = 0;
    int recordingCancels = 0;
    // The test calls this to report that the user stopped talking. Stopping or cancelling a
    // recording leaves it in place.
    std::function<void()> endOfSpeech; // of the latest take

    std::deque<TakeOutcome> takes; // what each transcription gives; held when none is scripted
    int transcriptions = 0;
    std::vector<Pending<TakeOutcome>> heldTakes;
    QString diagnostic = QStringLiteral("Too few samples: 3200 after 0.2s | peakDB: -52 | callbacks:2 nonSilent:0");

    bool holdPrompts = false;
    std::vector<QString> prompts;
    std::vector<Pending<void>> heldPrompts;
    int speechStops = 0;
    float powerDB = -160.0f; // the microphone's latest block

    // The length asked for and its promise. Fired timers stay in the list, so both functions below
    // skip the finished ones.
    std::vector<std::pair<int, Pending<void>>> timers;

    // Lets every queued step run.
    static void settle()
    {
        // One handled event may queue the next, so several passes let a chain of steps run
        // through. Nothing here waits for work on another thread.
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
    }

    // Fires the pending timers of that length.
    void fire(int milliseconds)
    {
        for (auto& [length, timer] : timers)
            if (length == milliseconds && !timer.promise->future().isFinished())
                timer.promise->finish();
        settle();
    }
    int pendingTimers(int milliseconds) const
    {
        int count = 0;
        for (const auto& [length, timer] : timers)
            count += length == milliseconds && !timer.promise->future().isFinished();
        return count;
    }

    void releaseHeldPrompts()
    {
        for (auto& prompt : heldPrompts)
            if (!prompt.promise->future().isFinished())
                prompt.promise->finish();
        settle();
    }

    // The callbacks capture this, so the world must outlive the ports and stay at the same
    // address.
    VoiceAgentPorts ports()
    {
        VoiceAgentPorts result;
        result.checkModelAvailability = [this] { return modelOnDisk; };
        result.modelFolder = [] { return QStringLiteral("/models/openai_whisper-tiny.en"); };
        result.requestMicrophonePermission = [this] {
            if (!holdPermission)
                return QtFuture::makeReadyFuture(true);
            return permissions.emplace_back().begin();
        };
        result.loadModel = [this](const QString& folder) {
            loadedFolders.push_back(folder);
            if (!holdLoads)
                return QtFuture::makeReadyFuture(loadFailure);
            return loads.emplace_back().begin();
        };
        result.releaseModel = [this] { ++releases; };
        result.setSilenceDuration = [this](double seconds) { silenceDurations.push_back(seconds); };
        result.startRecording = [this](std::function<void()> onEnd) -> std::optional<QString> {
            if (recordingFailure)
                return recordingFailure;
            ++recordingStarts;
            endOfSpeech = std::move(onEnd);
            return std::nullopt;
        };
        result.stopRecordingAndTranscribe = [this] {
            ++transcriptions;
            // Scripted takes are used up in order. Once they run out, the transcription stays open
            // until the test finishes the entry in heldTakes.
            if (takes.empty())
                return heldTakes.emplace_back().begin();
            TakeOutcome take = takes.front();
            takes.pop_front();
            return QtFuture::makeReadyFuture(take);
        };
        result.cancelRecording = [this] { ++recordingCancels; };
        result.lastDiagnostic = [this] { return diagnostic; };
        result.currentPowerDB = [this] { return powerDB; };
        result.speak = [this](const QString& prompt) {
            // Logged before the hold is looked at, so a test can check the wording of a prompt
            // that is still being spoken.
            prompts.push_back(prompt);
            if (!holdPrompts)
                return QtFuture::makeReadyFuture();
            return heldPrompts.emplace_back().begin();
        };
        result.stopSpeaking = [this] {
            ++speechStops;
            // Speech that is cut off also ends its future, so whoever waits for a held prompt goes
            // on.
            for (auto& prompt : heldPrompts)
                if (!prompt.promise->future().isFinished())
                    prompt.promise->finish();
        };
        result.sleep = [this](int milliseconds) { return timers.emplace_back(milliseconds, Pending<void>{}).second.begin(); };
        result.style = [this] { return style; };
        return result;
    }
};

// A take in which the user said `text`.
inline TakeOutcome said(const char* text)
{
    return {QString::fromUtf8(text), std::nullopt};
}

} // namespace pellora::test
