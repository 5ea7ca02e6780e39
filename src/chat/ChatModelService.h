#pragma once

#include "chat/ChatAnswerStream.h"
#include "chat/ChatTurn.h"
#include "chat/CitationSource.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace pellora {

// A chat question made ready for the model: the prompt and how many of the leading sources it
// holds (0 to 5), so that the answer cites exactly those.
struct ChatPrompt {
    QString text;
    int sourceCount = 0;
};

// What the chat needs of the on-device language model service. The service runs its work off
// the GUI thread; every call here returns at once.
class ChatModelService {
public:
    virtual ~ChatModelService() = default;

    // Whether a model is loaded and ready to answer. Answers at once from any thread, also while
    // a load runs (then false), so that asking never waits behind a load.
    virtual bool hasLoadedModel() const = 0;

    // Loads the model file. The future gives no value when the model is loaded, else the
    // sentence that says why it is not (the service's error text: no model file, too little
    // memory, a file the engine cannot open).
    virtual QFuture<std::optional<QString>> loadModel() = 0;

    // Fits the question, the numbered sources and the previous exchange into one prompt.
    // Never fails.
    virtual QFuture<ChatPrompt> answer(const QString& question, const QList<CitationSource>& sources,
                                       const std::optional<ChatTurn>& previousExchange) = 0;

    // Starts generating the answer to a prompt; called on the GUI thread, which reads the stream.
    // Without a loaded model the stream gives the single piece "Model not loaded. Please
    // download the AI model in Settings." and ends. The stream always ends, also after a stop.
    virtual std::shared_ptr<ChatAnswerStream> generateStream(const QString& prompt) = 0;

    // Tells a running generation to stop after its current step; its stream then ends. Returns
    // without waiting; does nothing without a loaded model.
    virtual void stopGeneration() = 0;
};

} // namespace pellora
