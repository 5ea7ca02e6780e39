/*
 * Runs a voice note as a chain of waits, each step started when the one before it is over. start()
 * leads through permission, model load and first prompt to listening; each turn then passes
 * through listen(), finishListening(), transcribeAndHandle() and handleTranscript(), with
 * perform() for spoken commands, until saveNote() hands the note over. Late steps are held back by
 * two guards: the run counter for the start and the last prompt, and the turn's shared flag for
 * what lies between. stop() trips both.
 */
#include "speech/voice/VoiceAgentService.h"

#include "base/FutureDelivery.h"
#include "store/Note.h"

#include <QPointer>

#include <type_traits>

namespace pellora {

namespace {

using Kind = VoiceAgentState::Kind;

const QString kNoModel = QStringLiteral("Whisper model not downloaded. Please download it in Settings.");
const QString kNoMicrophone = QStringLiteral("Microphone access is required for voice dictation.");
const QString kRetryPrompt = QStringLiteral("I didn't catch that. Please try again.");

// The dialogue's next step, with the wait's value, once the wait is over: from the event loop,
// and only while the service exists (it may go at quit with a prompt or a take under way). A
// cancelled wait has no value and no next step.
template <typename T, typename Step>
void afterwards(QObject* service, const QFuture<T>& wait, Step step)
{
    whenFinished(service, wait, [step = std::move(step)](const QFuture<T>& done) mutable {
        if (done.isCanceled())
            return;
        // A QFuture<void> has no result to read, so its step takes no argument; the spoken prompts
        // and pauses are waited for this way.
        if constexpr (std::is_void_v<T>)
            step();
        else
            step(done.result());
    });
}

} // namespace

VoiceAgentService::VoiceAgentService(VoiceAgentPorts ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
}

VoiceAgentService::~VoiceAgentService()
{
    if (m_agentTask)
        m_agentTask->cancelled = true;
}

float VoiceAgentService::currentPowerDB() const
{
    // Without a meter the level reads as -160, which microphoneWarning() takes for silence while
    // listening.
    return m_ports.currentPowerDB ? m_ports.currentPowerDB() : -160.0f;
}

void VoiceAgentService::setOnNoteSaved(NoteSaveHandler handler)
{
    m_onNoteSaved = std::move(handler);
}

void VoiceAgentService::setState(const VoiceAgentState& state)
{
    // Equality includes the message, so a second error with other words is still announced, while
    // stop() on an idle service emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void VoiceAgentService::setStyle(VoiceNoteStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit styleChanged();
}

void VoiceAgentService::setNoteField(QString& field, const QString& value)
{
    // Null and empty strings compare equal in Qt, so clearing a field that is already empty stays
    // silent.
    if (field == value)
        return;
    field = value;
    emit noteChanged();
}

void VoiceAgentService::start()
{
    // An error still on show is not idle either, so a new start has to wait for the reset or a
    // stop().
    if (!m_state.isIdle())
        return;
    // Read once per voice note: later steps use m_style, so a settings change midway does not
    // switch the dialogue.
    const VoiceNoteStyle style = m_ports.style();
    setStyle(style);
    m_ports.setSilenceDuration(style == VoiceNoteStyle::guided ? guidedSilenceSeconds : quickSilenceSeconds);

    // Checked before the fields are cleared, so a start refused here leaves the previous note's
    // text in place.
    if (!m_ports.checkModelAvailability()) {
        failWith(kNoModel);
        return;
    }

    setNoteField(m_titleText, QString());
    setNoteField(m_bodyText, QString());
    if (!m_tags.isEmpty()) {
        m_tags.clear();
        emit noteChanged();
    }
    setNoteField(m_selectedColor, defaultColor);
    setNoteField(m_selectedColorName, defaultColorName);

    // Copied into the steps that follow. If this run is 5 and stop() makes the counter 6, the
    // permission answer for run 5 finds a mismatch and returns without loading the model.
    const qint64 generation = ++m_sessionGeneration;
    setState(VoiceAgentState::of(Kind::greeting));

    afterwards(this, m_ports.requestMicrophonePermission(), [this, generation](bool granted) {
        if (m_sessionGeneration != generation)
            return;
        if (!granted) {
            failWith(kNoMicrophone);
            return;
        }
        afterwards(this, m_ports.loadModel(m_ports.modelFolder()), [this, generation](const std::optional<QString>& failure) {
            if (failure) {
                if (m_sessionGeneration == generation)
                    failWith(QStringLiteral("Failed to load Whisper model: ") + *failure);
                return;
            }
            if (m_sessionGeneration != generation) {
                // Stopped while loading: nothing may keep the model, unless a newer voice note uses it.
                if (m_state.isIdle())
                    m_ports.releaseModel();
                return;
            }
            const bool guided = m_style == VoiceNoteStyle::guided;
            const QString prompt = guided ? QStringLiteral("What would you like to title your note?")
                                          : QStringLiteral("Go ahead.");
            afterwards(this, m_ports.speak(prompt), [this, generation, guided] {
                if (m_sessionGeneration != generation)
                    return;
                // Set before listen(), whose failure puts an error state in its place; the other
                // way round, the listening state would cover the error.
                setState(VoiceAgentState::of(guided ? Kind::listeningTitle : Kind::listeningBody));
                listen();
            });
        });
    });
}

void VoiceAgentService::listen()
{
    // The callback runs at a time the port chooses, so it holds a QPointer and tests it when the
    // queued call runs.
    QPointer<VoiceAgentService> self(this);
    const std::optional<QString> failure = m_ports.startRecording([self] {
        // A hop of its own, so the recording's check has finished before the turn ends.
        QMetaObject::invokeMethod(
            self, [self] {
                if (self)
                    self->finishListening();
            },
            Qt::QueuedConnection);
    });
    if (failure)
        failWith(QStringLiteral("Recording failed: ") + *failure);
}

void VoiceAgentService::finishListening()
{
    // Next and the end-of-speech callback can both end one turn; the first moves the state out of
    // listening, and the second then does nothing.
    if (!m_state.isListening())
        return;
    // Copied before the state moves on: it decides how the text is understood and where a retry
    // returns to.
    const VoiceAgentState listening = m_state;
    setState(listening.processingPartner());
    // The previous turn has reached its last step already; it is replaced, not cancelled.
    m_agentTask = std::make_shared<Turn>();
    transcribeAndHandle(m_agentTask, listening);
}

// Each step holds the turn by shared pointer, so the flag set by stop() is still readable after
// m_agentTask has let go of it.
void VoiceAgentService::transcribeAndHandle(const TurnPtr& turn, VoiceAgentState listening)
{
    afterwards(this, m_ports.stopRecordingAndTranscribe(), [this, turn, listening](const TakeOutcome& outcome) {
        if (turn->cancelled)
            return;
        // Tested before the text, so that a failed transcription is not taken for a silent take
        // and asked for again.
        if (outcome.failure) {
            failWith(QStringLiteral("Transcription error: ") + *outcome.failure);
            return;
        }
        if (outcome.text.isEmpty()) {
            // Not a failure of the voice note: the same turn is tried again, with no reset.
            setState(VoiceAgentState::error(QStringLiteral("Could not hear you. ") + m_ports.lastDiagnostic()));
            afterwards(this, m_ports.speak(kRetryPrompt), [this, turn, listening] {
                if (turn->cancelled)
                    return;
                // The pause follows the spoken prompt and keeps the diagnostic on show for two
                // more seconds. The flag is tested after both waits, since stop() can fall in
                // either.
                afterwards(this, m_ports.sleep(retryPauseMs), [this, turn, listening] {
                    if (turn->cancelled)
                        return;
                    setState(listening);
                    listen();
                });
            });
            return;
        }
        handleTranscript(turn, outcome.text, listening);
    });
}

void VoiceAgentService::promptThenListen(const TurnPtr& turn, const QString& prompt, VoiceAgentState::Kind listening)
{
    afterwards(this, m_ports.speak(prompt), [this, turn, listening] {
        if (turn->cancelled)
            return;
        setState(VoiceAgentState::of(listening));
        listen();
    });
}

void VoiceAgentService::handleTranscript(const TurnPtr& turn, const QString& text, VoiceAgentState listening)
{
    // Decided by the state the take was made in, because m_state is already its processing
    // partner. A title take "Groceries" fills the title, shows confirmTitle and leads to
    // listeningBody.
    switch (listening.kind) {
    case Kind::listeningTitle:
        setNoteField(m_titleText, text);
        setState(VoiceAgentState::of(Kind::confirmTitle));
        promptThenListen(turn, QStringLiteral("Got it: ") + text + QStringLiteral(". Now tell me the body of your note."),
                         Kind::listeningBody);
        return;
    case Kind::listeningBody:
        // Quick style has no further turns: the single take is formatted and saved with no title,
        // no tags and the default colour.
        if (m_style == VoiceNoteStyle::quick) {
            setNoteField(m_bodyText, formatDictatedText(text));
            saveNote();
            return;
        }
        // Kept as transcribed; after a redo, the new take replaces the earlier body here.
        setNoteField(m_bodyText, text);
        setState(VoiceAgentState::of(Kind::confirmBody));
        promptThenListen(turn,
                         QStringLiteral("Body captured. Just say a tag like shopping or work, a color, or say save to finish."),
                         Kind::listeningCommand);
        return;
    case Kind::listeningCommand:
        perform(turn, parseCommand(text));
        return;
    default:
        return;
    }
}

void VoiceAgentService::perform(const TurnPtr& turn, const AgentCommand& command)
{
    // Each command but save ends in another prompt and take, so the guided dialogue goes round
    // until a save, a stop or a failure.
    switch (command.kind) {
    case AgentCommand::Kind::addTag:
        // The comparison is exact, so tags differing only in case count as two. A repeated tag
        // changes nothing and emits nothing, but gets the same spoken answer.
        if (!m_tags.contains(command.tag, Qt::CaseSensitive)) {
            m_tags.append(command.tag);
            emit noteChanged();
        }
        promptThenListen(turn, QStringLiteral("Tag ") + command.tag + QStringLiteral(" added. Say another tag, a color, or save."),
                         Kind::listeningCommand);
        return;
    case AgentCommand::Kind::setColor:
        setNoteField(m_selectedColor, command.colorHex);
        setNoteField(m_selectedColorName, command.colorName);
        promptThenListen(turn,
                         QStringLiteral("Color set to ") + command.colorName
                             + QStringLiteral(". Say a tag, another color, or save."),
                         Kind::listeningCommand);
        return;
    case AgentCommand::Kind::save:
        saveNote();
        return;
    case AgentCommand::Kind::redoBody:
        // The old body stays until the new take arrives; title, tags and colour are kept, and the
        // dialogue then returns to commands.
        promptThenListen(turn, QStringLiteral("Tell me the note body again."), Kind::listeningBody);
        return;
    case AgentCommand::Kind::unrecognized:
        promptThenListen(turn,
                         QStringLiteral("I didn't catch that. Say a tag name, a color like blue or green, or say save."),
                         Kind::listeningCommand);
        return;
    }
}

void VoiceAgentService::saveNote()
{
    // An empty title becomes no title, which is what quick style gives, since start() clears the
    // field and no title turn fills it.
    auto note = std::make_unique<Note>(m_bodyText, m_titleText.isEmpty() ? std::nullopt : std::optional(m_titleText),
                                       m_selectedColor, m_tags);
    // Handed over before anything is shown or spoken, so that "Saved" comes only once the note is
    // in the file, and a stop during the last prompt keeps the note.
    const std::optional<QString> notWritten = m_onNoteSaved ? m_onNoteSaved(std::move(note)) : std::nullopt;
    QString prompt;
    if (notWritten) {
        // The note stays with the store, which writes it when it can; its sentence says so.
        setState(VoiceAgentState::error(*notWritten));
        // Shown and spoken alike. No timed reset is scheduled, because the end of this prompt
        // brings the state back to idle.
        prompt = *notWritten;
    } else {
        setState(VoiceAgentState::of(Kind::saving));
        prompt = m_style == VoiceNoteStyle::guided ? QStringLiteral("Okay, message saved.") : QStringLiteral("Saved.");
    }

    const qint64 generation = m_sessionGeneration;
    afterwards(this, m_ports.speak(prompt), [this, generation] {
        // A save under way ends in idle; a stop meanwhile has done that already, and a voice
        // note started after it is left alone.
        if (m_sessionGeneration != generation)
            return;
        // Released before idle is announced: if a slot started a new voice note on that signal, a
        // later release would fall into the new run.
        m_ports.releaseModel();
        setState(VoiceAgentState::of(Kind::idle));
    });
}

void VoiceAgentService::failWith(const QString& message)
{
    // For errors that end the voice note. The silent-take retry and a refused save set their error
    // state directly, having their own way onward.
    setState(VoiceAgentState::error(message));
    scheduleErrorReset();
}

void VoiceAgentService::scheduleErrorReset()
{
    afterwards(this, m_ports.sleep(errorResetMs), [this] {
        // A stop() during the three seconds has already cleaned up and made the state idle, so
        // nothing is left to do.
        if (!m_state.isError())
            return;
        m_ports.cancelRecording();
        m_ports.releaseModel();
        setState(VoiceAgentState::of(Kind::idle));
    });
}

void VoiceAgentService::stop()
{
    // Both guards are tripped before the ports are told to stop, so a wait that ends because
    // speech or recording was cut short finds its step void.
    ++m_sessionGeneration;
    if (m_agentTask) {
        m_agentTask->cancelled = true;
        m_agentTask.reset();
    }
    m_ports.stopSpeaking();
    m_ports.cancelRecording();
    m_ports.releaseModel();
    setState(VoiceAgentState::of(Kind::idle));
}

} // namespace pellora
