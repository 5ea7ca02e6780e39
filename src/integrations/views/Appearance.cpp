#include "integrations/views/Appearance.h"

#include "integrations/SettingsDisplay.h"
#include "platform/DesktopPreferences.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pellora {

namespace {

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2d);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xec, 0xec, 0xee);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7e));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7e));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7e));
    return palette;
}

} // namespace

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
    case SettingsDisplay::Appearance::light:
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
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
