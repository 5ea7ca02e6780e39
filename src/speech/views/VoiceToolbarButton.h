#pragma once

#include <QPointer>
#include <QToolButton>

#include <functional>

class QTimer;

namespace pellora {

class VoiceAgentService;
class WhisperModelService;

// The main window's voice-note button: "Voice Note" with a microphone while idle (crossed out,
// with a hint, while no speech model is on disk), "Stop Voice Note" in red while a voice note
// runs, pulsing while it listens. Never disabled: pressing it runs the window's own toggle.
class VoiceToolbarButton : public QToolButton {
    Q_OBJECT

public:
    VoiceToolbarButton(VoiceAgentService& agent, WhisperModelService& models, std::function<void()> action,
                       QWidget* parent = nullptr);

    void setReduceMotion(bool reduce);
    bool isPulsing() const;

private:
    void refresh();

    QPointer<VoiceAgentService> m_agent;
    QPointer<WhisperModelService> m_models;
    QTimer* m_pulse = nullptr;
    bool m_pulseDim = false;
    bool m_reduceMotion = false;
};

} // namespace pellora
