#include "integrations/views/Appearance.h"

#include "base/views/DarkPalette.h"
#include "integrations/SettingsDisplay.h"
#include "platform/DesktopPreferences.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pellora {

void applyAppearance(const QString& mode)
{
    applyAppearanceForDesktop(mode, DesktopPreferences::shared().colorScheme());
}

void followAppearance(DesktopPreferences& desktop, std::function<QString()> mode, QObject* context)
{
    QObject::connect(&desktop, &DesktopPreferences::colorSchemeChanged, context,
                     [mode = std::move(mode)](DesktopPreferences::ColorScheme scheme) {
                         // A chosen light or dark look stays as it is.
                         const QString current = mode();
                         if (SettingsDisplay::appearanceFor(current) == SettingsDisplay::Appearance::system)
                             applyAppearanceForDesktop(current, scheme);
                     });
}

void applyAppearanceForDesktop(const QString& mode, DesktopPreferences::ColorScheme desktopScheme)
{
    // What the desktop gave the app, kept from the first call so "system" can return to it.
    static const QString systemStyle = QApplication::style()->name();
    static const QPalette systemPalette = QApplication::palette();

    switch (SettingsDisplay::appearanceFor(mode)) {
    case SettingsDisplay::Appearance::light: {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette light = QApplication::style()->standardPalette();
        // The dark look's deeper blue: white on the style's own is under 4:1 on a selected row.
        light.setColor(QPalette::Highlight, darkPalette().color(QPalette::Highlight));
        QApplication::setPalette(light);
        break;
    }
    case SettingsDisplay::Appearance::dark:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
        break;
    case SettingsDisplay::Appearance::system:
        // Qt 6.4 does not follow the desktop's dark preference by itself: the portal says it.
        if (desktopScheme == DesktopPreferences::ColorScheme::dark) {
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(darkPalette());
            break;
        }
        QApplication::setStyle(QStyleFactory::create(systemStyle));
        QApplication::setPalette(systemPalette);
        break;
    }
}

} // namespace pellora
