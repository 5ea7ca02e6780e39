/*
 * Draws the voice-note button from three inputs: the agent's state, the model's readiness and the
 * reduce-motion flag. A change to one of them ends in refresh(), which works out the whole look
 * afresh and starts or stops the pulse timer. The timer feeds back into the same path: its tick
 * flips m_pulseDim and calls refresh() again to redraw the icon.
 */
#include "speech/views/VoiceToolbarButton.h"

#include "base/views/SymbolIcon.h"
#include "speech/WhisperModelService.h"
#include "speech/voice/VoiceAgentService.h"
#include "speech/voice/VoiceControlsAppearance.h"

#include <QPainter>
#include <QTimer>

namespace pellora {

VoiceToolbarButton::VoiceToolbarButton(VoiceAgentService& agent, WhisperModelService& models,
                                       std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
    , m_agent(&agent)
    , m_models(&models)
    , m_pulse(new QTimer(this))
{
    setObjectName(QStringLiteral("voiceNoteButton"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pulse->setInterval(600);
    connect(m_pulse, &QTimer::timeout, this, [this] {
        m_pulseDim = !m_pulseDim;
        refresh();
    });
    // An empty action is allowed; the click then does nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    connect(&agent, &VoiceAgentService::stateChanged, this, &VoiceToolbarButton::refresh);
    connect(&models, &WhisperModelService::isModelReadyChanged, this, &VoiceToolbarButton::refresh);
    refresh();
}

void VoiceToolbarButton::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    refresh();
}

bool VoiceToolbarButton::isPulsing() const
{
    return m_pulse->isActive();
}

void VoiceToolbarButton::refresh()
{
    // The QPointers turn null once a service is destroyed; the button then keeps its last look.
    if (!m_agent || !m_models)
        return;
    const VoiceToolbarAppearance look = voiceToolbarAppearance(m_agent->state(), m_models->isModelReady(), m_reduceMotion);
    setText(look.title);
    setAccessibleName(look.title);
    setToolTip(look.help);
    setAccessibleDescription(look.help);
    // Starting a running timer would restart its 600 ms, so a refresh in mid-beat must leave it
    // alone.
    if (look.pulses && !m_pulse->isActive())
        m_pulse->start();
    // Clearing the flag keeps the icon from staying faded when the pulse ends on a dim beat.
    if (!look.pulses) {
        m_pulse->stop();
        m_pulseDim = false;
    }
    const QColor red(0xDC, 0x26, 0x26);
    QIcon icon = symbolIcon(look.symbol, this);
    if (look.red || m_pulseDim) {
        // The stop look is red in its symbol as in its title, whatever colour the icon theme
        // drew it in; the pulse fades the symbol every other beat.
        const QPixmap drawn = icon.pixmap(iconSize(), devicePixelRatioF());
        QPixmap shown(drawn.size());
        // The size above is in device pixels, so the ratio must be carried over or the icon comes
        // out too large on a scaled display.
        shown.setDevicePixelRatio(drawn.devicePixelRatio());
        shown.fill(Qt::transparent);
        QPainter painter(&shown);
        painter.setOpacity(m_pulseDim ? 0.35 : 1.0);
        painter.drawPixmap(0, 0, drawn);
        if (look.red) {
            // Keeps the symbol's shape (and its fade), in red.
            painter.setOpacity(1.0);
            // SourceIn takes the colour from the fill and the alpha from what is already drawn: a
            // solid pixel faded to 0.35 becomes red at 0.35.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRectF(QPointF(0, 0), shown.deviceIndependentSize()), red);
        }
        painter.end();
        icon = QIcon(shown);
    }
    setIcon(icon);
    // The empty sheet gives the title its theme colour back.
    setStyleSheet(look.red ? QStringLiteral("QToolButton { color: %1; }").arg(red.name()) : QString());
}

} // namespace pellora
