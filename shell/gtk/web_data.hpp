#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {

struct WebData {
    GObjectPtr<WebKitWebsiteDataManager> manager;
    // Beside the engine's data; none while the data stays in memory.
    std::optional<std::filesystem::path> zoom_file;
};

// The engine's data on disk under the user's data and cache folders, in
// `folder_name`; in memory for this run when either cannot be used, which is
// said on standard error only. The next run tries again.
WebData prepare_web_data(const std::string& folder_name);

}  // namespace quillora::shell::gtk
