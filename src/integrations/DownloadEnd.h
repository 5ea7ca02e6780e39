#pragma once

#include "base/FutureDelivery.h"

#include <QFuture>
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

// Tells `done` how `download` ended, only while `receiver` exists (a download may end after the
// window that started it went, at quit). `describe` turns the service's own failure into an end;
// anything else it throws is a plain failure, and a download cancelled without one says nothing.
template <typename Failure, typename Describe>
void deliverDownloadEnd(QObject* receiver, QFuture<void> download, DownloadDone done, Describe describe)
{
    whenFinished(receiver, download, [done = std::move(done), describe = std::move(describe)](QFuture<void> ended) {
        try {
            ended.waitForFinished(); // finished: rethrows what the download threw
        } catch (const Failure& failure) {
            done(describe(failure));
            return;
        } catch (...) {
            done(DownloadEnd::failed(QStringLiteral("The download failed.")));
            return;
        }
        if (!ended.isCanceled())
            done(DownloadEnd::completed());
    });
}

} // namespace pellora
