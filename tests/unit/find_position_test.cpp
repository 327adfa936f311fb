#include <gtest/gtest.h>

#include "quillora/shell/find_position.hpp"

using namespace quillora::shell;

namespace {

struct MoveCase {
    const char* name;
    FindPosition from;
    FindMove move;
    FindPosition expected;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MovingInFind : public testing::TestWithParam<MoveCase> {};

TEST_P(MovingInFind, CountsTheCurrentMatch) {
    EXPECT_EQ(find_moved(GetParam().from, GetParam().move), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MovingInFind,
    testing::Values(MoveCase{"next", {1, 3}, FindMove::Next, {2, 3}},
                    MoveCase{"next_wraps_at_the_end", {3, 3}, FindMove::Next, {1, 3}},
                    MoveCase{"previous", {2, 3}, FindMove::Previous, {1, 3}},
                    MoveCase{"previous_wraps_at_the_start", {1, 3}, FindMove::Previous, {3, 3}},
                    MoveCase{"one_match_stays", {1, 1}, FindMove::Next, {1, 1}},
                    MoveCase{"no_match_stays", {0, 0}, FindMove::Next, {0, 0}},
                    MoveCase{"past_the_limit_goes_on", {1000, 1000, true}, FindMove::Next, {1001, 1001, true}},
                    MoveCase{"past_the_limit_no_wrap_back", {1, 1000, true}, FindMove::Previous, {1, 1000, true}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(StartingFind, TheFirstMatchIsCurrent) {
    EXPECT_EQ(find_started(12, false), (FindPosition{1, 12}));
    EXPECT_EQ(find_started(0, false), FindPosition{});
    EXPECT_EQ(find_started(1000, true), (FindPosition{1, 1000, true}));
}

}  // namespace
