#pragma once

#include "speech/WhisperModelSize.h"

#include <QString>

namespace pellora {

// Where the speech models live and what counts as one. Each size is one whisper.cpp model file
// from the model hub's repository of whisper.cpp conversions, kept in its variant folder:
//   Documents/<hubDownloadFolder>/models/<repository>/openai_whisper-<size>/ggml-<size>.bin
// A file only ever appears there whole (it is placed after its size and header are checked),
// so a folder that holds it with the right header holds a complete model.
class WhisperModelFile {
public:
    static inline const QString hubDownloadFolder = QStringLiteral("huggingface");
    static inline const QString repository = QStringLiteral("ggerganov/whisper.cpp");
    // Earlier versions kept models here, directly under Documents; only looked up.
    static inline const QString olderFolderPrefix = QStringLiteral("WhisperModels/openai_whisper-");

    // "openai_whisper-tiny.en"
    static QString variantFolderName(WhisperModelSize size);
    // "ggml-tiny.en.bin"
    static QString fileName(WhisperModelSize size);
    // The file's path on the model hub, below the hub's address.
    static QString hubPath(WhisperModelSize size);
    // The repository folder below Documents: "huggingface/models/ggerganov/whisper.cpp".
    static QString repositoryFolderPath();
    // Bytes free on the volume before a download of that size starts (the model and room to spare).
    static qint64 requiredFreeBytes(WhisperModelSize size);

    // A whisper.cpp model file begins with the four bytes of its magic number.
    static bool hasModelHeader(const QString& path);
    // The first entry of the folder (one level, in name order) that is a file ending in ".bin"
    // with the model header; empty when there is none.
    static QString findModelFile(const QString& folder);
};

} // namespace pellora
