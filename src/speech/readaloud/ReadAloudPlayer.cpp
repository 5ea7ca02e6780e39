/*
 * Speaks a list of passages one utterance at a time and announces its state through signals.
 * Starting fills the state and speaks the first passage; each finished utterance moves the index
 * on and speaks the next, until the list runs out and the reading is cleared. Synthesizer reports
 * are queued to this object and compared with the current utterance, so late ones have no effect.
 * Fields are set one by one and each change is signalled at once, so a directly connected listener
 * can run between two of them.
 */
#include "speech/readaloud/ReadAloudPlayer.h"

#include "base/Settings.h"
#include "platform/PulseAudio.h"
#include "speech/EspeakSynthesisEngine.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace pellora {

namespace {

const QString kAppName = QStringLiteral("Pellora AI");
const QString kArtist = QStringLiteral("Read aloud by Pellora AI");

} // namespace

// A stored speed that matches no known raw value falls back to normal. The engine and the output
// factory are filled in before the synthesizer is built, because it is given both.
ReadAloudPlayer::ReadAloudPlayer(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_speed(readAloudSpeedFromRaw(Settings::shared().readAloudSpeed()).value_or(ReadAloudSpeed::normal))
{
    if (!m_environment.engine)
        m_environment.engine = espeakSynthesisEngine();
    if (!m_environment.makeOutput)
        m_environment.makeOutput = [] { return PulseAudio::makeOutput(); };

    // Reports hop to the GUI thread; those queued for a player that is gone are dropped with it.
    SpeechSynthesizer::Delegate delegate;
    delegate.willSpeakRange = [this](SpeechSynthesizer::UtteranceID id, TextRange range) {
        QMetaObject::invokeMethod(this, [this, id, range] { updateSpokenRange(id, range); }, Qt::QueuedConnection);
    };
    delegate.didFinish = [this](SpeechSynthesizer::UtteranceID id) {
        QMetaObject::invokeMethod(this, [this, id] { handleUtteranceFinished(id); }, Qt::QueuedConnection);
    };
    m_synthesizer = std::make_unique<SpeechSynthesizer>(m_environment.engine, m_environment.makeOutput, delegate);
}

ReadAloudPlayer::~ReadAloudPlayer()
{
    // The callbacks capture this, so the synthesizer goes while the rest of the object is still
    // whole.
    m_synthesizer.reset();
}

ReadAloudPlayer& ReadAloudPlayer::shared()
{
    // The application object owns the player. The pointer turns null when that object deletes it,
    // so it is never left dangling.
    static QPointer<ReadAloudPlayer> instance;
    if (!instance)
        instance = new ReadAloudPlayer(Environment{}, QCoreApplication::instance());
    return *instance;
}

// Both parameters must deduce the same T, which is why callers write qsizetype(0) or
// std::optional<QString>(...) in full.
template <class T>
void ReadAloudPlayer::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit stateChanged();
}

void ReadAloudPlayer::start(const QString& sourceID, const QString& title, const QList<ReadAloudPassage>& passages)
{
    stop();
    if (passages.isEmpty())
        return;
    assign(m_sourceID, std::optional<QString>(sourceID));
    assign(m_title, title);
    assign(m_passages, passages);
    assign(m_index, qsizetype(0));
    // Set after the source, passages and index, so a listener that sees an active reading also
    // finds its data.
    assign(m_isActive, true);
    assign(m_isPaused, false);
    speakCurrentPassage();
}

void ReadAloudPlayer::stop()
{
    if (!m_isActive)
        return;
    // Goes first: a listener that calls stop() from this signal returns at once. The title and
    // index keep their last values until the next start.
    assign(m_isActive, false);
    assign(m_isPaused, false);
    setSpokenRange(std::nullopt);
    assign(m_sourceID, std::optional<QString>());
    assign(m_passages, QList<ReadAloudPassage>());
    m_currentUtterance.reset();
    m_synthesizer->stopSpeaking();
    setNowPlaying(std::nullopt);
}

void ReadAloudPlayer::speakCurrentPassage()
{
    if (!m_isActive || m_index >= m_passages.size()) {
        stop();
        return;
    }
    SpeechSynthesizer::Utterance utterance;
    utterance.text = m_passages[m_index].spoken;
    utterance.wordsPerMinute = wordsPerMinute(m_speed);
    utterance.postUtteranceDelayMs = postUtteranceDelayMs;
    // The chosen voice when it is installed; otherwise the engine's default speaks. Before the
    // engine has read its voices the choice goes as it is: the engine speaks an unknown voice
    // in its default.
    const QString voice = Settings::shared().ttsVoiceIdentifier();
    const std::optional<std::vector<SpeechVoice>> installed = m_environment.engine->voices();
    if (!installed || std::any_of(installed->begin(), installed->end(),
                                  [&](const SpeechVoice& known) { return known.identifier == voice; }))
        utterance.voiceIdentifier = voice;

    if (m_synthesizer->isSpeaking())
        m_synthesizer->stopSpeaking();
    // From here on, reports that carry the replaced utterance's id no longer match and are
    // ignored.
    m_currentUtterance = m_synthesizer->speak(std::move(utterance));
    setSpokenRange(std::nullopt);
    // The utterance id is not set through assign(), so a restart at the same index would otherwise
    // go unannounced.
    emit stateChanged();
    updateNowPlaying();
}

void ReadAloudPlayer::updateSpokenRange(SpeechSynthesizer::UtteranceID utterance, TextRange range)
{
    if (!m_isActive || m_currentUtterance != utterance || m_index >= m_passages.size())
        return;
    setSpokenRange(sourceRangeOfSpokenRange(m_passages[m_index], range));
}

void ReadAloudPlayer::handleUtteranceFinished(SpeechSynthesizer::UtteranceID utterance)
{
    // The end of a replaced utterance (a skip, a speed change, a new start) changes nothing.
    if (!m_isActive || m_currentUtterance != utterance)
        return;
    // With three passages the index goes from 2 to 3 at the end; listeners see that value before
    // stop() runs.
    assign(m_index, m_index + 1);
    if (m_index < m_passages.size())
        speakCurrentPassage();
    else
        stop();
}

void ReadAloudPlayer::skip(int delta)
{
    if (!m_isActive)
        return;
    // At index 0, skip(-1) gives -1, which is raised to 0 and restarts the first passage. At index
    // 2 of 3, skip(1) gives 3 and ends the reading.
    const qsizetype next = m_index + delta;
    if (next >= m_passages.size()) {
        stop();
        return;
    }
    assign(m_index, std::max<qsizetype>(next, 0));
    // A skip while paused also resumes.
    assign(m_isPaused, false);
    speakCurrentPassage();
}

void ReadAloudPlayer::togglePause()
{
    if (!m_isActive)
        return;
    if (m_isPaused) {
        assign(m_isPaused, false);
        // When the synthesizer reports that it could not continue, the passage is spoken again
        // from its beginning.
        if (!m_synthesizer->continueSpeaking())
            speakCurrentPassage();
    } else {
        assign(m_isPaused, true);
        m_synthesizer->pauseSpeaking();
    }
    updateNowPlaying();
}

void ReadAloudPlayer::setSpeed(ReadAloudSpeed speed)
{
    if (speed == m_speed)
        return;
    // Set before speaking again, since speakCurrentPassage() takes the rate from this field.
    assign(m_speed, speed);
    Settings::shared().setReadAloudSpeed(rawValue(speed));
    // While paused only the setting changes: the paused utterance goes on at its own rate.
    if (m_isActive && !m_isPaused)
        speakCurrentPassage();
}

void ReadAloudPlayer::mediaCommand(MediaCommand command)
{
    if (!m_isActive)
        return;
    // Play and pause toggle only when the state differs, so a repeated command changes nothing.
    switch (command) {
    case MediaCommand::play:
        if (m_isPaused)
            togglePause();
        return;
    case MediaCommand::pause:
        if (!m_isPaused)
            togglePause();
        return;
    case MediaCommand::togglePlayPause:
        togglePause();
        return;
    case MediaCommand::nextTrack:
        skip(1);
        return;
    case MediaCommand::previousTrack:
        skip(-1);
        return;
    }
}

void ReadAloudPlayer::updateNowPlaying()
{
    // togglePause() can end the reading on its way here; this keeps a cleared panel from being
    // filled again.
    if (!m_isActive)
        return;
    setNowPlaying(NowPlaying{m_title.isEmpty() ? kAppName : m_title, kArtist, m_isPaused ? 0.0 : 1.0});
}

void ReadAloudPlayer::setNowPlaying(const std::optional<NowPlaying>& value)
{
    if (m_nowPlaying == value)
        return;
    m_nowPlaying = value;
    emit nowPlayingChanged();
}

void ReadAloudPlayer::setSpokenRange(const std::optional<TextRange>& range)
{
    if (m_spokenRange == range)
        return;
    m_spokenRange = range;
    emit spokenRangeChanged();
}

} // namespace pellora
