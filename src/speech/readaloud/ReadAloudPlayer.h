#pragma once

#include "base/TextRange.h"
#include "platform/AudioOutput.h"
#include "speech/SpeechSynthesisEngine.h"
#include "speech/SpeechSynthesizer.h"
#include "speech/readaloud/ReadAloudPassage.h"
#include "speech/readaloud/ReadAloudSpeed.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace pellora {

// Reads a note (its title, then each paragraph) or a chat answer aloud, one passage at a time,
// and publishes what it reads, whether it is paused and the range of the source text being
// spoken, so a view can highlight the word. One player serves the whole app (shared()), so
// starting a reading stops the previous one. It also publishes what a media-controls panel shows
// (nowPlaying) and takes its commands (mediaCommand).
//
// GUI thread only. The synthesizer reports on its own thread; each report hops here and is
// dropped unless its utterance is still the current one.
class ReadAloudPlayer : public QObject {
    Q_OBJECT

public:
    struct Environment {
        std::shared_ptr<SpeechSynthesisEngine> engine; // empty: espeak-ng
        AudioOutputFactory makeOutput;                 // empty: PulseAudio
    };

    // What a media-controls panel shows while a reading is under way.
    struct NowPlaying {
        QString title;  // the reading's title, or "Pellora AI" when it has none
        QString artist; // "Read aloud by Pellora AI"
        double playbackRate = 1.0; // 0 while paused

        friend bool operator==(const NowPlaying&, const NowPlaying&) = default;
    };

    enum class MediaCommand { play, pause, togglePlayPause, nextTrack, previousTrack };

    static constexpr int postUtteranceDelayMs = 150;

    explicit ReadAloudPlayer(Environment environment, QObject* parent = nullptr);
    ~ReadAloudPlayer() override;

    // The app's one player, made on first use (on the GUI thread) and kept until the application
    // object goes.
    static ReadAloudPlayer& shared();

    static QList<ReadAloudPassage> passages(const QString& title, const QString& text)
    {
        return readAloudPassages(title, text);
    }

    // Stops any reading; reads the passages from the first when there are any.
    void start(const QString& sourceID, const QString& title, const QList<ReadAloudPassage>& passages);
    void stop();
    // Speaks another passage from its beginning; past the last one the reading ends, before the
    // first one it stays on the first.
    void skip(int delta);
    void togglePause();
    // Stores the setting; a playing reading restarts its passage at the new rate.
    void setSpeed(ReadAloudSpeed speed);
    // A media command, as the desktop's media controls send it: carried out only when a
    // reading is under way.
    void mediaCommand(MediaCommand command);

    ReadAloudSpeed speed() const { return m_speed; }
    bool isActive() const { return m_isActive; }
    bool isPaused() const { return m_isPaused; }
    const std::optional<TextRange>& spokenRange() const { return m_spokenRange; }
    const std::optional<QString>& sourceID() const { return m_sourceID; }
    const QList<ReadAloudPassage>& currentPassages() const { return m_passages; }
    qsizetype index() const { return m_index; }
    const QString& title() const { return m_title; }
    std::optional<SpeechSynthesizer::UtteranceID> currentUtterance() const { return m_currentUtterance; }
    const std::optional<NowPlaying>& nowPlaying() const { return m_nowPlaying; }
    // True while the source with this identifier is being read (playing or paused).
    bool isReading(const QString& sourceID) const { return m_isActive && m_sourceID == sourceID; }

signals:
    // Any of speed, isActive, isPaused, sourceID, passages, index or title changed.
    void stateChanged();
    void spokenRangeChanged();
    void nowPlayingChanged();

private:
    template <class T>
    void assign(T& field, const T& value);
    void speakCurrentPassage();
    void updateNowPlaying();
    void setNowPlaying(const std::optional<NowPlaying>& value);
    void setSpokenRange(const std::optional<TextRange>& range);
    void updateSpokenRange(SpeechSynthesizer::UtteranceID utterance, TextRange range);
    void handleUtteranceFinished(SpeechSynthesizer::UtteranceID utterance);

    Environment m_environment;
    ReadAloudSpeed m_speed = ReadAloudSpeed::normal;
    bool m_isActive = false;
    bool m_isPaused = false;
    std::optional<TextRange> m_spokenRange;
    std::optional<QString> m_sourceID;
    QList<ReadAloudPassage> m_passages;
    qsizetype m_index = 0;
    std::optional<SpeechSynthesizer::UtteranceID> m_currentUtterance;
    QString m_title;
    std::optional<NowPlaying> m_nowPlaying;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer; // last: its reports reach the members above
};

} // namespace pellora
