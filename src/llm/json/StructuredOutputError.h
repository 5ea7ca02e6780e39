#pragma once

#include <exception>

namespace pellora {

// Why a structured reply could not be turned into the requested type. No text: the caller
// chooses its own wording.
enum class StructuredOutputError {
    invalidJSON,    // the generated text cannot be turned into UTF-8
    schemaMismatch, // reserved; never raised
    decodingFailed, // the JSON does not decode into the requested type
};

class StructuredOutputFailure : public std::exception {
public:
    explicit StructuredOutputFailure(StructuredOutputError error) : m_error(error) {}
    StructuredOutputError error() const { return m_error; }
    const char* what() const noexcept override;

private:
    StructuredOutputError m_error;
};

} // namespace pellora
