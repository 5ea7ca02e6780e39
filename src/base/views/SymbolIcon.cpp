#include "base/views/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QStyle>
#include <QWidget>

namespace pellora {
namespace {

struct IconChoice {
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, IconChoice>& choices()
{
    static const QHash<QString, IconChoice> table = {
        {"doc.text", {"text-x-generic", QStyle::SP_FileIcon}},
        {"doc.text.magnifyingglass", {"edit-find", QStyle::SP_FileDialogContentsView}},
        {"doc.on.doc", {"edit-copy", QStyle::SP_CustomBase}},
        {"xmark", {"window-close", QStyle::SP_TitleBarCloseButton}},
        {"trash", {"user-trash", QStyle::SP_TrashIcon}},
        {"plus.bubble", {"document-new", QStyle::SP_FileDialogNewFolder}},
        {"clock.arrow.circlepath", {"document-open-recent", QStyle::SP_BrowserReload}},
        {"arrow.up.circle.fill", {"go-up", QStyle::SP_ArrowUp}},
        {"stop.circle.fill", {"process-stop", QStyle::SP_BrowserStop}},
        {"arrow.down.circle", {"go-down", QStyle::SP_ArrowDown}},
        {"checkmark.circle.fill", {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {"checkmark", {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {"exclamationmark.triangle", {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {"exclamationmark.triangle.fill", {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {"bubble.left.and.bubble.right", {"mail-message-new", QStyle::SP_MessageBoxQuestion}},
        {"brain.head.profile", {"applications-science", QStyle::SP_ComputerIcon}},
        {"person.circle.fill", {"user-identity", QStyle::SP_DirHomeIcon}},
        {"text.append", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"text.redaction", {"format-justify-fill", QStyle::SP_FileDialogDetailedView}},
        {"checklist", {"view-list-details", QStyle::SP_FileDialogListView}},
        {"wand.and.stars", {"tools-check-spelling", QStyle::SP_DialogApplyButton}},
        {"gear", {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {"brain", {"applications-science", QStyle::SP_ComputerIcon}},
        {"waveform", {"audio-x-generic", QStyle::SP_MediaVolume}},
        {"cylinder", {"drive-harddisk", QStyle::SP_DriveHDIcon}},
        {"info.circle", {"help-about", QStyle::SP_MessageBoxInformation}},
        {"xmark.circle", {"dialog-cancel", QStyle::SP_DialogCancelButton}},
        {"trash.circle.fill", {"user-trash", QStyle::SP_TrashIcon}},
        {"cpu", {"computer", QStyle::SP_ComputerIcon}},
        {"lock.shield", {"security-high", QStyle::SP_MessageBoxInformation}},
        {"arrow.up.to.line", {"go-top", QStyle::SP_ArrowUp}},
        {"link", {"insert-link", QStyle::SP_FileLinkIcon}},
        {"chevron.up", {"go-up", QStyle::SP_ArrowUp}},
        {"chevron.down", {"go-down", QStyle::SP_ArrowDown}},
        {"mic", {"audio-input-microphone", QStyle::SP_MediaVolume}},
        {"mic.circle.fill", {"audio-input-microphone", QStyle::SP_MediaVolume}},
        {"mic.slash", {"microphone-sensitivity-muted", QStyle::SP_MediaVolumeMuted}},
        {"stop.fill", {"media-playback-stop", QStyle::SP_MediaStop}},
        {"forward.fill", {"media-seek-forward", QStyle::SP_MediaSeekForward}},
        {"xmark.circle.fill", {"window-close", QStyle::SP_DialogCancelButton}},
        {"play.fill", {"media-playback-start", QStyle::SP_MediaPlay}},
        {"pause.fill", {"media-playback-pause", QStyle::SP_MediaPause}},
        {"backward.end.fill", {"media-skip-backward", QStyle::SP_MediaSkipBackward}},
        {"forward.end.fill", {"media-skip-forward", QStyle::SP_MediaSkipForward}},
        {"speaker.wave.2", {"audio-volume-high", QStyle::SP_MediaVolume}},
    };
    return table;
}

} // namespace

QIcon symbolIcon(const QString& symbolName, const QWidget* widget)
{
    const auto found = choices().constFind(symbolName);
    if (found == choices().constEnd())
        return {};
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // SP_CustomBase marks a symbol the style has nothing close to: the control shows its text.
    const QIcon fallback = style && found->fallback != QStyle::SP_CustomBase ? style->standardIcon(found->fallback) : QIcon();
    return QIcon::fromTheme(QString::fromLatin1(found->themeName), fallback);
}

} // namespace pellora
