#include "base/views/LiveAnnouncementLabel.h"

#include "base/Announcer.h"

#include <QAccessible>

namespace pellora {

LiveAnnouncementLabel::LiveAnnouncementLabel(Announcer& announcer, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("liveAnnouncement"));
    setTextFormat(Qt::PlainText);
    setAccessibleDescription(tr("Announcements of completed actions"));
    m_clear.setSingleShot(true);
    m_clear.setInterval(visibleMilliseconds);
    connect(&m_clear, &QTimer::timeout, this, [this] { clear(); });
    connect(&announcer, &Announcer::announced, this, &LiveAnnouncementLabel::showAnnouncement);
}

void LiveAnnouncementLabel::showAnnouncement(const QString& text)
{
    setText(text);
    setAccessibleName(text);
    // The same text twice is a new event: the alert is raised each time, not only on a change.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_clear.start();
}

} // namespace pellora
