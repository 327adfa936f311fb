#pragma once

// What each system's form of the atomic write provides to the shared part.

#include <filesystem>
#include <string>

namespace quillora::shell::detail {

// A file as this system's writer leaves its temporary files: a plain file (no
// link, no folder) that only its owner could have made so.
bool looks_like_own_temporary(const std::filesystem::directory_entry& entry);

// A path as text for an error's description, whatever the system's code page.
inline std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace quillora::shell::detail
