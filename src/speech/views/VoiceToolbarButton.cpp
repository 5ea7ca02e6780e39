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
    if (!m_agent || !m_models)
        return;
    const VoiceToolbarAppearance look = voiceToolbarAppearance(m_agent->state(), m_models->isModelReady(), m_reduceMotion);
    setText(look.title);
    setAccessibleName(look.title);
    setToolTip(look.help);
    setAccessibleDescription(look.help);
    if (look.pulses && !m_pulse->isActive())
        m_pulse->start();
    if (!look.pulses) {
        m_pulse->stop();
        m_pulseDim = false;
    }
    QIcon icon = symbolIcon(look.symbol, this);
    if (m_pulseDim) {
        // The pulse: the symbol fades every other beat.
        const QPixmap full = icon.pixmap(iconSize());
        QPixmap faded(full.size());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.35);
        painter.drawPixmap(0, 0, full);
        painter.end();
        icon = QIcon(faded);
    }
    setIcon(icon);
    setStyleSheet(look.red ? QStringLiteral("QToolButton { color: #dc2626; }") : QString());
}

} // namespace pellora
