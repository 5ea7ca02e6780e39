#include "store/retrieval/RetrievalIndex.h"

#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/chunking/ChunkingService.h"
#include "store/retrieval/RankedRetrieval.h"
#include "store/notelist/TextPrinting.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <thread>

namespace pellora {
namespace {

// Words that exercise every part of the scoring: synonyms (multi-word ones too), prefixes, near
// spellings, stop words, accents in both spellings, digits, emoji and separators.
const QStringList kWords = {
    QStringLiteral("budget"),   QStringLiteral("budgets"),  QStringLiteral("meeting"),   QStringLiteral("meet"),
    QStringLiteral("meetting"), QStringLiteral("calendar"), QStringLiteral("calender"),  QStringLiteral("dog"),
    QStringLiteral("puppies"),  QStringLiteral("vet"),      QStringLiteral("chief"),     QStringLiteral("executive"),
    QStringLiteral("taken"),    QStringLiteral("over"),     QStringLiteral("purchase"),  QStringLiteral("buy"),
    QStringLiteral("the"),      QStringLiteral("for"),      QStringLiteral("q3"),        QStringLiteral("2024"),
    QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301"), QStringLiteral("Caf\u00C9"), QStringLiteral("\U0001F44D"),
    QStringLiteral("plan"),     QStringLiteral("planning"), QStringLiteral("review"),    QStringLiteral("deadline"),
    QStringLiteral("a"),        QStringLiteral("notes"),    QStringLiteral("walk"),      QStringLiteral("walking"),
    QStringLiteral("per"),      QStringLiteral("year"),     QStringLiteral("annual"),    QStringLiteral("earnings"),
    QStringLiteral("proj\u0307ect"), QStringLiteral("project"), QStringLiteral("Stra\u00DFe"), QStringLiteral("strasse"),
    QStringLiteral("boss"),     QStringLiteral("acquired"), QStringLiteral("mischief"),  QStringLiteral("executives"),
    QStringLiteral("mistaken"), QStringLiteral("overall"),
};
const QStringList kSeparators = {QStringLiteral(" "), QStringLiteral(", "), QStringLiteral(". "), QStringLiteral("-"),
                                 QStringLiteral("'"), QStringLiteral("\n"), QStringLiteral("  ")};

QString randomText(QRandomGenerator& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += kSeparators[random.bounded(kSeparators.size())];
        text += kWords[random.bounded(kWords.size())];
    }
    return text;
}

class RetrievalIndexTest : public test::MemoryStoreTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MemoryStoreTest::SetUp());
        index = std::make_unique<RetrievalIndex>(context());
    }

    void buildCorpus(QRandomGenerator& random, int noteCount)
    {
        for (int i = 0; i < noteCount; ++i) {
            const std::optional<QString> title =
                random.bounded(3) == 0 ? std::nullopt : std::optional<QString>(randomText(random, 1 + random.bounded(3)));
            QStringList tags;
            for (int t = random.bounded(3); t > 0; --t)
                tags.append(randomText(random, 1));
            Note* note = context().insert(std::make_unique<Note>(randomText(random, 20 + random.bounded(200)), title));
            note->setTags(tags);
            ChunkingService::rechunk(*note, context());
            for (Chunk* chunk : note->chunks()) {
                if (random.bounded(4) != 0)
                    continue;
                auto* annotation = context().insert(std::make_unique<ChunkAnnotation>());
                annotation->setKindRaw(QStringLiteral("keywords"));
                annotation->setJsonData(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList({randomText(random, 2), randomText(random, 1)})).toJson()));
                annotation->setChunk(chunk);
            }
        }
    }

    // Direct and indexed retrieval agree exactly (same hits, same order, same scores) on many
    // questions.
    void expectSameResults(QRandomGenerator& random, int queries)
    {
        const std::vector<Note*> notes = context().fetch<Note>();
        std::vector<Chunk*> chunks = context().fetch<Chunk>();
        for (int i = 0; i < queries; ++i) {
            QString query = i % 7 == 0 ? randomText(random, 1) + QStringLiteral(" ") : randomText(random, 1 + random.bounded(5));
            // A piece cut anywhere out of a chunk: the whole-query phrase then starts and ends
            // inside words.
            if (i % 3 == 0 && !chunks.empty()) {
                const QString& text = chunks[static_cast<size_t>(random.bounded(static_cast<int>(chunks.size())))]->text();
                const int start = random.bounded(qMax(1, static_cast<int>(text.size()) - 4));
                query = text.mid(start, 4 + random.bounded(20));
            }
            SCOPED_TRACE(query.toStdString());
            const auto direct = rankedRetrieval(query, notes, 1000);
            const auto indexed = rankedRetrieval(query, notes, 1000, *index);
            ASSERT_EQ(indexed, direct);
        }
    }

    std::unique_ptr<RetrievalIndex> index;
};

TEST_F(RetrievalIndexTest, SameResultsAsDirectScoringAndKeptCurrent)
{
    QRandomGenerator random(7);
    buildCorpus(random, 60);
    expectSameResults(random, 150);
    EXPECT_GT(index->chunkCount(), 60);

    // Change the store every way that matters, then ask again.
    std::vector<Note*> notes = context().fetch<Note>();
    for (size_t i = 0; i < notes.size(); ++i) {
        Note* note = notes[i];
        switch (i % 6) {
        case 0:
            note->setBodyText(randomText(random, 30));
            ChunkingService::rechunk(*note, context());
            break;
        case 1:
            note->setTitle(randomText(random, 2));
            break;
        case 2:
            note->setTags({randomText(random, 1)});
            break;
        case 3:
            if (!note->chunks().empty()) {
                for (ChunkAnnotation* annotation : note->chunks().front()->annotations())
                    annotation->setJsonData(QStringLiteral("[\"budget\"]"));
            }
            break;
        case 4:
            context().deleteRecord(note);
            break;
        default:
            note->setBodyText(randomText(random, 5)); // the display title follows the body
            break;
        }
    }
    expectSameResults(random, 100);

    // Unsaved changes thrown away: the index follows the store back.
    ASSERT_TRUE(context().save());
    for (Note* note : context().fetch<Note>()) {
        note->setTitle(QStringLiteral("budget"));
        note->setBodyText(QStringLiteral("meeting budget"));
        ChunkingService::rechunk(*note, context());
    }
    expectSameResults(random, 5);
    context().rollback();
    expectSameResults(random, 50);
}

TEST_F(RetrievalIndexTest, SnapshotScoredElsewhereIsNotDisturbedByLaterChanges)
{
    QRandomGenerator random(11);
    buildCorpus(random, 30);
    const std::vector<Note*> notes = context().fetch<Note>();
    const QString query = QStringLiteral("budget meeting with the chief executive");
    const auto expected = rankedRetrieval(query, notes, 20);
    const RetrievalSnapshot snapshot = index->snapshot(notes);

    QList<SearchResult> scored;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            scored = rankSnapshot(snapshot, query, 20);
    });
    // New words arrive while the worker scores the snapshot.
    for (int i = 0; i < 20; ++i) {
        Note* note = context().insert(std::make_unique<Note>(QStringLiteral("fresh%1 budget words%1 meeting").arg(i)));
        ChunkingService::rechunk(*note, context());
        index->snapshot({note});
    }
    worker.join();
    fillPassageTexts(scored, notes);
    EXPECT_EQ(scored, expected);
}

// Words and separators whose characters are more than one code point, or whose code points
// classify differently from the characters they are part of: joiners inside words, marks and
// variation selectors on separators, emoji sequences, flags, conjoining jamo, prepended marks,
// CR LF, letters whose lower case is longer, and scripts written right to left.
const QStringList kUnicodeWords = {
    QStringLiteral("done"), QStringLiteral("budget"), QStringLiteral("meeting"), QStringLiteral("notes"),
    QStringLiteral(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"), QStringLiteral(u"\u06A9\u062A\u0627\u0628"),
    QStringLiteral(u"\u0915\u094D\u200D\u0937"), QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947"),
    QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627"), QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD"),
    QStringLiteral(u"caf\u00E9"), QStringLiteral(u"cafe\u0301"), QStringLiteral(u"e\u0301"), QStringLiteral(u"x\u0301\u0323"),
    QStringLiteral(u"\u2764\uFE0F"), QStringLiteral(u"\U0001F468\u200D\U0001F469"), QStringLiteral(u"\U0001F44D\U0001F3FD"),
    QStringLiteral(u"\U0001F1E9\U0001F1EA"), QStringLiteral(u"Stra\u00DFe"), QStringLiteral(u"\u0130stanbul"),
    QStringLiteral(u"\uFB01le"), QStringLiteral(u"\u1100\u1161\u11A8"), QStringLiteral(u"\uD55C\uAD6D"),
    QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"), QStringLiteral("2024"), QStringLiteral(u"\u216B"),
    QStringLiteral("q3"), QStringLiteral(u"a\U0001F3FBb"), QStringLiteral(u"\u0600123"), QStringLiteral(u"\u01C5ungla"),
    QStringLiteral("purchase"), QStringLiteral("chief"), QStringLiteral("executive"), QStringLiteral("calender"),
};
const QStringList kUnicodeSeparators = {
    QStringLiteral(" "),       QStringLiteral(u" \u0301"), QStringLiteral(u" \uFE0F"), QStringLiteral(u"\u200D"),
    QStringLiteral(u"\u200C"), QStringLiteral(u" \u200D"), QStringLiteral("\r\n"),      QStringLiteral("\n"),
    QStringLiteral("-"),       QStringLiteral("'"),        QStringLiteral(u"\u00A0"),   QStringLiteral(", "),
    QStringLiteral("|"),       QStringLiteral(u"|\u0301"), QStringLiteral(u"\u3000"),   QStringLiteral(u"\uFE0F "),
    QStringLiteral(". "),
};

QString randomUnicodeText(QRandomGenerator& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0 || random.bounded(6) == 0)
            text += kUnicodeSeparators[random.bounded(kUnicodeSeparators.size())];
        text += kUnicodeWords[random.bounded(kUnicodeWords.size())];
    }
    if (random.bounded(5) == 0)
        text += kUnicodeSeparators[random.bounded(kUnicodeSeparators.size())];
    return text;
}

} // namespace
} // namespace pellora

namespace pellora {
namespace {

// Both roads (every chunk scored directly, and the index) give the same hits with the same scores
// for random questions over random text, cut into words by whole characters alike.
TEST_F(RetrievalIndexTest, IndexAndDirectScoringAgreeOnRandomUnicodeQuestions)
{
    QRandomGenerator random(23);
    for (int n = 0; n < 10; ++n) {
        const std::optional<QString> title =
            random.bounded(3) == 0 ? std::nullopt : std::optional<QString>(randomUnicodeText(random, 1 + random.bounded(3)));
        Note* note = context().insert(std::make_unique<Note>(QStringLiteral("body"), title));
        QStringList tags;
        for (int t = random.bounded(3); t > 0; --t)
            tags.append(randomUnicodeText(random, 1));
        note->setTags(tags);
        for (int c = 0, chunks = 1 + random.bounded(4); c < chunks; ++c) {
            const QString text = randomUnicodeText(random, 3 + random.bounded(20));
            Chunk* chunk = context().insert(std::make_unique<Chunk>(c, text, 0, text.size(), note));
            if (random.bounded(3) == 0) {
                auto* annotation = context().insert(std::make_unique<ChunkAnnotation>());
                annotation->setKindRaw(QStringLiteral("keywords"));
                annotation->setJsonData(QString::fromUtf8(
                    QJsonDocument(QJsonArray::fromStringList({randomUnicodeText(random, 1), randomUnicodeText(random, 2)}))
                        .toJson()));
                annotation->setChunk(chunk);
            }
        }
    }
    const std::vector<Note*> notes = context().fetch<Note>();
    const std::vector<Chunk*> chunks = context().fetch<Chunk>();
    int scored = 0;
    for (int i = 0; i < 10000; ++i) {
        QString query;
        switch (i % 3) {
        case 0: { // cut anywhere out of a chunk, inside characters too
            const QString& text = chunks[static_cast<size_t>(random.bounded(static_cast<int>(chunks.size())))]->text();
            const int start = random.bounded(static_cast<int>(text.size()));
            query = text.mid(start, 1 + random.bounded(24));
            break;
        }
        case 1:
            query = randomUnicodeText(random, 1 + random.bounded(4));
            break;
        default: // a word and a separator, the shape of "done \uFE0F"
            query = kUnicodeWords[random.bounded(kUnicodeWords.size())]
                    + kUnicodeSeparators[random.bounded(kUnicodeSeparators.size())];
            break;
        }
        const auto direct = rankedRetrieval(query, notes, 1000);
        const auto indexed = rankedRetrieval(query, notes, 1000, *index);
        ASSERT_EQ(indexed, direct) << "query #" << i << ": " << query.toStdString() << " (UTF-8 "
                                   << query.toUtf8().toHex(' ').toStdString() << ')';
        scored += direct.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(scored, 5000) << "most questions find something, so the scores are compared";
}

TEST_F(RetrievalIndexTest, WarmedUpAheadGivesTheSameResultsAndFollowsChangesMadeMeanwhile)
{
    QRandomGenerator random(19);
    buildCorpus(random, 80);
    std::vector<Note*> notes = context().fetch<Note>();
    // Changed between the worker taking the texts and the entries being made: the new text counts.
    bool done = false;
    index->warmUp([&done] { done = true; });
    EXPECT_TRUE(index->isWarmingUp());
    notes[0]->setTitle(QStringLiteral("budget review for the chief executive"));
    notes[1]->setBodyText(QStringLiteral("puppies at the vet"));
    ChunkingService::rechunk(*notes[1], context());
    context().deleteRecord(notes[2]);
    ASSERT_TRUE(test::processEventsUntil([&done] { return done; }));
    EXPECT_FALSE(index->isWarmingUp());
    EXPECT_GE(index->noteCount(), 79);
    expectSameResults(random, 120);
}

// Many passages inserted at once (an index rebuild swaps in every note's) get their entries over
// later turns of the event loop, not in the change itself; a question asked meanwhile still scores
// every one of them.
TEST_F(RetrievalIndexTest, ManyNewPassagesGetTheirEntriesOverLaterTurnsAndAreScoredMeanwhile)
{
    QRandomGenerator random(23);
    buildCorpus(random, 40);
    index->snapshot(context().fetch<Note>()); // a question was asked: the index is warm
    const qsizetype before = index->chunkCount();
    const std::vector<Note*> notes = context().fetch<Note>();
    const auto insertChunks = [&](int count) {
        for (int i = 0; i < count; ++i)
            context().insert(std::make_unique<Chunk>(1000 + i, randomText(random, 30), 0, 100, notes[i % notes.size()]));
    };

    insertChunks(2000);
    EXPECT_LT(index->chunkCount(), before + 2000) << "every entry was made within the change";
    ASSERT_TRUE(test::processEventsUntil([&] { return index->chunkCount() == before + 2000; }));
    expectSameResults(random, 20);

    insertChunks(500);
    expectSameResults(random, 20); // asked before the slices have run
    ASSERT_TRUE(test::processEventsUntil([&] { return index->chunkCount() == before + 2500; }));

    // A chunk deleted before its turn gets no entry.
    Chunk* gone = context().insert(std::make_unique<Chunk>(5000, randomText(random, 10), 0, 50, notes[0]));
    context().deleteRecord(gone);
    EXPECT_FALSE(test::processEventsUntil([&] { return index->chunkCount() != before + 2500; }, 300));
}

// The warm-up and the reading of new passages hand the thread back once a turn's budget is
// spent, however few notes that is, so the window paints between them on a slow machine too.
TEST_F(RetrievalIndexTest, WarmUpAndNewPassagesGiveTheThreadBackOnceATurnsBudgetIsSpent)
{
    QRandomGenerator random(29);
    buildCorpus(random, 30);
    index->setTurnBudget(std::chrono::microseconds(0)); // one note or passage a turn
    // The most entries made between two turns of the event loop.
    qsizetype seen = 0;
    qsizetype largestStep = 0;
    const auto countOf = [this] { return index->noteCount() + index->chunkCount(); };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        largestStep = std::max(largestStep, countOf() - seen);
        seen = countOf();
    });
    ticker.start(0);

    bool done = false;
    index->warmUp([&done] { done = true; });
    ASSERT_TRUE(test::processEventsUntil([&done] { return done; }));
    EXPECT_EQ(index->noteCount(), 30);
    EXPECT_LT(largestStep, 30) << "the warm-up made every note's entries in one turn";

    const std::vector<Note*> notes = context().fetch<Note>();
    const qsizetype before = index->chunkCount();
    for (int i = 0; i < 30; ++i)
        context().insert(std::make_unique<Chunk>(1000 + i, randomText(random, 30), 0, 100, notes[i % notes.size()]));
    seen = countOf();
    largestStep = 0;
    ASSERT_TRUE(test::processEventsUntil([&] { return index->chunkCount() == before + 30; }));
    EXPECT_LE(largestStep, 3) << "many new passages were read in one turn";
    expectSameResults(random, 20);
}

// The warm-up makes the passages' forms a batch at a time and uses each batch up before the next
// is made, so it never holds every passage's form beside every passage's text.
TEST_F(RetrievalIndexTest, WarmUpHoldsOneBatchOfFormsAtATime)
{
    QRandomGenerator random(31);
    buildCorpus(random, 40);
    const std::vector<Note*> notes = context().fetch<Note>();
    for (int i = 0; i < 400; ++i)
        context().insert(std::make_unique<Chunk>(1000 + i, randomText(random, 30), 0, 100, notes[i % notes.size()]));
    qsizetype passages = 0;
    size_t mostPerNote = 0;
    for (const Note* note : notes) {
        passages += qsizetype(note->chunks().size());
        mostPerNote = std::max(mostPerNote, note->chunks().size());
    }
    index->setWarmUpBatch(100);
    index->setTurnBudget(std::chrono::microseconds(0)); // one note a turn: a batch spans turns

    qsizetype mostHeld = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { mostHeld = std::max(mostHeld, index->preparedFormCount()); });
    sampler.start(0);
    bool done = false;
    index->warmUp([&done] { done = true; });
    ASSERT_TRUE(test::processEventsUntil([&done] { return done; }));
    EXPECT_GT(mostHeld, 0) << "the forms were made ahead";
    // A batch closes once it holds 100 passages, so it may end with a whole note's beyond them.
    EXPECT_LE(mostHeld, 100 + qsizetype(mostPerNote)) << "every passage's form was held at once";
    EXPECT_EQ(index->preparedFormCount(), 0);
    EXPECT_EQ(index->noteCount(), 40);
    EXPECT_EQ(index->chunkCount(), passages);
    expectSameResults(random, 10);
}

} // namespace
} // namespace pellora
