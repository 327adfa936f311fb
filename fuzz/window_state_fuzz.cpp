// The window-state file is on the user's disk and may hold anything. The
// first byte picks the monitors connected now, the rest is the file. Whatever it
// holds: records survive a write and a read unchanged, and a placed window
// is at least the minimum (or the screen) and never larger than a screen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "quillora/shell/window_state.hpp"

using namespace quillora::shell;
using quillora::fuzz::require;

namespace {

constexpr int min_width = 900;
constexpr int min_height = 600;

// None (no display answered), one ordinary screen, one smaller than the
// window's minimum, two side by side, one left of and above the origin.
const std::vector<std::vector<Rect>> layouts{
    {},
    {{0, 0, 1920, 1080}},
    {{0, 0, 800, 500}},
    {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
    {{-2560, -400, 2560, 1440}, {0, 0, 1366, 768}},
};

void check_placement(const WindowRecord& record, const std::vector<Rect>& monitors) {
    const auto placement = place_remembered(record, monitors, min_width, min_height);
    require(placement.x.has_value() == placement.y.has_value(), "a position is whole or absent");
    if (monitors.empty()) {
        require(placement.width >= min_width && placement.height >= min_height, "never below the minimum");
        return;
    }
    int widest = 0, tallest = 0;
    for (const auto& m : monitors) widest = std::max(widest, m.width), tallest = std::max(tallest, m.height);
    require(placement.width <= widest && placement.height <= tallest, "never larger than every screen");
    require(placement.width >= std::min(min_width, widest) && placement.height >= std::min(min_height, tallest),
            "at least the minimum, or a whole screen smaller than it");
    if (placement.x) {
        const bool touches = std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
            return *placement.x < m.x + m.width && m.x < *placement.x + placement.width &&
                   *placement.y < m.y + m.height && m.y < *placement.y + placement.height;
        });
        require(touches, "a kept position touches a monitor");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& monitors = layouts[data[0] % layouts.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto records = parse_window_records(text);
    for (const auto& [label, record] : records) {
        require(record.width >= 1 && record.height >= 1, "a record's size is positive");
        check_placement(record, monitors);
    }
    // The reader takes only valid UTF-8, so every label can be written back as it is.
    require(parse_window_records(serialise_window_records(records)) == records, "records survive a write and a read");
    return 0;
}
