#pragma once

#include <QString>

#include <optional>

namespace pellora {

class ChatModelDownloads;

// What the first-run screen shows for the chat-model download's state, decided without pixels.
struct OnboardingDisplay {
    enum class State { downloading, ready, idle };

    State state = State::idle;
    QString percent;                  // downloading
    std::optional<QString> byteCounts; // downloading with a known total: "(1.2 GB / 4.7 GB)"
    std::optional<QString> sizeText;  // ready with a measurable file: "Size: 4.7 GB"
    QString downloadButtonTitle;      // idle: "Resume Download" or "Download AI Model"

    static OnboardingDisplay of(ChatModelDownloads& downloads);
    // The logo pulses only while downloading, and never with reduced motion.
    static bool logoPulses(bool isDownloading, bool reduceMotion) { return isDownloading && !reduceMotion; }

    static inline const QString title = QStringLiteral("Welcome to Pellora AI");
    static inline const QString introduction = QStringLiteral(
        "Pellora AI uses an on-device AI model to help you search and chat with your notes. You can download it now "
        "or skip and download later from Settings.");
};

} // namespace pellora
