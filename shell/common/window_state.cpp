#include "quillora/shell/window_state.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quillora/shell/atomic_file.hpp"

namespace quillora::shell {
namespace {

using nlohmann::json;

// Far beyond any screen, yet small enough that sums of two never overflow.
constexpr std::int64_t coordinate_limit = 1'000'000;

std::optional<int> integer_member(const json& object, const char* name, std::int64_t low, std::int64_t high) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<std::int64_t>();
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<bool> flag_member(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<WindowRecord> record_from(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto width = integer_member(value, "width", 1, coordinate_limit);
    const auto height = integer_member(value, "height", 1, coordinate_limit);
    const auto x = integer_member(value, "x", -coordinate_limit, coordinate_limit);
    const auto y = integer_member(value, "y", -coordinate_limit, coordinate_limit);
    const auto maximized = flag_member(value, "maximized");
    const auto visible = flag_member(value, "visible");
    const auto decorated = flag_member(value, "decorated");
    const auto fullscreen = flag_member(value, "fullscreen");
    if (!width || !height || !x || !y || !maximized || !visible || !decorated || !fullscreen) return std::nullopt;
    return WindowRecord{*width, *height, *x, *y, *maximized, *visible, *decorated, *fullscreen};
}

int clamp_to(int value, int low, int high) { return std::max(low, std::min(value, high)); }

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

WindowRecords parse_window_records(std::string_view text) {
    WindowRecords records;
    const json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_object()) return records;
    for (const auto& [label, value] : document.items())
        if (auto record = record_from(value)) records.emplace(label, *record);
    return records;
}

std::string serialise_window_records(const WindowRecords& records) {
    json document = json::object();
    for (const auto& [label, r] : records)
        document[label] = {{"width", r.width},
                           {"height", r.height},
                           {"x", r.x},
                           {"y", r.y},
                           {"maximized", r.maximized},
                           {"visible", r.visible},
                           {"decorated", r.decorated},
                           {"fullscreen", r.fullscreen}};
    // Replace, not throw, on a label that is not valid UTF-8.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

WindowRecords read_window_records(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_window_records(text.str());
}

Result<void> write_window_records(const std::filesystem::path& file, const WindowRecords& records) {
    return write_file_atomically(file, serialise_window_records(records));
}

Placement place_remembered(const WindowRecord& record, const std::vector<Rect>& monitors, int min_width,
                           int min_height) {
    Placement placement{std::max(record.width, min_width), std::max(record.height, min_height), record.x, record.y};
    if (monitors.empty()) return placement;

    const auto largest = *std::max_element(monitors.begin(), monitors.end(), [](const Rect& a, const Rect& b) {
        return std::int64_t{a.width} * a.height < std::int64_t{b.width} * b.height;
    });
    const Rect window{record.x, record.y, placement.width, placement.height};
    const bool fits = std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
        return placement.width <= m.width && placement.height <= m.height;
    });
    const bool on_a_monitor =
        std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) { return overlaps(window, m); });
    if (fits && on_a_monitor) return placement;

    placement.width = clamp_to(placement.width, std::min(min_width, largest.width), largest.width);
    placement.height = clamp_to(placement.height, std::min(min_height, largest.height), largest.height);
    placement.x.reset();
    placement.y.reset();
    return placement;
}

}  // namespace quillora::shell
