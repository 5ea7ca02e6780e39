/*
 * Checks the function that adds a huge page setting to a colon-separated list of glibc tunables
 * and gives no value when the list already names that setting.
 */
#include "platform/HugeHeapPages.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(HugeHeapPages, AsksForThemKeepingOtherTunablesAndLeavesAnyChoiceAboutThemAlone)
{
    // An empty wanted means there is nothing to set: any number given for the tunable, 0 and 2
    // included, counts as a choice already made.
    struct Case {
        QByteArray current;
        std::optional<QByteArray> wanted;
    };
    const Case cases[] = {
        {"", QByteArray("glibc.malloc.hugetlb=1")},
        {"glibc.malloc.arena_max=2", QByteArray("glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1")},
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.hugetlb=2", std::nullopt},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", std::nullopt},
        // A name that only starts like it is another tunable.
        {"glibc.malloc.hugetlbx=1", QByteArray("glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunablesWithHugeHeapPages(c.current), c.wanted) << c.current.toStdString();
}

} // namespace
} // namespace pellora
