#pragma once

#include "chat/ChatModelService.h"
#include "llm/PromptSource.h"

#include <memory>

namespace pellora {

class GemmaService;

// The chat's model service served by the on-device Gemma model: hands the chat's questions,
// numbered sources and previous exchange to GemmaService and its answer pieces to the chat's
// stream, which delivers them on the GUI thread.
class GemmaChatModelService : public ChatModelService {
public:
    explicit GemmaChatModelService(std::shared_ptr<GemmaService> service);

    GemmaService& service() const { return *m_service; }

    bool hasLoadedModel() const override;
    QFuture<std::optional<QString>> loadModel() override;
    QFuture<ChatPrompt> answer(const QString& question, const QList<CitationSource>& sources,
                               const std::optional<ChatTurn>& previousExchange) override;
    std::shared_ptr<ChatAnswerStream> generateStream(const QString& prompt) override;
    void stopGeneration() override;

    // What the prompt takes of each source: its label and its cleaned passage, in order.
    static QList<PromptSource> promptSources(const QList<CitationSource>& sources);

private:
    std::shared_ptr<GemmaService> m_service;
};

} // namespace pellora
