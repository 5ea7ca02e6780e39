#pragma once

#include "integrations/NoteEntity.h"

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace pellora {

// The app's names on the session bus.
namespace DesktopBusNames {
inline const QString service = QStringLiteral("org.pellora.PelloraAI");
inline const QString actionsPath = QStringLiteral("/org/pellora/PelloraAI");
inline const QString actionsInterface = QStringLiteral("org.pellora.PelloraAI.Actions");
inline const QString searchProviderPath = QStringLiteral("/org/pellora/PelloraAI/SearchProvider");
inline const QString krunnerPath = QStringLiteral("/org/pellora/PelloraAI/KRunner");
inline const QString applicationPath = QStringLiteral("/org/pellora/PelloraAI/Application");
inline const QString errorEmptyNote = QStringLiteral("org.pellora.PelloraAI.Error.EmptyNote");
inline const QString errorNoteNotFound = QStringLiteral("org.pellora.PelloraAI.Error.NoteNotFound");
inline const QString errorStoreUnavailable = QStringLiteral("org.pellora.PelloraAI.Error.StoreUnavailable");
// A call whose text or lists exceed what the app takes from the bus; the message says which bound.
inline const QString errorLimitExceeded = QStringLiteral("org.pellora.PelloraAI.Error.LimitExceeded");
// A call that came while the calls already taken hold as much as the app takes at once.
inline const QString errorBusy = QStringLiteral("org.pellora.PelloraAI.Error.Busy");

// The name of the copy that has the store at `storePath` open, the same for every spelling of
// the path that leads to the same file (org.pellora.PelloraAI.Store_ and a digest of the path).
QString ofStore(const QString& storePath);
} // namespace DesktopBusNames

// A match as KRunner takes it: id, text, icon name, category, relevance, properties.
struct KRunnerMatch {
    QString id;
    QString text;
    QString iconName;
    int category = 100; // exact match
    double relevance = 1.0;
    QVariantMap properties;
};

// An action KRunner may offer on a match: id, text, icon name.
struct KRunnerAction {
    QString id;
    QString text;
    QString iconName;
};

// One ready-made way to reach an action, as the bus lists it: the Actions method it calls and
// that action's title, the phrases (the app's name filled in), the short title, the symbol and
// the freedesktop icon of the same meaning.
struct PublishedShortcut {
    QString method;
    QString title;
    QStringList phrases;
    QString shortTitle;
    QString symbol;
    QString iconName;
    friend bool operator==(const PublishedShortcut&, const PublishedShortcut&) = default;
};
// pelloraShortcuts(), in its order, as the bus lists them.
QList<PublishedShortcut> publishedShortcuts(const QString& applicationName);

QDBusArgument& operator<<(QDBusArgument& argument, const NoteEntity& entity);
const QDBusArgument& operator>>(const QDBusArgument& argument, NoteEntity& entity);
QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerMatch& match);
QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerAction& action);
QDBusArgument& operator<<(QDBusArgument& argument, const PublishedShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PublishedShortcut& shortcut);

// Registers the types above with Qt's D-Bus marshalling; safe to call more than once.
void registerDesktopBusTypes();

} // namespace pellora

Q_DECLARE_METATYPE(pellora::NoteEntity)
Q_DECLARE_METATYPE(pellora::KRunnerMatch)
Q_DECLARE_METATYPE(pellora::KRunnerAction)
Q_DECLARE_METATYPE(pellora::PublishedShortcut)
