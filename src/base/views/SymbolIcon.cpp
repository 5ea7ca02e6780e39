/*
 * Turns a symbol name into a QIcon by trying sources in a fixed order, each step reached only when
 * the one before had nothing. A table maps names to a theme icon and a standard pixmap of the
 * style; symbols drawn in code go through an icon engine that keeps a name and a palette role
 * instead of pixels. Because the engine looks the colour up at each paint, an icon made earlier
 * shows the new colours once it is repainted. A null icon is a normal result that callers have to
 * expect.
 */
#include "base/views/SymbolIcon.h"

#include "base/views/DrawnSymbol.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace pellora {
namespace {

// A drawn symbol in a colour of the app's palette as it is when painted (the text's unless told),
// so it follows a switch between light and dark and a selected row's highlight.
class PaletteSymbolEngine : public QIconEngine {
public:
    explicit PaletteSymbolEngine(QString name, QPalette::ColorRole role = QPalette::WindowText)
        : m_name(std::move(name))
        , m_role(role)
    {
    }

    // Normal and Active modes share the role's Active colour. Selected ignores the role and takes
    // the highlighted text colour, so the symbol stays legible on a selection. The on/off state
    // makes no difference.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QGuiApplication::palette();
        QColor color = palette.color(QPalette::Active, m_role);
        if (mode == QIcon::Disabled)
            color = palette.color(QPalette::Disabled, m_role);
        else if (mode == QIcon::Selected)
            color = palette.color(QPalette::Active, QPalette::HighlightedText);
        // The symbol is fitted into the largest centred square: a 40 by 24 rectangle gives a side
        // of 24, moved 8 to the right and 0 down. Dividing by 2.0 keeps the half pixel when the
        // spare space is odd.
        const int side = std::min(rect.width(), rect.height());
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        drawSymbol(*painter, m_name, square, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it is cleared before the symbol is painted
        // over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon clones its engine when a shared icon is detached; the copy needs the role as well as
    // the name, or it would fall back to the window text colour.
    QIconEngine* clone() const override { return new PaletteSymbolEngine(m_name, m_role); }
    QString key() const override { return QStringLiteral("PaletteSymbolEngine"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    QPalette::ColorRole m_role;
};

// What to look for outside the drawn symbols: an icon name for the desktop theme, and the style's
// pixmap for when the theme lacks it. SP_CustomBase as the fallback stands for no pixmap at all.
struct IconChoice {
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// Built on the first call and constant from then on, so references and iterators into it stay
// valid for later callers. Several symbols may share one theme name, as "checkmark" and
// "checkmark.circle.fill" do, and then look alike under a theme that has it.
const QHash<QString, IconChoice>& choices()
{
    static const QHash<QString, IconChoice> table = {
        {"note.text", {"view-list-text", QStyle::SP_FileDialogListView}},
        {"note", {"document-edit", QStyle::SP_FileIcon}},
        {"doc.text", {"text-x-generic", QStyle::SP_FileIcon}},
        {"pin", {"pin", QStyle::SP_CustomBase}},
        {"pin.slash", {"window-unpin", QStyle::SP_CustomBase}},
        {"star", {"emblem-favorite", QStyle::SP_CustomBase}},
        {"star.slash", {"non-starred", QStyle::SP_CustomBase}},
        {"tag", {"tag", QStyle::SP_CustomBase}},
        {"arrow.up.arrow.down", {"view-sort", QStyle::SP_CustomBase}},
        {"arrow.turn.down.right", {"go-jump", QStyle::SP_ArrowRight}},
        {"record.circle.fill", {"media-record", QStyle::SP_MediaPlay}},
        {"waveform.badge.mic", {"audio-input-microphone", QStyle::SP_MediaVolume}},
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
        {"bubble.left.and.bubble.right", {"dialog-messages", QStyle::SP_MessageBoxQuestion}},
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
        {"speaker.wave.2.fill", {"audio-volume-high", QStyle::SP_MediaVolume}},
        {"waveform.badge.mic", {"audio-input-microphone", QStyle::SP_MediaVolume}},
        {"record.circle", {"media-record", QStyle::SP_CustomBase}},
        {"checkmark.icloud", {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {"exclamationmark.icloud", {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {"icloud.slash", {"network-offline", QStyle::SP_DriveHDIcon}},
        {"arrow.triangle.2.circlepath.icloud", {"view-refresh", QStyle::SP_BrowserReload}},
    };
    return table;
}

// A red dot in a ring: no standard pixmap means "record".
QIcon recordSymbol()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xE5, 0x39, 0x35);
    // The pen is centred on the outline, so its width of 5 reaches 2.5 beyond the 4 to 60 box, to
    // 1.5 and 62.5, and stays inside the 64 pixel pixmap. The ring's inner edge is at 6.5 and the
    // dot starts at 17, which leaves a gap of 10.5.
    painter.setPen(QPen(red, 5));
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    // Without this the dot would get the ring's thick outline too and grow into the gap.
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(QRectF(17, 17, 30, 30));
    // Painting ends before the icon takes the pixmap, so the icon receives the finished drawing.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// For "trash", a theme with "user-trash" wins; without it a drawn symbol is used if there is one,
// and after that the style's trash pixmap. "pin" has no style pixmap, so its last step gives a
// null icon.
QIcon symbolIcon(const QString& symbolName, const QWidget* widget)
{
    const auto found = choices().constFind(symbolName);
    if (found != choices().constEnd() && QIcon::hasThemeIcon(QString::fromLatin1(found->themeName)))
        return QIcon::fromTheme(QString::fromLatin1(found->themeName));
    // Minimal desktops have no icon theme: the symbols drawn here look the same everywhere.
    if (isDrawnSymbol(symbolName))
        return QIcon(new PaletteSymbolEngine(symbolName));
    // A name missing from the table may still have been drawn above, so the miss ends the search
    // only here, before the entry is read below.
    if (found == choices().constEnd())
        return {};
    if (symbolName == QLatin1String("record.circle") && !QIcon::hasThemeIcon(QString::fromLatin1(found->themeName)))
        return recordSymbol();
    // The widget's own style is preferred, since it can differ from the application's.
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // SP_CustomBase marks a symbol the style has nothing close to: the control shows its text.
    return style && found->fallback != QStyle::SP_CustomBase ? style->standardIcon(found->fallback) : QIcon();
}

// Skips the theme and the style, whose icons bring their own colours and could not follow the
// role.
QIcon paletteSymbolIcon(const QString& symbolName, QPalette::ColorRole role)
{
    // The QIcon takes ownership of the engine.
    return isDrawnSymbol(symbolName) ? QIcon(new PaletteSymbolEngine(symbolName, role)) : QIcon();
}

} // namespace pellora
