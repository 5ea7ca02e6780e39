#include "integrations/DesktopBusTypes.h"

#include <QDBusMetaType>

namespace pellora {

QDBusArgument& operator<<(QDBusArgument& argument, const NoteEntity& entity)
{
    argument.beginStructure();
    argument << entity.id << entity.title << entity.preview;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NoteEntity& entity)
{
    argument.beginStructure();
    argument >> entity.id >> entity.title >> entity.preview;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerMatch& match)
{
    argument.beginStructure();
    argument << match.id << match.text << match.iconName << match.category << match.relevance << match.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerMatch& match)
{
    argument.beginStructure();
    argument >> match.id >> match.text >> match.iconName >> match.category >> match.relevance >> match.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerAction& action)
{
    argument.beginStructure();
    argument << action.id << action.text << action.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerAction& action)
{
    argument.beginStructure();
    argument >> action.id >> action.text >> action.iconName;
    argument.endStructure();
    return argument;
}

void registerDesktopBusTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<NoteEntity>();
        qDBusRegisterMetaType<QList<NoteEntity>>();
        qDBusRegisterMetaType<KRunnerMatch>();
        qDBusRegisterMetaType<QList<KRunnerMatch>>();
        qDBusRegisterMetaType<KRunnerAction>();
        qDBusRegisterMetaType<QList<KRunnerAction>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace pellora
