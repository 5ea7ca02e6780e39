/*
 * Reads the model download's state once and turns it into the texts for the first-run screen. It
 * picks one of three states and fills only the fields that belong to it, leaving the others empty.
 */
#include "integrations/OnboardingDisplay.h"

#include "integrations/ChatModelDownloads.h"
#include "integrations/SettingsDisplay.h"

namespace pellora {

OnboardingDisplay OnboardingDisplay::of(ChatModelDownloads& downloads)
{
    OnboardingDisplay display;
    // Asked before readiness, so a running download is shown as such even if a model is ready.
    if (downloads.isDownloading()) {
        display.state = State::downloading;
        display.percent = SettingsDisplay::percentText(downloads.downloadProgress());
        // An unknown total is not above zero, so the byte counts stay unset and only the
        // percentage is shown.
        if (downloads.totalBytes() > 0) {
            display.byteCounts = QStringLiteral("(%1 / %2)").arg(SettingsDisplay::fileSizeText(downloads.downloadedBytes()),
                                                                 SettingsDisplay::fileSizeText(downloads.totalBytes()));
        }
    } else if (downloads.isModelReady()) {
        display.state = State::ready;
        if (const auto bytes = downloads.modelFileSize())
            display.sizeText = QStringLiteral("Size: ") + SettingsDisplay::fileSizeText(*bytes);
    } else {
        display.state = State::idle;
        display.downloadButtonTitle =
            downloads.hasResumeData() ? QStringLiteral("Resume Download") : QStringLiteral("Download AI Model");
    }
    return display;
}

} // namespace pellora
