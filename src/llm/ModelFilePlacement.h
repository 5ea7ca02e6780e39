#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace pellora {

// Puts a finished download in place of the model file. The old model stays until the new file
// has been checked and lands under the model's name in one rename, so a bad or failed download
// never costs the user a working model.
class ModelFilePlacement {
public:
    enum class Outcome {
        placed,   // the target now holds the new file; the finished file is gone
        rejected, // the finished file is not a complete model file (wrong size or SHA-256, not GGUF)
        failed,   // the file could not be put in place; the target is as it was
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        QString message; // for failed: the file system's reason, in a sentence
    };

    // expectedSize < 0: the server announced none. hasModelHeader tells a model file by its first
    // bytes (a GGUF file unless given). expectedSha256: lower-case hex, empty when none was
    // announced. Blocking (reads the whole file for the checksum); may copy the whole file when
    // the finished file lies on another volume than the target.
    static Result place(const QString& finishedFile, const QString& targetFile, qint64 expectedSize,
                        const std::function<bool(const QString& path)>& hasModelHeader = hasGgufMagic,
                        const QByteArray& expectedSha256 = {});

    // 64 lower-case hex digits.
    static bool isSha256Hex(QByteArrayView value);

    // A GGUF file starts with these four bytes.
    static bool hasGgufMagic(const QString& path);
};

} // namespace pellora
