#pragma once

#include <QDBusConnection>
#include <QString>

namespace pellora {

// The names a running copy of the app answers to on the session bus.
//
// Its store's own name (DesktopBusNames::ofStore): a later start on the same store hands its
// request there, never to a copy of other notes. And the desktop's name
// (DesktopBusNames::service), which the desktop's launcher entry, D-Bus activation and search
// providers call: one copy has it at a time, as `DesktopNameClaim` says.
enum class DesktopNameClaim {
    // Only while no other copy has it, and kept (a copy without a store of its own).
    whileFree,
    // A copy of notes kept somewhere else than the default place: has it while no other copy
    // does, and gives it up to a copy of the default store.
    untilTheDefaultStoreComes,
    // The copy of the store in the default place: takes it from a copy of notes kept elsewhere.
    forTheDefaultStore,
};

// Takes the copy's names on `bus`: `storeName` (none when empty) and the desktop's name as `claim`
// says. False, with the reason, when the store's name is held by another copy, or, without a
// store's name, the desktop's name is. The desktop's name held by another copy is no failure when
// the store has a name of its own: the copy is still reached by the starts on its store.
bool takeAppBusNames(const QDBusConnection& bus, const QString& storeName, DesktopNameClaim claim,
                     QString* error = nullptr);

} // namespace pellora
