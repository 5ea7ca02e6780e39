/*
 * Follows the window model: its undoNoticeChanged signal runs refresh(), which reads the text and
 * the recently deleted id and shows or hides the frame to match. A click on the button goes
 * straight to the model's undoDelete(); the notice does not hide itself but waits for the model's
 * next signal.
 */
#include "app/views/UndoNotice.h"

#include "app/MainWindowModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace pellora {

UndoNotice::UndoNotice(MainWindowModel& window, QWidget* parent)
    : QFrame(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("undoNotice"));
    setAccessibleName(QStringLiteral("Undo notice"));
    setStyleSheet(QStringLiteral("#undoNotice { background: rgba(0, 0, 0, 224); border-radius: 10px; }"
                                 "#undoNotice QLabel { color: white; font-weight: 500; }"
                                 "#undoNotice QPushButton { color: #facc15; font-weight: bold; border: none;"
                                 " background: transparent; padding: 2px 4px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    m_text = new QLabel(this);
    m_undo = new QPushButton(QStringLiteral("Undo"), this);
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    m_undo->setToolTip(QStringLiteral("Bring the note back (Ctrl+Alt+Z)"));
    m_undo->setAccessibleName(QStringLiteral("Undo delete"));
    m_undo->setAccessibleDescription(QStringLiteral("Brings the deleted note back"));
    m_undo->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_text);
    layout->addSpacing(8);
    layout->addStretch();
    layout->addWidget(m_undo);
    connect(m_undo, &QPushButton::clicked, &m_window, &MainWindowModel::undoDelete);
    connect(&m_window, &MainWindowModel::undoNoticeChanged, this, &UndoNotice::refresh);
    // Sets the starting state: with nothing deleted this hides the frame explicitly, so that
    // showing the parent does not bring up an empty notice.
    refresh();
}

void UndoNotice::setScale(double scale)
{
    QFont font = m_text->font();
    // The fraction is cut off: a scale of 1.25 gives 16.25, so 16 pixels.
    font.setPixelSize(int(13 * scale));
    m_text->setFont(font);
    m_undo->setFont(font);
}

void UndoNotice::refresh()
{
    m_text->setText(m_window.undoNoticeText());
    setVisible(m_window.recentlyDeletedId().has_value());
}

} // namespace pellora
