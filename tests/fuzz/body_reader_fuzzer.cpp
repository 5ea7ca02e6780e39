// Fuzz target for the note body readers (RTF and flat RTFD). Built with clang and libFuzzer by
// tests/fuzz/build-body-fuzzer.sh; without PELLORA_LIBFUZZER it is a plain driver that runs the
// files given on the command line and random mutations of them (see tests/fuzz/README.md).
#include "fuzz/BodyReaderFuzzCheck.h"

#include <cstdio>
#include <cstdlib>

// Runs one input through the shared check. A problem is printed and then ends the process with
// abort, so the driver below and libFuzzer both see a failed check as a crash. The return value 0
// means that the input was processed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string problem = pellora::fuzz::checkBodyReader(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "body reader check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}

#ifndef PELLORA_LIBFUZZER

#include <QFile>

#include <chrono>
#include <random>
#include <vector>

// Usage: body_reader_fuzzer [--seconds N] [--seed S] FILE...
int main(int argc, char** argv)
{
    int seconds = 60;
    // Random unless --seed is given. The line printed below shows it, because the same seed and
    // files give the same sequence of mutations.
    unsigned seed = std::random_device{}();
    std::vector<QByteArray> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option standing last without its value falls through to the file branch and is tried
        // as a file name.
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else {
            QFile file(QString::fromLocal8Bit(argv[i]));
            if (file.open(QIODevice::ReadOnly))
                corpus.push_back(file.readAll());
        }
    }
    // The loop below indexes the corpus at random, so it must hold at least one input even when no
    // file could be opened.
    if (corpus.empty())
        corpus.push_back(QByteArray("{\\rtf1\\ansi hello}"));
    std::printf("seed %u, %zu inputs, %d s\n", seed, corpus.size(), seconds);

    // Fragments that steer mutations into control words, lists, links and pictures, which random
    // bytes would seldom spell. Many leave a group or a number open, and 99999999999 does not fit
    // in 32 bits.
    static const char* const tokens[] = {"{", "}", "\\", "\\'", "\\u", "\\uc", "\\par", "\\pard", "\\ls", "\\ilvl",
                                         "\\f", "\\fs", "\\fsmilli", "\\b", "\\i", "\\ul", "\\strike", "\\cf",
                                         "\\li", "\\fi", "\\*", "\\bin", "{\\field{\\*\\fldinst{HYPERLINK \"",
                                         "{\\fldrslt ", "{{\\NeXTGraphic a.png \\width", "\xac", "{\\listtext\t",
                                         "{\\*\\shppict{\\pict\\pngblip 89504e470d0a1a0a", "\\jpegblip", "\\qc", "\\sa",
                                         "\\super", "\\sub", "\\up", "\\dbch\\afs40\\ab ", "\\rtlch", "\\ltrch",
                                         "{\\leveltext\\'02\\'00);}",
                                         "{\\*\\listtable{\\list{\\listlevel{\\*\\levelmarker \\{decimal\\}}}\\listid",
                                         "{\\*\\listoverridetable{\\listoverride\\listid1\\ls", "{\\fonttbl\\f",
                                         "{\\colortbl;\\red", "-2147483648", "99999999999", "\n", "\r"};
    std::mt19937 random(seed);
    // Gives 0 to n - 1, and 0 when n is 0, where a plain modulo would divide by zero.
    auto pick = [&random](std::size_t n) { return std::size_t(random() % (n ? n : 1)); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long long runs = 0;
    // The inputs run unchanged first and outside the deadline, so they are checked even with
    // --seconds 0.
    for (const QByteArray& input : corpus)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    while (std::chrono::steady_clock::now() < deadline) {
        QByteArray data = corpus[pick(corpus.size())];
        const int edits = 1 + int(pick(8));
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, so an insertion can also append. Overwriting a byte
            // needs an existing one and clamps it to size - 1.
            const qsizetype at = data.isEmpty() ? 0 : qsizetype(pick(std::size_t(data.size()) + 1));
            switch (pick(6)) {
            case 0: if (!data.isEmpty()) data[std::min(at, data.size() - 1)] = char(random()); break;
            case 1: data.insert(at, tokens[pick(std::size(tokens))]); break;
            case 2: data.remove(at, qsizetype(pick(64))); break;
            case 3: data.insert(at, data.mid(qsizetype(pick(std::size_t(data.size()) + 1)), qsizetype(pick(256)))); break;
            case 4: data.truncate(at); break;
            // Repeats one character 1 to 300 times; a run of opening braces makes deeply nested
            // groups.
            default: data.insert(at, QByteArray(qsizetype(1 + pick(300)), "{}\\"[pick(3)])); break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
        ++runs;
    }
    std::printf("%lld mutated inputs, no failure\n", runs);
    return 0;
}

#endif
