#pragma once

#include "integrations/VoiceCatalog.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

class ChatModelDownloads;
class SpeechModelControls;

// The tabs of the settings window, in their order.
enum class SettingsTab { general, aiModel, voice, data, about };

// What the settings window shows, decided without pixels: the views only draw these.
class SettingsDisplay {
public:
    SettingsDisplay() = delete;

    // ---- shared ----
    // A byte count in decimal units, as file sizes are shown: "4.7 GB", "75 MB", "512 bytes".
    static QString fileSizeText(qint64 bytes);
    // The fraction as a whole percentage, cut toward zero: 0.427 gives "42%".
    static QString percentText(double fraction);

    // ---- General ----
    enum class Appearance { system, light, dark };
    // "light" and "dark" exactly; anything else follows the system.
    static Appearance appearanceFor(const QString& mode);
    static QString noteTextSizeCaption(double points);

    // ---- AI Model ----
    struct AIModel {
        enum class Status { downloaded, downloading, notDownloaded };
        Status status = Status::notDownloaded;
        QString percent;                 // while downloading
        std::optional<QString> size;     // downloaded and measurable
        std::optional<QString> location; // downloaded
        // Section 2: delete and show when downloaded, nothing while downloading, else download.
        bool showsFileButtons = false;
        bool showsDownloadButton = false;
    };
    // Looks at the disk now (refreshing the service's readiness), as every drawing of the tab does.
    static AIModel aiModel(ChatModelDownloads& downloads);

    // ---- Voice ----
    struct SpeechModel {
        enum class Status { downloading, ready, notDownloaded };
        enum class Action { deleteModel, progress, download };
        Status status = Status::notDownloaded; // the "Status" row: downloading wins
        Action action = Action::download;      // the "Actions" section: ready wins
        QString percent;
        QString statusMessage;
        double progress = 0;
        bool sizePickerEnabled = true;
        std::optional<QString> downloadedSize;
    };
    static SpeechModel speechModel(SpeechModelControls& speech);
    // The raw values of the sizes, in the picker's order, and their rows: "Tiny (~75 MB)".
    static QStringList speechModelSizes();
    static QString speechModelSizeTitle(const QString& size);
    static QString voiceTitle(const VoiceCatalog::Voice& voice);
    static inline const QString testSentence = QStringLiteral("Welcome to Pellora A.I., I'm your A.I. voice assistant.");

    // ---- About ----
    // "Version " + the app's version, or "1.0" without one.
    static QString versionText(const QString& applicationVersion);
    static inline const QString websiteUrl = QStringLiteral("https://pellora.ai");
};

} // namespace pellora
