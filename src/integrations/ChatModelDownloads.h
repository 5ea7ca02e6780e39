#pragma once

#include "integrations/ModelDownloadState.h"

namespace pellora {

// What the settings' AI Model tab and the onboarding need of the chat-model download: its
// observable state, the file on disk and the three actions. The app passes an adapter over its
// one ModelDownloadService; tests pass a fake. GUI thread only.
class ChatModelDownloads : public ModelDownloadState {
    Q_OBJECT
public:
    using ModelDownloadState::ModelDownloadState;

    virtual qint64 downloadedBytes() const = 0;
    virtual qint64 totalBytes() const = 0; // 0 or less when unknown

    // Whether the model file is on disk now; refreshes isModelReady.
    virtual bool checkModelStatus() = 0;
    virtual std::optional<qint64> modelFileSize() = 0;
    virtual QString modelFilePath() const = 0;
    // An interrupted download can be continued.
    virtual bool hasResumeData() const = 0;

    // Stops the running download, keeping what it has; nothing without one.
    virtual void cancelDownload() = 0;
};

} // namespace pellora
