#pragma once

#include "base/SerialExecutor.h"
#include "integrations/SettingsResult.h"

#include <QObject>
#include <QString>

#include <vector>

namespace pellora {

class ModelContext;
class Note;

// Runs an export or an import of the note archive for the settings window without blocking it:
// encoding and writing, or reading and parsing, happen on a worker; only what needs the store
// (copying the notes out, adding the new ones and the one save) runs on the GUI thread. One
// transfer at a time; the result arrives through finished(). Lives on the GUI thread.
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
    // Declared last: destroyed first, so a job still running finishes before the members go.
    SerialExecutor m_worker;
};

} // namespace pellora
