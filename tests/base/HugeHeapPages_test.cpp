/*
 * Runs a table of environments through HugeHeapPages::entryAskingForThem and compares the entry
 * that comes back with the wanted one, or with null where the tunable is already set. A null
 * environment is tried after the table.
 */
#include "base/HugeHeapPages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pellora {
namespace {

TEST(HugeHeapPages, AsksForThemKeepingOtherTunablesAndLeavesAnyChoiceAboutThemAlone)
{
    const struct {
        std::vector<const char*> environment;
        const char* wanted; // null: nothing to add
    } cases[] = {
        {{}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {{"HOME=/home/ada"}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES="}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES=glibc.malloc.arena_max=2"}, "GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, nullptr},
        {{"GLIBC_TUNABLES=glibc.malloc.hugetlb=2"}, nullptr},
        {{"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"}, nullptr},
        // A name that only starts like it is another tunable; a variable that only starts like it
        // is another variable.
        {{"GLIBC_TUNABLES=glibc.malloc.hugetlbx=1"}, "GLIBC_TUNABLES=glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {{"GLIBC_TUNABLES_X=glibc.malloc.hugetlb=0"}, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> environment = c.environment;
        // The environment goes in as a bare pointer without a length, so a null entry has to mark
        // its end.
        environment.push_back(nullptr);
        char* entry = HugeHeapPages::entryAskingForThem(environment.data());
        // EXPECT_STREQ accepts null and holds it equal only to null, so the nullptr rows need no
        // branch.
        EXPECT_STREQ(entry, c.wanted) << (c.environment.empty() ? "" : c.environment.front());
        // The entry is the caller's to free; free does nothing with a null one.
        std::free(entry);
    }
    char* fromNone = HugeHeapPages::entryAskingForThem(nullptr);
    EXPECT_STREQ(fromNone, "GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::free(fromNone);
}

} // namespace
} // namespace pellora
