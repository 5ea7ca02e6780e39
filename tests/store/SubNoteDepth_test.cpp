#include "store/SubNoteDepth.h"

#include "store/Note.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

int levelOf(const Note* note)
{
    int level = 0;
    for (const Note* above = note->parentNote(); above != nullptr; above = above->parentNote())
        ++level;
    return level;
}

// One chain of sub-notes: `alreadyThere` notes the limit leaves alone (the library's), then
// `given` notes handed to it (an import's), each under the one before.
struct ChainCase {
    const char* name;
    int alreadyThere;
    int given;
};

class SubNoteLevelLimitTest : public test::MemoryStoreTest, public testing::WithParamInterface<ChainCase> { };

TEST_P(SubNoteLevelLimitTest, NotesBelowTheLimitMoveUpUnderTheNoteAboveIt)
{
    const ChainCase& c = GetParam();
    std::vector<Note*> chain;
    std::vector<Note*> given;
    for (int level = 0; level < c.alreadyThere + c.given; ++level) {
        Note* note = context().insert(std::make_unique<Note>(QStringLiteral("level %1").arg(level)));
        if (!chain.empty()) {
            ASSERT_TRUE(note->setParentNote(chain.back()));
        }
        chain.push_back(note);
        if (level >= c.alreadyThere)
            given.push_back(note);
    }
    const int deepest = c.alreadyThere + c.given - 1;
    const int expectedMoves = std::max(0, deepest - std::max(maximumSubNoteLevel, c.alreadyThere - 1));

    EXPECT_EQ(limitSubNoteLevels(given), expectedMoves);
    for (int level = 0; level <= deepest; ++level) {
        const Note* note = chain[static_cast<std::size_t>(level)];
        SCOPED_TRACE(level);
        if (level <= maximumSubNoteLevel || level < c.alreadyThere) {
            EXPECT_EQ(note->parentNote(), level == 0 ? nullptr : chain[static_cast<std::size_t>(level - 1)]);
        } else {
            EXPECT_EQ(note->parentNote(), chain[static_cast<std::size_t>(maximumSubNoteLevel - 1)]);
            EXPECT_EQ(levelOf(note), maximumSubNoteLevel);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, SubNoteLevelLimitTest,
    testing::Values(ChainCase { "WithinTheLimit", 0, maximumSubNoteLevel + 1 },
                    ChainCase { "ThousandsDeep", 0, 5'000 },
                    ChainCase { "UnderADeepNoteOfTheLibrary", maximumSubNoteLevel - 2, 6 },
                    ChainCase { "EntirelyBelowTheLibrarysDeepestNote", maximumSubNoteLevel + 10, 3 }),
    [](const testing::TestParamInfo<ChainCase>& param) { return std::string(param.param.name); });

TEST(SubNoteLevelLimitSentence, CountsTheMovedNotes)
{
    EXPECT_EQ(subNotesPlacedAtLimitSentence(1), QStringLiteral("1 sub-note nested deeper than 100 levels was placed at level 100."));
    EXPECT_EQ(subNotesPlacedAtLimitSentence(4'899),
              QStringLiteral("4899 sub-notes nested deeper than 100 levels were placed at level 100."));
}

} // namespace
} // namespace pellora
