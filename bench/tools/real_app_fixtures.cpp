// What the real-app stall driver (bench/scripts/real_app_stalls.py) needs besides the app: a store
// to measure on, and an owner of the clipboard to paste from.
//
//   bench_real_app_fixtures store <notes> <photo pixels> <large|small>
//       makes the store of the app's default data folder (HOME and XDG_DATA_HOME say where):
//       <notes> notes of about 2,500 characters (two years of edits, a tenth pinned, a fifth
//       starred, a tag each) and, pinned at the top of the list, "Large quarterly review" (the
//       benchmarks' body of about 5 MB, or a small one), "Site visit photos" (sixteen photos of
//       <photo pixels> squared, their pixel size as bounds), "Paste target" (a line of text),
//       "Formatted runs" (about 5 MB in 200,000 runs of bold, italic and coloured words), "Build
//       log" and "Server log" (12 and 30 MB of plain lines of about 67 characters); small, the
//       last three are a few tens of kilobytes. Each body made here has the line "Halfway mark"
//       in its middle, for the driver's find.
//   bench_real_app_fixtures clipboard <file>
//       owns the clipboard with the file's HTML (text/html) until it is ended; prints "owned"
//       once it does
#include "store/AppEntities.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SharedStore.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"

#include "../LargeBody.h"
#include "../ProseLibrary.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

using namespace pellora;

const QString largeNoteTitle = QStringLiteral("Large quarterly review");
const QString photoNoteTitle = QStringLiteral("Site visit photos");
const QString pasteNoteTitle = QStringLiteral("Paste target");
const QString runsNoteTitle = QStringLiteral("Formatted runs");
const QString buildLogTitle = QStringLiteral("Build log");
const QString serverLogTitle = QStringLiteral("Server log");
const QString halfwayLine = QStringLiteral("Halfway mark\n");

// `count` words of a small vocabulary.
QString randomWords(QRandomGenerator& random, int count)
{
    static const char* vocabulary[] = {"meeting", "budget", "garden", "travel", "review", "draft", "kitchen", "project",
                                       "notes",   "plan",   "call",   "invoice", "summer", "design", "list", "ideas"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(vocabulary[random.bounded(int(std::size(vocabulary)))]);
    return out.join(u' ');
}

// `runs` runs of four words each, bold, italic and coloured in turn (so no two neighbours merge),
// eight to a line.
AttributedText formattedRuns(int runs)
{
    QRandomGenerator random(7);
    TextAttributes coloured = bench::body();
    coloured.colorRole = ColorRole::custom;
    coloured.color = QColor(180, 40, 40);
    const TextAttributes kinds[] = {bench::body(15, true), bench::body(15, false, true), coloured};
    AttributedText text;
    for (int run = 0; run < runs; ++run) {
        QString words = randomWords(random, 4) + (run % 8 == 7 ? u'\n' : u' ');
        if (run == runs / 2)
            words += halfwayLine;
        text.append(words, kinds[run % 3]);
    }
    return text;
}

// Plain numbered lines of about 67 characters up to `characters`.
AttributedText shortLines(qsizetype characters)
{
    QRandomGenerator random(4242);
    QString text;
    text.reserve(characters + 100);
    bool halfway = false;
    for (int line = 1; text.size() < characters; ++line) {
        text += QStringLiteral("%1. ").arg(line) + randomWords(random, 8) + u'\n';
        if (!halfway && text.size() >= characters / 2) {
            text += halfwayLine;
            halfway = true;
        }
    }
    return AttributedText(text);
}

int usage()
{
    std::fprintf(stderr, "usage: bench_real_app_fixtures store <notes> <photo pixels> <large|small>\n"
                         "       bench_real_app_fixtures clipboard <file>\n");
    return 2;
}

int makeStore(int argc, char** argv)
{
    if (argc != 5)
        return usage();
    const int noteCount = std::atoi(argv[2]);
    const int photoPixels = std::atoi(argv[3]);
    const bool large = std::strcmp(argv[4], "large") == 0;
    if (noteCount < 3 || photoPixels < 16 || (!large && std::strcmp(argv[4], "small") != 0))
        return usage();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the photos are drawn
    bench::setAppNames();
    auto result = ModelContainer::create(appEntities(), StoreConfiguration {false, defaultStorePath()});
    if (!result.isOpen()) {
        std::fprintf(stderr, "the store could not be made at %s\n", qPrintable(defaultStorePath()));
        return 1;
    }
    ModelContext& context = result.container->mainContext();
    context.setAutosaveDelay(0);
    bench::insertListedNotes(context, noteCount, 600);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The three the driver works on, pinned and edited last, so they are the list's first rows.
    const AttributedText largeBody = large ? bench::largeBody()
                                           : AttributedText(QStringLiteral("The quarterly review, in short.\n"));
    const std::pair<QString, AttributedText> shaped[] = {
        {largeNoteTitle, largeBody},
        {photoNoteTitle, bench::photosBody(photoPixels, photoPixels)},
        {pasteNoteTitle, AttributedText(QStringLiteral("Pasted below:\n"))},
        {runsNoteTitle, formattedRuns(large ? 200'000 : 800)},
        {buildLogTitle, shortLines(large ? 12 << 20 : 40'000)},
        {serverLogTitle, shortLines(large ? 30 << 20 : 100'000)},
    };
    int minutesAgo = 0;
    for (const auto& [title, body] : shaped) {
        Note* note = context.insert(std::make_unique<Note>(QString(), title));
        if (storeAttributedText(*note, body))
            return 1;
        note->setPinned(true);
        note->setUpdatedAt(now.addSecs(-60 * minutesAgo++));
        ChunkingService::rechunk(*note, context);
    }
    if (!context.save()) {
        std::fprintf(stderr, "the store could not be saved\n");
        return 1;
    }
    return 0;
}

int ownClipboard(int argc, char** argv)
{
    if (argc != 3)
        return usage();
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s cannot be read\n", argv[2]);
        return 1;
    }
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    data->setHtml(QString::fromUtf8(file.readAll()));
    QGuiApplication::clipboard()->setMimeData(data);
    // Said once the event loop runs, when the window system has given us the selection.
    QTimer::singleShot(0, [] {
        std::printf("owned\n");
        std::fflush(stdout);
    });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "store") == 0)
        return makeStore(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "clipboard") == 0)
        return ownClipboard(argc, argv);
    return usage();
}
