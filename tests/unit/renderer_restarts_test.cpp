#include <gtest/gtest.h>

#include <vector>

#include "quillora/shell/renderer_restarts.hpp"

using namespace quillora::shell;
using namespace std::chrono_literals;

namespace {

const RendererClock::time_point now = RendererClock::time_point{} + 1000h;

struct RestartCase {
    const char* name;
    RendererEnd end;
    std::vector<RendererClock::duration> restarts_ago;
    RendererAnswer expected;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class RestartingRenderers : public testing::TestWithParam<RestartCase> {};

TEST_P(RestartingRenderers, RestartAFewTimesThenGiveUp) {
    std::vector<RendererClock::time_point> earlier;
    for (const auto ago : GetParam().restarts_ago) earlier.push_back(now - ago);
    EXPECT_EQ(decide_renderer_restart(GetParam().end, earlier, now), GetParam().expected);
}

constexpr auto crashed = RendererEnd::Crashed;

INSTANTIATE_TEST_SUITE_P(
    Table, RestartingRenderers,
    testing::Values(
        RestartCase{"first_crash", crashed, {}, RendererAnswer::Restart},
        RestartCase{"out_of_memory_like_a_crash", RendererEnd::OutOfMemory, {}, RendererAnswer::Restart},
        RestartCase{"ended_on_purpose_is_left_alone", RendererEnd::EndedOnPurpose, {}, RendererAnswer::LeaveAlone},
        RestartCase{"ended_on_purpose_even_after_many",
                    RendererEnd::EndedOnPurpose,
                    {1s, 2s, 3s, 4s},
                    RendererAnswer::LeaveAlone},
        RestartCase{"two_recent_restarts_allow_a_third", crashed, {1s, 2s}, RendererAnswer::Restart},
        RestartCase{"three_recent_restarts_are_the_limit", crashed, {1s, 2s, 3s}, RendererAnswer::GiveUp},
        RestartCase{"three_at_the_same_moment", crashed, {0s, 0s, 0s}, RendererAnswer::GiveUp},
        RestartCase{"out_of_memory_over_and_over", RendererEnd::OutOfMemory, {1s, 2s, 3s}, RendererAnswer::GiveUp},
        RestartCase{"old_restarts_no_longer_count", crashed, {61s, 120s, 3600s, 2s}, RendererAnswer::Restart},
        RestartCase{"just_inside_the_span", crashed, {59s, 59s, 59s}, RendererAnswer::GiveUp},
        RestartCase{"exactly_the_span_ago_has_passed", crashed, {60s, 60s, 60s}, RendererAnswer::Restart},
        RestartCase{"a_restart_in_the_future_does_not_count", crashed, {-5s, -10s, -15s}, RendererAnswer::Restart}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
