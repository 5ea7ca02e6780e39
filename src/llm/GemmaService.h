#pragma once

#include "base/SerialExecutor.h"
#include "llm/GemmaError.h"
#include "llm/PromptSource.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace pellora {

class LLM;
class ModelDownloadService;

// The one gateway between the chat and the on-device language model. It decides whether the
// machine may load the chat model, loads it once for the whole run (with the Gemma turn
// template), fits each question and its sources into a prompt the model's context holds, and
// streams the answer piece by piece. Loading and prompt fitting run one after another on the
// service's own thread, generation on another; nothing here blocks the caller.
//
// One answer at a time: a stream asked for while another runs is refused with a busy sentence,
// and the engine is reset only after its own exchange has ended.
class GemmaService {
public:
    // Machines with less physical memory than this may not load the model.
    static constexpr uint64_t requiredMemoryBytes = uint64_t(6) << 30;
    // The context never exceeds this many tokens, whatever the model was trained for.
    static constexpr int32_t maxContextTokens = 2048;

    // The message of loadFailed when the engine cannot open the model file.
    static QString modelFileUnreadableMessage();
    // The single piece a stream gives when no model is loaded.
    static QString modelNotLoadedText();
    // The single piece a stream gives when another answer is still being generated.
    static QString busyText();

    // What creating the conversation object is given.
    struct ModelRequest {
        QString path;
        int32_t threadCount = 1;
        uint32_t seed = 0;
    };
    using ModelFactory = std::function<std::unique_ptr<LLM>(const ModelRequest&)>;

    // The machine as the service sees it; empty members ask the operating system (and
    // llama.cpp for the model). Tests inject them.
    struct Environment {
        std::function<uint64_t()> physicalMemory;
        std::function<int64_t()> processorCount;
        ModelFactory createModel;
    };

    // Receives one streamed answer: each piece in order, then the end, always exactly once.
    // Called from the generating thread, or at once from the calling thread when no generation
    // starts (no model, busy).
    struct AnswerSink {
        std::function<void(const QString& piece)> piece;
        std::function<void()> finished;
    };

    // Reads nothing from disk. Create it on the GUI thread: the loaded conversation object
    // publishes its text there.
    explicit GemmaService(ModelDownloadService& downloadService, Environment environment = {});
    // Stops a running answer and waits for the service's work to end.
    ~GemmaService();
    GemmaService(const GemmaService&) = delete;
    GemmaService& operator=(const GemmaService&) = delete;

    ModelDownloadService& downloadService() const { return m_downloadService; }
    // The model file: the download service's file name in the user's Documents folder.
    QUrl modelURL() const;

    // ---- Any thread ----
    bool isModelLoaded() const;
    // The loaded conversation object; none before a load succeeds. Never cleared.
    std::shared_ptr<LLM> llm() const;
    bool isGenerating() const;

    // Loads the model file, once: a call while a load runs gets that load's future, a call
    // after a successful load finishes at once. Fails with GemmaError (modelNotFound,
    // insufficientMemory, loadFailed); a failed load changes nothing and may be repeated.
    // Call on the download service's thread (it refreshes the service's isModelReady).
    QFuture<void> loadModel();

    // Fits the question, the sources (at most 5 are used) and the previous exchange into one
    // prompt, after any running load. Never fails.
    QFuture<FittedPrompt> answer(const QString& question, const QList<PromptSource>& sources,
                                 const std::optional<PreviousExchange>& previousExchange);

    // Generates the answer to a prompt into the sink. Afterwards the conversation is forgotten
    // and the engine reset, so the next question starts from an empty context.
    void generateStream(const QString& prompt, AnswerSink sink);
    // Ends the running answer after its current step (also one whose generation has not begun
    // yet); returns at once. Nothing without a model.
    void stopGeneration();

    // The real conversation object over llama.cpp, with the Gemma template; none when the file
    // cannot be loaded or its context cannot be made.
    static std::unique_ptr<LLM> createGemmaModel(const ModelRequest& request);

private:
    void runLoad(const std::shared_ptr<QPromise<void>>& promise);
    void runGeneration(const std::shared_ptr<LLM>& llm, const QString& prompt, const AnswerSink& sink);
    std::optional<GemmaError> checkMachine(int32_t& threadCount) const;

    ModelDownloadService& m_downloadService;
    Environment m_environment;
    QThread* m_homeThread;

    mutable std::mutex m_mutex;
    std::shared_ptr<LLM> m_llm;                  // guarded by m_mutex
    std::optional<QFuture<void>> m_loadInFlight; // guarded by m_mutex
    bool m_isGenerating = false;                 // guarded by m_mutex
    bool m_stopRequested = false;                // guarded by m_mutex

    // Loads and prompt fitting, one after another.
    SerialExecutor m_actor;
    // The running answer's exchange, waited for off the caller's thread.
    SerialExecutor m_generator;
};

} // namespace pellora
