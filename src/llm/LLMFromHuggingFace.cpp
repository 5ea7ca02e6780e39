/*
 * Runs the download, the load and the template set-up one after another on a background thread and
 * delivers the object, or the exception, through a future. Progress goes the other way, queued to
 * the application's thread, so that thread's event loop has to run for reports to arrive.
 */
#include "llm/LLMFromHuggingFace.h"

#include "base/AppPaths.h"
#include "llm/HuggingFaceError.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

namespace pellora {

std::future<std::unique_ptr<LLM>> makeLLM(const HuggingFaceModel& model, const std::optional<QString>& folder,
                                          const std::optional<QString>& fileName, const LLM::Options& options,
                                          std::function<void(double fraction)> updateProgress)
{
    // The future of std::async waits in its destructor, so dropping it blocks the caller until the
    // job ends. The arguments are copied in because the job outlives this call.
    return std::async(std::launch::async, [model, folder, fileName, options,
                                           updateProgress = std::move(updateProgress)]() -> std::unique_ptr<LLM> {
        const QString target = folder ? *folder : AppPaths::documentsDir();
        if (target.isEmpty())
            throw HuggingFaceFailure(HuggingFaceFailure::Kind::file,
                                     QStringLiteral("The Documents folder could not be found."));

        HuggingFaceModel::Progress forward;
        if (updateProgress) {
            forward = [updateProgress](double fraction) {
                if (QCoreApplication* app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [updateProgress, fraction] { updateProgress(fraction); },
                                              Qt::QueuedConnection);
            };
        }
        QFuture<QString> download = model.download(target, fileName, std::move(forward));
        const QString path = download.result(); // rethrows the download's failure

        std::unique_ptr<LLM> llm = LLM::load(QUrl::fromLocalFile(path), model.promptTemplate(), options);
        if (!llm)
            return nullptr;
        // Sends the stop sequence and the thinking markers to the engine; the empty job queued
        // behind that returns once they are set.
        llm->setPromptTemplate(model.promptTemplate());
        llm->core()->submit([](LLMCore&) {}).get();
        // Qt lets an object be moved only from the thread it lives in, so this happens here,
        // before the worker ends.
        if (QCoreApplication* app = QCoreApplication::instance())
            llm->moveToThread(app->thread());
        return llm;
    });
}

} // namespace pellora
