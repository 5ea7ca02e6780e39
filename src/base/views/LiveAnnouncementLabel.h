#pragma once

#include <QLabel>
#include <QTimer>

namespace pellora {

class Announcer;

// Where the Announcer's texts reach the screen reader: a small status line that shows each
// announcement for a while and raises it as an accessible alert, so assistive technology speaks
// it even though the focus stays where it was (Qt 6.4 has no announcement call of its own).
class LiveAnnouncementLabel : public QLabel {
    Q_OBJECT
public:
    explicit LiveAnnouncementLabel(Announcer& announcer, QWidget* parent = nullptr);

    // How long an announcement stays visible.
    static constexpr int visibleMilliseconds = 6000;

    void showAnnouncement(const QString& text);
    // What the timer does once the announcement has been shown long enough.
    void clearAnnouncement();

private:
    QTimer m_clear;
};

} // namespace pellora
