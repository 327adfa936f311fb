#pragma once

// The web engine's folders on disk (cookies, pages' stored data, the HTTP
// cache) and the zoom kept beside them, free of any toolkit. Each check is
// cheap: they run before every start.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora::shell::gtk {

// Makes the folder (its own part mode 0700) and tells whether the engine can
// keep its data in it: a directory of this user's, theirs alone (group and
// others' bits are taken away), where a file can be written. The error says
// why not.
Result<void> prepare_private_folder(const std::filesystem::path& folder);

enum class DatabaseCheck {
    sound,      // a database whose pages read back, or no file yet
    damaged,    // not a database, or one whose pages do not read back
    unreadable  // cannot be opened now (permissions, locked): not a verdict on the file
};

// SQLite's quick check of a database file, rolling back a journal a killed
// writer left, as the engine would.
DatabaseCheck check_database(const std::filesystem::path& file);

// Moves a damaged file out of the engine's way, keeping it beside as
// "<name>.damaged" (replacing an older one) for whoever looks into it.
Result<void> set_aside(const std::filesystem::path& file);

// A zoom file holds one number, the view's zoom level; anything else, or a
// level no browser offers, reads as none.
std::optional<double> parse_zoom_level(std::string_view text);
std::string serialise_zoom_level(double level);
std::optional<double> read_zoom_level(const std::filesystem::path& file);

}  // namespace quillora::shell::gtk
