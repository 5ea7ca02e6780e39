#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace pellora {

// An audio or movie file that could not be turned into samples, with a sentence for the user.
class AudioFileFailure : public QException {
public:
    enum class Kind {
        noAudio,    // the file has no sound track
        refused,    // a playlist or a reference to other files or addresses
        unreadable, // not media, damaged, or it could not be opened
        cancelled,
    };

    AudioFileFailure(Kind kind, const QString& sentence) : m_kind(kind), m_message(sentence), m_utf8(sentence.toUtf8()) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const { return m_message; }

    void raise() const override { throw *this; }
    AudioFileFailure* clone() const override { return new AudioFileFailure(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

// Decodes the first sound track of a local audio or movie file to 16 kHz mono float samples.
// Only the file itself is read: no other protocol than local files is opened, and playlists or
// files that name other files or addresses are refused. `progress` gets the fraction decoded
// (0 to 1) now and then; `cancelled` is read between packets. Throws AudioFileFailure.
// The file name extensions (lower case, without the dot, each once) of every format
// decodeAudioFile opens, as the linked FFmpeg names them.
QStringList decodableFileExtensions();

std::vector<float> decodeAudioFile(const QString& path, const std::function<void(double fraction)>& progress,
                                   const std::atomic<bool>& cancelled);

} // namespace pellora
