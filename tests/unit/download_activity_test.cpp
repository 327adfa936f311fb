#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "quillora/shell/download_activity.hpp"

using namespace quillora::shell;
using namespace std::chrono_literals;

namespace {

const DownloadClock::time_point now = DownloadClock::time_point{} + 1000h;

RunningDownload running(const char* name, std::uint64_t received, std::uint64_t expected,
                        DownloadClock::duration for_how_long) {
    return RunningDownload{name, received, expected, now - for_how_long};
}

struct ActivityCase {
    const char* name;
    std::vector<RunningDownload> downloads;
    std::optional<DownloadActivity> expected;
};

void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

class RunningDownloads : public testing::TestWithParam<ActivityCase> {};

TEST_P(RunningDownloads, ShowOnlyWhatRunsLongerThanTheDelay) {
    EXPECT_EQ(download_activity(GetParam().downloads, now), GetParam().expected);
}

constexpr std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, RunningDownloads,
    testing::Values(
        ActivityCase{"none", {}, std::nullopt},
        ActivityCase{"one_just_begun", {running("a.zip", 10, 100, 0s)}, std::nullopt},
        ActivityCase{"one_just_under_the_delay", {running("a.zip", 10, 100, 999ms)}, std::nullopt},
        ActivityCase{"one_at_the_delay", {running("a.zip", 45, 100, 1s)}, DownloadActivity{1, "a.zip", 0.45}},
        ActivityCase{"one_of_unknown_size", {running("a.zip", 45, 0, 2s)}, DownloadActivity{1, "a.zip", std::nullopt}},
        ActivityCase{"one_not_yet_named", {running("", 0, 100, 2s)}, DownloadActivity{1, "", 0.0}},
        ActivityCase{
            "more_than_announced_counts_as_all", {running("a.zip", 150, 100, 2s)}, DownloadActivity{1, "a.zip", 1.0}},
        ActivityCase{"several_summed_by_bytes",
                     {running("a.zip", 50, 100, 2s), running("b.zip", 250, 300, 0s)},
                     DownloadActivity{2, "", 0.75}},
        ActivityCase{"a_long_one_brings_the_new_ones_with_it",
                     {running("a.zip", 0, 100, 0s), running("b.zip", 0, 100, 0s), running("c.zip", 100, 100, 5s)},
                     DownloadActivity{3, "", 1.0 / 3.0}},
        ActivityCase{"several_all_new", {running("a.zip", 0, 100, 0s), running("b.zip", 0, 100, 500ms)}, std::nullopt},
        ActivityCase{"one_unknown_size_makes_the_whole_unknown",
                     {running("a.zip", 50, 100, 2s), running("b.zip", 50, 0, 2s)},
                     DownloadActivity{2, "", std::nullopt}},
        ActivityCase{"huge_announced_sizes_do_not_wrap",
                     {running("a.zip", huge, huge, 2s), running("b.zip", 0, huge, 2s)},
                     DownloadActivity{2, "", 0.5}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
