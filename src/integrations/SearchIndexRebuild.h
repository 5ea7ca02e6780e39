#pragma once

#include "base/SerialExecutor.h"
#include "integrations/SettingsResult.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace pellora {

class ModelContext;

// Runs "Rebuild Search Index" for the settings window without blocking it: the notes' texts are
// read on the GUI thread (shared, not copied), cut into passages on a worker with the progress
// reported, and the passages swapped in and saved back on the GUI thread in one step. A note
// edited meanwhile is cut again from its new text. One rebuild at a time: asking again while one
// runs starts nothing. Destroying the object (the window closes, the app quits) stops a running
// rebuild before anything is stored: the index stays as it was and finished() is not emitted.
// Lives on the GUI thread.
class SearchIndexRebuild : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit SearchIndexRebuild(QObject* parent = nullptr);
    ~SearchIndexRebuild() override;

    bool isRunning() const { return m_running; }
    // Share of the notes cut so far, 0...1 (0 when none runs).
    double progress() const { return m_progress; }

    // False (and nothing starts) while a rebuild runs. When the earlier changes cannot be saved
    // first, the rebuild ends at once with finished() reporting why.
    bool start(ModelContext& context);

    // The worker's progress, delivered on the GUI thread.
    void reportProgress(double share);

signals:
    void finished(const pellora::SettingsResult& result);
    void isRunningChanged();
    void progressChanged();

private:
    void setProgress(double progress);
    void end(const SettingsResult& result);

    bool m_running = false;
    double m_progress = 0;
    // Set once, by the destructor; read by the worker's job between notes.
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    // Declared last: destroyed first, so a job still running (told to stop) ends before the
    // members go.
    SerialExecutor m_worker;
};

} // namespace pellora
