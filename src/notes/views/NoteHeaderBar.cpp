/*
 * Lays out one row of labels and buttons that all exist from construction; later calls change
 * their texts or show and hide them, so no layout work is needed afterwards. The bar keeps no link
 * to a note or a player. A press on the read-aloud button goes out as readAloudToggled, and the
 * button's face changes when the owner answers with setReading().
 */
#include "notes/views/NoteHeaderBar.h"

#include "base/LiteralText.h"
#include "base/views/MenuToolButton.h"
#include "base/views/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace pellora {

namespace {

// Plain text keeps markup-like characters in a notice literal. The palette role, unlike a fixed
// grey, follows a change of theme.
QLabel* secondaryLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

NoteHeaderBar::NoteHeaderBar(std::function<void(QMenu&)> fillMenu, QWidget* parent)
    : QWidget(parent)
    , m_typeIcon(new QLabel(this))
    , m_type(secondaryLabel(this))
    , m_trash(secondaryLabel(this))
    , m_notice(secondaryLabel(this))
    , m_readAloud(new QToolButton(this))
    , m_more(new MenuToolButton(this))
    , m_menu(new QMenu(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(m_typeIcon);
    row->addWidget(m_type);
    // Takes the spare width, so what is added after it sits at the trailing edge. Hidden labels
    // take no room there.
    row->addStretch(1);
    m_readAloud->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_readAloud->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    connect(m_readAloud, &QToolButton::clicked, this, &NoteHeaderBar::readAloudToggled);
    // m_reading is still empty here and so differs from false; the call passes the early return
    // and gives the button its first text and icon.
    setReading(false);
    row->addWidget(m_readAloud);
    m_trash->setText(QStringLiteral("In the trash. Restore this note to edit it."));
    m_trash->setAccessibleName(m_trash->text());
    m_trash->hide();
    row->addWidget(m_trash);
    m_notice->setWordWrap(true);
    // With word wrap, a long notice grows downwards instead of widening the bar.
    m_notice->setMaximumWidth(360);
    m_notice->hide();
    row->addWidget(m_notice);

    m_more->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), this));
    m_more->setText(QStringLiteral("…"));
    m_more->setAccessibleName(QStringLiteral("More Actions"));
    m_more->setToolTip(QStringLiteral("More Actions"));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setMenu(m_menu);
    m_menu->setAccessibleName(QStringLiteral("More Actions"));
    // `fillMenu` is called without a test, so it must hold a function. Clearing first keeps the
    // entries of the last opening from piling up.
    connect(m_menu, &QMenu::aboutToShow, this, [this, fillMenu = std::move(fillMenu)] {
        m_menu->clear();
        fillMenu(*m_menu);
    });
    row->addWidget(m_more);
}

void NoteHeaderBar::setNoteType(const QString& label, bool minutes)
{
    m_type->setText(label);
    m_type->setAccessibleName(label);
    const QIcon icon = symbolIcon(minutes ? QStringLiteral("doc.text") : QStringLiteral("note.text"), this);
    m_typeIcon->setPixmap(icon.pixmap(16, 16));
    // Without an icon the label is hidden, so the type text moves up to the edge instead of
    // leaving a gap.
    m_typeIcon->setVisible(!icon.isNull());
}

void NoteHeaderBar::setInDeletedNotes(bool deleted)
{
    m_trash->setVisible(deleted);
}

void NoteHeaderBar::setSaveNotice(const QString& notice)
{
    m_notice->setText(notice);
    m_notice->setAccessibleName(notice);
    m_notice->setToolTip(plainTextToolTip(notice));
    m_notice->setVisible(!notice.isEmpty());
}

void NoteHeaderBar::setReading(bool reading)
{
    // Called as each pane opens and at every change of the player: the icon is looked up only
    // when the state changes.
    if (m_reading == reading)
        return;
    m_reading = reading;
    const QString text = reading ? QStringLiteral("Stop Reading") : QStringLiteral("Read Aloud");
    m_readAloud->setText(text);
    m_readAloud->setAccessibleName(text);
    m_readAloud->setIcon(symbolIcon(reading ? QStringLiteral("stop.circle.fill") : QStringLiteral("speaker.wave.2"), this));
    m_readAloud->setToolTip(reading ? QStringLiteral("Stop reading (Ctrl+Shift+R)") : QStringLiteral("Read this note aloud (Ctrl+Shift+R)"));
}

} // namespace pellora
