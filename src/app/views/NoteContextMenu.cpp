#include "app/views/NoteContextMenu.h"

#include "app/MainWindowModel.h"
#include "base/views/SymbolIcon.h"
#include "notes/views/MoveToNoteSheet.h"
#include "store/Note.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace pellora {

QString mailtoForText(const QString& text)
{
    QUrl url(QStringLiteral("mailto:"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("body"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url.setQuery(query.toString(QUrl::FullyEncoded));
    return url.toString(QUrl::FullyEncoded);
}

QMenu* makeNoteContextMenu(MainWindowModel& window, const QString& noteId, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAccessibleName(QStringLiteral("Note actions"));
    const Note* note = window.note(noteId);
    if (note == nullptr)
        return menu;
    const bool pinned = note->pinned();
    const bool starred = note->starred();
    QAction* pin = menu->addAction(symbolIcon(pinned ? "pin.slash" : "pin", parent),
                                   pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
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
    QMenu* share = menu->addMenu(symbolIcon("square.and.arrow.up", parent), QStringLiteral("Share"));
    const QString text = note->bodyText();
    QAction* copy = share->addAction(QStringLiteral("Copy Text"));
    QObject::connect(copy, &QAction::triggered, [text] { QApplication::clipboard()->setText(text); });
    QAction* email = share->addAction(QStringLiteral("Email…"));
    // Handed to the desktop as a URL; no command line is built from the note.
    QObject::connect(email, &QAction::triggered, [text] { QDesktopServices::openUrl(QUrl(mailtoForText(text))); });
    menu->addSeparator();

    QAction* remove = menu->addAction(symbolIcon("trash", parent), QStringLiteral("Delete"));
    QObject::connect(remove, &QAction::triggered, &window, [&window, noteId] { window.deleteNote(noteId); });
    return menu;
}

} // namespace pellora
