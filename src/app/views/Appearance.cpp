/*
 * Switches the whole application between the platform's own look and Fusion with a light or dark
 * palette. The mode is first reduced to dark, light or undecided, and then the style is set before
 * the palette. The platform's style name and palette are kept at the first call, as the way back.
 */
#include "app/views/Appearance.h"

#include "app/SystemColorScheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <optional>

namespace pellora {

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xec, 0xec, 0xee);
    const QColor disabled(0x7c, 0x7c, 0x82);
    const QColor accent(0x3d, 0x8b, 0xe0);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Link, accent.lighter(120));
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Setting a colour without a group sets it for all groups, so the disabled shades have to come
    // after the calls above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

struct PlatformLook {
    QString styleName;
    QPalette palette;
};

const PlatformLook& platformLook()
{
    // Taken before the first change, so "system" can always go back to it.
    static const PlatformLook look {QApplication::style()->name(), QApplication::palette()};
    return look;
}

// Without a palette, Fusion's own light one.
void useFusion(const std::optional<QPalette>& palette)
{
    // A Fusion style already in use is kept, so going from light to dark changes the palette
    // alone.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(palette.value_or(QApplication::style()->standardPalette()));
}

} // namespace

void applyAppearance(const QString& mode)
{
    // Has to come before any change: the look is recorded at first use, and a later first use
    // would record Fusion as the platform's.
    const PlatformLook& platform = platformLook();
    std::optional<bool> dark;
    if (mode == QStringLiteral("light"))
        dark = false;
    else if (mode == QStringLiteral("dark"))
        dark = true;
    else
        dark = systemPrefersDark();

    // An empty optional equals neither true nor false, so an undecided desktop ends in the last
    // branch. So does one that prefers light while the mode is "system": it keeps its own style.
    if (dark == true) {
        useFusion(darkPalette());
    } else if (dark == false && mode == QStringLiteral("light")) {
        useFusion(std::nullopt);
    } else {
        if (QApplication::style()->name() != platform.styleName)
            QApplication::setStyle(QStyleFactory::create(platform.styleName));
        QApplication::setPalette(platform.palette);
    }
}

} // namespace pellora
