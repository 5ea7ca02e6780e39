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
    EXPECT_EQ(scored, expected);
}

} // namespace
} // namespace pellora

namespace pellora {
namespace {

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

} // namespace
} // namespace pellora
