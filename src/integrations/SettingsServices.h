#pragma once

#include <QString>

#include <functional>

namespace pellora {

class ChatModelDownloads;
class ModelContext;
class NotificationCenter;
class Settings;
class SpeechModelControls;
class VoiceCatalog;

// Everything the settings window works through, passed by reference from the app's composition
// root. The functions have working defaults where left empty (see the window), so tests replace
// only the ones that would reach outside the process.
struct SettingsServices {
    ModelContext& context;
    Settings& settings;
    NotificationCenter& notifications;
    ChatModelDownloads& chatModel;
    SpeechModelControls& speechModel;
    VoiceCatalog& voices;

    // Applies an "appearanceMode" value to the whole app.
    std::function<void(const QString& mode)> applyAppearance;
    // Removes every note from the desktop search index; nothing when empty.
    std::function<void()> removeSearchItems;
    // Shows a file in the file manager.
    std::function<void(const QString& filePath)> revealFile;
    // The save and open panels of export and import. They never wait for the user: `chosen` gets
    // the path, or an empty one when cancelled, whenever the user answers.
    using PathChosen = std::function<void(const QString& path)>;
    std::function<void(const QString& proposedName, PathChosen chosen)> chooseExportPath;
    std::function<void(PathChosen chosen)> chooseImportPath;
    // Opens a web page in the user's browser.
    std::function<void(const QString& url)> openUrl;
};

} // namespace pellora
