// Export and import of the note archive on a library of 10,000 notes with 2,000 photos, split
// into the part that runs on the GUI thread (reading or adding records, the one save) and the
// part a worker runs (encoding and writing, or reading and parsing). The library is made by a
// child process so that this process's memory shows only the measured work.
#include "integrations/LibraryActions.h"
#include "integrations/NoteArchive.h"
#include "store/AppSchema.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

using namespace pellora;
using bench::randomBytes;
using bench::randomWords;
using bench::statusMegabytes;

constexpr int noteCount = 10'000;
constexpr int photoEvery = 5; // 2,000 photos
constexpr int richTextBytes = 4 * 1024;
constexpr int imageBytes = 64 * 1024;
constexpr int thumbnailBytes = 8 * 1024;

QString g_storePath;
QString g_archivePath;
QString g_folder;

int makeStore(const QString& path)
{
    auto result = ModelContainer::create(appSchema(), StoreConfiguration { false, path });
    if (!result.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error->message));
        return 1;
    }
    auto& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    QRandomGenerator random(2025);
    std::vector<Note*> notes;
    for (int i = 0; i < noteCount; ++i) {
        auto* note = context.insert(std::make_unique<Note>(randomWords(random, 12) + QLatin1Char('\n') + randomWords(random, 90),
                                                           randomWords(random, 3), Note::defaultColor,
                                                           QStringList { QStringLiteral("work"), QStringLiteral("home") }));
        note->setRichTextData(randomBytes(random, richTextBytes));
        if (i % 10 == 9)
            note->setParentNote(notes[static_cast<size_t>(random.bounded(i))]);
        if (i % photoEvery == 0) {
            auto* photo = context.insert(
                std::make_unique<PhotoAttachment>(randomBytes(random, imageBytes), randomBytes(random, thumbnailBytes), 0, note));
            if (i % (2 * photoEvery) == 0) {
                photo->setOcrText(randomWords(random, 40));
                photo->setOcrStatus(QStringLiteral("completed"));
            }
        }
        notes.push_back(note);
        if ((i + 1) % 1000 == 0 && !context.save()) {
            std::fprintf(stderr, "saving the generated store failed\n");
            return 1;
        }
    }
    return 0;
}

void BM_ExportArchive(benchmark::State& state)
{
    double guiMs = 0, workerMs = 0, baseline = 0, peak = 0, archiveMB = 0;
    for (auto _ : state) {
        auto result = ModelContainer::create(appSchema(), StoreConfiguration { false, g_storePath });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            return;
        }
        baseline = bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const auto container = NoteArchive::makeContainer(LibraryActions::activeNotes(result.container->mainContext()));
        guiMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const QByteArray archive = NoteArchive::encode(container);
        const SettingsResult written = LibraryActions::writeExport(g_archivePath, archive, static_cast<qsizetype>(container.notes.size()));
        workerMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        peak = statusMegabytes("VmHWM:");
        archiveMB = archive.size() / 1048576.0;
        if (written.isError) {
            state.SkipWithError(qPrintable(written.message));
            return;
        }
    }
    state.counters["gui_thread_ms"] = guiMs;
    state.counters["worker_ms"] = workerMs;
    state.counters["archive_MB"] = archiveMB;
    state.counters["rss_before_MB"] = baseline;
    state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_ExportArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportArchive(benchmark::State& state)
{
    double guiMs = 0, workerMs = 0, baseline = 0, peak = 0;
    qsizetype imported = 0;
    int run = 0;
    for (auto _ : state) {
        auto result = ModelContainer::create(appSchema(),
                                             StoreConfiguration { false, g_folder + QStringLiteral("/fresh-%1/default.store").arg(++run) });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            return;
        }
        result.container->mainContext().setAutosaveDelay(0);
        baseline = bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        NoteArchiveError error;
        std::optional<NoteArchive::Container> container;
        if (const auto bytes = LibraryActions::readArchiveFile(g_archivePath, &error))
            container = NoteArchive::decode(*bytes, &error);
        workerMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!container) {
            state.SkipWithError(qPrintable(error.message));
            return;
        }
        timer.restart();
        const auto counts = NoteArchive::applyImport(*container, result.container->mainContext(), &error);
        guiMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        peak = statusMegabytes("VmHWM:");
        if (!counts) {
            state.SkipWithError(qPrintable(error.message));
            return;
        }
        imported = counts->imported;
    }
    state.counters["notes"] = static_cast<double>(imported);
    state.counters["gui_thread_ms"] = guiMs;
    state.counters["worker_ms"] = workerMs;
    state.counters["rss_before_MB"] = baseline;
    state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_ImportArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    g_folder = folder.path();
    g_storePath = folder.filePath(QStringLiteral("library/default.store"));
    g_archivePath = folder.filePath(QStringLiteral("pellora-ai-export.json"));
    if (!pellora::bench::runSelf({ QStringLiteral("--make-store"), g_storePath })) {
        std::fprintf(stderr, "could not make the benchmark library\n");
        return 1;
    }
    std::fprintf(stderr, "library of %d notes and %d photos: %.1f MB\n", noteCount, noteCount / photoEvery,
                 QFileInfo(g_storePath).size() / 1048576.0);

    return pellora::bench::runBenchmarks(argc, argv);
}
