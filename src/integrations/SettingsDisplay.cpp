/*
 * Turns service state and raw settings values into the texts, flags and choices that the settings
 * views draw. The functions keep no state: aiModel() and speechModel() ask their service at each
 * call and format the answers with fileSizeText() and percentText(), so a view must call again to
 * see a change.
 */
#include "integrations/SettingsDisplay.h"

#include "integrations/ChatModelDownloads.h"
#include "integrations/SpeechModelControls.h"

#include <QKeySequence>
#include <QLocale>

#include <cmath>

namespace pellora {

QString SettingsDisplay::fileSizeText(qint64 bytes)
{
    // Units step by 1000, not 1024, and the decimal mark follows the default locale: 4,700,000,000
    // bytes gives "4.7 GB" in English.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString SettingsDisplay::percentText(double fraction)
{
    const double percent = std::trunc(fraction * 100.0);
    // Converting NaN or infinity to an integer is undefined in C++, so such a fraction reads "0%".
    return QString::number(std::isfinite(percent) ? static_cast<qint64>(percent) : 0) + QLatin1Char('%');
}

SettingsDisplay::Appearance SettingsDisplay::appearanceFor(const QString& mode)
{
    if (mode == QLatin1String("light"))
        return Appearance::light;
    if (mode == QLatin1String("dark"))
        return Appearance::dark;
    return Appearance::system;
}

QString SettingsDisplay::noteTextSizeCaption(double points)
{
    // The zoom keys as this platform writes them; the minus is the typographic one.
    const QString larger = QKeySequence(Qt::CTRL | Qt::Key_Plus).toString(QKeySequence::NativeText);
    QString smaller = QKeySequence(Qt::CTRL | Qt::Key_Minus).toString(QKeySequence::NativeText);
    // Only the last character is swapped, as that is the key itself; the rest of the shortcut
    // stays as the platform writes it.
    if (smaller.endsWith(QLatin1Char('-')))
        smaller.back() = QChar(0x2212);
    // The first arg() fills %1, the lowest number, which leaves %2 and %3 for the two-string call.
    // Points are cut, not rounded: 13.7 reads 13.
    return QStringLiteral("Note text is shown at %1 points. You can also press %2 and %3 while reading a note.")
        .arg(static_cast<qint64>(std::trunc(points)))
        .arg(larger, smaller);
}

SettingsDisplay::AIModel SettingsDisplay::aiModel(ChatModelDownloads& downloads)
{
    AIModel display;
    // Asked first, so a model found on disk wins over a download still in progress.
    if (downloads.checkModelStatus()) {
        display.status = AIModel::Status::downloaded;
        // A file that can't be measured leaves the size unset, but its location and buttons still
        // show.
        if (const auto bytes = downloads.modelFileSize())
            display.size = fileSizeText(*bytes);
        display.location = downloads.modelFilePath();
        display.showsFileButtons = true;
    } else if (downloads.isDownloading()) {
        display.status = AIModel::Status::downloading;
        display.percent = percentText(downloads.downloadProgress());
    } else {
        display.showsDownloadButton = true;
    }
    return display;
}

SettingsDisplay::SpeechModel SettingsDisplay::speechModel(SpeechModelControls& speech)
{
    SpeechModel display;
    // Status and action are chosen from the same two answers and part ways when both are true: a
    // ready model during a download shows the downloading status with the delete action.
    const bool downloading = speech.isDownloading();
    const bool ready = speech.isModelReady();
    display.status = downloading ? SpeechModel::Status::downloading
                                 : (ready ? SpeechModel::Status::ready : SpeechModel::Status::notDownloaded);
    display.action = ready ? SpeechModel::Action::deleteModel
                           : (downloading ? SpeechModel::Action::progress : SpeechModel::Action::download);
    display.progress = speech.downloadProgress();
    display.percent = percentText(display.progress);
    display.statusMessage = speech.downloadStatusMessage();
    display.sizePickerEnabled = !downloading;
    if (ready) {
        if (const auto bytes = speech.downloadedModelBytes())
            display.downloadedSize = fileSizeText(*bytes);
    }
    return display;
}

QStringList SettingsDisplay::speechModelSizes()
{
    return { QStringLiteral("tiny.en"), QStringLiteral("small.en") };
}

QString SettingsDisplay::speechModelSizeTitle(const QString& size)
{
    if (size == QLatin1String("small.en"))
        return QStringLiteral("Small (~500 MB)");
    // Any size other than "small.en" gets this title, an unknown one included.
    return QStringLiteral("Tiny (~75 MB)");
}

QString SettingsDisplay::voiceTitle(const VoiceCatalog::Voice& voice)
{
    QString quality;
    switch (voice.quality) {
    case VoiceCatalog::Quality::premium: quality = QStringLiteral("Premium"); break;
    case VoiceCatalog::Quality::enhanced: quality = QStringLiteral("Enhanced"); break;
    case VoiceCatalog::Quality::standard: quality = QStringLiteral("Default"); break;
    }
    // Both strings go into one arg() call, so a voice name that contains "%2" is left as it is.
    return QStringLiteral("%1 (%2)").arg(voice.name, quality);
}

QString SettingsDisplay::versionText(const QString& applicationVersion)
{
    return QStringLiteral("Version ") + (applicationVersion.isEmpty() ? QStringLiteral("1.0") : applicationVersion);
}

} // namespace pellora
