#pragma once

#include "llm/LLM.h"
#include "llm/ThinkingMode.h"
#include "llm/json/Generatable.h"
#include "llm/json/StructuredOutputError.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace pellora {

// The prompt of a structured reply before the template formats it: the question, then the
// request to answer with JSON of the schema.
QString structuredPrompt(const QString& question, const QString& jsonSchema);

// Takes one JSON object and says whether it fits the requested type (keeping the value).
using JsonObjectDecoder = std::function<bool(const QJsonObject& object, QString* error)>;

// The untyped half of respond(): formats the prompt with the conversation's prompt builder and
// history, has the engine write JSON of the schema, hands the object to the decoder and, when it
// fits, adds the exchange to the history and calls the conversation's postprocess. Returns the
// JSON text. Blocks until the engine has answered. Throws LLMFailure from the engine, or
// StructuredOutputFailure (invalidJSON, decodingFailed) with the history untouched.
QString respondWithJson(LLM& llm, const QString& question, const QString& jsonSchema, ThinkingMode thinking,
                        const JsonObjectDecoder& decoder);

// Asks the conversation a question and decodes the JSON answer into T. Runs on a worker thread;
// the conversation must outlive the returned future's completion.
template <Generatable T>
std::future<StructuredOutput<T>> respond(LLM& llm, const QString& question, ThinkingMode thinking)
{
    return std::async(std::launch::async, [&llm, question, thinking] {
        std::optional<T> value;
        const QString text =
            respondWithJson(llm, question, T::jsonSchema(), thinking, [&value](const QJsonObject& object, QString*) {
                value = T::fromJson(object);
                return value.has_value();
            });
        return StructuredOutput<T>(std::move(*value), text);
    });
}

} // namespace pellora
