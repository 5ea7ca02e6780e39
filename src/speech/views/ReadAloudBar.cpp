/*
 * A row of controls that drives the player and mirrors its state. Clicks call the player directly
 * and do not touch the bar; the player's state signal then brings the pause button and speed menu
 * up to date. Sizes and colours are set apart from that, in one step that runs at construction, on
 * a new text size and on a palette change. The player is held by a guarded pointer, so the
 * controls do nothing once it is gone.
 */
#include "speech/views/ReadAloudBar.h"

#include "base/views/MenuToolButton.h"
#include "base/views/SymbolIcon.h"
#include "speech/readaloud/ReadAloudPlayer.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace pellora {

namespace {

// The button belongs to the parent. The name serves both as tooltip and as the accessible name,
// since the button shows only an icon.
QToolButton* controlButton(const QString& symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol, parent));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ReadAloudBar::ReadAloudBar(ReadAloudPlayer& player, QWidget* parent)
    : QWidget(parent)
    , m_player(&player)
{
    setObjectName(QStringLiteral("readAloudBar"));
    setAccessibleName(QStringLiteral("Read aloud controls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);

    m_previous = controlButton(QStringLiteral("backward.end.fill"), QStringLiteral("Previous paragraph"), this);
    m_pause = controlButton(QStringLiteral("pause.fill"), QStringLiteral("Pause reading"), this);
    m_next = controlButton(QStringLiteral("forward.end.fill"), QStringLiteral("Next paragraph"), this);
    m_stop = controlButton(QStringLiteral("xmark"), QStringLiteral("Stop reading"), this);

    m_speed = new MenuToolButton(this);
    m_speed->setAccessibleName(QStringLiteral("Reading speed"));
    m_speed->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(QStringLiteral("Speed"), m_speed);
    // The group is exclusive by default, so picking one speed unticks the others.
    auto* speeds = new QActionGroup(menu);
    for (ReadAloudSpeed speed : allReadAloudSpeeds) {
        QAction* action = menu->addAction(label(speed));
        action->setCheckable(true);
        // refresh() compares this number with the player's speed to decide which entry is ticked.
        action->setData(int(speed));
        speeds->addAction(action);
        // Uses triggered, which setChecked() does not emit, so the ticks set by refresh() never
        // call back into the player.
        connect(action, &QAction::triggered, this, [this, speed] {
            if (m_player)
                m_player->setSpeed(speed);
        });
    }
    m_speed->setMenu(menu);

    row->addWidget(m_previous);
    row->addWidget(m_pause);
    row->addWidget(m_next);
    row->addSpacing(8);
    row->addStretch(1);
    row->addWidget(m_speed);
    row->addWidget(m_stop);

    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->skip(-1);
    });
    connect(m_pause, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->togglePause();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->skip(1);
    });
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->stop();
    });
    connect(&player, &ReadAloudPlayer::stateChanged, this, &ReadAloudBar::refresh);
    // Both calls touch the buttons and the speed menu, so they come after all of these have been
    // made.
    applySide();
    refresh();
}

double ReadAloudBar::controlSide(double scaledSide)
{
    // For example 30 becomes 44, 48 stays 48 and 80 becomes 68.
    return std::clamp(scaledSide, 44.0, 68.0);
}

void ReadAloudBar::setScaledSide(double scaledSide)
{
    // Kept as given; the limits are applied in applySide() each time it is used.
    m_scaledSide = scaledSide;
    applySide();
}

// Derives all measures from one side, cutting fractions off. A side of 48 gives icons of 19 (from
// 19.2), a pause icon of 24 and a speed button at least 36 high.
void ReadAloudBar::applySide()
{
    const double side = controlSide(m_scaledSide);
    // The style sheets below go on the child buttons, so they leave the bar's own palette, read
    // here, as it is.
    const QColor accent = palette().color(QPalette::Highlight);
    for (QToolButton* button : {m_previous, m_next, m_stop}) {
        button->setFixedSize(int(side), int(side));
        button->setIconSize(QSize(int(side * 0.4), int(side * 0.4)));
    }
    m_pause->setFixedSize(int(side), int(side));
    m_pause->setIconSize(QSize(int(side * 0.5), int(side * 0.5)));
    // A radius of half the side makes the button a circle.
    m_pause->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: %2px; }")
                               .arg(accent.name())
                               .arg(int(side / 2)));
    m_speed->setMinimumHeight(int(side * 0.75));
    // The radius, 0.375 of the side, is half the minimum height of 0.75, which gives rounded ends:
    // 18 for a height of 36 at side 48.
    m_speed->setStyleSheet(QStringLiteral("QToolButton { background: rgba(%1,%2,%3,0.15); border-radius: %4px; padding: 0 12px;"
                                          " font-weight: 600; } QToolButton::menu-indicator { image: none; }")
                               .arg(accent.red())
                               .arg(accent.green())
                               .arg(accent.blue())
                               .arg(int(side * 0.375)));
}

void ReadAloudBar::refresh()
{
    if (!m_player)
        return;
    // Stopping also clears the paused state, so the button returns to "Pause reading" by itself.
    const bool paused = m_player->isPaused();
    m_pause->setIcon(symbolIcon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"), this));
    const QString pauseName = paused ? QStringLiteral("Resume reading") : QStringLiteral("Pause reading");
    m_pause->setAccessibleName(pauseName);
    m_pause->setToolTip(pauseName);
    const QString speed = label(m_player->speed());
    m_speed->setText(speed);
    m_speed->setAccessibleDescription(speed); // the control's value for assistive technology
    // The menu holds nothing but the speed entries. An entry added without data would convert to
    // 0, the number of slow.
    for (QAction* action : m_speed->menu()->actions())
        action->setChecked(action->data().toInt() == int(m_player->speed()));
}

void ReadAloudBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The controls' colours come from the palette: light and dark switch while the app runs.
    if (event->type() == QEvent::PaletteChange)
        applySide();
}

void ReadAloudBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bar paints its own background from the current palette, so this part needs no update in
    // applySide().
    painter.fillRect(rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight()); // the divider along the top edge
}

} // namespace pellora
