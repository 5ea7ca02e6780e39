/*
 * Builds the three failures by pairing a kind with its sentence: the caller words a failed load or
 * transcription, while a cancellation carries the same text each time.
 */
#include "speech/SpeechRecognitionFailure.h"

namespace pellora {

SpeechRecognitionFailure SpeechRecognitionFailure::loadFailed(const QString& sentence)
{
    return SpeechRecognitionFailure(Kind::loadFailed, sentence);
}

SpeechRecognitionFailure SpeechRecognitionFailure::transcriptionFailed(const QString& sentence)
{
    return SpeechRecognitionFailure(Kind::transcriptionFailed, sentence);
}

SpeechRecognitionFailure SpeechRecognitionFailure::cancelled()
{
    return SpeechRecognitionFailure(Kind::cancelled, QStringLiteral("The transcription was cancelled."));
}

} // namespace pellora
