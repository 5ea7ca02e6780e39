#include "base/views/AccessibleWindowRole.h"

#include <QAccessibleWidget>
#include <QSet>
#include <QString>
#include <QWidget>

namespace pellora {

namespace {

// The classes shown as windows. Read and written on the GUI thread only, where Qt asks for
// accessible interfaces.
QSet<QString>& windowClasses()
{
    static QSet<QString> classes;
    return classes;
}

QAccessibleInterface* windowInterface(const QString& className, QObject* object)
{
    if (!object->isWidgetType() || !windowClasses().contains(className))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

void exposeAsWindow(const QMetaObject& windowClass)
{
    if (windowClasses().isEmpty())
        QAccessible::installFactory(windowInterface);
    windowClasses().insert(QString::fromLatin1(windowClass.className()));
}

} // namespace pellora
