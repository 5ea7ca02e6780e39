/*
 * Builds a fixed, centred column of icon, name, version, purpose and website button; nothing in it
 * changes after construction, and its one action goes through the openUrl callback.
 */
#include "integrations/views/AboutTab.h"

#include "integrations/SettingsDisplay.h"
#include "integrations/views/PanelStyle.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

AboutTab::AboutTab(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    layout->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(100, 22));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(QStringLiteral("Pellora AI icon"));
    // The label takes ownership of the effect. An alpha of 38 out of 255 makes the black about 15
    // percent opaque, and the offset drops the shadow 3 pixels downwards.
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor(0, 0, 0, 38));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    icon->setGraphicsEffect(shadow);
    auto* name = new QLabel(QStringLiteral("Pellora AI"), this);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    // Scaled from the label's own font, so the heading keeps its proportion to the desktop's text
    // size: 10 points become 16.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    name->setFont(nameFont);
    m_version = new QLabel(SettingsDisplay::versionText(QCoreApplication::applicationVersion()), this);
    setTone(m_version, Tone::secondary);
    auto* purpose = new QLabel(QStringLiteral("A note-taking app with on-device AI capabilities."), this);
    purpose->setWordWrap(true);
    setTone(purpose, Tone::secondary);
    m_website = new QPushButton(QStringLiteral("Visit Our Website"), this);
    m_website->setAccessibleName(m_website->text());
    m_website->setAccessibleDescription(QStringLiteral("Opens the Pellora AI website in your browser"));
    m_website->setCursor(Qt::PointingHandCursor);
    m_website->setStyleSheet(QStringLiteral("QPushButton { color: white; background: palette(highlight); border: none;"
                                            " border-radius: 8px; padding: 8px 20px; }"));
    // Captures the caller's `services` by reference, so that object must outlive the tab. With no
    // openUrl set the click does nothing.
    connect(m_website, &QPushButton::clicked, this, [&services] {
        if (services.openUrl)
            services.openUrl(SettingsDisplay::websiteUrl);
    });
    // The order of this list is the order on screen. The stretches before and after the column
    // share the spare height and keep it in the middle.
    for (QLabel* label : { icon, name, m_version, purpose }) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addWidget(m_website, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace pellora
