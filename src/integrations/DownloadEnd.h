#pragma once

#include <QString>

#include <functional>

namespace pellora {

// How a model download started from the settings or onboarding ended.
struct DownloadEnd {
    enum class Kind { completed, cancelled, failed };
    Kind kind = Kind::completed;
    QString message; // the failure's sentence, for Kind::failed

    static DownloadEnd completed() { return {}; }
    static DownloadEnd cancelled() { return { Kind::cancelled, {} }; }
    static DownloadEnd failed(const QString& message) { return { Kind::failed, message }; }
};

using DownloadDone = std::function<void(const DownloadEnd&)>;

} // namespace pellora
