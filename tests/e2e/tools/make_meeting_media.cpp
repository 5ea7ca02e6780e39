// Writes what a meeting scenario needs, made the way the unit tests make theirs:
//   make_meeting_media model <ggml-tiny.bin>        a tiny random-weight whisper model
//   make_meeting_media speech <file.wav> <seconds>  espeak-ng speech as a 16 kHz mono WAV
#include "support/SpokenAudio.h"
#include "support/TestMedia.h"
#include "support/TinyModels.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    pellora::test::silenceModelLogging();
    if (argc == 3 && std::strcmp(argv[1], "model") == 0)
        return pellora::test::writeTinyWhisperModel(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "speech") == 0) {
        const std::vector<float> speech = pellora::test::spokenAudio16k(
            QStringLiteral("Good morning everyone. Let's go over the launch plan and the budget before Friday."),
            std::atof(argv[3]));
        return !speech.empty() && pellora::test::writeMonoWav(QString::fromLocal8Bit(argv[2]), speech, 16000) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s model <ggml-tiny.bin> | speech <file.wav> <seconds>\n", argv[0]);
    return 2;
}
