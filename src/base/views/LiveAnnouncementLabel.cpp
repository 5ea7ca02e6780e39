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
    connect(&m_clear, &QTimer::timeout, this, &LiveAnnouncementLabel::clearAnnouncement);
    connect(&announcer, &Announcer::announced, this, &LiveAnnouncementLabel::showAnnouncement);
}

void LiveAnnouncementLabel::showAnnouncement(const QString& text)
{
    // No accessible name of its own: the label's text is its name, so the name goes when the
    // text does.
    setText(text);
    // The same text twice is a new event: the alert is raised each time, not only on a change.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_clear.start();
}

void LiveAnnouncementLabel::clearAnnouncement()
{
    m_clear.stop();
    clear();
}

} // namespace pellora
