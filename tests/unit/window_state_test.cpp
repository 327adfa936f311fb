#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quillora/shell/window_state.hpp"

using namespace quillora::shell;

namespace {

const char* const good_record =
    R"({"width":1000,"height":700,"x":10,"y":20,"maximized":false,"visible":true,"decorated":true,"fullscreen":false})";

}  // namespace

TEST(WindowRecords, RoundTripKeepsEveryAspectOfEveryLabel) {
    WindowRecords records{{"principal", {1300, 850, -40, 12, true, true, false, false}},
                          {"impressao-0", {860, 1000, 200, 100, false, true, true, true}}};
    EXPECT_EQ(parse_window_records(serialise_window_records(records)), records);
}

TEST(WindowRecords, DamagedTextCountsAsEmpty) {
    for (const char* text : {"", "{", "not json", "[1,2]", "null", "\"principal\"", "{\"principal\":", "\xff\xfe{}"})
        EXPECT_TRUE(parse_window_records(text).empty()) << text;
}

TEST(WindowRecords, UnreadableRecordIsDroppedAndItsNeighboursKept) {
    const std::string text = std::string("{\"principal\":") + good_record +
                             R"(,"partial":{"width":800},"fraction":{"width":800.5,"height":600,"x":0,"y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
                             R"("huge":{"width":99999999999,"height":600,"x":0,"y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
                             R"("negative":{"width":-5,"height":600,"x":0,"y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
                             R"("text":{"width":"800","height":600,"x":0,"y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false},)"
                             R"("notanobject":[1,2,3]})";
    const auto records = parse_window_records(text);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.at("principal"), (WindowRecord{1000, 700, 10, 20, false, true, true, false}));
}

TEST(WindowRecords, UnknownMembersOfARecordAreIgnored) {
    const auto records = parse_window_records(
        R"({"principal":{"width":1000,"height":700,"x":10,"y":20,"maximized":false,"visible":true,)"
        R"("decorated":true,"fullscreen":false,"monitor":"HDMI-1","prev_x":5}})");
    EXPECT_EQ(records.size(), 1u);
}

TEST(WindowRecords, WriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    const auto folder = std::filesystem::temp_directory_path() / ("quillora-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto file = folder / "nested" / ".window-state.json";
    WindowRecords records{{"principal", {1280, 820, 0, 0, false, true, true, false}}};
    ASSERT_TRUE(write_window_records(file, records).ok());
    records["principal"].width = 1111;
    ASSERT_TRUE(write_window_records(file, records).ok());
    EXPECT_EQ(read_window_records(file), records);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    EXPECT_TRUE(read_window_records(folder / "missing.json").empty());
    std::filesystem::remove_all(folder);
}

TEST(WindowRecords, WriteIntoAnUnwritablePlaceReportsTheFailure) {
    const auto result = write_window_records("/proc/quillora/.window-state.json", {});
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().description.find("/proc/quillora"), std::string::npos);
}

struct PlacementCase {
    const char* name;
    WindowRecord record;
    std::vector<Rect> monitors;
    Placement expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placing : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placing, KeepsTheWindowReachable) {
    const auto& c = GetParam();
    EXPECT_EQ(place_remembered(c.record, c.monitors, 900, 600), c.expected);
}

const Rect full_hd{0, 0, 1920, 1080};
const Rect right_of_it{1920, 0, 2560, 1440};

INSTANTIATE_TEST_SUITE_P(
    Monitors, Placing,
    testing::Values(
        PlacementCase{"on_the_monitor", {1000, 700, 100, 50}, {full_hd}, {1000, 700, 100, 50}},
        PlacementCase{"partly_off_the_edge_stays", {1000, 700, 1500, 900}, {full_hd}, {1000, 700, 1500, 900}},
        PlacementCase{"on_a_second_monitor", {1000, 700, 2500, 100}, {full_hd, right_of_it}, {1000, 700, 2500, 100}},
        PlacementCase{"second_monitor_unplugged", {1000, 700, 2500, 100}, {full_hd}, {1000, 700, {}, {}}},
        PlacementCase{"far_negative", {1000, 700, -5000, -5000}, {full_hd}, {1000, 700, {}, {}}},
        PlacementCase{"larger_than_every_monitor", {4000, 3000, 0, 0}, {full_hd}, {1920, 1080, {}, {}}},
        PlacementCase{"below_the_minimum", {300, 200, 10, 10}, {full_hd}, {900, 600, 10, 10}},
        PlacementCase{"no_monitor_known", {1000, 700, 5, 5}, {}, {1000, 700, 5, 5}}),
    [](const auto& row) { return std::string(row.param.name); });
