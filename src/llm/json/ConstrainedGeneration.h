#pragma once

#include "llm/LLMCore.h"
#include "llm/ThinkingMode.h"
#include "llm/json/JSONFieldType.h"
#include "llm/json/JsonValueGenerator.h"

#include <QString>

namespace pellora {

// Answers a prompt with a JSON object shaped by a JSON schema: the engine writes the braces,
// member names and other marks itself and lets the model choose only the values' tokens
// (see JsonValueGenerator). Runs on the engine's thread (inside a submit job); the prompt is
// already formatted for the model and is placed after whatever the context holds, which keeps
// the prompt and every accepted token afterwards. The thinking mode is accepted and not used.
//
// Returns the JSON text trimmed of white space at both ends. Throws LLMFailure:
// contextCreationFailed when the prompt cannot be prefilled or the schema is not a JSON object
// with a "properties" object; decodingFailed or tokenizationFailed from the value generators.
QString generateWithConstraints(LLMCore& core, const QString& prompt, const QString& jsonSchema,
                                ThinkingMode thinking = ThinkingMode::none);

// The tokens that may begin a value of the type, for the choice between it and null.
TokenSet startTokens(JsonValueGenerator& generator, const JSONFieldType& type);

} // namespace pellora
