#pragma once

#include <QAccessible>
#include <QString>

namespace pellora {

// Has screen readers meet `Widget` (exactly that class, not its subclasses) through `Accessible`
// in place of Qt's own interface. Installed once, on the GUI thread, before the first such widget
// is asked for its interface: call it from the widget's constructor.
template <typename Widget, typename Accessible>
void installAccessibleFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
            if (key != QLatin1String(Widget::staticMetaObject.className()))
                return nullptr;
            return new Accessible(static_cast<Widget*>(object));
        });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace pellora
