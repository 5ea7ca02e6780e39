#include "base/FreeHeapPages.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace {

// Frees many small blocks, more than the thread's own cache keeps, and says how many of them
// the C library holds unmerged in its fast bins afterwards.
size_t smallBlocksLeftUnmerged()
{
    std::vector<void*> blocks;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(std::malloc(48));
    // Every other one: neighbours that are still in use cannot be merged with anything but must
    // not wait in a fast bin either.
    for (size_t i = 0; i < blocks.size(); i += 2)
        std::free(blocks[i]);
    const size_t unmerged = mallinfo2().smblks;
    for (size_t i = 1; i < blocks.size(); i += 2)
        std::free(blocks[i]);
    return unmerged;
}

TEST(FreeHeapPages, SmallBlocksFreedInBulkWaitInNoFastBin)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator has no fast bins to look at";
#endif
    EXPECT_GT(smallBlocksLeftUnmerged(), 0u) << "the C library keeps fast bins by default";
    pellora::mergeSmallFreesAtOnce();
    EXPECT_EQ(smallBlocksLeftUnmerged(), 0u);
}

} // namespace
