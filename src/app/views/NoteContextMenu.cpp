/*
 * Builds the menu for one note from its flags at that moment and wires each action to the window
 * model. The actions carry the note's id and not the Note, so whatever happens to the note while
 * the menu is open, the model gets an id to look up. The caller shows the menu and sees to its
 * deletion.
 */
#include "app/views/NoteContextMenu.h"

#include "app/MainWindowModel.h"
#include "base/views/SymbolIcon.h"
#include "notes/views/MoveToNoteSheet.h"
#include "notes/views/NoteShareMenu.h"
#include "store/Note.h"

#include <QMenu>
#include <QPointer>

namespace pellora {

QMenu* makeNoteContextMenu(MainWindowModel& window, const QString& noteId, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Note actions"));
    Note* note = window.note(noteId);
    // An unknown id gives a menu without actions, not null, so callers can use the result
    // unchecked.
    if (note == nullptr)
        return menu;
    const bool pinned = note->pinned();
    const bool starred = note->starred();
    QAction* pin = menu->addAction(symbolIcon(pinned ? "pin.slash" : "pin", parent),
                                   pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    // With the model as context object, the connection ends when the model does, and the captured
    // reference is not used after that.
    QObject::connect(pin, &QAction::triggered, &window,
                     [&window, noteId] { window.toggleFlag(noteId, MainWindowModel::Flag::pinned); });
    QAction* star = menu->addAction(symbolIcon(starred ? "star.slash" : "star", parent),
                                    starred ? QStringLiteral("Unstar") : QStringLiteral("Star"));
    QObject::connect(star, &QAction::triggered, &window,
                     [&window, noteId] { window.toggleFlag(noteId, MainWindowModel::Flag::starred); });
    menu->addSeparator();

    QAction* move = menu->addAction(symbolIcon("arrow.turn.down.right", parent), QStringLiteral("Move Under Another Note…"));
    // The menu goes when it closes; the sheet belongs to the window the menu was opened in.
    const QPointer<QWidget> owner(parent);
    QObject::connect(move, &QAction::triggered, &window, [&window, noteId, owner] {
        openMoveToNoteSheet(owner ? owner->window() : nullptr, window.context(), noteId);
    });
    // Takes the note itself, which the null check above guarantees.
    addNoteShareMenu(*menu, *note);
    menu->addSeparator();

    QAction* remove = menu->addAction(symbolIcon("trash", parent), QStringLiteral("Delete"));
    QObject::connect(remove, &QAction::triggered, &window, [&window, noteId] { window.deleteNote(noteId); });
    return menu;
}

} // namespace pellora
