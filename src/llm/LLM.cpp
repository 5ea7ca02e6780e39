/*
 * Runs exchanges with a language model: it turns input and history into a prompt, has LLMCore
 * generate, and reads the resulting streams on a worker thread. An atomic flag admits one exchange
 * at a time, and the worker frees it just before it settles the caller's future. Settings live in
 * Fields behind a mutex, and changes the engine must know of are posted to it as jobs. Text
 * streamed for observers is queued to the object's own thread, so the worker never touches the
 * published strings itself.
 */
#include "llm/LLM.h"

#include "base/Text.h"
#include "llm/LLMError.h"
#include "llm/LlamaEngineBackend.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace pellora {

namespace {

// Answers hold the user's notes: they are never written out unless this category is switched on.
Q_LOGGING_CATEGORY(lcAnswers, "pellora.llm.answers", QtInfoMsg)

QString passInputThrough(const QString& input, const History&, ThinkingMode)
{
    return input;
}

// Wraps a value that is known at once, so that a refused call can return the same type as one that
// starts a worker.
template <typename T>
std::future<T> readyFuture(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

// No stop sequence and one that cannot be encoded give the same empty result, so a failed encoding
// leaves the engine without stop tokens instead of failing the caller. The sequence is encoded
// without a BOS token.
std::optional<std::vector<Token>> stopTokensOf(LLMCore& core, const std::optional<QString>& stopSequence)
{
    if (!stopSequence)
        return std::nullopt;
    try {
        return core.encode(*stopSequence, false, true);
    } catch (const LLMFailure&) {
        return std::nullopt;
    }
}

// The engine's form of one thinking marker: its token ids and its text.
std::pair<std::optional<std::vector<Token>>, std::optional<QString>>
convertToTokensAndMarker(LLMCore& core, const std::optional<TokenSequence>& marker)
{
    // A missing marker gives two empty optionals. A marker given as a token becomes that one id
    // and its decoded text, and one given as text is encoded.
    if (!marker)
        return {std::nullopt, std::nullopt};
    if (const auto token = marker->tokenValue())
        return {std::vector<Token>{*token}, core.decode(*token, true)};
    const QString text = marker->stringValue().value_or(QString());
    try {
        return {core.encode(text, false, false), text};
    } catch (const LLMFailure&) {
        // Keeps the text with an empty token list, which differs from the empty optional that
        // stands for no marker.
        return {std::vector<Token>{}, text};
    }
}

// Uses the engine directly, so it has to be called from within a job on the engine's executor, as
// setPromptTemplate does.
void setupThinkingTokens(LLMCore& core, const Template& promptTemplate)
{
    core.setStopSequenceTokens(stopTokensOf(core, promptTemplate.stopSequence()));
    auto [startTokens, startMarker] = convertToTokensAndMarker(core, promptTemplate.thinkingStart());
    auto [endTokens, endMarker] = convertToTokensAndMarker(core, promptTemplate.thinkingEnd());
    core.setThinkingMarkers(std::move(startTokens), std::move(endTokens), std::move(startMarker), std::move(endMarker));
}

} // namespace

// What the owner's thread, the worker of a running exchange and jobs on the engine's executor
// share (the worker and the jobs hold it through a shared_ptr, so it outlives the LLM).
// Guarded by `mutex`: every member below it, except `isAvailable`, an atomic claimed without the
// lock so that a second exchange is refused at once. `path` and the members set while loading are
// written before the object is handed to anyone else.
struct LLM::Fields {
    mutable std::mutex mutex;
    QByteArray path;
    History history;
    int64_t historyLimit = 0;
    // Without a template the input itself is the prompt, and the history is not woven in.
    Preprocess preprocess = passInputThrough;
    Postprocess postprocess;
    // Called on the worker with each piece of the answer, then once with an empty optional as the
    // end mark. respond copies it at its start, so a change made during an exchange takes effect
    // with the next one.
    Update update;
    Update updateThinking;
    std::optional<Template> promptTemplate;
    SamplingSettings sampling;
    // True while no exchange runs. tryBeginExchange takes it, and the worker gives it back on
    // success and on failure.
    std::atomic<bool> isAvailable{true};
};

QString LLM::busyText()
{
    return QStringLiteral("LLM is being used");
}

// Returns null when the engine reports an LLMFailure; the reason is not passed on, and other
// exceptions reach the caller.
std::unique_ptr<LLM> LLM::load(const QString& path, const std::optional<QString>& stopSequence, const Options& options)
{
    installQuietGgmlLogging();
    const QByteArray filePath = QFile::encodeName(path);
    const int32_t maxTokenCount = options.maxTokenCount;
    std::shared_ptr<LLMCore> core;
    try {
        core = LLMCore::create(
            [filePath, maxTokenCount]() -> std::unique_ptr<EngineBackend> {
                LlamaModelHandle model = loadLlamaModel(filePath);
                if (!model)
                    throw LLMFailure(LLMError::modelLoadFailed);
                // The smaller limit wins: a model trained for 8192 tokens with a maximum of 2048
                // gets 2048, and one trained for 1024 gets 1024.
                const int32_t contextSize = std::min(trainingContextLength(*model), maxTokenCount);
                // On failure the backend maker frees the model.
                return makeLlamaEngineBackend(std::move(model), contextSize);
            },
            options.sampling);
    } catch (const LLMFailure&) {
        return nullptr;
    }
    return std::make_unique<LLM>(std::move(core), stopSequence, options, filePath);
}

// toLocalFile gives an empty path for a URL that is not a local file.
std::unique_ptr<LLM> LLM::load(const QUrl& fileUrl, const std::optional<QString>& stopSequence, const Options& options)
{
    return load(fileUrl.toLocalFile(), stopSequence, options);
}

std::unique_ptr<LLM> LLM::load(const QUrl& fileUrl, const Template& promptTemplate, const Options& options)
{
    std::unique_ptr<LLM> llm = load(fileUrl, promptTemplate.stopSequence(), options);
    // The stop sequence already went to the engine through the constructor, so only the template's
    // prompt side is set here.
    if (llm) {
        std::lock_guard lock(llm->m_fields->mutex);
        llm->m_fields->preprocess = promptTemplate.preprocess();
        llm->m_fields->promptTemplate = promptTemplate;
    }
    return llm;
}

LLM::LLM(std::shared_ptr<LLMCore> core, const std::optional<QString>& stopSequence, const Options& options,
         QByteArray path)
    : m_core(std::move(core))
    , m_fields(std::make_shared<Fields>())
{
    m_fields->path = std::move(path);
    m_fields->history = options.history;
    m_fields->historyLimit = options.historyLimit;
    m_fields->sampling = options.sampling;
    m_fields->postprocess = [](const QString& answer) {
        qCDebug(lcAnswers) << "answer of" << answer.size() << "UTF-16 units";
    };
    // Encoding needs the engine, so it is posted as a job and the constructor does not wait for
    // it.
    if (stopSequence) {
        m_core->post([stopSequence](LLMCore& engine) {
            engine.setStopSequenceTokens(stopTokensOf(engine, stopSequence));
        });
    }
}

LLM::~LLM()
{
    // An exchange still under way ends with the generation; its worker touches this object.
    m_core->requestStop();
    if (m_worker.joinable())
        m_worker.join();
}

// Defines a getter that returns a copy made under the lock and a setter that stores under it. The
// copy lets callers run a stored callback without holding the mutex.
#define PELLORA_LLM_FIELD(Type, getter, setter, member)                                                               \
    Type LLM::getter() const                                                                                          \
    {                                                                                                                 \
        std::lock_guard lock(m_fields->mutex);                                                                        \
        return m_fields->member;                                                                                      \
    }                                                                                                                 \
    void LLM::setter(Type value)                                                                                      \
    {                                                                                                                 \
        std::lock_guard lock(m_fields->mutex);                                                                        \
        m_fields->member = std::move(value);                                                                          \
    }

// setPath changes only the recorded path; it loads nothing.
PELLORA_LLM_FIELD(QByteArray, path, setPath, path)
PELLORA_LLM_FIELD(int64_t, historyLimit, setHistoryLimit, historyLimit)
PELLORA_LLM_FIELD(LLM::Preprocess, preprocess, setPreprocess, preprocess)
PELLORA_LLM_FIELD(LLM::Postprocess, postprocess, setPostprocess, postprocess)
PELLORA_LLM_FIELD(LLM::Update, update, setUpdate, update)
PELLORA_LLM_FIELD(LLM::Update, updateThinking, setUpdateThinking, updateThinking)

#undef PELLORA_LLM_FIELD

History LLM::history() const
{
    std::lock_guard lock(m_fields->mutex);
    return m_fields->history;
}

// The new history is not cut to the limit here. If an exchange is running, its prompt keeps the
// old history, but its question and answer are appended to the new one.
void LLM::setHistory(History history)
{
    std::lock_guard lock(m_fields->mutex);
    m_fields->history = std::move(history);
}

std::optional<Template> LLM::promptTemplate() const
{
    std::lock_guard lock(m_fields->mutex);
    return m_fields->promptTemplate;
}

// Works in two halves: the prompt side changes at once under the lock, the engine's stop and
// thinking tokens later in a job. The preprocess function is replaced as well, so a custom one
// must be set after the template.
void LLM::setPromptTemplate(std::optional<Template> promptTemplate)
{
    {
        std::lock_guard lock(m_fields->mutex);
        m_fields->promptTemplate = promptTemplate;
        m_fields->preprocess = promptTemplate ? promptTemplate->preprocess() : Preprocess(passInputThrough);
    }
    m_core->post([promptTemplate](LLMCore& engine) {
        if (!promptTemplate) {
            // Clears what an earlier template left behind, so that its markers no longer affect
            // the answers.
            engine.setStopSequenceTokens(std::nullopt);
            engine.setThinkingMarkers(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
            return;
        }
        setupThinkingTokens(engine, *promptTemplate);
    });
}

// Each change reaches the engine as a job that reads the value when it runs, so changes apply in
// the order their jobs run and the engine always ends with the latest value.
void LLM::sendSampling(std::function<void(SamplingSettings&, const Fields&)> apply)
{
    // Holds the shared fields and not this object, so the job may still run after the LLM is gone.
    m_core->post([fields = m_fields, apply = std::move(apply)](LLMCore& engine) {
        // Starts from the engine's present settings, so each job changes just the one value it was
        // posted for.
        SamplingSettings settings = engine.sampling();
        {
            std::lock_guard lock(fields->mutex);
            apply(settings, *fields);
        }
        engine.setSampling(settings);
        // Comes after setSampling so that the sampler is built from the new settings.
        engine.rebuildSampler();
    });
}

// The setter stores the value and posts a job that reads it again later. After setTopK(40) and at
// once setTopK(20), both jobs may find 20, and the engine ends with 20 either way. The lock is
// released before posting, since the job takes it too.
#define PELLORA_LLM_SAMPLING(Type, getter, setter)                                                                    \
    Type LLM::getter() const                                                                                          \
    {                                                                                                                 \
        std::lock_guard lock(m_fields->mutex);                                                                        \
        return m_fields->sampling.getter;                                                                             \
    }                                                                                                                 \
    void LLM::setter(Type value)                                                                                      \
    {                                                                                                                 \
        {                                                                                                             \
            std::lock_guard lock(m_fields->mutex);                                                                    \
            m_fields->sampling.getter = value;                                                                        \
        }                                                                                                             \
        sendSampling([](SamplingSettings& s, const Fields& f) { s.getter = f.sampling.getter; });                     \
    }

PELLORA_LLM_SAMPLING(uint32_t, seed, setSeed)
PELLORA_LLM_SAMPLING(int32_t, topK, setTopK)
PELLORA_LLM_SAMPLING(float, topP, setTopP)
PELLORA_LLM_SAMPLING(float, temp, setTemp)
PELLORA_LLM_SAMPLING(float, repeatPenalty, setRepeatPenalty)
PELLORA_LLM_SAMPLING(int32_t, repetitionLookback, setRepetitionLookback)

#undef PELLORA_LLM_SAMPLING

void LLM::setOutput(const QString& text)
{
    // Sent before the member changes, so a listener can still read the old text.
    emit aboutToChange();
    m_output = text;
    emit outputChanged(m_output);
}

void LLM::setThinking(const QString& text)
{
    emit aboutToChange();
    m_thinking = text;
    emit thinkingChanged(m_thinking);
}

// Takes a change and not a finished text, because the current text may be read only on the
// object's thread. Queued changes apply in posting order: clearing, then adding "Hel" and "lo",
// ends in "Hello". Qt drops those still waiting when the object is destroyed.
void LLM::publishOutput(std::function<QString(const QString&)> change)
{
    QMetaObject::invokeMethod(
        this, [this, change = std::move(change)] { setOutput(change(m_output)); }, Qt::QueuedConnection);
}

void LLM::publishThinking(std::function<QString(const QString&)> change)
{
    QMetaObject::invokeMethod(
        this, [this, change = std::move(change)] { setThinking(change(m_thinking)); }, Qt::QueuedConnection);
}

void LLM::stop()
{
    m_core->requestStop();
}

// The history is empty as soon as this returns, whereas the engine's session is reset when its job
// runs.
void LLM::reset()
{
    setHistory({});
    m_core->post([](LLMCore& engine) { engine.resetSession(); });
}

void LLM::recoverFromLengthy(const QString&, TextStreamWriter& continuation)
{
    continuation.yield(QStringLiteral("TL;DR"));
}

// Tests and claims in one atomic step, so of two simultaneous callers just one gets true. Whoever
// gets it must see that the flag is set back.
bool LLM::tryBeginExchange()
{
    bool idle = true;
    return m_fields->isAvailable.compare_exchange_strong(idle, false);
}

// Call it only after tryBeginExchange has succeeded. The old thread must be joined first, because
// assigning to a std::thread that is still joinable ends the process.
void LLM::startWorker(std::function<void()> work)
{
    // The previous worker has already marked the object idle; at most its last lines remain.
    if (m_worker.joinable())
        m_worker.join();
    m_worker = std::thread(std::move(work));
}

void LLM::appendExchange(const QString& input, const QString& answer)
{
    std::lock_guard lock(m_fields->mutex);
    History& history = m_fields->history;
    history.push_back({Role::user, input});
    history.push_back({Role::bot, answer});
    // At most one exchange is dropped per call, so a history already over the limit keeps its length.
    const auto count = static_cast<int64_t>(history.size());
    // With a limit of 4 and 4 entries, the new pair makes 6 and the oldest two go, leaving 4. With
    // a limit of 0 the pair just added is dropped again.
    if (count > m_fields->historyLimit)
        history.erase(history.begin(), history.begin() + std::min<int64_t>(count, 2));
}

// Sends the input as it stands, without preprocessing or history, and neither records the exchange
// nor publishes text. A refused call carries the busy sentence here, while both respond overloads
// return an empty text.
std::future<LLM::Reply> LLM::getCompletion(const QString& input)
{
    if (!tryBeginExchange())
        return readyFuture(Reply{ReplyStatus::busy, busyText()});
    // Shared because the worker is stored in a std::function, which needs a copyable callable.
    auto streams = std::make_shared<GenerationStreams>(m_core->generateStreams(input, ThinkingMode::none));
    { TextStream dropped = std::move(streams->thinking); }
    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> result = promise->get_future();
    startWorker([fields = m_fields, streams, promise] {
        const QString text = streams->output.readAll();
        // Freed before the promise is settled, so a caller woken by the future can start the next
        // exchange without being refused.
        fields->isAvailable = true;
        promise->set_value(Reply{ReplyStatus::completed, text});
    });
    return result;
}

std::future<LLM::Reply> LLM::respond(const QString& input, ThinkingMode mode, StreamConsumer consumer)
{
    if (!tryBeginExchange())
        return readyFuture(Reply{ReplyStatus::busy, QString()});
    Preprocess preprocess;
    History history;
    {
        // Takes the function and the history together, so that a change from another thread cannot
        // mix old and new values.
        std::lock_guard lock(m_fields->mutex);
        preprocess = m_fields->preprocess;
        history = m_fields->history;
    }
    // Called outside the lock: the function is the user's and may use this object's accessors,
    // which lock the same non-recursive mutex.
    const QString prompt = preprocess ? preprocess(input, history, mode) : input;
    auto streams = std::make_shared<GenerationStreams>(m_core->generateStreams(prompt, mode));
    // Only the answer is kept: thinking text the engine separates is discarded.
    { TextStream dropped = std::move(streams->thinking); }

    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> result = promise->get_future();
    // Capturing this is possible because the destructor joins the worker before the members go.
    startWorker([this, input, streams, promise, consumer = std::move(consumer)] {
        try {
            const QString answer = consumer ? consumer(streams->output) : streams->output.readAll();
            // Recorded before the flag is freed, so the next exchange builds its prompt with this
            // one included. If the consumer throws, nothing is recorded; if the postprocess
            // function throws, the exchange is already in the history.
            appendExchange(input, answer);
            if (const Postprocess post = postprocess())
                post(answer);
            m_fields->isAvailable = true;
            promise->set_value(Reply{ReplyStatus::completed, answer});
        } catch (...) {
            // A failed exchange must free the flag as well, or each later one would be refused as
            // busy.
            m_fields->isAvailable = true;
            promise->set_exception(std::current_exception());
        }
    });
    return result;
}

// Streams the answer and the thinking text to the update callbacks and to the published strings,
// then returns the trimmed answer.
std::future<LLM::Reply> LLM::respond(const QString& input, ThinkingMode mode)
{
    if (!tryBeginExchange())
        return readyFuture(Reply{ReplyStatus::busy, QString()});
    Preprocess preprocess;
    History history;
    Update onAnswer;
    Update onThinking;
    {
        std::lock_guard lock(m_fields->mutex);
        preprocess = m_fields->preprocess;
        history = m_fields->history;
        onAnswer = m_fields->update;
        onThinking = m_fields->updateThinking;
    }
    const QString prompt = preprocess ? preprocess(input, history, mode) : input;
    auto streams = std::make_shared<GenerationStreams>(m_core->generateStreams(prompt, mode));
    // Both texts are cleared before the worker starts, so the clearing is queued ahead of the
    // first piece.
    publishOutput([](const QString&) { return QString(); });
    publishThinking([](const QString&) { return QString(); });

    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> result = promise->get_future();
    startWorker([this, input, streams, promise, onAnswer, onThinking] {
        try {
            // Joined when it goes out of scope, also when the answer's callback throws.
            std::jthread thinkingReader([this, streams, onThinking] {
                try {
                    // Read on a thread of its own, so that thinking text is reported while the
                    // answer loop waits for its next batch.
                    while (const std::optional<QString> piece = streams->thinking.next()) {
                        if (onThinking)
                            onThinking(piece);
                        publishThinking([p = *piece](const QString& before) { return before + p; });
                    }
                    // The empty optional tells the callback that no more thinking text follows.
                    if (onThinking)
                        onThinking(std::nullopt);
                } catch (...) {
                    // A failing thinking callback must not take the process down; the answer goes on.
                }
            });
            QString answer;
            // Pieces are taken in batches at the display's pace: waking this thread for every
            // token would cost the engine's thread time. Each piece is still handed on and
            // published on its own; a batch's posts reach the object's thread in one wake-up.
            for (std::vector<QString> batch = streams->output.nextBatch(TextStream::displayPace); !batch.empty();
                 batch = streams->output.nextBatch(TextStream::displayPace)) {
                for (const QString& piece : batch) {
                    if (onAnswer)
                        onAnswer(piece);
                    answer += piece;
                    publishOutput([piece](const QString& before) { return before + piece; });
                }
            }
            if (onAnswer)
                onAnswer(std::nullopt);
            // Waits here so that the thinking text and its end mark are delivered before the
            // exchange is recorded and the future settled.
            thinkingReader.join();

            // An answer of "  Hi\n" becomes "Hi", and one of nothing but whitespace becomes "...",
            // so history, postprocess and caller never get an empty text.
            QString finalAnswer = text::trimmedWhitespaceAndNewlines(answer);
            if (finalAnswer.isEmpty())
                finalAnswer = QStringLiteral("...");
            // Replaces the joined pieces, so the published text matches the trimmed one in the
            // history.
            publishOutput([finalAnswer](const QString&) { return finalAnswer; });
            appendExchange(input, finalAnswer);
            if (const Postprocess post = postprocess())
                post(finalAnswer);
            m_fields->isAvailable = true;
            promise->set_value(Reply{ReplyStatus::completed, finalAnswer});
        } catch (...) {
            // By now the thinking reader has been joined by its destructor, so no thread of the
            // old exchange is still reading when the next may begin.
            m_fields->isAvailable = true;
            promise->set_exception(std::current_exception());
        }
    });
    return result;
}

// Runs as a job on the engine and does not claim the exchange flag, so it is not refused as busy.
// The text is copied into the job, which may run after this call returns.
std::future<std::vector<Token>> LLM::encode(const QString& text, bool shouldAddBOS)
{
    return m_core->submit([text, shouldAddBOS](LLMCore& engine) { return engine.encode(text, shouldAddBOS, true); });
}

std::future<Embeddings> LLM::getEmbeddings(const QString& text)
{
    return m_core->submit([text](LLMCore& engine) { return Embeddings(engine.computeEmbeddings(text)); });
}

} // namespace pellora
