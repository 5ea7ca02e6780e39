/*
 * Adapts GemmaService to the interface the chat uses, translating the chat's types into the
 * service's own and back. Loading and prompt building come back as futures, while generated text
 * flows through a stream that the service's callbacks fill. The chat first gets a prompt from
 * answer and then hands prompt text to generateStream.
 */
#include "chat/GemmaChatModelService.h"

#include "llm/GemmaError.h"
#include "llm/GemmaService.h"

#include <utility>

namespace pellora {

// The service must not be null: the methods dereference it without a check.
GemmaChatModelService::GemmaChatModelService(std::shared_ptr<GemmaService> service)
    : m_service(std::move(service))
{
}

bool GemmaChatModelService::hasLoadedModel() const
{
    return m_service->isModelLoaded();
}

// The result is inverted from what one might expect: an empty optional means the model loaded, and
// a string is the error text. The GemmaError handler has to stay ahead of the catch-all, which
// would otherwise take those errors too and lose their own descriptions.
QFuture<std::optional<QString>> GemmaChatModelService::loadModel()
{
    return m_service->loadModel()
        .then([] { return std::optional<QString>(); })
        .onFailed([](const GemmaError& error) { return std::optional<QString>(error.errorDescription()); })
        .onFailed([] {
            // Loading reports only GemmaError; anything else still reads as a failed load.
            return std::optional<QString>(
                GemmaError::loadFailed(GemmaService::modelFileUnreadableMessage()).errorDescription());
        });
}

QList<PromptSource> GemmaChatModelService::promptSources(const QList<CitationSource>& sources)
{
    QList<PromptSource> result;
    result.reserve(sources.size());
    for (const CitationSource& source : sources)
        result.append({source.parentInfo, source.fullText});
    return result;
}

QFuture<ChatPrompt> GemmaChatModelService::answer(const QString& question, const QList<CitationSource>& sources,
                                                  const std::optional<ChatTurn>& previousExchange)
{
    // Stays empty when there is no earlier exchange, as for a first question.
    std::optional<PreviousExchange> exchange;
    if (previousExchange)
        exchange = PreviousExchange{previousExchange->question, previousExchange->answer};
    // Unlike loadModel, no failure handler is attached, so an exception from the service's future
    // passes on to the caller's.
    return m_service->answer(question, promptSources(sources), exchange).then([](const FittedPrompt& fitted) {
        return ChatPrompt{fitted.text, fitted.sourceCount};
    });
}

std::shared_ptr<ChatAnswerStream> GemmaChatModelService::generateStream(const QString& prompt)
{
    // Made here, on the reading thread; the generating thread only yields into it.
    std::shared_ptr<ChatAnswerStream> stream = ChatAnswerStream::make();
    // Both callbacks hold a shared pointer, so the stream outlives a reader that drops it while
    // pieces still arrive.
    m_service->generateStream(prompt, {[stream](const QString& piece) { stream->yield(piece); },
                                       [stream] { stream->finish(); }});
    return stream;
}

// Does not finish the stream itself; in this class that is left to the finish callback handed over
// in generateStream.
void GemmaChatModelService::stopGeneration()
{
    m_service->stopGeneration();
}

} // namespace pellora
