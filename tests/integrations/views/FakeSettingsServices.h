/*
 * Plays the services behind the Settings and onboarding views, so that a test can set a model's
 * state, drive a download step by step and read back what was asked for. Tests write the public
 * fields directly, which signals nothing: a view learns of such a write when it refreshes or when
 * the test emits the signal. A download parks its callback in pending, and end() signals the new
 * state and then hands over the result. SettingsFixture owns the fakes and builds the services for
 * a window; their lambdas hold the fixture's address, so the fixture must outlive that window.
 */
#pragma once

#include "base/NotificationCenter.h"
#include "base/Settings.h"
#include "integrations/ChatModelDownloads.h"
#include "integrations/SettingsServices.h"
#include "integrations/SpeechModelControls.h"
#include "integrations/VoiceCatalog.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <QSettings>

#include <memory>
#include <optional>

namespace pellora::test {

// The chat-model download as the views see it, driven by the test.
class FakeChatModel final : public ChatModelDownloads {
public:
    bool downloading = false;
    bool ready = false;
    // Setting this alone does not make the model ready: ready follows at the next
    // checkModelStatus(), or when a download completes.
    bool fileOnDisk = false;
    double progress = 0;
    qint64 downloaded = 0;
    qint64 total = 0;
    // Reported only while fileOnDisk is true. Left empty with the file on disk, it plays a file
    // whose size cannot be read.
    std::optional<qint64> fileSize;
    bool resumeData = false;
    // While set, deleteModel() returns this text, leaves the file in place and signals nothing.
    std::optional<QString> deleteFailure;
    int downloadCalls = 0;
    int cancelCalls = 0;
    // The running download's callback, kept until end() takes it out.
    DownloadDone pending;

    bool isDownloading() const override { return downloading; }
    bool isModelReady() const override { return ready; }
    double downloadProgress() const override { return progress; }
    qint64 downloadedBytes() const override { return downloaded; }
    qint64 totalBytes() const override { return total; }
    // Brings ready in line with the disk without emitting stateChanged, so a view may call it
    // while refreshing.
    bool checkModelStatus() override
    {
        ready = fileOnDisk;
        return fileOnDisk;
    }
    std::optional<qint64> modelFileSize() override { return fileOnDisk ? fileSize : std::nullopt; }
    QString modelFilePath() const override { return QStringLiteral("/home/user/Documents/model.gguf"); }
    bool hasResumeData() const override { return resumeData; }

    void downloadModel(DownloadDone done) override
    {
        ++downloadCalls;
        // A request during a download is counted and answered as completed at once; the first
        // caller's callback stays in pending.
        if (downloading) {
            done(DownloadEnd::completed());
            return;
        }
        pending = std::move(done);
        // Set before the signal, so that a view reading isDownloading() in its slot already sees
        // the download.
        downloading = true;
        emit stateChanged();
    }
    void cancelDownload() override
    {
        // Counted even when nothing is running, so a test can tell a needless call from none.
        ++cancelCalls;
        if (!downloading)
            return;
        // Set ahead of end(), whose signal makes views read hasResumeData(). It stays true until a
        // test resets it.
        resumeData = true;
        end(DownloadEnd::cancelled());
    }
    std::optional<QString> deleteModel() override
    {
        if (deleteFailure)
            return deleteFailure;
        fileOnDisk = ready = false;
        emit stateChanged();
        return std::nullopt;
    }

    // The fraction and the byte counts are independent and passed on as given; an expected size of
    // -1 plays a total not yet known.
    void report(double fraction, qint64 written, qint64 expected)
    {
        progress = fraction;
        downloaded = written;
        total = expected;
        emit stateChanged();
    }
    void end(const DownloadEnd& how)
    {
        downloading = false;
        if (how.kind == DownloadEnd::Kind::completed) {
            fileOnDisk = ready = true;
            progress = 1;
        }
        emit stateChanged();
        // Emptying pending before the call lets the callback start another download, as a retry
        // does, without its new callback being lost. With nothing pending, only the state changes.
        if (auto done = std::exchange(pending, {}))
            done(how);
    }
};

// Readiness is derived, not stored: the model is ready when the selected size is among
// sizesOnDisk, so choosing another size can change it at once.
class FakeSpeechModel final : public SpeechModelControls {
public:
    bool downloading = false;
    double progress = 0;
    QString statusMessage;
    QString size = QStringLiteral("tiny.en");
    QStringList sizesOnDisk;
    // Returned as it stands, whatever size is selected.
    std::optional<qint64> folderBytes;
    std::optional<QString> deleteFailure;
    QStringList sizesChosen;
    DownloadDone pending;

    bool isDownloading() const override { return downloading; }
    bool isModelReady() const override { return sizesOnDisk.contains(size); }
    double downloadProgress() const override { return progress; }
    QString downloadStatusMessage() const override { return statusMessage; }
    QString selectedModelSize() const override { return size; }
    void setSelectedModelSize(const QString& chosen) override
    {
        // Each choice is recorded, repeats included, so a test can see a size being set twice.
        sizesChosen << chosen;
        size = chosen;
        emit stateChanged();
    }
    std::optional<qint64> downloadedModelBytes() override { return folderBytes; }
    void downloadModel(DownloadDone done) override
    {
        pending = std::move(done);
        downloading = true;
        emit stateChanged();
    }
    std::optional<QString> deleteModel() override
    {
        if (deleteFailure)
            return deleteFailure;
        // Removes the selected size alone; others stay on disk.
        sizesOnDisk.removeAll(size);
        emit stateChanged();
        return std::nullopt;
    }
    void end(const DownloadEnd& how)
    {
        downloading = false;
        // Adds the size selected at the end of the download, which need not be the one selected
        // when it began.
        if (how.kind == DownloadEnd::Kind::completed)
            sizesOnDisk << size;
        emit stateChanged();
        if (auto done = std::exchange(pending, {}))
            done(how);
    }
};

// Speech lasts until the test calls finishSpeaking(), which leaves time to check what a view does
// meanwhile.
class FakeVoices final : public VoiceCatalog {
public:
    QList<Voice> voices;
    bool speaking = false;
    QStringList spoken;

    QList<Voice> availableVoices() const override { return voices; }
    bool isSpeaking() const override { return speaking; }
    void speak(const QString& text) override
    {
        spoken << text;
        speaking = true;
        emit isSpeakingChanged();
    }
    void finishSpeaking()
    {
        speaking = false;
        emit isSpeakingChanged();
    }
    // Plays voices that become known after a view has opened; filling the field beforehand plays
    // voices known from the start.
    void arrive(QList<Voice> arrived)
    {
        voices = std::move(arrived);
        emit voicesChanged();
    }
};

// A store in memory, settings in a file of the test's own, and fakes for every service; the
// functions that would reach outside the process record their calls instead.
struct SettingsFixture {
    // Order matters: the settings file lies in this folder and Settings uses the file's raw
    // pointer. Members are destroyed in reverse, so each goes before what it relies on.
    TemporaryFolder folder;
    std::unique_ptr<QSettings> settingsFile =
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    Settings settings { settingsFile.get() };
    std::shared_ptr<ModelContainer> container = makeMemoryContainer();
    NotificationCenter notifications;
    FakeChatModel chatModel;
    FakeSpeechModel speechModel;
    FakeVoices voices;
    QStringList appearancesApplied;
    int searchRemovals = 0;
    QStringList revealed;
    QStringList opened;
    QString exportPath;
    QString importPath;

    SettingsServices services()
    {
        // The values are matched by position and must keep the order of the struct's members. Both
        // path choosers answer before they return, with the path the fixture holds at that moment.
        return SettingsServices {
            container->mainContext(), settings, notifications, chatModel, speechModel, voices,
            [this](const QString& mode) { appearancesApplied << mode; },
            [this] { ++searchRemovals; },
            [this](const QString& path) { revealed << path; },
            [this](const QString&, SettingsServices::PathChosen chosen) { chosen(exportPath); },
            [this](SettingsServices::PathChosen chosen) { chosen(importPath); },
            [this](const QString& url) { opened << url; },
        };
    }
};

} // namespace pellora::test
