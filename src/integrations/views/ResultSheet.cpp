/*
 * Shows one outcome at a time in a dialog that is built once and then refilled. The constructor
 * makes empty labels and the OK button; present() fills them from a SettingsResult and opens the
 * dialog. As the widgets are reused, present() must set everything that differs between success
 * and failure, including what an earlier result left behind.
 */
#include "integrations/views/ResultSheet.h"

#include "base/views/SymbolIcon.h"
#include "integrations/views/PanelStyle.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellora {

ResultSheet::ResultSheet(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(350);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(32, 32, 32, 32);

    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // Scales from the label's own font, so a 10 pt base gives a 15 pt title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    m_title->setFont(titleFont);
    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setMinimumHeight(32);
    m_ok->setAccessibleName(QStringLiteral("OK"));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_ok, 0, Qt::AlignCenter);
}

void ResultSheet::present(const SettingsResult& result)
{
    m_result = result;
    if (result.isError) {
        m_icon->setPixmap(symbolIcon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(50, 50));
        // Removes the shadow that an earlier success may have left on this label; the label
        // deletes the old effect.
        m_icon->setGraphicsEffect(nullptr);
        m_icon->setAccessibleName(QStringLiteral("Error"));
    } else {
        m_icon->setPixmap(appIconPixmap(80, 18));
        // The label takes ownership of the effect and deletes the one it replaces, so repeated
        // successes do not pile them up.
        auto* shadow = new QGraphicsDropShadowEffect(m_icon);
        // Alpha 26 of 255 is about 10 percent black.
        shadow->setColor(QColor(0, 0, 0, 26));
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 3);
        m_icon->setGraphicsEffect(shadow);
        m_icon->setAccessibleName(QStringLiteral("Pellora AI"));
    }
    m_title->setText(result.title);
    m_message->setText(result.message);
    setWindowTitle(result.title);
    setAccessibleName(result.title);
    setAccessibleDescription(result.message);
    // Must follow the new texts: the reused dialog would otherwise keep the size that suited the
    // previous message.
    adjustSize();
    // Returns at once rather than waiting for OK, so callers carry on while the sheet is up.
    open();
}

} // namespace pellora
