// Export and import of the note archive on a library of 10,000 notes with 2,000 photos, split
// into the part that runs on the GUI thread (reading or adding records, the one save) and the
// part a worker runs (encoding and writing, or reading and parsing). The library is made by a
// child process so that this process's memory shows only the measured work. Then how reading
// grows with the file: values the archive does not define (one long text, or a long list of
// numbers) and many small objects, and how importing grows with a chain of sub-notes against
// as many notes side by side.
#include "integrations/ArchiveImportPlan.h"
#include "integrations/LibraryActions.h"
#include "integrations/NoteArchive.h"
#include "store/AppEntities.h"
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
// Together the blobs come to about 39 MB of rich text (10,000 × 4 KB) and about 141 MB of photos
// (2,000 × 72 KB), before any store overhead.
constexpr int richTextBytes = 4 * 1024;
constexpr int imageBytes = 64 * 1024;
constexpr int thumbnailBytes = 8 * 1024;

// Benchmark functions receive no arguments of their own, so main() fills these in before it starts
// them. The export writes g_archivePath and the import reads it back.
QString g_storePath;
QString g_archivePath;
QString g_folder;

// Runs in the child process. The return value becomes that process's exit code, 1 for a store that
// could not be opened or saved.
int makeStore(const QString& path)
{
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, path });
    if (!result.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error->message));
        return 1;
    }
    auto& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    // A fixed seed repeats the same random sequence from run to run, which keeps the figures
    // comparable.
    QRandomGenerator random(2025);
    std::vector<Note*> notes;
    for (int i = 0; i < noteCount; ++i) {
        auto* note = context.insert(std::make_unique<Note>(randomWords(random, 12) + QLatin1Char('\n') + randomWords(random, 90),
                                                           randomWords(random, 3), Note::defaultColor,
                                                           QStringList { QStringLiteral("work"), QStringLiteral("home") }));
        note->setRichTextData(randomBytes(random, richTextBytes));
        // One note in ten gets a parent, drawn from the i notes already in the list: for i = 9 the
        // index is 0 to 8. Because a parent is always an earlier note, no cycle can form, though a
        // parent may itself be a sub-note.
        if (i % 10 == 9)
            note->setParentNote(notes[static_cast<size_t>(random.bounded(i))]);
        if (i % photoEvery == 0) {
            auto* photo = context.insert(
                std::make_unique<PhotoAttachment>(randomBytes(random, imageBytes), randomBytes(random, thumbnailBytes), 0, note));
            // Half of the photos, those on notes 0, 10, 20 and so on, carry recognised text.
            if (i % (2 * photoEvery) == 0) {
                photo->setOcrText(randomWords(random, 40));
                photo->setOcrStatus(QStringLiteral("completed"));
            }
        }
        notes.push_back(note);
        // Saves in batches of 1,000. The last batch ends exactly at note 10,000; a noteCount that
        // is not a multiple of 1,000 would need one more save after the loop. Parents are picked
        // from earlier batches, so the note pointers are used across saves.
        if ((i + 1) % 1000 == 0 && !context.save()) {
            std::fprintf(stderr, "saving the generated store failed\n");
            return 1;
        }
    }
    return 0;
}

// The figures are assigned, not summed, so they describe the last iteration; the registration asks
// for just one. Opening the store falls inside the benchmark's own time but outside gui_thread_ms
// and worker_ms.
void BM_ExportArchive(benchmark::State& state)
{
    double guiMs = 0, workerMs = 0, baseline = 0, peak = 0, archiveMB = 0;
    for (auto _ : state) {
        auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, g_storePath });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            return;
        }
        // Taken once the store is open, so the baseline already includes what opening it costs.
        baseline = bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        NoteArchiveError unread;
        // The GUI thread's part: the notes are read from the context into a container, and the
        // encoding below works from that container without touching the context.
        const auto container = NoteArchive::makeContainer(LibraryActions::activeNotes(result.container->mainContext()), &unread);
        if (!container) {
            state.SkipWithError(qPrintable(unread.message));
            return;
        }
        guiMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Both parts run one after the other on this thread; restarting the timer is what
        // separates them.
        timer.restart();
        const QByteArray archive = NoteArchive::encode(*container);
        const SettingsResult written = LibraryActions::writeExport(g_archivePath, archive, static_cast<qsizetype>(container->notes.size()));
        workerMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // VmHWM is the process's highest resident size as kept by the kernel, so one reading after
        // the write still catches a peak reached during encoding.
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
// Must stay registered ahead of BM_ImportArchive, which reads the archive written here. With a
// filter that selects the import alone, there is no file for it to read.
BENCHMARK(BM_ExportArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads the archive at `path` and works out the new notes (the worker's part), then adds them
// (the GUI thread's part). Times both; counts the notes imported.
struct ImportFigures {
    double workerMs = 0;
    double guiMs = 0;
    qsizetype imported = 0;
    // Empty means success. On failure `imported` also stays 0.
    QString error;
};

ImportFigures importFile(const QString& path, ModelContext& context)
{
    ImportFigures figures;
    QElapsedTimer timer;
    timer.start();
    NoteArchiveError error;
    std::optional<ArchiveImportPlan> plan;
    // The plan stays empty if either reading or planning fails, and both report through the same
    // error. Collecting the known note ids from the context is counted in the worker's time here.
    if (auto container = LibraryActions::readArchiveFile(path, &error))
        plan = NoteArchive::planImport(std::move(*container), NoteArchive::knownNoteIds(context), &error);
    figures.workerMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!plan) {
        figures.error = error.message;
        return figures;
    }
    timer.restart();
    const auto counts = NoteArchive::applyImport(std::move(*plan), context, &error);
    figures.guiMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!counts)
        figures.error = error.message;
    else
        figures.imported = counts->imported;
    return figures;
}

void BM_ImportArchive(benchmark::State& state)
{
    double baseline = 0, peak = 0;
    ImportFigures figures;
    int run = 0;
    for (auto _ : state) {
        // Each pass imports into a store folder of its own, starting with fresh-1, so it does not
        // meet the notes added by the pass before.
        auto result = ModelContainer::create(appEntities(),
                                             StoreConfiguration { false, g_folder + QStringLiteral("/fresh-%1/default.store").arg(++run) });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            return;
        }
        result.container->mainContext().setAutosaveDelay(0);
        baseline = bench::resetPeakMemory();
        figures = importFile(g_archivePath, result.container->mainContext());
        peak = statusMegabytes("VmHWM:");
        if (!figures.error.isEmpty()) {
            state.SkipWithError(qPrintable(figures.error));
            return;
        }
    }
    state.counters["notes"] = static_cast<double>(figures.imported);
    state.counters["gui_thread_ms"] = figures.guiMs;
    state.counters["worker_ms"] = figures.workerMs;
    state.counters["rss_before_MB"] = baseline;
    state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_ImportArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- how reading grows ----

const QByteArray oneNote = R"({"version":2,"exportedAt":"2024-03-07T00:00:00Z","notes":[{"id":"n","bodyText":"Body",)"
                           R"("color":"#fef08a","tags":[],"pinned":false,"noteType":"sticky","createdAt":"","updatedAt":""}],"junk":)";

// Writes an archive of one note and, under a key the archive does not define, `megabytes` of one
// text (`asList` false) or of a list of zeros ("0,0,0,…"), in pieces.
bool writeJunkArchive(const QString& path, qint64 megabytes, bool asList)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Both forms are exactly 1 MB, the list being 2 bytes × 524,288, so the loop below counts
    // megabytes. Writing in pieces also avoids building the whole value in this process's memory.
    const QByteArray piece = asList ? QByteArray("0,").repeated(512 * 1024) : QByteArray(1024 * 1024, 'j');
    bool ok = file.write(oneNote) > 0 && file.write(asList ? "[" : "\"") == 1;
    // Stops at the first short or failed write, and `ok` carries that to the result.
    for (qint64 i = 0; ok && i < megabytes; ++i)
        ok = file.write(piece) == piece.size();
    // Each list piece ends in a comma, so a last zero is needed before the bracket to keep the
    // JSON valid: "[0,0,0]}".
    return ok && file.write(asList ? "0]}" : "\"}") > 0;
}

void BM_ReadUnknownValue(benchmark::State& state)
{
    const qint64 megabytes = state.range(0);
    const bool asList = state.range(1) != 0;
    const QString path = g_folder + QStringLiteral("/junk.json");
    if (!writeJunkArchive(path, megabytes, asList)) {
        state.SkipWithError("could not write the archive");
        return;
    }
    double baseline = 0, peak = 0;
    for (auto _ : state) {
        baseline = bench::resetPeakMemory();
        NoteArchiveError error;
        const auto container = LibraryActions::readArchiveFile(path, &error);
        peak = statusMegabytes("VmHWM:");
        // The unknown value must be passed over without losing the note beside it, so anything
        // other than one note counts as a failure.
        if (!container || container->notes.size() != 1) {
            state.SkipWithError(qPrintable(error.message));
            // Leaves the loop instead of returning, so that the file, up to 1 GB, is still removed
            // below.
            break;
        }
    }
    QFile::remove(path);
    state.counters["file_MB"] = static_cast<double>(megabytes);
    // Growth during the read alone: a start of 50 MB and a peak of 70 MB give 20. Set against
    // file_MB, it shows whether memory use follows the size of the unknown value.
    state.counters["peak_above_start_MB"] = peak - baseline;
    // The library expects the total over all iterations. One pass is registered, so this is the
    // file's size without the few bytes around the junk; more iterations would need a
    // multiplication.
    state.SetBytesProcessed(megabytes * 1024 * 1024);
}
BENCHMARK(BM_ReadUnknownValue)
    ->ArgsProduct({ { 16, 64, 256, 1024 }, { 0, 1 } })
    ->ArgNames({ "MB", "list" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ReadManyObjects(benchmark::State& state)
{
    const qint64 objects = state.range(0);
    const QString path = g_folder + QStringLiteral("/objects.json");
    {
        // The enclosing block closes the file, and so flushes it, before the loop reads it back.
        QFile file(path);
        // The last object is added apart from the repeated ones so that no comma trails: three
        // objects give "[{},{},{}]}", and one gives "[{}]}".
        const QByteArray list = "[" + QByteArray("{},").repeated(static_cast<qsizetype>(objects - 1)) + "{}]}";
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(oneNote + list) <= 0) {
            state.SkipWithError("could not write the archive");
            return;
        }
    }
    for (auto _ : state) {
        NoteArchiveError error;
        if (!LibraryActions::readArchiveFile(path, &error)) {
            state.SkipWithError(qPrintable(error.message));
            break;
        }
    }
    QFile::remove(path);
    state.counters["objects"] = static_cast<double>(objects);
}
// The first three sizes double, so reading that grows linearly takes about twice as long at each
// step, and quadratic reading about four times. The last size is 12.5 times the third.
BENCHMARK(BM_ReadManyObjects)->Arg(20'000)->Arg(40'000)->Arg(80'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// ---- how importing grows ----

// `count` small notes, each the sub-note of the one before (`chain`) or all at the top.
QByteArray notesArchive(int count, bool chain)
{
    QByteArray notes;
    for (int i = 0; i < count; ++i) {
        notes += (i == 0 ? "" : ",");
        notes += R"({"id":"note-)" + QByteArray::number(i) + R"(","bodyText":"Note )" + QByteArray::number(i)
            + R"( of the chain.","color":"#fef08a","tags":[],"pinned":false,"noteType":"sticky",)"
              R"("createdAt":"2024-03-05T14:07:09Z","updatedAt":"2024-03-05T14:07:09Z")";
        // Note 0 has no parent, note 1 hangs under note 0, and so on: with 5,000 notes the last
        // one has 4,999 ancestors. Parents come before their children in the file.
        if (chain && i > 0)
            notes += R"(,"parentID":"note-)" + QByteArray::number(i - 1) + '"';
        notes += "}";
    }
    return R"({"version":2,"exportedAt":"2024-03-07T00:00:00Z","notes":[)" + notes + "]}";
}

void BM_ImportNotes(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const bool chain = state.range(1) != 0;
    const QString path = g_folder + QStringLiteral("/notes.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(notesArchive(count, chain)) <= 0) {
            state.SkipWithError("could not write the archive");
            return;
        }
    }
    ImportFigures figures;
    for (auto _ : state) {
        // A new in-memory store for each pass keeps disk writes out of the import figures and
        // starts without known ids.
        auto result = ModelContainer::create(appEntities(), StoreConfiguration { true, {} });
        if (!result.isOpen()) {
            state.SkipWithError(qPrintable(result.error->message));
            break;
        }
        result.container->mainContext().setAutosaveDelay(0);
        figures = importFile(path, result.container->mainContext());
        // Catches a failed import, where the count stays 0, as well as one that took in only some
        // of the notes.
        if (figures.imported != count) {
            state.SkipWithError(qPrintable(figures.error));
            break;
        }
    }
    QFile::remove(path);
    state.counters["gui_thread_ms"] = figures.guiMs;
    state.counters["worker_ms"] = figures.workerMs;
}
// Six runs. Comparing chain 1 with chain 0 at the same count isolates the cost of nesting;
// comparing the doubling counts shows how each form grows.
BENCHMARK(BM_ImportNotes)
    ->ArgsProduct({ { 5'000, 10'000, 20'000 }, { 0, 1 } })
    ->ArgNames({ "notes", "chain" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Child mode, handled before the temporary folder is made and before the benchmark library
    // sees the arguments. The three arguments are the program, the flag and the store path.
    if (argc == 3 && std::strcmp(argv[1], "--make-store") == 0)
        return makeStore(QString::fromLocal8Bit(argv[2]));

    // Holds the library, the archive and the import stores, and deletes them when main() returns,
    // so it has to outlive the benchmark run.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    g_folder = folder.path();
    g_storePath = folder.filePath(QStringLiteral("library/default.store"));
    g_archivePath = folder.filePath(QStringLiteral("pellora-ai-export.json"));
    // The flag must match the one tested above; otherwise the child would go on as a normal run
    // and start a child of its own.
    if (!pellora::bench::runSelf({ QStringLiteral("--make-store"), g_storePath })) {
        std::fprintf(stderr, "could not make the benchmark library\n");
        return 1;
    }
    // Goes to standard error, apart from anything written to standard output.
    std::fprintf(stderr, "library of %d notes and %d photos: %.1f MB\n", noteCount, noteCount / photoEvery,
                 QFileInfo(g_storePath).size() / 1048576.0);

    return pellora::bench::runBenchmarks(argc, argv);
}
