/*
 * Lays out a one-row search strip and turns typing, clicks and keys into signals; it searches
 * nothing itself. Edits of the field and clicks on the buttons are connected straight to those
 * signals. Keys typed in the field pass an event filter first, while Escape on another control
 * arrives in keyPressEvent, and both ask barKeyOf what the key means. The owner answers through
 * setStatus and setCanStep, which only change what is shown.
 */
#include "richtext/views/EditorFindBar.h"

#include "base/views/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace pellora {

namespace {

enum class BarKey { none, next, previous, close };

// Modifiers are compared exactly for Escape and Enter, so Ctrl+Enter passes both tests and is left
// to the platform's find-next and find-previous sequences, or to none.
BarKey barKeyOf(const QKeyEvent& event)
{
    // Enter on the numeric pad carries KeypadModifier; left in, it would equal neither NoModifier
    // nor ShiftModifier and that key would not step.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return BarKey::close;
    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        if (modifiers == Qt::NoModifier)
            return BarKey::next;
        if (modifiers == Qt::ShiftModifier)
            return BarKey::previous;
    }
    if (event.matches(QKeySequence::FindNext))
        return BarKey::next;
    if (event.matches(QKeySequence::FindPrevious))
        return BarKey::previous;
    return BarKey::none;
}

QToolButton* stepButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, parent));
    button->setText(name);
    // Without an icon the button falls back to its name, so it is never blank.
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    // Reached by Tab but not by a click, so clicking a step button leaves the focus in the field
    // and Enter keeps working there.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

EditorFindBar::EditorFindBar(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Find in note"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Find"));
    m_field->setAccessibleName(QStringLiteral("Find in note"));
    m_field->setClearButtonEnabled(true);
    // The field's own clear button, which shows once something is typed, is read by its name.
    for (QToolButton* clear : m_field->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear Find"));
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);

    // Its text is its value for assistive technology, so it gets no other name.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // Room for a long status is kept from the start, so the field does not change width as the
    // count does.
    m_status->setMinimumWidth(m_status->fontMetrics().horizontalAdvance(QStringLiteral("999 of 1000+")));
    row->addWidget(m_status);

    m_previous = stepButton(QStringLiteral("chevron.up"), QStringLiteral("Previous match"), this);
    m_next = stepButton(QStringLiteral("chevron.down"), QStringLiteral("Next match"), this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setAccessibleName(QStringLiteral("Done"));
    // In a dialog, an auto-default button can be pressed by Enter typed elsewhere, which here
    // means the next match.
    done->setAutoDefault(false);
    done->setFocusPolicy(Qt::TabFocus);
    row->addWidget(done);

    // textChanged also fires for setText, unlike textEdited, so text put in by focusField is
    // announced like typed text.
    connect(m_field, &QLineEdit::textChanged, this, &EditorFindBar::searchTextChanged);
    connect(m_previous, &QToolButton::clicked, this, &EditorFindBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &EditorFindBar::nextRequested);
    connect(done, &QPushButton::clicked, this, &EditorFindBar::closeRequested);
    setCanStep(false);
}

QString EditorFindBar::searchText() const
{
    return m_field->text();
}

// An empty `text` keeps the earlier search and selects it. Passing the text already in the field
// emits no searchTextChanged, as QLineEdit reports only a real change.
void EditorFindBar::focusField(const QString& text)
{
    if (!text.isEmpty())
        m_field->setText(text);
    m_field->selectAll();
    m_field->setFocus(Qt::ShortcutFocusReason);
}

void EditorFindBar::setStatus(const QString& status)
{
    m_status->setText(status);
}

void EditorFindBar::setCanStep(bool canStep)
{
    m_previous->setEnabled(canStep);
    m_next->setEnabled(canStep);
}

// Qt offers a key as ShortcutOverride first and, once that is accepted, sends it as KeyPress. Only
// the second acts, otherwise one Enter would step twice. Other keys return false and reach the
// field as usual.
bool EditorFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+F again selects what is typed, rather than reaching a shortcut of the window.
        const bool find = key->matches(QKeySequence::Find);
        const BarKey barKey = barKeyOf(*key);
        if (!find && barKey == BarKey::none)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // These keys belong to the bar, not to a window or dialog shortcut.
            event->accept();
            return true;
        }
        if (find)
            m_field->selectAll();
        else if (barKey == BarKey::next)
            emit nextRequested();
        else if (barKey == BarKey::previous)
            emit previousRequested();
        else
            emit closeRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Qt passes on to the parent a key its focused child ignores, which is how a button's Escape gets
// here. The field's own never does, since the filter consumes it.
void EditorFindBar::keyPressEvent(QKeyEvent* event)
{
    // Escape on the bar's buttons closes it too.
    if (barKeyOf(*event) == BarKey::close) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorFindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // The line takes the last pixel row, inside the layout's bottom margin of 4, so it does not
    // touch the controls.
    painter.drawLine(rect().bottomLeft(), rect().bottomRight()); // the divider towards the text
}

} // namespace pellora
