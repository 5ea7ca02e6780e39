#pragma once

#include "integrations/ModelDownloadState.h"

namespace pellora {

// What the settings' Voice tab needs of the speech-model service: the chosen size, its state on
// disk and its download. The app passes an adapter over its one speech-model service; tests
// pass a fake. GUI thread only.
class SpeechModelControls : public ModelDownloadState {
    Q_OBJECT
public:
    using ModelDownloadState::ModelDownloadState;

    virtual QString downloadStatusMessage() const = 0;

    // The raw value of the chosen size: "tiny.en" or "small.en".
    virtual QString selectedModelSize() const = 0;
    // Stores the size ("whisperModelSize") and looks for a model of that size on disk.
    virtual void setSelectedModelSize(const QString& size) = 0;
    // The size on disk of the chosen model's folder; none when no folder is found.
    virtual std::optional<qint64> downloadedModelBytes() = 0;
};

} // namespace pellora
