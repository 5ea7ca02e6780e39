#pragma once

#include <exception>

namespace pellora {

// The engine's errors. They carry no text: the code above chooses its own wording.
enum class LLMError {
    modelLoadFailed,
    contextCreationFailed,
    tokenizationFailed,
    decodingFailed,
    inputTooLong,
    decodeFailed,
    embeddingsFailed,
};

// Thrown by engine operations that can fail; carries one LLMError.
class LLMFailure : public std::exception {
public:
    explicit LLMFailure(LLMError error) : m_error(error) {}
    LLMError error() const { return m_error; }
    const char* what() const noexcept override;

private:
    LLMError m_error;
};

} // namespace pellora
