#pragma once

#include "llm/HuggingFaceModel.h"
#include "llm/LLM.h"

#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace pellora {

// Sets up a conversation object on a model of the hub in one step: downloads the repository's
// chosen file into the folder (the user's Documents folder when none is given; see
// HuggingFaceModel::download for the file name), loads it with the description's template, and
// hands the template's thinking markers to the engine before the object is returned. Each
// progress report reaches updateProgress on the application's main thread, one queued call per
// report. The object lives on the main thread.
//
// The future holds no object when the downloaded file cannot be loaded (the file stays in the
// folder and is found next time); it fails with a HuggingFaceFailure when the download fails.
std::future<std::unique_ptr<LLM>> makeLLM(const HuggingFaceModel& model, const std::optional<QString>& folder,
                                          const std::optional<QString>& fileName, const LLM::Options& options,
                                          std::function<void(double fraction)> updateProgress = {});

} // namespace pellora
