/*
 * Builds a submenu whose actions hold only a guarded pointer to the note and build the shared text
 * at the moment one is triggered, for the clipboard or for a mailto URL.
 */
#include "notes/views/NoteShareMenu.h"

#include "base/views/SymbolIcon.h"
#include "notes/NoteShare.h"
#include "store/Note.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace pellora {

QMenu* addNoteShareMenu(QMenu& menu, Note& note)
{
    QMenu* share = menu.addMenu(symbolIcon(QStringLiteral("square.and.arrow.up"), &menu), QStringLiteral("Share"));
    // QPointer becomes null when the note is destroyed, so an item chosen from a menu that
    // outlives the note finds nothing to read instead of a dangling reference.
    QPointer<Note> shared(&note);
    QAction* copy = share->addAction(QStringLiteral("Copy Text"));
    QObject::connect(copy, &QAction::triggered, share, [shared] {
        if (shared)
            QApplication::clipboard()->setText(sharedNoteText(*shared));
    });
    QAction* email = share->addAction(QStringLiteral("Email…"));
    // Handed to the desktop as a URL; no command line is built from the note.
    QObject::connect(email, &QAction::triggered, share, [shared] {
        if (shared)
            QDesktopServices::openUrl(QUrl(mailtoForText(sharedNoteText(*shared))));
    });
    return share;
}

} // namespace pellora
