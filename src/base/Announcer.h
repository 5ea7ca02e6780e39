#pragma once

#include <QObject>
#include <QString>

namespace pellora {

// Accessibility announcements of completed actions ("Note saved"). Logic calls announce(); a
// live label on the views side shows the text so that screen readers speak it.
class Announcer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Empty text is not announced. The same text twice is announced twice: each is a new event.
    void announce(const QString& text);

signals:
    void announced(const QString& text);
};

} // namespace pellora
