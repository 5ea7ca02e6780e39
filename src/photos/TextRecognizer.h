#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace pellora {

// How hard the recogniser works: accurate reads the full image with the neural line
// recogniser; fast is allowed to trade accuracy for speed.
enum class RecognitionLevel { fast, accurate };

// The best reading of one recognised line of text.
struct TextCandidate {
    QString string;
    float confidence = 0.0f; // 0 to 1
};

// One recognised line. A line the recogniser found but could not read has no candidate.
struct TextObservation {
    std::optional<TextCandidate> topCandidate;
};

struct RecognitionRequest {
    RecognitionLevel level = RecognitionLevel::accurate;
    // Language tags such as "en-US", in order of preference.
    QStringList languages;
    // Lets the recogniser's dictionaries correct what it read.
    bool usesLanguageCorrection = true;
    // Set (from any thread) when nobody wants the result any more; the recogniser may then stop
    // early with a failure. None: the recognition always runs to its end.
    const std::atomic<bool>* stop = nullptr;
};

// What one recognition gives: the lines in reading order, or why the recogniser failed.
struct RecognitionOutput {
    std::vector<TextObservation> observations;
    std::optional<QString> failure;
};

// The engine that reads lines of text from pixels. The real one is the Tesseract adapter; tests
// use a scripted fake. recognize() is called from worker threads, up to two at a time, and is
// given an opaque image (RGB, no alpha) with its orientation already applied.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual RecognitionOutput recognize(const QImage& image, const RecognitionRequest& request) = 0;
};

} // namespace pellora
