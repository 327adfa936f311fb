#pragma once

// Window-state records and their file, free of any toolkit so that both the
// backend and the tests can use them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillora/shell/result.hpp"

namespace quillora::shell {

struct WindowRecord {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowRecord&) const = default;
};

using WindowRecords = std::map<std::string, WindowRecord, std::less<>>;

// Reads the file's text. Damaged text counts as empty; a record that cannot be
// read whole is dropped while its neighbours are kept.
WindowRecords parse_window_records(std::string_view text);
std::string serialise_window_records(const WindowRecords& records);

WindowRecords read_window_records(const std::filesystem::path& file);
// Temporary file in the same folder, flushed, then renamed over the old one.
Result<void> write_window_records(const std::filesystem::path& file, const WindowRecords& records);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Placement {
    int width = 0;
    int height = 0;
    std::optional<int> x;  // none: centre the window
    std::optional<int> y;
    bool operator==(const Placement&) const = default;
};

// Where a remembered window may go on the monitors connected now. A position
// that no longer touches any monitor, or a size that no longer fits, is not
// kept: the window is centred at its size clamped to the largest monitor, and
// never below the minimum.
Placement place_remembered(const WindowRecord& record, const std::vector<Rect>& monitors, int min_width,
                           int min_height);

}  // namespace quillora::shell
