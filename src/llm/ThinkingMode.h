#pragma once

namespace pellora {

// How a prompt and the engine treat the model's thinking text.
enum class ThinkingMode {
    none,       // no thinking marker in the prompt; markers are ordinary answer text
    suppressed, // the prompt ends with an empty thinking block
    enabled,    // the prompt ends with the opening marker, so the first text is thinking
};

} // namespace pellora
