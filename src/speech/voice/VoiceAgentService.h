#pragma once

#include "speech/voice/AgentCommand.h"
#include "speech/voice/VoiceAgentPorts.h"
#include "speech/voice/VoiceAgentState.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pellora {

class Note;

// Makes a note from speech through a short spoken dialogue: speaks a prompt, listens until the
// user stops talking (or presses Next), transcribes the take, acts on it and speaks the next
// prompt, until the note is handed to onNoteSaved. Quick style: one dictated take becomes the
// body. Guided style: a title, the body, then spoken commands (a tag, a colour, the body again,
// save). The service never touches the store.
//
// GUI thread only. Every step after a wait checks that it still applies: the start sequence
// against the run counter (sessionGeneration), a turn against its own cancellation flag, so the
// late steps of a stopped voice note change nothing.
class VoiceAgentService : public QObject {
    Q_OBJECT

public:
    static constexpr double guidedSilenceSeconds = 1.8;
    static constexpr double quickSilenceSeconds = 3.5;
    static constexpr int retryPauseMs = 2000;
    static constexpr int errorResetMs = 3000;
    static inline const QString defaultColor = QStringLiteral("#fef08a");
    static inline const QString defaultColorName = QStringLiteral("Yellow");

    explicit VoiceAgentService(VoiceAgentPorts ports, QObject* parent = nullptr);
    ~VoiceAgentService() override;

    // Runs the start of a voice note up to its first listening state; does nothing while one runs.
    void start();
    // Ends the voice note at once, whatever it is doing. The note fields stay until the next start.
    void stop();
    // Ends the current listening turn now (Next); nothing outside the listening states.
    void finishListening();

    const VoiceAgentState& state() const { return m_state; }
    QString statusText() const { return voiceAgentStatusText(m_state, m_style); }
    const QString& titleText() const { return m_titleText; }
    const QString& bodyText() const { return m_bodyText; }
    const QStringList& tags() const { return m_tags; }
    const QString& selectedColor() const { return m_selectedColor; }
    const QString& selectedColorName() const { return m_selectedColorName; }
    VoiceNoteStyle style() const { return m_style; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    // The power of the microphone's latest block, for the overlay's no-sound warning.
    float currentPowerDB() const;

    // Receives each finished note (not yet in any store) and stores it; returns none once the note
    // is in the file, else the store's sentence, which the dialogue says instead of "Saved.".
    // Without a handler the note is dropped.
    using NoteSaveHandler = std::function<std::optional<QString>(std::unique_ptr<Note>)>;
    void setOnNoteSaved(NoteSaveHandler handler);

signals:
    void stateChanged();
    void styleChanged();
    // The title, body, tags or colour changed.
    void noteChanged();

private:
    // One turn's work; stop() cancels the current one.
    struct Turn {
        bool cancelled = false;
    };
    using TurnPtr = std::shared_ptr<Turn>;

    void setState(const VoiceAgentState& state);
    void setStyle(VoiceNoteStyle style);
    void setNoteField(QString& field, const QString& value);

    void listen();
    void transcribeAndHandle(const TurnPtr& turn, VoiceAgentState listening);
    void handleTranscript(const TurnPtr& turn, const QString& text, VoiceAgentState listening);
    void perform(const TurnPtr& turn, const AgentCommand& command);
    void saveNote();
    void scheduleErrorReset();
    void failWith(const QString& message);
    // Speaks the prompt; then, unless the turn was cancelled meanwhile, enters the listening state.
    void promptThenListen(const TurnPtr& turn, const QString& prompt, VoiceAgentState::Kind listening);

    VoiceAgentPorts m_ports;
    VoiceAgentState m_state;
    QString m_titleText;
    QString m_bodyText;
    QStringList m_tags;
    QString m_selectedColor = defaultColor;
    QString m_selectedColorName = defaultColorName;
    VoiceNoteStyle m_style = VoiceNoteStyle::quick;
    NoteSaveHandler m_onNoteSaved;
    TurnPtr m_agentTask;
    qint64 m_sessionGeneration = 0;
};

} // namespace pellora
