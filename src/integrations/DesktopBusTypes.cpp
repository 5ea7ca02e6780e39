/*
 * Gives the app's data its form on the bus: the name a store is known by, the shortcut list and
 * the marshalling of the structures that calls exchange. Shortcuts are translated from the app's
 * own action and symbol names to bus methods and desktop icons. Each structure has a writing and a
 * reading operator that must name the same fields in the same order, since D-Bus carries positions
 * and types but no field names. The types have to be registered before Qt can marshal them inside
 * a variant or as a slot's argument.
 */
#include "integrations/DesktopBusTypes.h"

#include "integrations/NoteIntents.h"

#include <QCryptographicHash>
#include <QDBusMetaType>
#include <QDir>
#include <QFileInfo>

namespace pellora {
namespace {

struct ActionOnTheBus {
    QString method;
    QString title;
};

// An action that is neither of the first two is listed as a search, so a new kind of action needs
// its own branch here.
ActionOnTheBus busActionOf(const QString& action)
{
    if (action == QLatin1String("CreateNoteIntent"))
        return {QStringLiteral("CreateNote"), CreateNoteIntent::title()};
    if (action == QLatin1String("AppendToNoteIntent"))
        return {QStringLiteral("AddToNote"), AppendToNoteIntent::title()};
    return {QStringLiteral("SearchNotes"), SearchNotesIntent::title()};
}

// A symbol without a counterpart here falls back to the app's own icon.
QString freedesktopIconOf(const QString& symbol)
{
    if (symbol == QLatin1String("note.text.badge.plus"))
        return QStringLiteral("document-new");
    if (symbol == QLatin1String("text.append"))
        return QStringLiteral("list-add");
    if (symbol == QLatin1String("magnifyingglass"))
        return QStringLiteral("edit-find");
    return QStringLiteral("pellora");
}

} // namespace

QString DesktopBusNames::ofStore(const QString& storePath)
{
    // The folder exists once the store's lock is taken beside it; the file may not exist yet.
    const QFileInfo store(storePath);
    // Resolves links and dots in the folder, so two routes to it give one name. The result is
    // empty when the folder does not exist, and the plain absolute path is used then.
    const QString folder = store.absoluteDir().canonicalPath();
    const QString path = (folder.isEmpty() ? store.absolutePath() : folder) + u'/' + store.fileName();
    // 24 hex digits keep 96 bits of the hash: short enough for a bus name, with a clash between
    // two paths very unlikely.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    // The letters before the digest matter: a part of a well-known bus name may not begin with a
    // digit, and a hex digest often does.
    return service + QStringLiteral(".Store_") + QString::fromLatin1(digest);
}

QList<PublishedShortcut> publishedShortcuts(const QString& applicationName)
{
    QList<PublishedShortcut> published;
    for (const AppShortcut& shortcut : pelloraShortcuts()) {
        const ActionOnTheBus action = busActionOf(shortcut.action);
        QStringList phrases;
        // The replacement works in place, so it is done on a copy and the shortcut's own phrase
        // keeps its placeholder.
        for (const QString& phrase : shortcut.phrases)
            phrases.append(QString(phrase).replace(QStringLiteral("${applicationName}"), applicationName));
        published.append({action.method, action.title, phrases, shortcut.shortTitle, shortcut.symbol,
                          freedesktopIconOf(shortcut.symbol)});
    }
    return published;
}

QDBusArgument& operator<<(QDBusArgument& argument, const NoteEntity& entity)
{
    argument.beginStructure();
    // Three strings, the signature (sss) on the bus.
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
    // The signature becomes (sssida{sv}), which KRunner expects of a match; changing a field's
    // type or place would break it for KRunner.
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

QDBusArgument& operator<<(QDBusArgument& argument, const PublishedShortcut& shortcut)
{
    argument.beginStructure();
    // The phrases travel as one string array in the middle, giving (ssassss). A field added here
    // also has to be added to the reading operator below.
    argument << shortcut.method << shortcut.title << shortcut.phrases << shortcut.shortTitle << shortcut.symbol
             << shortcut.iconName;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PublishedShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.method >> shortcut.title >> shortcut.phrases >> shortcut.shortTitle >> shortcut.symbol
        >> shortcut.iconName;
    argument.endStructure();
    return argument;
}

void registerDesktopBusTypes()
{
    // The static makes the registration run once however many objects ask for it, and C++ guards
    // its initialisation when threads arrive together.
    static const bool registered = [] {
        qDBusRegisterMetaType<NoteEntity>();
        // A list is a type of its own to Qt's marshalling, so registering the element alone would
        // not let a slot return the list.
        qDBusRegisterMetaType<QList<NoteEntity>>();
        qDBusRegisterMetaType<KRunnerMatch>();
        qDBusRegisterMetaType<QList<KRunnerMatch>>();
        qDBusRegisterMetaType<KRunnerAction>();
        qDBusRegisterMetaType<QList<KRunnerAction>>();
        qDBusRegisterMetaType<QList<QVariantMap>>();
        qDBusRegisterMetaType<PublishedShortcut>();
        qDBusRegisterMetaType<QList<PublishedShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace pellora
