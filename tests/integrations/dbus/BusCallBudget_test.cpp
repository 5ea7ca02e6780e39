/*
 * Checks how a budget admits calls by number and by bytes: admit() returns a shared ticket or
 * null, and the call's share is held until the last copy of its ticket is gone.
 */
#include "integrations/DesktopBusCalls.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellora {
namespace {

TEST(BusCallBudget, TakesCallsUpToTheirNumberAndGivesEachBackWithItsLastTicket)
{
    BusCallBudget budget(1024 * 1024, 4);
    std::vector<std::shared_ptr<const void>> tickets;
    for (int i = 0; i < 4; ++i) {
        tickets.push_back(budget.admit(10));
        ASSERT_NE(tickets.back(), nullptr) << "call " << i + 1;
    }
    EXPECT_EQ(budget.admit(10), nullptr) << "a fifth small call";
    EXPECT_EQ(budget.callsInFlight(), 4);
    EXPECT_EQ(budget.bytesInFlight(), 40) << "a call refused holds nothing";

    std::shared_ptr<const void> copy = tickets.front();
    tickets.front().reset();
    EXPECT_EQ(budget.admit(10), nullptr) << "a copy of the ticket still holds its call";
    tickets.erase(tickets.begin());
    tickets.push_back(budget.admit(10));
    EXPECT_EQ(tickets.back(), nullptr);
    tickets.pop_back();
    copy.reset(); // the last one
    // The returned ticket is a temporary, dropped at the end of this statement, so three calls
    // remain until clear().
    EXPECT_NE(budget.admit(10), nullptr);
    tickets.clear();
    EXPECT_EQ(budget.callsInFlight(), 0);
    EXPECT_EQ(budget.bytesInFlight(), 0);
}

TEST(BusCallBudget, TakesBytesUpToTheirLimitAndOneCallAloneWhateverItsSize)
{
    BusCallBudget budget(1000, 100);
    auto first = budget.admit(600);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(budget.admit(500), nullptr) << "beyond the bytes";
    EXPECT_EQ(budget.callsInFlight(), 1) << "a call refused for its bytes gives its number back";
    // 600 + 400 is exactly 1000 and fits; the 500 before would have made 1100.
    auto second = budget.admit(400);
    ASSERT_NE(second, nullptr);
    first.reset();
    second.reset();

    auto huge = budget.admit(5000);
    ASSERT_NE(huge, nullptr) << "alone, a call larger than the budget is taken";
    // With 5000 bytes held, even one more byte is refused until the large call's ticket goes.
    EXPECT_EQ(budget.admit(1), nullptr);
    huge.reset();
    EXPECT_EQ(budget.bytesInFlight(), 0);
}

} // namespace
} // namespace pellora
