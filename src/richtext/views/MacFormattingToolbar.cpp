/*
 * Shows formatting commands as a strip of buttons and reports each choice by signal, whether it
 * came from a click, a menu or a shortcut; it changes no text itself. The host sends the state at
 * the caret to setFormattingState, and refresh recolours the buttons from it. The strip sits in a
 * scroll area without scroll bars, so a narrow window cuts buttons off. Resizes and layout changes
 * then lead to updateOverflowButton, which shows a further button whose menu is filled, each time
 * it opens, with what is cut off.
 */
#include "richtext/views/MacFormattingToolbar.h"

#include "base/views/DrawnSymbol.h"
#include "base/views/MenuToolButton.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace pellora {

namespace {

// Body leaves the switch and shares the final return, so a value outside the enum also reads as
// Body.
QString styleName(NoteTextStyle style)
{
    switch (style) {
    case NoteTextStyle::heading: return QObject::tr("Heading");
    case NoteTextStyle::subheading: return QObject::tr("Subheading");
    case NoteTextStyle::body: break;
    }
    return QObject::tr("Body");
}

// The tooltip, the menu item and the window-wide action all take their keys from here, so they
// cannot disagree. On macOS Qt shows and reads Ctrl as Command.
QString styleShortcut(NoteTextStyle style)
{
    switch (style) {
    case NoteTextStyle::heading: return QStringLiteral("Ctrl+Alt+1");
    case NoteTextStyle::subheading: return QStringLiteral("Ctrl+Alt+2");
    case NoteTextStyle::body: break;
    }
    return QStringLiteral("Ctrl+Alt+0");
}

// The buttons' symbols, drawn once per symbol and colour for every toolbar of the app (a few
// dozen: the symbols times their on, off and disabled colours).
QIcon toolbarIcon(const QString& symbol, const QColor& colour)
{
    static QHash<QString, QIcon> drawn;
    // The key holds the alpha too, so a half-transparent disabled colour gets its own entry:
    // opaque black with "chevron.right.2" gives "chevron.right.2|ff000000".
    const QString key = symbol + u'|' + QString::number(colour.rgba(), 16);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // Clearing drops only the table's references; QIcon shares its data, so buttons keep the icons
    // they show.
    if (drawn.size() >= 512) // a palette changed many times over: start again
        drawn.clear();
    const QIcon icon(drawnSymbolPixmap(symbol, 16, colour, 2.0));
    drawn.insert(key, icon);
    return icon;
}

// Made without a parent: adding it to the row's layout gives it to the row. Of the 9 pixels, the
// two side margins of 4 leave 1 for the line.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(20);
    line->setContentsMargins(4, 0, 4, 0);
    line->setFixedWidth(9);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

} // namespace

MacFormattingToolbar::MacFormattingToolbar(bool withTextStyleMenu, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(tr("Formatting"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows with a wide strip but is not squeezed below its minimum size, so a narrow
    // strip cuts buttons off instead of shrinking them.
    scroll->setWidgetResizable(true);
    scroll->setBackgroundRole(QPalette::Window);
    outer->addWidget(scroll);

    auto* row = new QWidget(scroll);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    scroll->setWidget(row);

    // Groups must be added from left to right: m_order records that sequence, and the overflow
    // code takes its last entry for the rightmost button.
    auto addGroup = [&](std::initializer_list<FormattingAction> actions) {
        auto* group = new QHBoxLayout;
        group->setSpacing(2);
        for (const FormattingAction action : actions) {
            auto* button = new QToolButton(row);
            button->setAutoRaise(true);
            button->setToolTip(title(action));
            button->setAccessibleName(title(action));
            button->setIconSize(QSize(16, 16));
            // A click does not take the focus, so the text being edited keeps its caret and
            // selection active.
            button->setFocusPolicy(Qt::TabFocus);
            connect(button, &QToolButton::clicked, this, [this, action] { emit actionTriggered(action); });
            m_buttons[action] = button;
            m_order.push_back(action);
            group->addWidget(button);
            addShortcut(action);
        }
        layout->addLayout(group);
    };

    addGroup({FormattingAction::undo, FormattingAction::redo});
    layout->addWidget(separator());
    if (withTextStyleMenu) {
        m_styleButton = new MenuToolButton(row);
        m_styleButton->setPopupMode(QToolButton::InstantPopup);
        m_styleButton->setAutoRaise(true);
        m_styleButton->setAccessibleName(tr("Text style"));
        m_styleButton->setToolTip(tr("Text style: Heading %1, Subheading %2, Body %3")
                                      .arg(QKeySequence(styleShortcut(NoteTextStyle::heading)).toString(QKeySequence::NativeText),
                                           QKeySequence(styleShortcut(NoteTextStyle::subheading)).toString(QKeySequence::NativeText),
                                           QKeySequence(styleShortcut(NoteTextStyle::body)).toString(QKeySequence::NativeText)));
        auto* menu = new QMenu(m_styleButton);
        for (const NoteTextStyle style : allNoteTextStyles) {
            QAction* item = menu->addAction(styleName(style));
            item->setCheckable(true);
            // Qt triggers neither of two active shortcuts with the same keys but reports them as
            // ambiguous, so only one of this item and the action below may answer across the
            // window.
            item->setShortcut(QKeySequence(styleShortcut(style)));
            item->setShortcutContext(Qt::WidgetShortcut); // shown in the menu; the action below answers
            connect(item, &QAction::triggered, this, [this, style] { emit textStyleChosen(style); });
            m_styleActions[style] = item;
            // The shortcuts work without opening the menu.
            auto* shortcut = new QAction(this);
            shortcut->setShortcut(QKeySequence(styleShortcut(style)));
            shortcut->setShortcutContext(Qt::WindowShortcut);
            connect(shortcut, &QAction::triggered, this, [this, style] { emit textStyleChosen(style); });
            // A shortcut works only once its action has been added to a widget; being its child is
            // not enough.
            addAction(shortcut);
        }
        m_styleButton->setMenu(menu);
        layout->addWidget(m_styleButton);
        layout->addWidget(separator());
    }
    addGroup({FormattingAction::bold, FormattingAction::italic, FormattingAction::underline,
              FormattingAction::strikethrough});
    layout->addWidget(separator());
    addGroup({FormattingAction::bulletList, FormattingAction::numberedList, FormattingAction::checkboxList});
    layout->addWidget(separator());
    addGroup({FormattingAction::outdent, FormattingAction::indent});
    layout->addWidget(separator());
    addGroup({FormattingAction::insertDate, FormattingAction::insertPhoto});
    layout->addStretch(1);

    const int height = row->sizeHint().height();
    scroll->setFixedHeight(height);

    // Where the strip is narrower than its buttons, this button at its end says so and offers
    // the ones cut off.
    m_more = new MenuToolButton(this);
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setIconSize(QSize(16, 16));
    m_more->setFocusPolicy(Qt::TabFocus);
    m_more->setAccessibleName(tr("More Formatting"));
    m_more->setToolTip(tr("More formatting: the buttons that do not fit"));
    auto* moreMenu = new QMenu(m_more);
    // Filled on opening rather than on every resize, so the entries match the width and state of
    // that moment.
    connect(moreMenu, &QMenu::aboutToShow, this, &MacFormattingToolbar::fillOverflowMenu);
    m_more->setMenu(moreMenu);
    m_more->hide();
    outer->addWidget(m_more);
    // Installed only now that m_more exists, since the filter leads to updateOverflowButton, which
    // uses it.
    row->installEventFilter(this);
    refresh();
}

void MacFormattingToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateOverflowButton();
}

// Catches changes that leave the toolbar's own size alone: a style name going from "Body" to
// "Subheading" widens its button and pushes the later ones right. The event is only watched, and
// still reaches the row.
bool MacFormattingToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        updateOverflowButton();
    return QWidget::eventFilter(watched, event);
}

void MacFormattingToolbar::updateOverflowButton()
{
    // The buttons are packed to the left of the strip, so where the last one ends does not
    // depend on how wide the strip is shown.
    QWidget* row = m_scroll->widget();
    row->layout()->activate(); // the buttons' places, before the row is first shown too
    const QToolButton* last = button(m_order.back());
    // QRect::right() is the last pixel inside, hence the 1. A last button at x 400, 30 wide, has
    // right() 429, so with the margin of 8 the strip needs 438.
    const int needed = last->geometry().right() + 1 + row->layout()->contentsMargins().right();
    // Compared with the whole toolbar, not the viewport: the viewport narrows once this button
    // shows, and measuring against it could keep the button visible after everything fits again.
    m_more->setVisible(needed > width());
}

bool MacFormattingToolbar::isCutOff(const QToolButton& shown) const
{
    // A button is cut off when the strip's edge hides some of what it shows (its symbol, or the
    // text style's word): a pixel of its frame under the edge leaves it whole to the eye and
    // pressable. Only the width counts: a style's padding may make a button a pixel taller.
    const QWidget* viewport = m_scroll->viewport();
    const int left = shown.mapTo(viewport, QPoint(0, 0)).x();
    // The smaller of the two widths keeps the inset below from going negative when the icon size
    // exceeds the button. A button without an icon counts in full, with no inset.
    const int face = shown.icon().isNull() ? shown.width() : std::min(shown.iconSize().width(), shown.width());
    const int inset = (shown.width() - face) / 2;
    // For example, a button 26 wide with a 16 pixel icon has an inset of 5. At x 100 its symbol
    // ends at 121, so a viewport of 122 shows it whole although its frame runs to 126.
    return left + inset < 0 || left + inset + face > viewport->width();
}

// Walks m_order so that the menu lists the actions as the strip does. The text style button is no
// FormattingAction and is handled by fillOverflowMenu.
std::vector<FormattingAction> MacFormattingToolbar::overflowActions() const
{
    std::vector<FormattingAction> cut;
    for (const FormattingAction action : m_order)
        if (isCutOff(*button(action)))
            cut.push_back(action);
    return cut;
}

void MacFormattingToolbar::fillOverflowMenu()
{
    QMenu* menu = m_more->menu();
    // Deletes the entries this menu owns. The text style submenu belongs to its button, so its
    // entry is only taken out and can be added again.
    menu->clear();
    if (m_styleButton && isCutOff(*m_styleButton))
        menu->addMenu(m_styleButton->menu())->setText(tr("Text Style"));
    for (const FormattingAction action : overflowActions()) {
        const QToolButton* shown = button(action);
        QAction* item = menu->addAction(shown->icon(), title(action));
        item->setEnabled(shown->isEnabled());
        // Only active entries become checkable, so the others show no empty box. Choosing one may
        // untick it here, which does not matter because the menu is rebuilt at the next opening.
        if (isActive(action, m_state)) {
            item->setCheckable(true);
            item->setChecked(true);
        }
        connect(item, &QAction::triggered, this, [this, action] { emit actionTriggered(action); });
    }
}

// The action is never disabled, so the host must expect undo or redo while the state says neither
// is possible.
void MacFormattingToolbar::addShortcut(FormattingAction action)
{
    const QString sequence = shortcutSequence(action);
    if (sequence.isEmpty())
        return;
    // Apart from the button, so that a disabled Undo or Redo still reaches the host by key.
    auto* shortcut = new QAction(this);
    shortcut->setShortcut(QKeySequence(sequence));
    shortcut->setShortcutContext(Qt::WindowShortcut);
    connect(shortcut, &QAction::triggered, this, [this, action] { emit actionTriggered(action); });
    addAction(shortcut);
}

void MacFormattingToolbar::setFormattingState(const FormattingState& state)
{
    m_state = state;
    refresh();
}

// Gives null for an action without a button. Callers that dereference the result pass entries of
// m_order, which addGroup fills together with m_buttons.
QToolButton* MacFormattingToolbar::button(FormattingAction action) const
{
    const auto found = m_buttons.find(action);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Commands that act once, such as undo or indent, have no on state. The state holds a single list
// type, so at most one list button is active.
bool MacFormattingToolbar::isActive(FormattingAction action, const FormattingState& state)
{
    switch (action) {
    case FormattingAction::bold: return state.isBold;
    case FormattingAction::italic: return state.isItalic;
    case FormattingAction::underline: return state.isUnderlined;
    case FormattingAction::strikethrough: return state.isStrikethrough;
    case FormattingAction::bulletList: return state.listType == FormattingState::ListType::bullet;
    case FormattingAction::numberedList: return state.listType == FormattingState::ListType::numbered;
    case FormattingAction::checkboxList: return state.listType == FormattingState::ListType::checkbox;
    default: return false;
    }
}

bool MacFormattingToolbar::isEnabled(FormattingAction action, const FormattingState& state)
{
    if (action == FormattingAction::undo)
        return state.canUndo;
    if (action == FormattingAction::redo)
        return state.canRedo;
    return true;
}

void MacFormattingToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Forgetting every look makes refresh redraw all buttons, and the overflow button with
        // them, in the new colours.
        m_drawnLooks.clear();
        refresh();
    }
}

void MacFormattingToolbar::refresh()
{
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);
    // Read before the loop, which fills the table; afterwards it would not be empty and the
    // overflow button would never get its icon.
    const bool drawingAll = m_drawnLooks.empty();
    for (const auto& [action, button] : m_buttons) {
        const bool active = isActive(action, m_state);
        const bool enabled = isEnabled(action, m_state);
        QColor colour = enabled ? (active ? accent : colours.color(QPalette::WindowText)) : colours.color(QPalette::PlaceholderText);
        if (!enabled)
            colour.setAlphaF(0.5);
        button->setEnabled(enabled);
        // `active` is kept beside the colour because a palette may use one colour for accent and
        // text; the background must still change then.
        const std::pair<QRgb, bool> look{colour.rgba(), active};
        // Setting a style sheet makes Qt restyle the button, so one whose look is unchanged is
        // skipped. Its enabled state has already been set above.
        if (const auto drawn = m_drawnLooks.find(action); drawn != m_drawnLooks.end() && drawn->second == look)
            continue;
        m_drawnLooks[action] = look;
        button->setIcon(toolbarIcon(systemImage(action), colour));
        button->setCheckable(false);
        QColor wash = accent;
        // The alpha becomes the leading byte of the #AARRGGBB name: 0.15 of 255 is about 38, hex
        // 26, so an accent of #0a84ff is written #260a84ff.
        wash.setAlphaF(0.15);
        // Both variants have the same padding, so switching a format on or off does not move the
        // neighbouring buttons.
        button->setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border-radius: 4px; padding: 4px 6px; }")
                                           .arg(wash.name(QColor::HexArgb))
                                     : QStringLiteral("QToolButton { border-radius: 4px; padding: 4px 6px; }"));
        button->setAccessibleDescription(active ? tr("On") : QString());
    }
    if (m_more && drawingAll) {
        m_more->setIcon(toolbarIcon(QStringLiteral("chevron.right.2"), colours.color(QPalette::WindowText)));
        m_more->setStyleSheet(QStringLiteral("QToolButton { border-radius: 4px; padding: 4px 6px; }"));
    }
    if (m_styleButton) {
        m_styleButton->setText(styleName(m_state.textStyle));
        m_styleButton->setAccessibleDescription(styleName(m_state.textStyle));
        // setChecked emits toggled but not triggered, so showing the host's state here does not
        // send textStyleChosen back to it.
        for (const auto& [style, item] : m_styleActions)
            item->setChecked(style == m_state.textStyle);
    }
}

} // namespace pellora
