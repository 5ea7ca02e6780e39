#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace pellora {

class SpeechRecognizer;

// Hands the recorder's speech chunks to the recogniser one after another, in the order they
// came, and gives each chunk's text back to whoever enqueued it. Lives on the GUI thread;
// m_running is read and written only there.
//
// The recogniser itself never runs two transcriptions at once (see SpeechRecognizer), so a
// reset only changes the order: a chunk enqueued after it goes to the recogniser without
// waiting for the chunks enqueued before, which still run and still return their texts.
class TranscriptionQueue : public QObject {
    Q_OBJECT

public:
    explicit TranscriptionQueue(QObject* parent = nullptr);

    // The recognised text of 16 kHz mono samples: English, without timestamps. "" when nothing
    // was recognised, when the recogniser fails or when there is none. Never fails; only when
    // the queue itself goes first are the futures of chunks still waiting cancelled.
    virtual QFuture<QString> enqueue(std::vector<float> samples, std::shared_ptr<SpeechRecognizer> engine);
    // Later chunks no longer wait for the ones enqueued so far.
    void reset();
    // Finishes when the last chunk enqueued since the last reset has its text; finished when
    // there is none.
    QFuture<void> running() const;

private:
    QFuture<void> m_running;
};

} // namespace pellora
