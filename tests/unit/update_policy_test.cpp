#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "update_policy.hpp"

using quillora::update_check_policy;
using quillora::UpdateCheckPolicy;

namespace {

constexpr auto none = std::nullopt;

struct PolicyCase {
    const char* name;
    std::optional<std::uint32_t> machine;
    std::optional<std::uint32_t> user;
    UpdateCheckPolicy expected;
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckPolicies : public testing::TestWithParam<PolicyCase> {};

TEST_P(UpdateCheckPolicies, FollowTheMachineWhereItIsSetAndElseTheUser) {
    const auto& row = GetParam();
    EXPECT_EQ(update_check_policy({row.machine, row.user}), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateCheckPolicies,
    testing::Values(PolicyCase{"set_nowhere", none, none, UpdateCheckPolicy::Runs},
                    PolicyCase{"machine_turns_it_off", 1, none, UpdateCheckPolicy::TurnedOff},
                    PolicyCase{"user_turns_it_off", none, 1, UpdateCheckPolicy::TurnedOff},
                    PolicyCase{"machine_allows_it_over_the_user", 0, 1, UpdateCheckPolicy::Runs},
                    PolicyCase{"machine_turns_it_off_over_the_user", 1, 0, UpdateCheckPolicy::TurnedOff},
                    PolicyCase{"both_allow_it", 0, 0, UpdateCheckPolicy::Runs},
                    PolicyCase{"user_allows_it", none, 0, UpdateCheckPolicy::Runs},
                    PolicyCase{"any_other_number_is_on", 2, none, UpdateCheckPolicy::TurnedOff},
                    PolicyCase{"the_largest_dword", none, 0xFFFFFFFFu, UpdateCheckPolicy::TurnedOff}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
