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
        tooLong,    // longer than can be transcribed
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

// The longest recording transcribed from a file: its samples are held in memory whole (64 kB a
// second).
inline constexpr double kLongestAudioFileSeconds = 6 * 3600;

// The file name extensions (lower case, without the dot, each once) of every format
// decodeAudioFile opens, as the linked FFmpeg names them.
QStringList decodableFileExtensions();

// Decodes the first sound track of a local audio or movie file to 16 kHz mono float samples.
// Only the file itself is read: no other protocol than local files is opened, and playlists or
// files that name other files or addresses are refused. A file whose header says it is longer
// than `longestSeconds` is refused before any decoding, and decoding stops at that length when
// the header understated it; memory follows the length decoded, whatever rate the file claims.
// `progress` gets the fraction decoded (0 to 1) now and then; `cancelled` is read between
// packets. Throws AudioFileFailure.
std::vector<float> decodeAudioFile(const QString& path, const std::function<void(double fraction)>& progress,
                                   const std::atomic<bool>& cancelled,
                                   double longestSeconds = kLongestAudioFileSeconds);

} // namespace pellora
