// Writes a tiny random-weight chat model, for scenarios that need a model file where the app
// expects the chat model. Usage: make_tiny_chat_model <path>
#include "support/TinyModels.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <model.gguf>\n", argv[0]);
        return 2;
    }
    pellora::test::silenceModelLogging();
    return pellora::test::writeTinyLlamaModel(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
