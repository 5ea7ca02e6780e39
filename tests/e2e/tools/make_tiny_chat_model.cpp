// Writes a random-weight chat model, for scenarios that need a model file where the app expects
// the chat model. Usage: make_tiny_chat_model [--slow] <path>
//
// The default model is tiny and answers in a blink. With --slow it is a few hundred megabytes
// with the app's full context, so an answer streams for a minute or more even on a fast machine:
// long enough for a scenario to watch it grow and stop it, however slowly the scenario looks.
#include "support/TinyModels.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool slow = argc == 3 && std::strcmp(argv[1], "--slow") == 0;
    if (argc != 2 && !slow) {
        std::fprintf(stderr, "usage: %s [--slow] <model.gguf>\n", argv[0]);
        return 2;
    }
    pellora::test::TinyLlamaOptions options;
    if (slow) {
        options.embeddingLength = 768;
        options.blockCount = 12;
        options.headCount = 12;
        options.headCountKv = 4;
        options.feedForwardLength = 2048;
        options.contextLength = 2048;
    }
    pellora::test::silenceModelLogging();
    return pellora::test::writeTinyLlamaModel(QString::fromLocal8Bit(argv[argc - 1]), options) ? 0 : 1;
}
