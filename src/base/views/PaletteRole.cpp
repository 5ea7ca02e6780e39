#include "base/views/PaletteRole.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace pellora {

namespace {

void paintRole(QWidget* widget, QPalette::ColorRole role, QPalette::ColorRole source)
{
    const QPalette app = QApplication::palette(widget);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, app.color(group, source));
    widget->setPalette(palette);
}

// Lives on the GUI thread with its widget, as its child.
class RoleKeeper : public QObject {
public:
    RoleKeeper(QWidget* widget, QPalette::ColorRole role, QPalette::ColorRole source)
        : QObject(widget)
        , m_role(role)
        , m_source(source)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The app's palette reaches the widget as a change of its own; the colour set here is
        // such a change too, and is not set again.
        const QEvent::Type type = event->type();
        if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange) && !m_painting) {
            m_painting = true;
            paintRole(static_cast<QWidget*>(watched), m_role, m_source);
            m_painting = false;
        }
        return false;
    }

private:
    QPalette::ColorRole m_role;
    QPalette::ColorRole m_source;
    bool m_painting = false;
};

} // namespace

void showRoleAs(QWidget* widget, QPalette::ColorRole role, QPalette::ColorRole source)
{
    new RoleKeeper(widget, role, source);
    paintRole(widget, role, source);
}

} // namespace pellora
