#pragma once

#include "base/SerialExecutor.h"
#include "integrations/SettingsResult.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Runs an export or an import of the note archive for the settings window without blocking it:
// encoding and writing, or reading the file as it streams in and working out the new notes with
// their search passages, happen on a worker; only what needs the store (copying the notes out,
// creating the new records and the one save) runs on the GUI thread. One transfer at a time; the
// result arrives through finished(). Destroying the transfer (the window closes, the app quits)
// stops a running one: the worker gives up at its next step, nothing is written or imported, and
// finished() is not emitted. Lives on the GUI thread.
class ArchiveTransfer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    explicit ArchiveTransfer(QObject* parent = nullptr);
    ~ArchiveTransfer() override;

    bool isRunning() const { return m_running; }
    // What the running transfer is doing, for a progress line ("Reading the archive…").
    const QString& status() const { return m_status; }
    // How far the running transfer is, 0...1; below 0 when it cannot tell.
    double progress() const { return m_progress; }

    // False (and nothing starts) while another transfer runs.
    bool startExport(const std::vector<Note*>& notes, const QString& path);
    bool startImport(const QString& path, ModelContext& context);

    // The worker's progress, delivered on the GUI thread.
    void reportProgress(double share);

signals:
    void finished(const pellora::SettingsResult& result);
    void isRunningChanged();
    void statusChanged();
    void progressChanged();

private:
    void begin(const QString& status);
    void setStatus(const QString& status);
    void setProgress(double progress);
    void end(const SettingsResult& result);

    bool m_running = false;
    QString m_status;
    double m_progress = -1;
    // Set once, by the destructor; read by the worker's job between its steps.
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    // Declared last: destroyed first, so a job still running (told to stop) ends before the
    // members go.
    SerialExecutor m_worker;
};

} // namespace pellora
