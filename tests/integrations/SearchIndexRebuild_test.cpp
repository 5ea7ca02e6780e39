/*
 * Runs a search index rebuild against an in-memory store and checks what is stored while it works,
 * when it ends, and when its object is destroyed early. Each test first fills the store with stale
 * chunks, so a rebuilt store can be told from an untouched one by counting. Results arrive through
 * signals, which the tests receive by running the event loop after start returns.
 */
#include "integrations/SearchIndexRebuild.h"

#include "integrations/LibraryActions.h"
#include "store/Chunk.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pellora {
namespace {

class SearchIndexRebuildTest : public test::MemoryStoreTest {
protected:
    // Notes with stale passages and one chunk that belongs to nothing.
    void fill(int notes)
    {
        for (int i = 0; i < notes; ++i) {
            // The numbered body makes each note's text distinct, while the chunk added next
            // carries the same "stale" text for each note, so a single text comparison counts
            // them.
            Note* note = context().insert(std::make_unique<Note>(QStringLiteral("Note number %1. It has two sentences.").arg(i)));
            context().insert(std::make_unique<Chunk>(0, QStringLiteral("stale"), 0, 5, note));
        }
        // No note is passed here, so fill(200) leaves 201 chunks: 200 stale ones with a note and
        // this one without.
        context().insert(std::make_unique<Chunk>(0, QStringLiteral("leftover"), 0, 8));
        ASSERT_TRUE(context().save());
    }
    qsizetype staleChunks() { return context().fetchCount<Chunk>([](const Chunk& c) { return c.text() == QLatin1String("stale"); }); }
};

TEST_F(SearchIndexRebuildTest, RebuildsOnAWorkerWithProgressAndRefusesASecondRequestMeanwhile)
{
    fill(200);
    SearchIndexRebuild rebuild;
    std::vector<SettingsResult> finished;
    QObject::connect(&rebuild, &SearchIndexRebuild::finished, [&finished](const SettingsResult& result) {
        finished.push_back(result);
    });
    double lastProgress = 0;
    int progressReports = 0;
    QObject::connect(&rebuild, &SearchIndexRebuild::progressChanged, [&] {
        // Only reports made during the run count, so a progress change signalled after it ended
        // can't overwrite the last value, which has to be 1.0.
        if (rebuild.isRunning()) {
            lastProgress = rebuild.progress();
            ++progressReports;
        }
    });

    EXPECT_TRUE(rebuild.start(context()));
    EXPECT_TRUE(rebuild.isRunning());
    EXPECT_FALSE(rebuild.start(context())) << "one rebuild at a time";
    EXPECT_EQ(staleChunks(), 200) << "nothing is stored before the passages are cut";

    ASSERT_TRUE(test::processEventsUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(rebuild.isRunning());
    EXPECT_GT(progressReports, 0);
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);
    EXPECT_EQ(finished.front(),
              (SettingsResult { false, QStringLiteral("Search Index Rebuilt"), LibraryActions::rebuildMessage(1) }));
    EXPECT_EQ(staleChunks(), 0);
    // One fresh chunk per note remains: of the 201 before, the 200 stale ones were replaced and
    // the leftover is gone.
    EXPECT_EQ(context().fetchCount<Chunk>(), 200);
    EXPECT_FALSE(context().hasChanges());

    EXPECT_TRUE(rebuild.start(context())) << "a new request once the last one ended";
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.size() == 2; }));
}

TEST_F(SearchIndexRebuildTest, ARebuildWhoseWindowClosesStoresNothing)
{
    fill(50);
    auto rebuild = std::make_unique<SearchIndexRebuild>();
    ASSERT_TRUE(rebuild->start(context()));
    // Destroyed before any event is processed, so whatever the rebuild has prepared can no longer
    // be delivered to it.
    rebuild.reset();
    // The expected outcome is that the wait runs out: the predicate would turn true as soon as a
    // single stale chunk vanished.
    EXPECT_FALSE(test::processEventsUntil([&] { return staleChunks() != 50; }, 200));
    // 50 stale chunks plus the leftover, exactly as fill left them.
    EXPECT_EQ(context().fetchCount<Chunk>(), 51);
    EXPECT_FALSE(context().hasChanges());
}

} // namespace
} // namespace pellora
