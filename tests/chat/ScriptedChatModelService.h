/*
 * Stands in for the language model in chat tests: it records what the chat asks and hands back
 * futures and streams that the test completes by hand. Loads wait for finishLoad, an answer's
 * prompt comes at once unless holdAnswers is set, and a stream stays open until the test finishes
 * it. stopGeneration only counts, so a stopped stream must still be finished by the test.
 */
#pragma once

#include "chat/ChatModelService.h"

#include <QPromise>

#include <atomic>
#include <memory>
#include <vector>

namespace pellora::test {

// A chat-model service whose every answer the test scripts: loads, prompts and streams stay
// pending until the test completes them, so each waiting point of the chat can be exercised.
class ScriptedChatModelService : public ChatModelService {
public:
    struct AnswerCall {
        QString question;
        QList<CitationSource> sources;
        std::optional<ChatTurn> previousExchange;
    };

    // ---- What the chat sees ----
    bool hasLoadedModel() const override { return loaded; }

    // The promise is kept in pendingLoads: a QPromise destroyed before it finishes cancels its
    // future.
    QFuture<std::optional<QString>> loadModel() override
    {
        ++loadCalls;
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        promise->start();
        pendingLoads.push_back(promise);
        return promise->future();
    }

    QFuture<ChatPrompt> answer(const QString& question, const QList<CitationSource>& sources,
                               const std::optional<ChatTurn>& previousExchange) override
    {
        answerCalls.push_back({question, sources, previousExchange});
        QPromise<ChatPrompt> promise;
        promise.start();
        QFuture<ChatPrompt> future = promise.future();
        // Set holdAnswers before the question is sent. Only one held prompt is kept, so a second
        // replaces the first.
        if (holdAnswers) {
            pendingAnswer = std::make_shared<QPromise<ChatPrompt>>(std::move(promise));
        } else {
            // The count is normally the number of sources passed in; sourceCountToUse overrides it
            // to act out a prompt that had room for fewer.
            promise.addResult(ChatPrompt{"PROMPT: " + question, sourceCountToUse.value_or(int(sources.size()))});
            promise.finish();
        }
        return future;
    }

    std::shared_ptr<ChatAnswerStream> generateStream(const QString& prompt) override
    {
        prompts.append(prompt);
        streams.push_back(ChatAnswerStream::make());
        return streams.back();
    }

    void stopGeneration() override { ++stopCalls; }

    // ---- What the test does ----
    void finishLoad(const std::optional<QString>& failure = std::nullopt)
    {
        // Moved out first, so a load requested by a continuation joins a fresh list instead of
        // changing the one being walked.
        auto promises = std::move(pendingLoads);
        pendingLoads.clear();
        // Set before the promises finish, so whoever wakes up already sees a loaded model. A
        // failure leaves it as it was.
        if (!failure)
            loaded = true;
        for (auto& promise : promises) {
            promise->addResult(failure);
            promise->finish();
        }
    }

    // Needs an answer held back by holdAnswers; without one pendingAnswer is null.
    void releaseAnswer(int sourceCount)
    {
        pendingAnswer->addResult(ChatPrompt{"PROMPT", sourceCount});
        pendingAnswer->finish();
        pendingAnswer.reset();
    }

    // The newest stream. At least one must have been requested.
    ChatAnswerStream& lastStream() { return *streams.back(); }

    std::atomic<bool> loaded = false;
    bool holdAnswers = false;
    std::optional<int> sourceCountToUse;

    int loadCalls = 0;
    int stopCalls = 0;
    std::vector<std::shared_ptr<QPromise<std::optional<QString>>>> pendingLoads;
    std::shared_ptr<QPromise<ChatPrompt>> pendingAnswer;
    std::vector<AnswerCall> answerCalls;
    QStringList prompts;
    std::vector<std::shared_ptr<ChatAnswerStream>> streams;
};

} // namespace pellora::test
