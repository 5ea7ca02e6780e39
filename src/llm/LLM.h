#pragma once

#include "llm/Embeddings.h"
#include "llm/LLMCore.h"
#include "llm/Role.h"
#include "llm/SamplingSettings.h"
#include "llm/Template.h"
#include "llm/TextStream.h"
#include "llm/ThinkingMode.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace pellora {

// The conversation object over one engine: it keeps the history, turns an input into a prompt,
// has the engine generate and hands the answer back as one text, as a stream given to a caller,
// or as the published `output` and `thinking` texts growing piece by piece. One exchange at a
// time: a call made while another runs is answered as busy.
//
// `output` and `thinking` belong to the thread of this object (normally the GUI thread); every
// other member may be used from any thread.
class LLM : public QObject {
    Q_OBJECT

public:
    struct Options {
        History history;
        SamplingSettings sampling;
        int64_t historyLimit = 8;
        int32_t maxTokenCount = 2048;
    };

    using Preprocess = Template::Preprocess;
    using Postprocess = std::function<void(const QString& answer)>;
    // Called with every piece, then once with none when the stream has ended. Runs on a worker
    // thread, the answer and thinking callbacks possibly at the same moment.
    using Update = std::function<void(const std::optional<QString>& piece)>;
    // Reads the answer stream and returns the answer; runs on a worker thread.
    using StreamConsumer = std::function<QString(TextStream& answer)>;

    enum class ReplyStatus { completed, busy };
    struct Reply {
        ReplyStatus status = ReplyStatus::completed;
        QString text;
    };
    // What getCompletion() answers while another exchange runs.
    static QString busyText();

    // Loads a model file and builds its engine with a context of min(training length,
    // maxTokenCount) tokens. None when the file cannot be loaded or the engine cannot be made.
    static std::unique_ptr<LLM> load(const QString& path, const std::optional<QString>& stopSequence,
                                     const Options& options);
    static std::unique_ptr<LLM> load(const QUrl& fileUrl, const std::optional<QString>& stopSequence,
                                     const Options& options);
    // As above with the template's stop sequence; the template is stored without sending its
    // thinking markers to the engine, so nothing is split off as thinking until a template is
    // assigned with setPromptTemplate().
    static std::unique_ptr<LLM> load(const QUrl& fileUrl, const Template& promptTemplate, const Options& options);

    // Over an engine made elsewhere; sends the stop sequence to the engine without waiting.
    LLM(std::shared_ptr<LLMCore> core, const std::optional<QString>& stopSequence, const Options& options,
        QByteArray path = {});
    ~LLM() override;

    std::shared_ptr<LLMCore> core() const { return m_core; }
    QByteArray path() const;
    void setPath(QByteArray path);

    History history() const;
    void setHistory(History history);
    int64_t historyLimit() const;
    void setHistoryLimit(int64_t limit);

    Preprocess preprocess() const;
    void setPreprocess(Preprocess preprocess);
    Postprocess postprocess() const;
    void setPostprocess(Postprocess postprocess);
    Update update() const;
    void setUpdate(Update update);
    Update updateThinking() const;
    void setUpdateThinking(Update update);

    // The prompt template. Assigning one makes its prompt builder this object's and sends its stop
    // sequence and thinking markers to the engine; assigning none restores the plain builder and
    // clears them. Returns at once.
    std::optional<Template> promptTemplate() const;
    void setPromptTemplate(std::optional<Template> promptTemplate);

    // Sampling settings, mirrored into the engine (which rebuilds its sampler) without waiting.
    uint32_t seed() const;
    void setSeed(uint32_t seed);
    int32_t topK() const;
    void setTopK(int32_t topK);
    float topP() const;
    void setTopP(float topP);
    float temp() const;
    void setTemp(float temp);
    float repeatPenalty() const;
    void setRepeatPenalty(float repeatPenalty);
    int32_t repetitionLookback() const;
    void setRepetitionLookback(int32_t lookback);

    // The published texts of respond(input, mode); read them on this object's thread.
    QString output() const { return m_output; }
    QString thinking() const { return m_thinking; }
    void setOutput(const QString& text);
    void setThinking(const QString& text);

    // Asks the engine to stop generating; returns at once.
    void stop();
    // Forgets the conversation: the history at once, the engine's context by a queued job.
    void reset();
    void recoverFromLengthy(const QString& input, TextStreamWriter& continuation);

    // One-shot answer to the raw input: no template, no history, no callbacks.
    std::future<Reply> getCompletion(const QString& input);
    // The answer stream goes to the consumer, whose result is the answer kept in the history.
    std::future<Reply> respond(const QString& input, ThinkingMode mode, StreamConsumer consumer);
    // The answer and thinking are published as they stream; the reply carries the final answer.
    std::future<Reply> respond(const QString& input, ThinkingMode mode);

    std::future<std::vector<Token>> encode(const QString& text, bool shouldAddBOS);
    std::future<Embeddings> getEmbeddings(const QString& text);

signals:
    // Emitted before `output` or `thinking` changes.
    void aboutToChange();
    void outputChanged(const QString& output);
    void thinkingChanged(const QString& thinking);

private:
    struct Fields;

    bool tryBeginExchange();
    void startWorker(std::function<void()> work);
    void appendExchange(const QString& input, const QString& answer);
    void publishOutput(std::function<QString(const QString&)> change);
    void publishThinking(std::function<QString(const QString&)> change);
    void sendSampling(std::function<void(SamplingSettings&, const Fields&)> apply);

    std::shared_ptr<LLMCore> m_core;
    std::shared_ptr<Fields> m_fields;
    std::thread m_worker;
    QString m_output;
    QString m_thinking;
};

} // namespace pellora
